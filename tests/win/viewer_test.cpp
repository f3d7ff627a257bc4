// The 1:1 and fitted viewers opened by View, Image through the real main
// window, driven through the program's message loop and read back from the
// screen. The scroll figures hold on any screen: the large image is 384
// pixels wider and 288 taller than the screen (1024 x 768 on 640 x 480).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "viewer_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/gdiguards.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/startup.h"
#include "thumbkp/view/viewerimage.h"
#include "thumbkp/view/viewersizes.h"

namespace {

using testsupport::DialogAnswerer;

constexpr COLORREF BLACK = RGB(0, 0, 0);

// Tests open a viewer with View, send input with Press or RunLoopWith, and compare a WindowPixels
// snapshot with colours they compute themselves.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        screen = ScreenSize();
    }
    // Runs even when an ASSERT ended the test early, so a forced display depth, an open viewer or
    // a disabled main window does not carry over into the next test.
    void TearDown() override {
        ForceDisplayBitsPerPixel(0);
        if (HWND viewer = Viewer()) DestroyWindow(viewer);
        EnableWindow(shell.window, TRUE);
    }
    // An album of the one file, viewed with [GeneralSetup] ViewImage = mode.
    HWND View(const std::string& path, const char* mode = "111") {
        // The file has to be the only entry, because the current entry is set to the first one
        // below.
        EmptyAlbum();
        std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "test.alb");
        AddFilesToAlbum({path});
        // The current entry counts from 1; 0 stands for none, when the file was not added.
        theAlbum.current = theAlbum.count ? 1 : 0;
        // Written before the command that depends on it. The last digit picks the viewer: "111"
        // opens FullScreen, "110" opens FitFullScreen.
        scratch.WriteIni("GeneralSetup", "ViewImage", mode);
        // The image is opened inside this call, so a test that expects an error box must create
        // its DialogAnswerer before calling View.
        SendMessageA(shell.window, WM_COMMAND, IDM_VIEW_IMAGE, 0);
        PumpAll();
        return Viewer();
    }
    static HWND Viewer() {
        // Looks for either class, so the result is null only when neither viewer is open on this
        // thread.
        if (HWND viewer = FindThreadWindow("FullScreen")) return viewer;
        return FindThreadWindow("FitFullScreen");
    }
    std::string Pattern(int width, int height) {
        // Each call overwrites the same file, so only the latest pattern exists.
        const std::string path = scratch.dir + "\\pattern.bmp";
        WriteBitmapFile(path, width, height, 24, {}, PatternColor);
        return path;
    }
    // Pixels of the viewer that differ from the pattern seen at this offset
    // (black outside the image).
    static int Mismatches(HWND viewer, int left, int top, int width, int height) {
        const WindowPixels pixels(viewer);
        int wrong = 0;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                // Window pixel (x, y) shows image pixel (x + left, y + top). The offsets are
                // expected to be zero or more, as only the right and lower edges are tested.
                const int ix = x + left, iy = y + top;
                const COLORREF expected = ix < width && iy < height ? PatternColorRef(ix, iy) : BLACK;
                // Mismatches are counted so that a wrong picture gives one failure with a number,
                // not one for each pixel.
                if (pixels.At(x, y) != expected) ++wrong;
            }
        return wrong;
    }
    static void Press(HWND viewer, WPARAM key, int times = 1) {
        std::vector<MSG> messages;
        // All presses are queued before the loop starts, so they are handled in a single run; 400
        // presses make 800 messages.
        for (int i = 0; i < times; ++i)
            for (const MSG& m : KeyPress(key)) messages.push_back(m);
        RunLoopWith(viewer, messages);
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
    // Filled in SetUp, and the basis for image sizes and expected offsets.
    SIZE screen{};
};

