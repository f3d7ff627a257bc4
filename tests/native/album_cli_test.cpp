// thumbkp-cli's album commands from a shell: build an album of a directory of
// ImageMagick's bitmaps, list, sort, find, change it, and export a thumbnail
// that ImageMagick reads back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "support/shellcommand.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Shell;
using testsupport::ShellResult;

// Splits the tab-separated output of album list: row 0 describes the album and row n is image n.
// Empty fields are kept, the last one included, so a line with n tabs gives n + 1 fields and
// column numbers hold.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// Each test runs the built program through the shell in a freshly made directory. One command
// hands its result to the next through the album file, so a later command sees what an earlier one
// saved.
class AlbumCli : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
        // A fatal failure in SetUp keeps the test body from running, so a missing binary or
        // converter is reported once instead of by every later check.
        ASSERT_TRUE(fs::exists(cli_)) << cli_;
        ASSERT_EQ(Shell("command -v convert >/dev/null").status, 0) << "ImageMagick is needed";
        // The process ID keeps test processes that run side by side apart; what an earlier process
        // with the same ID left behind is cleared first.
        root_ = fs::temp_directory_path() / ("thumbkp-album-cli-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "pictures" / "Holiday");
        // Pictures made by ImageMagick as plain Windows bitmaps.
        Make("pictures/Wide.bmp", "-size 640x480 gradient:red-blue");
        Make("pictures/Holiday/tall.bmp", "-size 300x1200 xc:lime");
        Make("pictures/small.bmp", "-size 64x48 xc:white");
        std::ofstream(root_ / "pictures" / "readme.txt") << "not an image";
        album_ = (root_ / "my.alb").string();
    }
    void TearDown() override { fs::remove_all(root_); }
    // The arguments go to the shell unquoted, to be split into words, while the file name is in
    // single quotes, so a name with a space stays whole. A failed ASSERT leaves this helper, not
    // the test that called it.
    void Make(const std::string& name, const std::string& arguments) {
        ASSERT_EQ(Shell("convert " + arguments + " 'BMP3:" + (root_ / name).string() + "'").status, 0);
    }
    // Messages on stderr are dropped, so out can be compared whole with what goes to stdout. Tests
    // that look for a reason call Shell themselves and join the two streams.
    ShellResult Cli(const std::string& arguments) { return Shell(cli_ + " " + arguments + " 2>/dev/null"); }

    std::string cli_;
    fs::path root_;
    std::string album_;
};

