// The album window with an album of 100,000 images: it opens, paints and
// scrolls to the end and back; and an album that needs more handles than are
// left is refused with the memory manager's one warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "albumview_support.h"
#include "native/support/bigalbum.h"
#include "shell_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/shell/mainwindow.h"

namespace {

constexpr DWORD kImages = 100000;

// Saves an album of `count` generated entries as `name` in the scratch
// directory and leaves no album open; returns its path.
std::string SaveBigAlbum(const ShellScratch& scratch, const char* name, DWORD count) {
    EmptyAlbum();
    const std::string directory = scratch.dir + "\\";
    if (!testsupport::FillBigAlbum(count, directory.c_str())) return "";
    const std::string path = scratch.dir + "\\" + name;
    const ErrorCode saved = SaveAlbum(nullptr, path.c_str());
    EmptyAlbum();
    return saved == ERR_NONE ? path : "";
}

void OpenThroughTheWindow(HWND window, const std::string& path) {
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", path.c_str());
    SendMessageA(window, WMU_OPENALBUM, 0, 0);
}

TEST(AlbumViewScale, AHundredThousandImagesOpenPaintAndScroll) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    const std::string path = SaveBigAlbum(scratch, "big.alb", kImages);
    ASSERT_FALSE(path.empty());

    OpenThroughTheWindow(shell.window, path);
    ASSERT_EQ(theAlbum.count, kImages);
    UpdateWindow(App.albumView);
    EXPECT_NE(CachedBitmap(0), nullptr) << "the first page is painted";

    const DWORD columns = (DWORD)AlbumViewColumns();
    const DWORD cells = columns * (DWORD)AlbumViewRows();
    ASSERT_GT(cells, 0u);
    SendMessageA(shell.window, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(theAlbum.current, kImages);
    EXPECT_EQ(theAlbum.scrollPosition, theAlbum.scrollMaximum);
    EXPECT_EQ((LONG)theAlbum.scrollMaximum, (LONG)((kImages - cells + columns - 1) / columns));
    EXPECT_LE(theAlbum.top, kImages);
    EXPECT_GT(theAlbum.top + cells, kImages);
    UpdateWindow(App.albumView);
    const int lastOnPage = (int)(kImages - theAlbum.top);
    EXPECT_NE(CachedBitmap(lastOnPage), nullptr) << "the last image is painted";

    // The thumb dragged to the middle, a page up, a line down.
    const LONG middle = theAlbum.scrollMaximum / 2;
    SendMessageA(App.albumView, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, middle), 0);
    EXPECT_EQ(theAlbum.scrollPosition, middle);
    EXPECT_EQ(theAlbum.top, 1 + columns * (DWORD)middle);
    SendMessageA(App.albumView, WM_VSCROLL, SB_PAGEUP, 0);
    SendMessageA(App.albumView, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(theAlbum.top, 1 + columns * (DWORD)(middle - AlbumViewRows() + 1));
    UpdateWindow(App.albumView);
    EXPECT_NE(CachedBitmap(0), nullptr);

    SendMessageA(shell.window, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.top, 1u);
    EXPECT_EQ(theAlbum.scrollPosition, 0);
    theAlbum.changed = 0;
}

TEST(AlbumViewScale, AnAlbumNeedingMoreHandlesThanAreLeftWarnsOnceAndNothingFollows) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    const std::string path = SaveBigAlbum(scratch, "limit.alb", 400);  // 8 thumbnail blocks
    ASSERT_FALSE(path.empty());

    std::vector<HGLOBAL> fillers;
    while (MemHandlesInUse() < MEM_HANDLE_SLOTS - 6) fillers.push_back(MemAlloc(MEM_FLAGS, 16));
    ASSERT_EQ(MemHandlesInUse(), MEM_HANDLE_SLOTS - 6);
    std::vector<testsupport::ShownBox> boxes;
    {
        testsupport::DialogAnswerer answerer(IDOK);
        OpenThroughTheWindow(shell.window, path);
        boxes = answerer.boxes;
    }
    for (HGLOBAL filler : fillers) MemFree(filler);
    ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1].text : std::string());
    EXPECT_EQ(boxes[0].text, "The memory manager has run out of handles.");
    EXPECT_EQ(boxes[0].caption, "Memory Manager Error");
    EXPECT_EQ(theAlbum.count, 0u);
    PumpAll();

    // With the handles back it opens.
    OpenThroughTheWindow(shell.window, path);
    EXPECT_EQ(theAlbum.count, 400u);
}

}  // namespace