TEST_F(ViewerTest, PageDownEndAndRightScrollALargeImageAndStopAtItsEdges) {
    // The surplus over the screen is also the furthest scroll offset, so 384 and 288 are the
    // limits on any screen.
    const int width = screen.cx + 384, height = screen.cy + 288;
    const std::string path = Pattern(width, height);
    HWND viewer = View(path);
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(IsWindowEnabled(shell.window));
    RECT client;
    GetClientRect(viewer, &client);
    EXPECT_EQ(client.right, screen.cx);
    EXPECT_EQ(client.bottom, screen.cy);
    EXPECT_EQ(Mismatches(viewer, 0, 0, width, height), 0);
    // Page Down moves 20 rows, and the picture is checked after every step so that an error in a
    // single newly drawn strip shows up.
    for (int top : {20, 40, 60}) {
        Press(viewer, VK_NEXT);
        EXPECT_EQ(Mismatches(viewer, 0, top, width, height), 0) << "offset " << top;
    }
    // From 60, fourteen more steps of 20 would reach 340; the offset must stop at 288.
    Press(viewer, VK_NEXT, 14);
    EXPECT_EQ(Mismatches(viewer, 0, 288, width, height), 0);
    Press(viewer, VK_END, 25);
    EXPECT_EQ(Mismatches(viewer, 384, 288, width, height), 0);
    // An arrow and a page key together go back 21 pixels in each direction: 288 - 21 = 267 and 384
    // - 21 = 363.
    Press(viewer, VK_UP);
    Press(viewer, VK_PRIOR);
    Press(viewer, VK_LEFT);
    Press(viewer, VK_HOME);
    EXPECT_EQ(Mismatches(viewer, 363, 267, width, height), 0);
    // A full repaint draws the same picture as the strips did.
    InvalidateRect(viewer, nullptr, TRUE);
    // Paints at once, so the snapshot that follows sees the full repaint.
    UpdateWindow(viewer);
    EXPECT_EQ(Mismatches(viewer, 363, 267, width, height), 0);
    // Other keys close this viewer, so the same window still being there shows that every key
    // above was taken as scrolling.
    ASSERT_EQ(Viewer(), viewer);
}

TEST_F(ViewerTest, RightArrowStopsAtTheSameEdgeAsEnd) {
    const int width = screen.cx + 384, height = screen.cy + 288;
    HWND viewer = View(Pattern(width, height));
    ASSERT_NE(viewer, nullptr);
    Press(viewer, VK_RIGHT, 3);
    EXPECT_EQ(Mismatches(viewer, 3, 0, width, height), 0);
    // Right moves one pixel a press; 3 + 400 would be 403, so the last presses must have no effect
    // at 384.
    Press(viewer, VK_RIGHT, 400);
    EXPECT_EQ(Mismatches(viewer, 384, 0, width, height), 0);
    // Being held at the right edge must not block vertical movement.
    Press(viewer, VK_DOWN, 2);
    EXPECT_EQ(Mismatches(viewer, 384, 2, width, height), 0);
}

