// thumbkp-cli at its limits: Ctrl-C while an album loads, what is not a file,
// a picture beyond the pixel limit, one that memory cannot hold, and the
// reasons for what an add or a save leaves out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"

// Drives the thumbkp-cli binary into its limits and checks the exit status and the wording of its
// messages. The fixture gives each test an empty scratch folder, and its Run helper starts the
// tool inside it, so commands can use relative names. Inputs are built by hand where no ordinary
// file would do: an album of thousands of records, and a tiny bitmap that claims 400 million
// pixels. The Ctrl-C and unreadable-folder tests bypass Run, the first because it needs the
// process id to send a signal.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::Shell;
using testsupport::ShellResult;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

// Low byte first: 1024 becomes 0, 4, 0, 0.
void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back((uint8_t)(value >> shift));
}

// An album file of `count` records, each with an 80 x 80 thumbnail of one
// colour, built from the file layout.
std::vector<uint8_t> AlbumBytes(uint32_t count) {
    std::vector<uint8_t> bytes;
    const char magic[] = "KELP ALBUM FILE";
    // Copies the 15 letters without the terminating zero. With the four bytes after them and 50
    // zeros, the record count lands at offset 69; the header is then padded to 1024 bytes.
    bytes.insert(bytes.end(), magic, magic + 15);
    for (uint8_t b : {0, 1, 0, 2}) bytes.push_back(b);
    bytes.resize(19 + 50, 0);
    Put32(bytes, count);
    Put32(bytes, 777);
    bytes.resize(1024, 0);
    // Each record takes 1048 bytes: 268 up to the end of the path field, 24 of picture values, 512
    // zeros, a 40-byte bitmap header and 204 bytes of packed pixels. The 5000 records of the
    // Ctrl-C test make a file of 5,241,024 bytes.
    for (uint32_t index = 0; index < count; ++index) {
        const size_t start = bytes.size();
        bytes.resize(start + 12 + 256, 0);
        const std::string path = "z:\\pics\\p" + std::to_string(index) + ".bmp";
        // The path starts 12 bytes into the record; the zeros already in its 256-byte field
        // terminate it.
        std::copy(path.begin(), path.end(), bytes.begin() + (long)start + 12);
        // 19200 is 80 * 80 pixels at 3 bytes each, matching the 24 bits before it.
        for (uint32_t value : {80u, 80u, 24u, 19200u, 5000u, 123456u}) Put32(bytes, value);
        bytes.resize(bytes.size() + 250 + 262, 0);
        for (uint32_t value : {40u, 80u, 80u}) Put32(bytes, value);
        for (uint8_t b : {1, 0, 8, 0}) bytes.push_back(b);
        Put32(bytes, 0);
        Put32(bytes, 6400);
        for (int k = 0; k < 4; ++k) Put32(bytes, 0);
        // 6400 pixels of colour 5: runs of 63 (code 255), then one of 37.
        for (int run = 0; run < 101; ++run) bytes.insert(bytes.end(), {255, 5});
        // A run's code is 192 plus its length, so 37 gives 229; 101 * 63 + 37 = 6400 pixels.
        bytes.insert(bytes.end(), {192 + 37, 5});
    }
    return bytes;
}

// Whether the process catches SIGINT yet (Linux: its status in /proc).
bool CatchesInterrupt(pid_t process) {
    // SigCgt is a hexadecimal mask in which signal n owns bit n - 1; SIGINT is 2, so mask 2 is
    // tested. If the status file cannot be opened, the loop reads nothing and the answer is false.
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    return false;
}