TEST_F(AlbumCli, BuildListSortFindAndExport) {
    ASSERT_EQ(Cli("album create " + album_ + " --title 'Summer 94'").status, 0);
    EXPECT_EQ(Cli("album create " + album_ + " --title again").status, 1);  // exists already
    ShellResult scan = Cli("album scan " + album_ + " " + (root_ / "pictures").string() + " --recursive --type bmp");
    ASSERT_EQ(scan.status, 0);
    EXPECT_EQ(scan.out, "3 image(s) added\n");
    // Every picture is in the album already: adding nothing gives status 1, the same as a failure.
    EXPECT_EQ(Cli("album scan " + album_ + " " + (root_ / "pictures").string() + " --recursive").status, 1);

    auto rows = Rows(Cli("album list " + album_).out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "Summer 94");
    EXPECT_EQ(rows[0][2], "3");
    ASSERT_EQ(rows[1].size(), 11u);
    // Natively made albums keep their paths as Wine shows them, case kept.
    std::string prefix = "z:" + root_.string();
    // Turns "z:/tmp/x" into "z:\tmp\x".
    for (char& c : prefix)
        if (c == '/') c = '\\';
    // The files of a directory come before those of its sub-directory, and small before Wide, so
    // case does not count in the order.
    EXPECT_EQ(rows[1][1], prefix + "\\pictures\\small.bmp");
    EXPECT_EQ(rows[2][1], prefix + "\\pictures\\Wide.bmp");
    EXPECT_EQ(rows[3][1], prefix + "\\pictures\\Holiday\\tall.bmp");
    EXPECT_EQ(rows[2][2], "640");
    EXPECT_EQ(rows[2][5], "921600");
    EXPECT_EQ(rows[2][6], std::to_string(fs::file_size(root_ / "pictures" / "Wide.bmp")));

    ASSERT_EQ(Cli("album set " + album_ + " 3 --keyword 1=Catalogue --keyword 10=sea --comment 'two\\nlines'").status, 0);
    rows = Rows(Cli("album list " + album_).out);
    // Ten keywords joined by nine bars; the eight between the first and the tenth are empty.
    EXPECT_EQ(rows[3][9], "Catalogue|||||||||sea");
    EXPECT_EQ(rows[3][10], "two\\nlines");

    // A keyword matches on a part of it and without regard to case, so cat finds Catalogue; with
    // --whole-word it does not, and finding nothing is status 1.
    EXPECT_EQ(Cli("album find " + album_ + " --keyword cat").out, "3\n");
    EXPECT_EQ(Cli("album find " + album_ + " --keyword cat --whole-word").status, 1);
    EXPECT_EQ(Cli("album find " + album_ + " --name .BMP").out, "1\n2\n3\n");
    EXPECT_EQ(Cli("album find " + album_ + " --name .BMP --match-case").status, 1);
    // Wide.bmp is passed over although the path to it has an l in "album-cli": the search looks at
    // the file name, not at the directories.
    EXPECT_EQ(Cli("album find " + album_ + " --name l --from 2").out, "3\n");

    ASSERT_EQ(Cli("album sort " + album_ + " --key width --descending").status, 0);
    rows = Rows(Cli("album list " + album_).out);
    EXPECT_EQ(rows[1][2], "640");
    EXPECT_EQ(rows[2][2], "300");
    EXPECT_EQ(rows[3][2], "64");
    ASSERT_EQ(Cli("album sort " + album_ + " --key name --dry-run").status, 0);
    // By name small.bmp, 64 wide, would be first; 640 still standing there shows that the dry run
    // left the album file alone.
    EXPECT_EQ(Rows(Cli("album list " + album_).out)[1][2], "640");

    // ImageMagick reads the exported thumbnail: 20x80, every pixel lime (cube entry 4 x 6).
    std::string thumbnail = (root_ / "tall.bmp").string();
    // Number 2 is tall.bmp since the sort by width. Its 300 x 1200 pixels are divided by 15 to fit
    // a height of 80, which gives 20 x 80.
    ASSERT_EQ(Cli("album thumbnail " + album_ + " 2 " + thumbnail).status, 0);
    ShellResult pixels = Shell("convert " + thumbnail + " -format '%w %h %k %[pixel:p{10,40}]' info:");
    EXPECT_EQ(pixels.out, "20 80 1 srgb(0,255,0)");
    std::string direct = (root_ / "direct.bmp").string();
    ASSERT_EQ(Cli("thumbnail " + (root_ / "pictures" / "Wide.bmp").string() + " " + direct).status, 0);
    EXPECT_EQ(Shell("convert " + direct + " -format '%w %h' info:").out, "80 60");

    // Wide.bmp goes by its number and small.bmp as an orphan, so one image, tall.bmp, is left.
    ASSERT_EQ(Cli("album delete " + album_ + " 1").status, 0);
    fs::remove(root_ / "pictures" / "small.bmp");
    EXPECT_EQ(Cli("album remove-orphans " + album_).out, "1 image(s) removed\n");
    EXPECT_EQ(Rows(Cli("album list " + album_).out)[0][2], "1");
    EXPECT_EQ(Cli("album merge " + album_ + " " + album_).out, "0 image(s) added\n");
}