TEST_F(ViewerTest, ASmallerImageSitsTopLeftOnBlackAndNoKeyMovesIt) {
    // Smaller than the screen both ways, which leaves no scroll range in either direction.
    const int width = screen.cx - 160, height = screen.cy - 120;
    HWND viewer = View(Pattern(width, height));
    ASSERT_NE(viewer, nullptr);
    for (WPARAM key : {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
        Press(viewer, key, 3);
        // Fatal, because a closed viewer would leave no window to read pixels from.
        ASSERT_EQ(Viewer(), viewer) << "key " << key;
        EXPECT_EQ(Mismatches(viewer, 0, 0, width, height), 0) << "key " << key;
    }
}

// Palette images whose visible part starts inside a byte are drawn from
// that pixel's place within the byte.
TEST_F(ViewerTest, PaletteImagesScrolledIntoTheirBytesDrawFromTheFirstVisiblePixel) {
    // The offset is in pixels and is reached by that many presses of Right.
    struct Case {
        int bits;
        int offset;
    };
    // At 1 bit, offset 3 starts inside the first byte and 13 at the sixth pixel of the second. At
    // 4 bits, offset 1 starts on the low half of a byte. At 8 bits every pixel starts a byte,
    // which makes it the plain case.
    for (const Case& c : {Case{1, 3}, Case{4, 1}, Case{8, 5}, Case{1, 13}}) {
        const int colors = 1 << c.bits;
        std::vector<RGBQUAD> palette(colors);
        // Red rises with the index from 0 to 255 while blue falls, so no two entries share a
        // colour and a wrong index is always visible.
        for (int i = 0; i < colors; ++i)
            palette[i] = RGBQUAD{(BYTE)(255 - i * 255 / (colors - 1)), (BYTE)(i * 37 % 256),
                                 (BYTE)(i * 255 / (colors - 1)), 0};
        // Forty spare columns leave room for the largest offset, 13; the height equals the
        // screen's, so only columns scroll.
        const int width = screen.cx + 40, height = screen.cy;
        // Without x / 5 the 1-bit image would be a plain checkerboard, and drawing it two pixels
        // off would look right.
        auto index = [&](int x, int y) -> uint32_t { return (uint32_t)((x * 7 + y * 3 + x / 5) % colors); };
        const std::string path = scratch.dir + "\\palette.bmp";
        WriteBitmapFile(path, width, height, c.bits, palette, index);
        HWND viewer = View(path);
        ASSERT_NE(viewer, nullptr) << c.bits;
        Press(viewer, VK_RIGHT, c.offset);
        // The first pass checks what scrolling drew, the second a repaint of the whole window.
        for (bool repainted : {false, true}) {
            if (repainted) {
                InvalidateRect(viewer, nullptr, TRUE);
                UpdateWindow(viewer);
            }
            const WindowPixels pixels(viewer);
            int wrong = 0;
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x) {
                    const RGBQUAD e = palette[index(x + c.offset, y)];
                    if (pixels.At(x, y) != RGB(e.rgbRed, e.rgbGreen, e.rgbBlue)) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << c.bits << " bits from column " << c.offset << (repainted ? ", repainted" : "");
        }
        // View finds its viewer by class name, so the old one has to go before the next case
        // opens.
        DestroyWindow(viewer);
    }
}

TEST_F(ViewerTest, FittedSizesTakeTheSmallerScaleAndNeverVanish) {
    struct Case {
        LONG width, height, screenWidth, screenHeight, fittedWidth, fittedHeight;
    };
    // 320 x 200 on 640 x 480 could grow 2 times across or 2.4 times down; the smaller wins and
    // gives 640 x 400. 20000 x 1 shrinks by 0.032, which would leave no height, so 1 is expected.
    for (const Case& c : {Case{320, 200, 640, 480, 640, 400}, Case{1024, 768, 640, 480, 640, 480},
                          Case{640, 480, 800, 600, 800, 600}, Case{100, 300, 640, 480, 160, 480},
                          Case{20000, 1, 640, 480, 640, 1}, Case{1, 20000, 640, 480, 1, 480}}) {
        const SIZE fitted = FittedSize(c.width, c.height, c.screenWidth, c.screenHeight);
        EXPECT_EQ(fitted.cx, c.fittedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.cy, c.fittedHeight) << c.width << "x" << c.height;
    }
}

TEST_F(ViewerTest, FittedViewerScalesTheWholeImageWithBlackBelow) {
    const std::string path = scratch.dir + "\\small.bmp";
    WriteSolidBmp(path, 320, 200, RGB(200, 40, 90));
    HWND viewer = View(path, "110");
    ASSERT_NE(viewer, nullptr);
    char name[32];
    GetClassNameA(viewer, name, sizeof name);
    EXPECT_STREQ(name, "FitFullScreen");
    // Computed for the actual screen, so the inside and outside checks hold at any resolution.
    const SIZE fitted = FittedSize(320, 200, screen.cx, screen.cy);
    const WindowPixels pixels(viewer);
    int wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const COLORREF p = pixels.At(x, y);
            if (x < fitted.cx && y < fitted.cy) {
                // The white dot of the top-left pixel is scaled up with the rest.
                if (p != RGB(200, 40, 90) && p != RGB(255, 255, 255)) ++wrongInside;
            } else if (p != BLACK) {
                ++wrongOutside;
            }
        }
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
    EXPECT_EQ(pixels.At(0, 0), RGB(255, 255, 255));
    // The opposite corner shows that the scaled image reaches the last pixel of its rectangle.
    EXPECT_EQ(pixels.At(fitted.cx - 1, fitted.cy - 1), RGB(200, 40, 90));
    // The literal figures are true for this screen size only; other sizes rely on FittedSize,
    // which has its own test.
    if (screen.cx == 640 && screen.cy == 480) {
        EXPECT_EQ(fitted.cx, 640);
        EXPECT_EQ(fitted.cy, 400);
    }
}

