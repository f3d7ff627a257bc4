// The album window with an album of 100,000 images: it opens, paints and
// scrolls to the end and back; dragging the scroll bar's thumb of a
// one-column view reaches every row, beyond the 16 bits of the scroll
// message too; and an album that needs more handles than are left is
// refused with the memory manager's one warning.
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
#include "thumbkp/imaging/palettes.h"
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

// The positions that the view's scroll bar sent in its thumb-position
// requests (the 16 bits the message has room for), seen by a hook.
std::vector<WORD> thumbRequests;

LRESULT CALLBACK RecordThumbRequests(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->hwnd == App.albumView && sent->message == WM_VSCROLL &&
        LOWORD(sent->wParam) == SB_THUMBPOSITION)
        thumbRequests.push_back(HIWORD(sent->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Records the thumb requests into thumbRequests while it lives.
class ThumbRequestHook {
public:
    ThumbRequestHook() : hook_(SetWindowsHookExA(WH_CALLWNDPROC, RecordThumbRequests, nullptr, GetCurrentThreadId())) {}
    ~ThumbRequestHook() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    explicit operator bool() const { return hook_ != nullptr; }

private:
    HHOOK hook_;
};

// A mouse drag in screen co-ordinates: pressed at `from`, moved to `to` in
// steps and released there.
struct MouseDrag {
    POINT from, to;
};

void SendMouse(DWORD flags, POINT point) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = (point.x * 65536 + 32768) / GetSystemMetrics(SM_CXSCREEN);
    input.mi.dy = (point.y * 65536 + 32768) / GetSystemMetrics(SM_CYSCREEN);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

DWORD WINAPI PerformMouseDrag(LPVOID parameter) {
    const MouseDrag drag = *static_cast<const MouseDrag*>(parameter);
    SendMouse(0, drag.from);
    Sleep(30);
    SendMouse(MOUSEEVENTF_LEFTDOWN, drag.from);
    Sleep(30);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        SendMouse(0, POINT{drag.from.x + (drag.to.x - drag.from.x) * step / kSteps,
                           drag.from.y + (drag.to.y - drag.from.y) * step / kSteps});
        Sleep(20);
    }
    SendMouse(MOUSEEVENTF_LEFTUP, drag.to);
    return 0;
}

// Drags with the real mouse and puts the cursor back. The scroll bar follows
// the thumb in a loop of its own on this thread, so the input comes from
// another one while this one takes messages; false when the drag did not
// end within 10 s.
bool DragWithTheMouse(MouseDrag drag) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    HANDLE thread = CreateThread(nullptr, 0, PerformMouseDrag, &drag, 0, nullptr);
    if (!thread) return false;
    const DWORD start = GetTickCount();
    bool ended = false;
    while (!(ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) && GetTickCount() - start < 10000) {
        MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT);
        PumpWaitingMessages();
    }
    if (!ended) WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    PumpAll();
    SetCursorPos(cursor.x, cursor.y);  // later tests find the mouse where it was
    return ended;
}