class LimitsCli : public ::testing::Test {
protected:
    // Clears what an interrupted earlier run may have left, since the folder name is fixed.
    void SetUp() override {
        folder_ = ScratchPath("limits-cli");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The tool in the folder with its output and errors together.
    ShellResult Run(const std::string& arguments, const std::string& before = "") const {
        // `before` is pasted in front of the command in the same shell, so it must bring its own
        // separator, as "ulimit -v 200000;" does. What it sets is inherited by the tool but not by
        // the test process. A tool that hangs is ended after 60 seconds with timeout's status 124,
        // which no test expects.
        return Shell("cd '" + folder_ + "' && " + before + " timeout 60 '" + kCli + "' " + arguments + " 2>&1");
    }
    void Picture(const std::string& name, int width = 12, int height = 8) const {
        ImageHandle image = MakeTestImage(width, height, 24, [](int x, int y) { return uint32_t(x * 20 + y * 3000); },
                                          [](int) { return 0u; });
        ASSERT_EQ(WriteBmp(nullptr, Path(name).c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
    }

    std::string folder_;
};

}  // namespace

TEST_F(LimitsCli, CtrlCWhileAnAlbumLoadsExitsAbortedWithItsMessage) {
    const std::string album = Path("large.alb");
    WriteFileBytes(album, AlbumBytes(5000));
    const std::string out = Path("list.out"), err = Path("list.err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Output goes to files, so the child cannot block on a full pipe that nobody reads while the
    // test is polling.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* arguments[] = {kCli.c_str(), "album", "list", album.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, kCli.c_str(), &files, nullptr, const_cast<char**>(arguments), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // Ctrl-C as soon as the tool handles it: before or while the album loads.
    while (!CatchesInterrupt(child) && waitpid(child, nullptr, WNOHANG) == 0) sched_yield();
    kill(child, SIGINT);
    int exitStatus = 0;
    ASSERT_EQ(waitpid(child, &exitStatus, 0), child);
    // False if the signal itself killed the process; the tool has to catch it and exit by itself.
    ASSERT_TRUE(WIFEXITED(exitStatus));
    EXPECT_EQ(WEXITSTATUS(exitStatus), 100);
    std::ifstream errors(err);
    const std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("stopped by Ctrl-C"), std::string::npos) << text;
}

TEST_F(LimitsCli, WhatIsNotAFileIsRefusedWithItsReason) {
    // Opening a pipe for reading blocks until a writer comes, and none does here, so a tool that
    // simply opened it would run into the timeout.
    ASSERT_EQ(mkfifo(Path("pipe.bmp").c_str(), 0600), 0);
    fs::create_directories(Path("folder.bmp"));
    fs::create_directories(Path("folder.alb"));
    ASSERT_EQ(Run("album create real.alb --title Real").status, 0);
    const char* commands[] = {
        "convert pipe.bmp out.bmp --yes", "convert folder.bmp out.bmp --yes", "thumbnail pipe.bmp thumb.bmp",
        "album list folder.alb",           "album add real.alb pipe.bmp",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const ShellResult run = Run(command);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("a folder, a device or a pipe"), std::string::npos) << run.out;
        // The specific reason must replace the general open error, not accompany it.
        EXPECT_EQ(run.out.find("Unable to open the file"), std::string::npos) << run.out;
    }
    const ShellResult run = Run("album list /dev/null");
    EXPECT_NE(run.out.find("a folder, a device or a pipe"), std::string::npos) << run.out;
}

TEST_F(LimitsCli, PicturesBeyondTheLimitOrTheMemoryGetOneReadableMessage) {
    // 20000 x 20000 at 8 bits in an RLE8 stream that ends at once: 400 million
    // pixels in 1,080 bytes.
    std::vector<uint8_t> bytes = {'B', 'M'};
    // The whole file is 14 + 40 + 1024 + 2 = 1080 bytes: file header, info header, 256 palette
    // entries of 4 bytes, and the stream. The pixel offset below is the same sum without the
    // stream, 1078.
    Put32(bytes, 14 + 40 + 1024 + 2);
    Put32(bytes, 0);
    Put32(bytes, 14 + 40 + 1024);
    for (uint32_t value : {40u, 20000u, 20000u}) Put32(bytes, value);
    bytes.insert(bytes.end(), {1, 0, 8, 0});
    // Compression 1 is RLE8, followed by the stream's size of 2 bytes.
    for (uint32_t value : {1u, 2u, 0u, 0u, 0u, 0u}) Put32(bytes, value);
    bytes.resize(bytes.size() + 1024, 0);
    // In RLE8 the pair 0, 1 marks the end of the bitmap.
    bytes.insert(bytes.end(), {0, 1});
    WriteFileBytes(Path("huge.bmp"), bytes);

    const ShellResult refused = Run("convert huge.bmp out.bmp --yes");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("[Image] MaxMegapixels"), std::string::npos) << refused.out;
    EXPECT_FALSE(fs::exists(Path("out.bmp")));