// Every other key, a system key and each mouse button close either viewer;
// the main window is enabled again, the image is freed, and no key became
// an album command on the way (Enter is Edit Using, Delete removes an entry).
TEST_F(ViewerTest, KeysAndButtonsCloseEitherViewerAndNeverReachTheAlbum) {
    const std::string path = scratch.dir + "\\close.bmp";
    WriteSolidBmp(path, 64, 48, RGB(10, 200, 30));
    struct Closer {
        const char* name;
        std::vector<MSG> messages;
    };
    // Keys come as a press and release pair, mouse buttons as the press alone. Alt arrives as a
    // system key, with bit 29 of lParam saying that Alt is held.
    const std::vector<Closer> closers = {
        {"Enter", KeyPress(VK_RETURN)},
        {"Escape", KeyPress(VK_ESCAPE)},
        {"letter", KeyPress('Q')},
        {"Delete", KeyPress(VK_DELETE)},
        {"Alt", OneMessage(WM_SYSKEYDOWN, VK_MENU, 0x20000001)},
        {"left button", OneMessage(WM_LBUTTONDOWN, MK_LBUTTON)},
        {"right button", OneMessage(WM_RBUTTONDOWN, MK_RBUTTON)},
        {"middle button", OneMessage(WM_MBUTTONDOWN, MK_MBUTTON)},
    };
    for (const char* mode : {"111", "110"}) {
        for (const Closer& closer : closers) {
            HWND viewer = View(path, mode);
            ASSERT_NE(viewer, nullptr) << closer.name;
            // Counted while the viewer is open, so that after closing exactly one handle fewer,
            // the image's, is expected.
            const int handles = MemHandlesInUse();
            EXPECT_FALSE(IsWindowEnabled(shell.window));
            // Detects a Delete that got through to the album and removed the entry.
            const DWORD count = theAlbum.count;
            RunLoopWith(viewer, closer.messages);
            EXPECT_FALSE(IsWindow(viewer)) << mode << " " << closer.name;
            EXPECT_TRUE(IsWindowEnabled(shell.window)) << mode << " " << closer.name;
            EXPECT_EQ(TheViewerImage().image, nullptr);
            EXPECT_EQ(TheViewerImage().palette, nullptr);
            EXPECT_EQ(theAlbum.count, count) << mode << " " << closer.name;
            EXPECT_EQ(MemHandlesInUse(), handles - 1) << mode << " " << closer.name;
        }
    }
    // No round may have raised a message box that the test did not expect.
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

// Keys typed on the keyboard reach the viewer that holds the focus.
TEST_F(ViewerTest, TypedEnterAndDeleteCloseTheViewer) {
    const std::string path = scratch.dir + "\\typed.bmp";
    WriteSolidBmp(path, 64, 48, RGB(10, 200, 30));
    for (WORD key : {VK_RETURN, VK_DELETE}) {
        HWND viewer = View(path);
        ASSERT_NE(viewer, nullptr);
        // SendInput delivers to the window with the keyboard focus, not to a given handle, so the
        // viewer must be in front first.
        SetForegroundWindow(viewer);
        EXPECT_EQ(GetFocus(), viewer);
        const DWORD count = theAlbum.count;
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = key;
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
        // Typed keys may arrive after the loop has started, so a quit posted straight away could
        // end it too soon. Instead the loop runs in slices of about 50 ms, up to 40 of them or two
        // seconds, until the viewer is gone.
        for (int round = 0; round < 40 && IsWindow(viewer); ++round) {
            // The timer has no window, so its own id comes in as the third argument; killing it
            // makes it fire once, and the quit message ends this slice.
            SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
                KillTimer(nullptr, timer);
                PostQuitMessage(0);
            });
            RunMessageLoop();
        }
        EXPECT_FALSE(IsWindow(viewer)) << key;
        EXPECT_EQ(theAlbum.count, count) << key;
        EXPECT_TRUE(IsWindowEnabled(shell.window));
    }
}

TEST_F(ViewerTest, FittedViewerClosesOnTheScrollKeysToo) {
    const std::string path = scratch.dir + "\\close.bmp";
    WriteSolidBmp(path, 64, 48, RGB(10, 200, 30));
    // These keys scroll the 1:1 viewer; the fitted one has nothing to scroll and treats them like
    // any other key.
    for (WPARAM key : {VK_NEXT, VK_RIGHT}) {
        HWND viewer = View(path, "110");
        ASSERT_NE(viewer, nullptr);
        RunLoopWith(viewer, KeyPress(key));
        EXPECT_FALSE(IsWindow(viewer)) << key;
    }
}

