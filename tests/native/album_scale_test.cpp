// Large albums: 100,000 images open, sort, find and save through the album
// model and file and through thumbkp-cli; the handle table's limit is met
// with its one warning and nothing after it.
#include "album_fixtures.h"

#include <cstdio>

#include "platform/posix/testhooks.h"
#include "support/bigalbum.h"
#include "support/shellcommand.h"
#include "thumbkp/album/find.h"
#include "thumbkp/album/sort.h"
#include "thumbkp/base/memory.h"

namespace albumtest {
namespace {

constexpr DWORD kImages = 100000;

class LargeAlbum : public AlbumTest {
protected:
    void FillQuickly(DWORD count) { ASSERT_TRUE(testsupport::FillBigAlbum(count, "z:\\big\\")); }
    std::string ThumbnailValueAt(DWORD index) const {
        std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE);
        if (CopyThumbnail(slot.data(), index) != ERR_NONE) return "none";
        return std::to_string(slot[40]);
    }
};

TEST_F(LargeAlbum, AHundredThousandImagesSaveOpenSortFindAndSaveAgain) {
    FillQuickly(kImages);
    const std::string path = PathIn("big.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    const uintmax_t savedSize = std::filesystem::file_size(path);
    EmptyAlbum();

    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, kImages);
    // One handle per 50 thumbnails, their list and the entry store.
    EXPECT_EQ(MemHandlesInUse(), (int)ThumbnailBlocksFor(kImages) + 2);
    EXPECT_EQ(FileName(kImages - 1), "img000000.bmp");
    EXPECT_EQ(ThumbnailValueAt(kImages - 1), std::to_string(testsupport::BigAlbumPixel(kImages - 1)));

    char text[FIND_TEXT_SIZE] = "IMG000123";
    EXPECT_EQ(FindFileName(false, false, text, 1), kImages - 123);
    char missing[FIND_TEXT_SIZE] = "img1";
    EXPECT_EQ(FindFileName(false, false, missing, 1), 0u);

    ASSERT_EQ(SortAlbum(SORT_BY_NAME, false), ERR_NONE);
    for (DWORD i : {0u, 1u, 4999u, 50000u, kImages - 1}) {
        EXPECT_EQ(FileName(i), testsupport::BigAlbumName(kImages - 1 - i, kImages)) << i;
        EXPECT_EQ(ThumbnailValueAt(i), std::to_string(testsupport::BigAlbumPixel(kImages - 1 - i))) << i;
    }
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    EXPECT_EQ(std::filesystem::file_size(path), savedSize);
    EmptyAlbum();
    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    EXPECT_EQ(theAlbum.count, kImages);
    EXPECT_EQ(FileName(0), "img000000.bmp");
    EXPECT_EQ(FileName(kImages - 1), "img099999.bmp");

    // The same file through the command line: list, find, sort back by width.
    const std::string cli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
    testsupport::ShellResult list = testsupport::Shell(cli + " album list " + path + " | wc -l");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(std::stoul(list.out), kImages + 1);
    testsupport::ShellResult found = testsupport::Shell(cli + " album find " + path + " --name img099998");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, std::to_string(kImages - 1) + "\n");
    EXPECT_EQ(testsupport::Shell(cli + " album sort " + path + " --key name --descending").status, 0);
    testsupport::ShellResult first = testsupport::Shell(cli + " album list " + path + " | sed -n 2p | cut -f2");
    EXPECT_EQ(first.out, "z:\\big\\img099999.bmp\n");
    EXPECT_EQ(std::filesystem::file_size(path), savedSize);
}

// With only a few handles left, opening an album that needs more stops with
// the manager's one warning and code 102, which the album shows as nothing
// further; everything the load took is given back.
TEST_F(LargeAlbum, OpeningAnAlbumAtTheHandleLimitWarnsOnceAndNothingFollows) {
    FillQuickly(400);  // 8 thumbnail blocks
    const std::string path = PathIn("limit.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    EmptyAlbum();
    const int baseline = MemHandlesInUse();

    std::vector<HGLOBAL> fillers;
    while (MemHandlesInUse() < MEM_HANDLE_SLOTS - 6) fillers.push_back(MemAlloc(MEM_FLAGS, 16));
    ASSERT_EQ(MemHandlesInUse(), MEM_HANDLE_SLOTS - 6);
    std::vector<ErrorCode> shown;
    static std::vector<ErrorCode>* shownCodes;
    shownCodes = &shown;
    AlbumViewHooks hooks = GetAlbumViewHooks();
    AlbumViewHooks recording = hooks;
    recording.showError = [](ErrorCode code) { shownCodes->push_back(code); };
    SetAlbumViewHooks(recording);

    static std::vector<std::string>* boxTexts;
    std::vector<std::string> boxes;
    boxTexts = &boxes;
    MessageBoxHandler quiet = SetMessageBoxHandler([](HWND, const char* text, const char*, UINT) {
        boxTexts->push_back(text ? text : "");
        return IDOK;
    });
    const ErrorCode opened = OpenAlbum(nullptr, path.c_str());
    EXPECT_EQ(opened, ERR_OUT_OF_MEMORY);
    ShowAlbumError(opened);
    SetMessageBoxHandler(quiet);
    EXPECT_EQ(boxes, std::vector<std::string>{"The memory manager has run out of handles."});
    EXPECT_TRUE(shown.empty()) << "code " << (shown.empty() ? 0 : shown[0]) << " was shown after the warning";
    EXPECT_EQ(theAlbum.count, 0u);
    SetAlbumViewHooks(hooks);

    for (HGLOBAL filler : fillers) MemFree(filler);
    EXPECT_EQ(MemHandlesInUse(), baseline);
    // With the handles back the same album opens.
    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    EXPECT_EQ(theAlbum.count, 400u);
}

}  // namespace
}  // namespace albumtest
