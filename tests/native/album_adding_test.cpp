// Adding by selecting and by scanning, the duplicate rule, the show-all-errors
// rule, and the Remove Orphans and Update Thumbnails loops, over real BMP files.
#include "album_fixtures.h"

#include <chrono>

#include "thumbkp/album/adding.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/base/paths.h"

namespace albumtest {
namespace {

// The callbacks installed in SetUp are lambdas without captures, so they cannot reach the fixture
// object. They write through these two pointers instead, which SetUp aims at the running test's
// own vectors.
std::vector<ErrorCode>* shownErrors = nullptr;
std::vector<std::string>* operationTexts = nullptr;

class Adding : public AlbumTest {
protected:
    void SetUp() override {
        AlbumTest::SetUp();
        shownErrors = &errors_;
        operationTexts = &texts_;
        AlbumViewHooks hooks = {};
        hooks.showError = [](ErrorCode code) { shownErrors->push_back(code); };
        SetAlbumViewHooks(hooks);
        task_.setOperationText = [](const char* text) { operationTexts->push_back(text); };
    }
    void TearDown() override {
        SetAlbumViewHooks(AlbumViewHooks{});
        AlbumTest::TearDown();
    }
    // A BMP of w x h under `relative` (directories made as needed).
    std::string Bmp(const std::string& relative, LONG width = 16, LONG height = 12, DWORD colour = 0xFF0000) {
        std::filesystem::path path = directory_ / relative;
        std::filesystem::create_directories(path.parent_path());
        ImageHandle image = MakeImage(width, height, 24, [&](LONG, LONG) { return colour; });
        // EXPECT, since ASSERT returns without a value and so cannot stand in a function that
        // returns a string. After a failed write the image is still freed.
        EXPECT_EQ(WriteBmp(nullptr, path.string().c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
        return path.string();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (DWORD i = 0; i < theAlbum.count; ++i) names.push_back(FileName(i));
        return names;
    }
    // What the scans must tell apart: an upper-case extension, a file that is no image, two levels
    // of sub-directories, a bitmap whose extension is .dib, and a directory whose name starts with
    // a dot. No expected list below holds g.bmp, not even those of the recursive scans.
    void Tree() {
        Bmp("a.bmp");
        Bmp("B.BMP");
        WriteFileBytes(PathIn("notes.txt"), {'h', 'i'});
        Bmp("sub/d.bmp");
        Bmp("sub/deeper/e.bmp");
        std::filesystem::copy_file(PathIn("a.bmp"), PathIn("sub/f.dib"));
        Bmp(".hidden/g.bmp");
    }

    AlbumTask task_;
    std::vector<ErrorCode> errors_;
    std::vector<std::string> texts_;
};

TEST_F(Adding, ScanningFollowsPatternAndSubDirectories) {
    Tree();
    ScanDirectory(task_, directory_.string().c_str(), 0, ScanPattern(2), false);
    // B.BMP is found by "*.bmp" and comes second, so case counts in neither the match nor the
    // order: by byte value 'B' (66) would stand before 'a' (97).
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "B.BMP"}));
    EXPECT_EQ(task_.found, 2u);

    // Again with sub-directories: only the new ones are read.
    task_.found = 0;
    ScanDirectory(task_, directory_.string().c_str(), 0, "*.bmp", true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "B.BMP", "d.bmp", "e.bmp"}));
    EXPECT_EQ(task_.found, 2u);

    // All files: the DIB is read too, the text file is passed over in silence.
    task_.found = 0;
    ScanDirectory(task_, directory_.string().c_str(), 0, ScanPattern(1), true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "B.BMP", "d.bmp", "e.bmp", "f.dib"}));
    EXPECT_EQ(task_.found, 1u);
    EXPECT_TRUE(errors_.empty());

    // Nothing new at all.
    task_.found = 0;
    ScanDirectory(task_, directory_.string().c_str(), 0, "*.*", true);
    EXPECT_EQ(task_.found, 0u);
    EXPECT_EQ(theAlbum.count, 5u);
    EXPECT_EQ(texts_.front(), "Reading - a.bmp");
    EXPECT_EQ(std::string(Entry(1).path + FileNameOffset(Entry(1).path)), "B.BMP");
}

TEST_F(Adding, ScanPatterns) {
    EXPECT_STREQ(ScanPattern(1), "*.*");
    EXPECT_STREQ(ScanPattern(2), "*.bmp");
    EXPECT_STREQ(ScanPattern(6), "*.gif");
    EXPECT_STREQ(ScanPattern(18), "*.rle");
    EXPECT_STREQ(ScanPattern(22), "*.wpg");
    EXPECT_STREQ(ScanPattern(23), "*.png");
    // 24 and 0 get the same pattern as 1, so a number without a type of its own scans for all
    // files.
    EXPECT_STREQ(ScanPattern(24), "*.*");
    EXPECT_STREQ(ScanPattern(0), "*.*");
}