// The cursor stays hidden over either viewer; the fitted one shows the wait
// cursor while it scales and the arrow after, until the mouse moves.
TEST_F(ViewerTest, TheCursorIsHiddenWhenTheMouseMoves) {
    const std::string path = scratch.dir + "\\cursor.bmp";
    WriteSolidBmp(path, 64, 48, RGB(10, 200, 30));
    for (const char* mode : {"111", "110"}) {
        HWND viewer = View(path, mode);
        ASSERT_NE(viewer, nullptr);
        // Starts from a visible cursor, so the null found afterwards can only come from the mouse
        // move.
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        SendMessageA(viewer, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(GetCursor(), nullptr) << mode;
        InvalidateRect(viewer, nullptr, TRUE);
        UpdateWindow(viewer);
        // The repaint brings the arrow back in the fitted viewer only; the 1:1 viewer leaves the
        // cursor hidden.
        EXPECT_EQ(GetCursor(), mode[2] == '0' ? LoadCursor(nullptr, IDC_ARROW) : nullptr) << mode;
        RunLoopWith(viewer, KeyPress(VK_ESCAPE));
    }
}

TEST_F(ViewerTest, AViewerWithoutAnImageClosesAtItsFirstPaint) {
    // Created directly, without the View command, so no image has been loaded for it.
    HWND viewer = CreateWindowA("FullScreen", "", WS_POPUP, 0, 0, 200, 100, shell.window, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(viewer, nullptr);
    // Done by hand here, as the window is not opened by the command; closing must still enable the
    // main window again.
    EnableWindow(shell.window, FALSE);
    ShowWindow(viewer, SW_SHOW);
    UpdateWindow(viewer);
    // With no messages of its own to post, this handles whatever the first paint left in the queue
    // and then quits.
    RunLoopWith(viewer, {});
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_TRUE(IsWindowEnabled(shell.window));
}

TEST_F(ViewerTest, AnUnreadableFileShowsItsErrorAndOpensNoViewer) {
    const std::string path = scratch.dir + "\\broken.bmp";
    // The file is valid while it is added and is overwritten afterwards, so the failure happens on
    // viewing. View cannot be used, because it would add the file in its broken state.
    WriteSolidBmp(path, 16, 16, RGB(1, 2, 3));
    EmptyAlbum();
    AddFilesToAlbum({path});
    theAlbum.current = 1;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs("not a bitmap at all", out);
    std::fclose(out);
    DialogAnswerer answerer(IDOK);
    SendMessageA(shell.window, WM_COMMAND, IDM_VIEW_IMAGE, 0);
    PumpAll();
    EXPECT_EQ(Viewer(), nullptr);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "This is not a valid BMP/DIB/RLE file.");
    EXPECT_TRUE(IsWindowEnabled(shell.window));
    // The error path must also clear the busy flag.
    EXPECT_FALSE(App.busy);
}

// Sizes beyond the viewer's 16-bit sizes are refused, never wrapped.
TEST_F(ViewerTest, AnImageWiderThanTheSixteenBitSizesIsRefused) {
    const std::string path = scratch.dir + "\\wide.bmp";
    // 40000 is above 32767, the largest signed 16-bit value. One bit per pixel and two rows keep
    // the pixel data at 10000 bytes.
    WriteBitmapFile(path, 40000, 2, 1, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}},
                    [](int x, int) -> uint32_t { return x & 1; });
    DialogAnswerer answerer(IDOK);
    HWND viewer = View(path);
    EXPECT_EQ(viewer, nullptr);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "The bitmap in this file is not compatable with your system.");
    EXPECT_EQ(TheViewerImage().image, nullptr);
    EXPECT_TRUE(IsWindowEnabled(shell.window));
}