// The first cell shows image `number`: the middle of its flat thumbnail has
// that entry's colour.
::testing::AssertionResult FirstCellShows(DWORD number) {
    WindowPixels pixels(App.albumView);
    const RGBQUAD cube = ColorCubePalette()[testsupport::BigAlbumPixel(number - 1)];
    const COLORREF shown = pixels.At(CELL_MARGIN + 10 + (80 - 8) / 2 + 4, CELL_MARGIN + 5 + (80 - 6) / 2 + 3);
    if (shown == RGB(cube.rgbRed, cube.rgbGreen, cube.rgbBlue)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the first cell does not show image " << number;
}

// A view one cell wide has a row per image, far more than the 32,767 that a
// scroll message's 16-bit position can name: the thumb dragged anywhere
// brings that row to the top, and the lines, pages and sent positions still
// scroll as before.
TEST(AlbumViewScale, DraggingTheThumbOfAOneColumnViewReachesEveryRow) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    EmptyAlbum();
    ASSERT_TRUE(testsupport::FillBigAlbum(kImages, (scratch.dir + "\\").c_str()));
    SetForegroundWindow(shell.window);
    SizeAlbumView(150, 400);
    ASSERT_EQ(AlbumViewColumns(), 1);
    ASSERT_EQ(AlbumViewRows(), 3);
    const LONG last = (LONG)kImages - 3;
    ASSERT_EQ(theAlbum.scrollMaximum, last);

    SCROLLBARINFO bar = {};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(GetScrollBarInfo(App.albumView, OBJID_VSCROLL, &bar));
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
    const int thumbSize = bar.xyThumbBottom - bar.xyThumbTop;
    const int travel = (bar.rcScrollBar.bottom - bar.rcScrollBar.top) - 2 * arrow - thumbSize;  // pixels
    ASSERT_GT(travel, 100);
    const LONG slack = 3 * last / travel + 1;  // three pixels of thumb travel, in rows

    ThumbRequestHook hook;
    ASSERT_TRUE(hook);
    const struct {
        const char* what;
        double fraction;  // of the thumb's travel; 1 drags past the end of the track
    } drags[] = {
        {"a quarter down, a position the message carries whole", 0.25},
        {"past the middle, where the message's 16 bits read negative", 0.6},
        {"near the end, where they wrap round to a low row", 0.9},
        {"back up, below 32,767 again", 0.1},
        {"onto the lower arrow, the last row", 1.0},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        ASSERT_TRUE(GetScrollBarInfo(App.albumView, OBJID_VSCROLL, &bar));
        const POINT thumb = {x, bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2};
        ASSERT_EQ(WindowFromPoint(thumb), App.albumView) << "the thumb is not on the screen";
        const int thumbTop = bar.rcScrollBar.top + arrow + (int)(drag.fraction * travel);
        const POINT to = {x, drag.fraction < 1 ? thumbTop + (thumb.y - bar.rcScrollBar.top - bar.xyThumbTop)
                                               : bar.rcScrollBar.bottom - arrow / 2};
        thumbRequests.clear();
        ASSERT_TRUE(DragWithTheMouse(MouseDrag{thumb, to}));
        ASSERT_EQ(thumbRequests.size(), 1u) << "one release on the thumb";

        const LONG p = theAlbum.scrollPosition;
        EXPECT_EQ((WORD)p, thumbRequests[0]) << "the row the scroll bar named";
        if (drag.fraction < 1) {
            EXPECT_NEAR(p, (LONG)(drag.fraction * last), slack);
        } else {
            EXPECT_EQ(p, last);
        }
        EXPECT_EQ(GetScrollPos(App.albumView, SB_VERT), p);
        EXPECT_EQ(theAlbum.top, (DWORD)p + 1);
        EXPECT_TRUE(FirstCellShows(theAlbum.top));
    }

    // From the last row: a page up, a line up, a line down; then a position
    // sent in the message itself, as the drag's tests and other senders do.
    SendMessageA(App.albumView, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(theAlbum.scrollPosition, last - 3);
    SendMessageA(App.albumView, WM_VSCROLL, SB_LINEUP, 0);
    SendMessageA(App.albumView, WM_VSCROLL, SB_LINEUP, 0);
    SendMessageA(App.albumView, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(theAlbum.scrollPosition, last - 4);
    EXPECT_EQ(theAlbum.top, (DWORD)last - 3);
    EXPECT_TRUE(FirstCellShows(theAlbum.top));
    SendMessageA(App.albumView, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
    EXPECT_EQ(theAlbum.scrollPosition, 5);
    EXPECT_EQ(theAlbum.top, 6u);
    EXPECT_TRUE(FirstCellShows(6));
    SendMessageA(shell.window, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(theAlbum.current, kImages);
    EXPECT_EQ(theAlbum.scrollPosition, last);
    EXPECT_EQ(GetScrollPos(App.albumView, SB_VERT), last);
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