    // Allowed by the setting, but more than 200 MB of address space cannot
    // hold 400 MB of pixels: one message, the read's own.
    std::ofstream(Path("thumbkp.ini")) << "[Image]\r\nMaxMegapixels=500\r\n";
    const ShellResult memory = Run("convert huge.bmp out.bmp --yes", "ulimit -v 200000;");
    EXPECT_EQ(memory.status, 1) << memory.out;
    EXPECT_NE(memory.out.find("Not enough memory to read this image."), std::string::npos) << memory.out;
    // Neither a generic error text nor a second report from the memory layer may appear beside the
    // message.
    EXPECT_EQ(memory.out.find("undefined error"), std::string::npos) << memory.out;
    EXPECT_EQ(memory.out.find("Memory Manager"), std::string::npos) << memory.out;
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

TEST_F(LimitsCli, WhatAnAddOrASaveLeavesOutIsNamedWithItsReason) {
    // A picture whose path is longer than the 255 characters an album holds.
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
    fs::create_directories(Path(deep));
    Picture(deep + "/far.bmp");
    Picture("near.bmp");
    ASSERT_EQ(Run("album create paths.alb --title Paths").status, 0);
    const ShellResult added = Run("album add paths.alb near.bmp '" + deep + "/far.bmp'");
    // Leaving out one picture does not fail the command: the other is still added and the status
    // stays 0.
    EXPECT_EQ(added.status, 0) << added.out;
    EXPECT_NE(added.out.find("far.bmp: its path is longer than the 255 characters an album holds"), std::string::npos)
        << added.out;
    EXPECT_NE(added.out.find("1 image(s) added"), std::string::npos) << added.out;
    const ShellResult scanned = Run("album scan paths.alb . --recursive");
    EXPECT_NE(scanned.out.find("far.bmp: its path is longer than"), std::string::npos) << scanned.out;

    // Album names of 251 to 255 bytes leave no room for the save's temporary
    // name; 250 still saves.
    for (size_t length : {251u, 255u}) {
        // The four characters of ".alb" count towards the length, so 251 means 247 times 'n'. The
        // last check, with 246, reaches exactly 250.
        const std::string name = std::string(length - 4, 'n') + ".alb";
        const ShellResult refused = Run("album create " + name + " --title Long");
        EXPECT_EQ(refused.status, 1) << length;
        EXPECT_NE(refused.out.find("Choose a name of at most 250 characters."), std::string::npos) << refused.out;
        EXPECT_FALSE(fs::exists(Path(name))) << length;
    }
    EXPECT_EQ(Run("album create " + std::string(246, 'n') + ".alb --title Long").status, 0);
}

TEST_F(LimitsCli, AScanNamesTheFoldersItCannotRead) {
    fs::create_directories(Path("open/shut"));
    Picture("open/one.bmp");
    Picture("open/shut/two.bmp");
    // Permissions go last, because the picture inside has to be written first.
    fs::permissions(Path("open/shut"), fs::perms::none);
    // The superuser reads every folder: the tool then runs as nobody.
    std::string as;
    if (geteuid() == 0) {
        // The other user must be able to enter the folder and save the album there, and to read
        // "open"; only "shut" stays closed.
        fs::permissions(folder_, fs::perms::all);
        fs::permissions(Path("open"), fs::perms::all);
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    ASSERT_EQ(Run("album create shut.alb --title Shut", as.empty() ? "" : "umask 0 &&").status, 0);
    // The album was created by the test's own user, so it is opened up for the scan that may run
    // as another.
    fs::permissions(Path("shut.alb"), fs::perms::all);
    const ShellResult scan = Shell("cd '" + folder_ + "' && timeout 60 " + as + " '" + kCli +
                                   "' album scan shut.alb open --recursive 2>&1");
    // Restored before the checks, so that TearDown can list and delete the folder whatever their
    // result.
    fs::permissions(Path("open/shut"), fs::perms::owner_all);
    EXPECT_EQ(scan.status, 0) << scan.out;
    EXPECT_NE(scan.out.find("shut: this folder cannot be read, so its pictures were not added"), std::string::npos)
        << scan.out;
    // Only open/one.bmp counts; two.bmp lies in the closed folder.
    EXPECT_NE(scan.out.find("1 image(s) added"), std::string::npos) << scan.out;
}