// On palette displays the opener hands the viewer the reduced image: ordered
// dithering onto the cube on 8 bits, error diffusion with the lookup file on
// 4; the palette is the one CreateImagePalette makes for it.
TEST_F(ViewerTest, PaletteDisplaysGetTheImageReducedToTheirDepth) {
    // With 97 pixels a row needs padding at 8 bits (97 to 100 bytes) and at 4 bits (49 to 52), so
    // the comparison covers padded rows too.
    const std::string path = Pattern(97, 61);
    struct Case {
        int displayBits;
        int method;
    };
    for (const Case& c : {Case{8, DITHER_ORDERED}, Case{4, DITHER_ERROR_DIFFUSION}}) {
        ImageHandle read = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &read, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
        ImageHandle expected = nullptr;
        // The expected image is made by the same reduction from the same file, with the depth
        // given explicitly. The lookup file is passed for 4 bits only.
        ASSERT_EQ(ReduceColorDepth(nullptr, read, &expected, c.displayBits, nullptr, c.method,
                                   c.displayBits == 4 ? ColorLookupFilePath() : nullptr),
                  ERR_NONE);
        MemFree(read);
        // Has to come before View, since the image is reduced while the viewer is being opened.
        ForceDisplayBitsPerPixel(c.displayBits);
        HWND viewer = View(path);
        ASSERT_NE(viewer, nullptr) << c.displayBits;
        const ViewerImage& shown = TheViewerImage();
        ASSERT_NE(shown.image, nullptr);
        EXPECT_EQ(shown.width, 97);
        EXPECT_EQ(shown.height, 61);
        {
            // The inner block ends the locks before the image is used for a palette and before
            // either handle is freed.
            MemLockGuard a(shown.image), b(expected);
            const BITMAPINFOHEADER* ha = ImageHeader(a.get());
            const BITMAPINFOHEADER* hb = ImageHeader(b.get());
            EXPECT_EQ(ha->biBitCount, c.displayBits);
            // Header, colour table and pixels together; the next check makes sure that both images
            // have this size.
            const size_t bytes = ImageBitsOffset(*hb) + hb->biSizeImage;
            EXPECT_EQ(ImageBitsOffset(*ha) + ha->biSizeImage, bytes);
            EXPECT_EQ(std::memcmp(a.get(), b.get(), bytes), 0) << c.displayBits;
        }
        ASSERT_NE(shown.palette, nullptr);
        HPALETTE made = CreateImagePalette(expected);
        PALETTEENTRY got[256] = {}, want[256] = {};
        const UINT gotCount = GetPaletteEntries(shown.palette, 0, 256, got);
        const UINT wantCount = GetPaletteEntries(made, 0, 256, want);
        EXPECT_EQ(gotCount, wantCount);
        EXPECT_EQ(std::memcmp(got, want, sizeof(PALETTEENTRY) * wantCount), 0);
        // The test owns the palette and image it made; the shown ones belong to the viewer and go
        // when it closes.
        DeleteObject(made);
        MemFree(expected);
        RunLoopWith(viewer, KeyPress(VK_ESCAPE));
        EXPECT_FALSE(IsWindow(viewer));
    }
}

