// The scan on decoding threads: over a folder of many formats it gives the
// album, the messages and the operation texts of the scan on one thread, byte
// for byte, with any number of threads, through the core and thumbkp-cli; and
// ESC stops it where it stops the one-thread scan.
#include "album_fixtures.h"

#include <fstream>
#include <iterator>

#include "support/mixedfolder.h"
#include "support/shellcommand.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/base/memory.h"

namespace albumtest {
namespace {

std::vector<std::string>* events = nullptr;

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class ParallelScan : public AlbumTest {
protected:
    void SetUp() override {
        AlbumTest::SetUp();
        events = &events_;
        AlbumViewHooks hooks = {};
        hooks.showError = [](ErrorCode code) { events->push_back("error " + std::to_string(code)); };
        SetAlbumViewHooks(hooks);
    }
    void TearDown() override {
        SetAlbumViewHooks(AlbumViewHooks{});
        AlbumTest::TearDown();
    }
    // Scans the folder into an empty album with `threads` and saves it;
    // returns the album file's bytes.
    std::string ScanAndSave(const std::string& folder, int threads) {
        EmptyAlbum();
        AlbumTask task;
        task.scanThreads = threads;
        task.showAllErrors = true;
        task.setOperationText = [](const char* text) { events->push_back(text); };
        task.reportSkipped = [](const char* path, const char* reason) {
            events->push_back(std::string("skipped ") + path + ": " + reason);
        };
        ScanDirectory(task, folder.c_str(), 0, "*.*", true);
        EXPECT_FALSE(task.aborted) << threads;
        events_.push_back("found " + std::to_string(task.found));
        theAlbum.creationTime = 0;
        const std::string path = PathIn("scan" + std::to_string(threads) + ".alb");
        EXPECT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
        return FileBytes(path);
    }
    std::vector<std::string> events_;
};

TEST_F(ParallelScan, AnyNumberOfThreadsGivesTheAlbumAndMessagesOfOne) {
    const std::string folder = PathIn("pictures");
    const int pictures = testsupport::WriteMixedFolder(folder);
    ASSERT_GE(pictures, 55);
    const int handles = MemHandlesInUse();
    const std::string one = ScanAndSave(folder, 1);
    const std::vector<std::string> oneEvents = events_;
    ASSERT_EQ(theAlbum.count, (DWORD)pictures);
    // The text named .gif and the cut-short bitmap are told, each in its turn.
    EXPECT_EQ(std::count(oneEvents.begin(), oneEvents.end(), "error 202"), 2);
    EXPECT_EQ(oneEvents.back(), "found " + std::to_string(pictures));
    for (int threads : {2, 3, 8, 0}) {
        events_.clear();
        EXPECT_EQ(ScanAndSave(folder, threads) == one, true) << threads << " threads";
        EXPECT_EQ(events_, oneEvents) << threads << " threads";
    }
    EmptyAlbum();
    EXPECT_EQ(MemHandlesInUse(), handles) << "the decoding threads leave nothing in this thread's table";
}

// Scanning again adds nothing: every file is in the album already, and none
// is read twice.
TEST_F(ParallelScan, FilesAlreadyInTheAlbumAreLeftAlone) {
    const std::string folder = PathIn("pictures");
    const int pictures = testsupport::WriteMixedFolder(folder);
    AlbumTask task;
    task.scanThreads = 4;
    ScanDirectory(task, folder.c_str(), 0, "*.*", true);
    EXPECT_EQ(task.found, (DWORD)pictures);
    AlbumTask again;
    again.scanThreads = 4;
    ScanDirectory(again, folder.c_str(), 0, "*.*", true);
    EXPECT_EQ(again.found, 0u);
    EXPECT_EQ(theAlbum.count, (DWORD)pictures);
}

// ESC while the third file is named stops before it is added, as the read of
// the one-thread scan stops there; what was added stays.
TEST_F(ParallelScan, EscapeStopsWhereTheOneThreadScanStops) {
    const std::string folder = PathIn("pictures");
    testsupport::WriteMixedFolder(folder);
    static HWND abortWindow;
    static int named;
    std::vector<std::string> names[2];
    for (int run = 0; run < 2; ++run) {
        EmptyAlbum();
        testsupport::RecordingProgress progress;
        abortWindow = progress.window;
        named = 0;
        AlbumTask task;
        task.scanThreads = run == 0 ? 1 : 4;
        task.progressWindow = progress.window;
        task.setOperationText = [](const char*) {
            if (++named == 3) PostMessageA(abortWindow, WMU_ABORT, 0, 0);
        };
        ScanDirectory(task, folder.c_str(), 0, "*.*", true);
        EXPECT_TRUE(task.aborted) << run;
        EXPECT_EQ(named, 3) << run;
        EXPECT_EQ(task.found, theAlbum.count);
        for (DWORD i = 0; i < theAlbum.count; ++i) names[run].push_back(FileName(i));
    }
    EXPECT_EQ(names[0], (std::vector<std::string>{"pic01.dib"}));  // notes.gif is no picture
    EXPECT_EQ(names[1], names[0]);
}

TEST_F(ParallelScan, TheCommandLineScanIsTheSameWithOneThreadAndWithMany) {
    const std::string folder = PathIn("pictures");
    testsupport::WriteMixedFolder(folder);
    const std::string cli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
    const std::string empty = PathIn("empty.alb");
    ASSERT_EQ(testsupport::Shell(cli + " album create " + empty + " --title mixed").status, 0);
    std::string albums[2];
    const char* threadOptions[2] = {"--threads 1", "--threads 6"};
    for (int i = 0; i < 2; ++i) {
        const std::string album = PathIn("cli" + std::to_string(i) + ".alb");
        std::filesystem::copy_file(empty, album);
        testsupport::ShellResult scan = testsupport::Shell(cli + " album scan " + album + " " + folder +
                                                           " --recursive " + threadOptions[i] + " 2>&1");
        EXPECT_EQ(scan.status, 0) << scan.out;
        albums[i] = FileBytes(album);
    }
    EXPECT_GT(albums[0].size(), 1024u);
    EXPECT_TRUE(albums[0] == albums[1]);
    EXPECT_EQ(testsupport::Shell(cli + " album scan " + empty + " " + folder + " --threads 65 2>/dev/null").status, 2);
}

}  // namespace
}  // namespace albumtest