// Every file named for adding that is not added is named with its reason; the
// status is 1 when nothing named was added; a dry run says what it would add.
TEST_F(AlbumCli, AddNamesEachFileItDoesNotAdd) {
    ASSERT_EQ(Cli("album create " + album_ + " --title t").status, 0);
    const std::string pictures = (root_ / "pictures").string();
    // The rows run in order against one album: the fourth adds small.bmp, which is why the fifth
    // is refused as a duplicate.
    struct Case {
        std::string files;
        int status;
        std::string out;
        std::vector<std::string> reasons;
    } cases[] = {
        {pictures + "/missing.bmp", 1, "0 image(s) added\n", {"missing.bmp: there is no such file"}},
        {pictures + "/Holiday", 1, "0 image(s) added\n", {"Holiday: is a directory"}},
        {pictures + "/readme.txt", 1, "0 image(s) added\n", {"readme.txt: is not a type of image file"}},
        {pictures + "/small.bmp " + pictures + "/nothing.bmp", 0, "1 image(s) added\n",
         {"nothing.bmp: there is no such file"}},
        {pictures + "/small.bmp", 1, "0 image(s) added\n", {"small.bmp: is in the album already"}},
        {pictures + "/Wide.bmp --dry-run", 0, "1 image(s) would be added\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // The reasons may go to stderr, so it is joined to stdout here. The files stay unquoted
        // because a row can hold two paths or an option.
        const ShellResult add = Shell(cli_ + " album add " + album_ + " " + c.files + " 2>&1");
        EXPECT_EQ(add.status, c.status) << add.out;
        EXPECT_NE(add.out.find(c.out), std::string::npos) << add.out;
        for (const std::string& reason : c.reasons) EXPECT_NE(add.out.find(reason), std::string::npos) << add.out;
    }
    EXPECT_EQ(Rows(Cli("album list " + album_).out)[0][2], "1");  // small.bmp only: the dry run saved nothing
}

// Albums keep Windows-1252 text: names and texts given in UTF-8 are stored in
// that code page and listed in UTF-8 again; a name it cannot hold is named
// and left out, a text it cannot hold is a usage error.
TEST_F(AlbumCli, NamesBeyondAsciiAreKeptInTheAlbumCodePage) {
    const fs::path names = root_ / "names";
    fs::create_directories(names / "\u00DCn\u00EF Dir");
    Make("names/caf\u00E9.bmp", "-size 8x8 xc:red");
    Make("names/na\u00EFve.bmp", "-size 9x9 xc:lime");
    Make("names/\u00DCn\u00EF Dir/plain.bmp", "-size 10x10 xc:blue");
    Make("names/\u03A9mega.bmp", "-size 11x11 xc:white");
    ASSERT_EQ(Cli("album create " + album_ + " --title 'Caf\u00E9 \u00C9t\u00E9'").status, 0);
    const ShellResult scan = Shell(cli_ + " album scan " + album_ + " '" + names.string() + "' --recursive 2>&1");
    // One name left out does not fail a scan that added others; when that file is all that was
    // asked for, as below, the status is 1.
    EXPECT_EQ(scan.status, 0) << scan.out;
    EXPECT_NE(scan.out.find("\u03A9mega.bmp: its name has a character that an album cannot hold"), std::string::npos)
        << scan.out;
    EXPECT_NE(scan.out.find("3 image(s) added"), std::string::npos) << scan.out;
    const ShellResult added = Shell(cli_ + " album add " + album_ + " '" + (names / "\u03A9mega.bmp").string() + "' 2>&1");
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(added.out.find("\u03A9mega.bmp: its name has a character"), std::string::npos) << added.out;

    std::string prefix = "z:" + names.string();
    for (char& c : prefix)
        if (c == '/') c = '\\';
    // The euro sign tells Windows-1252 from Latin-1, which has no such character.
    ASSERT_EQ(Cli("album set " + album_ + " 1 --keyword 1=s\u00FC\u00DF --comment '\u20AC 5'").status, 0);
    auto rows = Rows(Cli("album list " + album_).out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "Caf\u00E9 \u00C9t\u00E9");
    EXPECT_EQ(rows[1][1], prefix + "\\caf\u00E9.bmp");
    EXPECT_EQ(rows[2][1], prefix + "\\na\u00EFve.bmp");
    EXPECT_EQ(rows[3][1], prefix + "\\\u00DCn\u00EF Dir\\plain.bmp");
    EXPECT_EQ(rows[3][2], "10");
    EXPECT_EQ(rows[1][9], "s\u00FC\u00DF|||||||||");
    EXPECT_EQ(rows[1][10], "\u20AC 5");
    // Case is ignored beyond ASCII too: the capital letter with its two dots finds the small one.
    EXPECT_EQ(Cli("album find " + album_ + " --name NA\u00CFVE").out, "2\n");
    EXPECT_EQ(Cli("album find " + album_ + " --keyword S\u00DC\u00DF").out, "1\n");
    // The album's bytes are the code page's: one byte a letter.
    std::ifstream file(album_, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("caf\xE9.bmp"), std::string::npos);
    EXPECT_NE(bytes.find("\\\xDCn\xEF Dir\\plain.bmp"), std::string::npos);
    // C3 A9 is the same letter in UTF-8, which must not reach the file.
    EXPECT_EQ(bytes.find("caf\xC3\xA9"), std::string::npos);
    // Nothing is an orphan: every stored path finds its file.
    EXPECT_EQ(Cli("album remove-orphans " + album_).out, "0 image(s) removed\n");

    EXPECT_EQ(Cli("album set " + album_ + " 1 --comment \u03A9").status, 2);
    EXPECT_EQ(Cli("album find " + album_ + " --name \u03A9").status, 2);
}

TEST_F(AlbumCli, BadInputGivesClearStatuses) {
    EXPECT_EQ(Cli("album list " + (root_ / "missing.alb").string()).status, 1);
    std::ofstream(root_ / "foreign.alb") << "NOT AN ALBUM AT ALL";
    EXPECT_EQ(Cli("album list " + (root_ / "foreign.alb").string()).status, 1);
    // The album does not exist yet, so status 2 and not 1 shows that the key is judged before the
    // file is opened.
    EXPECT_EQ(Cli("album sort " + album_ + " --key colour").status, 2);
    EXPECT_EQ(Cli("album frobnicate " + album_).status, 2);
    ASSERT_EQ(Cli("album create " + album_ + " --title t").status, 0);
    EXPECT_EQ(Cli("album delete " + album_ + " 1").status, 1);
    EXPECT_EQ(Cli("album set " + album_ + " 1 --keyword 11=x").status, 1);
}

}  // namespace