TEST_F(Adding, SelectingTheSameFilesTwiceAddsThemOnce) {
    std::string a = Bmp("one.bmp");
    std::string b = Bmp("two.bmp", 200, 100);
    std::string unknown = PathIn("three.xyz");
    WriteFileBytes(unknown, {1, 2, 3});
    // one.bmp stands in the list twice, so the duplicate rule is tried within one call here and
    // between two calls further down.
    const char* files[] = {a.c_str(), b.c_str(), unknown.c_str(), a.c_str()};
    ASSERT_EQ(AddSelectedFiles(task_, files, 4), ERR_NONE);
    EXPECT_EQ(Names(), (std::vector<std::string>{"one.bmp", "two.bmp"}));
    // The total is the four names given. The unknown type and the repeated file get no text, so
    // they are dropped before any reading is announced.
    EXPECT_EQ(texts_, (std::vector<std::string>{"Reading - one.bmp (1 of 4)", "Reading - two.bmp (2 of 4)"}));
    ASSERT_EQ(AddSelectedFiles(task_, files, 4), ERR_NONE);
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_TRUE(IsFileInAlbum(a.c_str()));
    EXPECT_FALSE(IsFileInAlbum(unknown.c_str()));
    EXPECT_EQ(Entry(1).width, 200u);
    EXPECT_EQ(theAlbum.current, 2u);
}

TEST_F(Adding, ErrorsAreShownOnlyWhenAskedAndTheAddGoesOn) {
    std::string bad = PathIn("bad.bmp");
    WriteFileBytes(bad, std::vector<BYTE>(100, 'x'));
    std::string good = Bmp("good.bmp");
    // The bad file goes first, so good.bmp in the album shows that the loop carried on after the
    // failure.
    const char* files[] = {bad.c_str(), good.c_str()};
    ASSERT_EQ(AddSelectedFiles(task_, files, 2), ERR_NONE);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"good.bmp"}));

    EmptyAlbum();
    task_.showAllErrors = true;
    ASSERT_EQ(AddSelectedFiles(task_, files, 2), ERR_NONE);
    EXPECT_EQ(errors_, (std::vector<ErrorCode>{ERR_BAD_BMP}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"good.bmp"}));
}

TEST_F(Adding, EscapeStopsTheScanAndKeepsWhatWasAdded) {
    for (int i = 0; i < 4; ++i) Bmp("p" + std::to_string(i) + ".bmp", 200, 200);
    ProgressRecorder progress;
    static HWND abortWindow;
    abortWindow = progress.window;
    task_.progressWindow = progress.window;
    // ESC while the third file is being read.
    task_.setOperationText = [](const char* text) {
        operationTexts->push_back(text);
        // Posted, not sent: the message waits in the queue until the scan looks there, as a key
        // press would. The third text belongs to p2.bmp, so p0 and p1 stay in the album and the
        // file being read is dropped.
        if (operationTexts->size() == 3) PostMessageA(abortWindow, WMU_ABORT, 0, 0);
    };
    ScanDirectory(task_, directory_.string().c_str(), 0, "*.bmp", false);
    EXPECT_TRUE(task_.aborted);
    EXPECT_EQ(Names(), (std::vector<std::string>{"p0.bmp", "p1.bmp"}));
    EXPECT_EQ(task_.found, 2u);
}

TEST_F(Adding, RemoveOrphansDeletesEntriesWhoseFilesAreGone) {
    std::string a = Bmp("a.bmp"), b = Bmp("b.bmp"), c = Bmp("c.bmp"), d = Bmp("d.bmp");
    const char* files[] = {a.c_str(), b.c_str(), c.c_str(), d.c_str()};
    ASSERT_EQ(AddSelectedFiles(task_, files, 4), ERR_NONE);
    // Starting from 0, a later 1 can come from RemoveOrphans alone. The first call finds nothing
    // missing and must leave the flag as it is.
    theAlbum.changed = 0;
    RemoveOrphans(task_);
    EXPECT_EQ(theAlbum.count, 4u);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.changed, 0);

    // Two neighbours go. Once b is deleted, c moves from index 2 to index 1, so a loop that
    // stepped on after each deletion would pass over it.
    std::filesystem::remove(b);
    std::filesystem::remove(c);
    RemoveOrphans(task_);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "d.bmp"}));
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.changed, 1);
    EXPECT_EQ(texts_.back(), "Removing Orphans...");
}

TEST_F(Adding, UpdateThumbnailsRereadsOnlyChangedFiles) {
    std::string a = Bmp("a.bmp", 16, 12), b = Bmp("b.bmp", 16, 12);
    const char* files[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(AddSelectedFiles(task_, files, 2), ERR_NONE);
    theAlbum.changed = 0;
    task_.found = 0;
    UpdateThumbnails(task_);
    EXPECT_EQ(task_.found, 0u);
    EXPECT_EQ(theAlbum.changed, 0);

    Bmp("b.bmp", 300, 30, 0x0000FF);
    // The rewrite can fall within the same clock tick of the file system as the first write, so
    // the time is pushed on by ten seconds to make it differ for sure.
    std::filesystem::last_write_time(b, std::filesystem::last_write_time(b) + std::chrono::seconds(10));
    UpdateThumbnails(task_);
    EXPECT_EQ(task_.found, 1u);
    EXPECT_EQ(theAlbum.changed, 1);
    EXPECT_EQ(Entry(0).width, 16u);
    EXPECT_EQ(Entry(1).width, 300u);
    EXPECT_EQ(Entry(1).fileSize, (DWORD)std::filesystem::file_size(b));
    // 300 x 30 is scaled down to 80 wide. The slot starts with a 40-byte BITMAPINFOHEADER, so byte
    // 40 is the first pixel.
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(Thumbnail(1).data())->biWidth, 80);
    EXPECT_EQ(Thumbnail(1)[40], 180);  // pure blue on the cube
}

}  // namespace
}  // namespace albumtest