// An 8 x 8 grey JPEG written byte by byte: one block whose DC is 321 and whose
// first AC coefficient is 1 (quantisers 1 and 16). The progressive file takes
// the DC in two scans (its top bits, then its last bit) around the AC scan.
std::vector<BYTE> GreyBlockJpeg(bool progressive) {
    // The quantiser segment's length 0x43 is 67: two length bytes, one table id and 64 values, the
    // first 1 and the other 63 being 16.
    std::vector<BYTE> file = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1};
    file.insert(file.end(), 63, 16);
    file.insert(file.end(), {0xFF, (BYTE)(progressive ? 0xC2 : 0xC0), 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    // DC table: one code "0" for the difference's size; AC table: "00" for a
    // 1-bit coefficient, "01" for the end of the block.
    file.insert(file.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    file.insert(file.end(), 15, 0);
    // The symbol is the bit count of the DC difference: 321 needs 9 bits, while the progressive
    // first scan sends 160, which needs 8.
    file.push_back(progressive ? 8 : 9);
    // No codes of one bit and two of two bits, which the standard numbering makes 00 and 01, in
    // the order of the symbols added below.
    file.insert(file.end(), {0xFF, 0xC4, 0, 21, 0x10, 0, 2});
    file.insert(file.end(), 14, 0);
    file.insert(file.end(), {0x01, 0x00});
    // The last header byte holds the previous bit position in its high half and the current one in
    // its low half: 0x01 sends all but the lowest bit, 0x10 then supplies it.
    auto scan = [&](BYTE first, BYTE last, BYTE bits, std::initializer_list<BYTE> data) {
        file.insert(file.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, first, last, bits});
        file.insert(file.end(), data);
    };
    if (progressive) {
        // Bits 0 10100000, then ones as padding: the size code and 160, which is 321 without its
        // last bit.
        scan(0, 0, 0x01, {0x50, 0x7F});  // 160, the DC but its last bit
        // Bits 00 1 01: the coefficient's code, its positive sign, then the end of the block.
        scan(1, 63, 0x00, {0x2F});       // +1 at the first AC place, end of block
        scan(0, 0, 0x10, {0x80});        // the DC's last bit, 1
    } else {
        // Bits 0 101000001 00 1 01 and one padding bit: 321 in nine bits, followed by the same AC
        // data as above.
        scan(0, 63, 0x00, {0x50, 0x4B});
    }
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

TEST_F(ViewerTest, AProgressiveJpegShowsAsItsSequentialTwin) {
    std::vector<std::vector<COLORREF>> shown;
    for (bool progressive : {true, false}) {
        const std::string path = scratch.dir + (progressive ? "\\progressive.jpg" : "\\sequential.jpg");
        const std::vector<BYTE> bytes = GreyBlockJpeg(progressive);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        HWND viewer = View(path);
        ASSERT_NE(viewer, nullptr) << path;
        const WindowPixels pixels(viewer);
        std::vector<COLORREF> block;
        // Nine by nine takes in one column and one row beyond the 8 x 8 block, so its edge is
        // compared as well.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) block.push_back(pixels.At(x, y));
        shown.push_back(block);
        // Closed directly and not by a key, so the main window is enabled by hand before the next
        // file.
        DestroyWindow(viewer);
        EnableWindow(shell.window, TRUE);
    }
    EXPECT_EQ(shown[0], shown[1]);
    // Left to right a little darker, as djpeg decodes it (171 to 165), black
    // past the block.
    EXPECT_NEAR(GetRValue(shown[0][0]), 171, 1);
    // Pixels are stored row by row, so indexes 0 to 8 are the top row: 7 is the block's last pixel
    // and 8 the first outside it.
    EXPECT_NEAR(GetRValue(shown[0][7]), 165, 1);
    EXPECT_EQ(shown[0][8], BLACK);
}

}  // namespace

// On a display with a palette (the 8-bit Xvfb) the screen's colours are the
// display's nearest ones, so only the image's rectangle is checked.
TEST(ViewerPaletteDisplay, OpensAndDrawsTheImageRectangle) {
    if (GetDeviceCaps(WindowDC(nullptr).get(), BITSPIXEL) != 8) GTEST_SKIP() << "needs an 8-bit display";
    ShellScratch scratch;
    ShellWindow shell{scratch};
    const std::string path = scratch.dir + "\\palette-display.bmp";
    WriteBitmapFile(path, 200, 150, 24, {}, PatternColor);
    // Repeats the steps of the fixture's View, since this test stands outside the fixture and sets
    // no ViewImage mode.
    EmptyAlbum();
    AddFilesToAlbum({path});
    theAlbum.current = 1;
    SendMessageA(shell.window, WM_COMMAND, IDM_VIEW_IMAGE, 0);
    PumpAll();
    HWND viewer = FindThreadWindow("FullScreen");
    ASSERT_NE(viewer, nullptr);
    {
        MemLockGuard lock(TheViewerImage().image);
        // The 24-bit file must have been reduced to the display's depth on opening.
        EXPECT_EQ(ImageHeader(lock.get())->biBitCount, 8);
    }
    const WindowPixels pixels(viewer);
    int blackInside = 0, litOutside = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const bool inside = x < 200 && y < 150;
            const bool black = pixels.At(x, y) == RGB(0, 0, 0);
            if (inside && black) ++blackInside;
            if (!inside && !black) ++litOutside;
        }
    // The pattern has no black, but dark colours may map to the display's black, so up to 5 per
    // cent, fewer than 1500 of 30000 pixels, is accepted.
    EXPECT_LT(blackInside, 200 * 150 / 20);
    EXPECT_EQ(litOutside, 0);
    RunLoopWith(viewer, KeyPress(VK_ESCAPE));
    EXPECT_FALSE(IsWindow(viewer));
}
