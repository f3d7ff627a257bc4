// The slide show through View, Slide Show in the real main window. A thread
// timer plays the user: whenever the show waits for its trigger it notes
// which fixture is on the screen (read back from the show's window) and
// then presses the space bar, clicks, or does what the case asks.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "viewer_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/view/slideshow.h"
#include "thumbkp/view/viewcommands.h"
#include "thumbkp/view/viewerimage.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::DialogScript;

// The fixture on the screen's centre (0: none of them).
int FixtureOnScreen(HWND show, int count) {
    // One pixel decides, so the fixture has to cover the middle of the window. With a count of 0
    // nothing is compared and each wait is noted as 0.
    const WindowPixels pixels(show);
    const COLORREF centre = pixels.At(pixels.width / 2, pixels.height / 2);
    for (int i = 1; i <= count; ++i)
        if (centre == FixtureColor(i)) return i;
    return 0;
}

// What the user does at a wait, given the fixtures noted so far (the one on
// the screen last). Returns false when it did nothing: the same wait is then
// noted again at the next tick.
using Action = std::function<bool(HWND show, const std::vector<int>& seen)>;

// Plays the user from a timer without a window, so Tick runs on the test's own thread whenever the
// show's message loop dispatches WM_TIMER. A timer procedure gets no pointer of its own; Tick
// finds the player through current_, which allows one Player at a time.
class Player {
public:
    Player(int count, Action action) : count_(count), action_(std::move(action)) {
        current_ = this;
        started_ = GetTickCount();
        timer_ = SetTimer(nullptr, 0, 10, Tick);
    }
    ~Player() {
        // KillTimer leaves a WM_TIMER already in the queue; with current_ null, Tick does nothing
        // when that one is dispatched.
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    std::vector<int> seen;  // the fixture on the screen at each wait
    bool sawWaitOutsideShow = false;

private:
    // WM_TIMER comes after posted messages, which is why the input of the last action is used up
    // before the next tick looks at the show.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Player* player = current_;
        if (!player || !IsSlideShowWaiting()) return;
        HWND show = FindThreadWindow("SlideShow");
        if (!show || !IsWindowVisible(show)) {
            // A wait without a visible show window is not added to seen; Run reports it as a
            // failure instead.
            player->sawWaitOutsideShow = true;
            return;
        }
        // What an action posts is taken before the next tick comes, so each
        // tick that finds the show waiting belongs to a wait not yet answered.
        player->seen.push_back(FixtureOnScreen(show, player->count_));
        // A show that runs away is ended.
        if (GetTickCount() - player->started_ > 30000) {
            // The action is no longer asked, and ESC goes out at each further tick that finds a
            // wait, so a show without end fails its test instead of hanging the run. The unsigned
            // difference stays right when the tick count wraps.
            for (const MSG& m : KeyPress(VK_ESCAPE)) PostMessageA(show, m.message, m.wParam, m.lParam);
            return;
        }
        player->action_(show, player->seen);
    }
    static inline Player* current_ = nullptr;
    int count_;
    Action action_;
    UINT_PTR timer_ = 0;
    DWORD started_ = 0;
};

// Posted rather than sent: the messages queue for the show's own loop instead of entering its
// window procedure from within the tick.
void Post(HWND show, const std::vector<MSG>& messages) {
    for (const MSG& m : messages) PostMessageA(show, m.message, m.wParam, m.lParam);
}
// The key down is enough to end a wait, so no key up follows.
bool PressSpace(HWND show, const std::vector<int>&) {
    Post(show, OneMessage(WM_KEYDOWN, VK_SPACE, 1));
    return true;
}
bool Click(HWND show, const std::vector<int>&) {
    Post(show, OneMessage(WM_LBUTTONDOWN, MK_LBUTTON));
    return true;
}

class SlideShowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    // Writes all five keys, so nothing is left over from an earlier call in the same test. Change
    // is 0 for the space bar, 1 for the mouse button and 2 for time; Times 0 goes round until ESC.
    // The default of 0 seconds is out of range and reads as 5 seconds, which matters only for
    // timed shows.
    void Settings(const char* change, const char* times, const char* errors = "1", const char* startAt = "0",
                  const char* seconds = "0") {
        scratch.WriteIni("SlideShow", "Change", change);
        scratch.WriteIni("SlideShow", "Times", times);
        scratch.WriteIni("SlideShow", "ErrMsg", errors);
        scratch.WriteIni("SlideShow", "StartAt", startAt);
        scratch.WriteIni("SlideShow", "Seconds", seconds);
    }
    void Album(int count) { MakeFixtureAlbum(scratch.dir, count, 24, 18); }
    // Puts text in place of the picture, so the album keeps its entry and just the read fails.
    // Spoil(2) overwrites image002.bmp; call it after Album, which makes the fixtures.
    void Spoil(int number) {
        char name[32];
        std::snprintf(name, sizeof name, "\\image%03d.bmp", number);
        std::FILE* out = std::fopen((scratch.dir + name).c_str(), "wb");
        std::fputs("no picture here", out);
        std::fclose(out);
    }
    std::vector<int> Run(Action action, int count) {
        // The command returns when the show has ended, so the whole show runs inside the
        // SendMessage below and the player has to be ticking before it. seen is copied out before
        // the player goes.
        Player player(count, std::move(action));
        EXPECT_EQ(SendMessageA(shell.window, WM_COMMAND, IDM_SLIDE_SHOW, 0), 0);
        EXPECT_FALSE(player.sawWaitOutsideShow);
        return player.seen;
    }
    // What an ended show has to leave behind: no window of its own, a main window that takes input
    // again, the viewer's image freed and the busy state cleared.
    void ExpectShowGone() {
        EXPECT_EQ(FindThreadWindow("SlideShow"), nullptr);
        EXPECT_TRUE(IsWindowEnabled(shell.window));
        EXPECT_EQ(TheViewerImage().image, nullptr);
        EXPECT_FALSE(App.busy);
    }
    // Declared before shell on purpose: the window is built on these files, and members are
    // destroyed in reverse, so it closes before the directory is removed.
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(SlideShowTest, TwoRoundsOfThreeImagesEndAtTheTriggerAfterTheLast) {
    struct Case {
        const char* change;
        Action trigger;
    };
    // Each kind of trigger is paired with the Change value that waits for it.
    for (const Case& c : {Case{"0", PressSpace}, Case{"1", Click}}) {
        Album(3);
        Settings(c.change, "2");
        // Counted once the album exists, so its own memory is in both counts and a difference
        // would come from the show.
        const int handles = MemHandlesInUse();
        // Two rounds of three images make six waits: the last image waits for its trigger as well
        // before the show ends.
        EXPECT_EQ(Run(c.trigger, 3), (std::vector<int>{1, 2, 3, 1, 2, 3})) << "Change=" << c.change;
        EXPECT_EQ(MemHandlesInUse(), handles);
        EXPECT_EQ(theAlbum.current, 1u);  // unchanged after the last round
        ExpectShowGone();
    }
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

// ESC ends the show when it is released; pressed alone it only posts the
// abort, which the wait hands on, so the next read is not cut short.
TEST_F(SlideShowTest, EscapeWhileTheFourthImageIsShownLeavesItCurrent) {
    Album(6);
    // Times 0 sets no limit, so ESC is the one thing here that ends the show.
    Settings("0", "0");
    const std::vector<int> seen = Run(
        [](HWND show, const std::vector<int>& seen) {
            // The first tick presses ESC without releasing it and reports nothing done. The show
            // is still at image 1 on the second tick, which notes it again and presses space;
            // hence 1, 1, 2, 3, 4.
            if (seen.size() == 1) {
                Post(show, OneMessage(WM_KEYDOWN, VK_ESCAPE, 1));
                return false;
            }
            // KeyPress brings the release too, and the show ends with image 4 as the current one.
            if (seen.back() == 4) {
                Post(show, KeyPress(VK_ESCAPE));
                return true;
            }
            return PressSpace(show, seen);
        },
        6);
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 3, 4}));
    EXPECT_EQ(theAlbum.current, 4u);
    ExpectShowGone();
}

TEST_F(SlideShowTest, UntilEscapeGoesRoundTheAlbumAgain) {
    Album(2);
    Settings("0", "0");
    const std::vector<int> seen = Run(
        [](HWND show, const std::vector<int>& seen) {
            // The fifth wait is the first image of the third round, so the show has wrapped twice
            // by then and ends with image 1 current.
            if (seen.size() == 5) {
                Post(show, KeyPress(VK_ESCAPE));
                return true;
            }
            return PressSpace(show, seen);
        },
        2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 2, 1}));
    EXPECT_EQ(theAlbum.current, 1u);
}

TEST_F(SlideShowTest, StartAtTheSelectedImage) {
    Album(8);
    // Starting at 7 of 8, a single round shows 7 and 8 and stops at the album's end without going
    // on to 1. The selection is 7 again afterwards, so the second run, with StartAt 0, shows that
    // the round begins at 1 whatever is selected.
    theAlbum.current = 7;
    Settings("0", "1", "1", "1");
    EXPECT_EQ(Run(PressSpace, 8), (std::vector<int>{7, 8}));
    EXPECT_EQ(theAlbum.current, 7u);
    Settings("0", "1", "1", "0");
    EXPECT_EQ(Run(PressSpace, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A space pressed while the next image is read counts for the wait after it.
TEST_F(SlideShowTest, ASpacePressedDuringAReadSkipsTheNextWait) {
    Album(3);
    Settings("0", "1");
    const std::vector<int> seen = Run(
        [](HWND show, const std::vector<int>& seen) {
            // Two spaces are posted at image 1. The first ends that wait; the second is still in
            // the queue and answers the wait at image 2 before a tick can note it, so seen goes
            // from 1 to 3.
            PressSpace(show, seen);
            if (seen.size() == 1) PressSpace(show, seen);  // the second reaches the window during the read
            return true;
        },
        3);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST_F(SlideShowTest, TimedImagesChangeWithoutInput) {
    Album(2);
    Settings("2", "1", "1", "0", "1");
    const DWORD start = GetTickCount();
    // Returning false without posting anything leaves the clock alone to move the show on.
    std::vector<int> seen = Run([](HWND, const std::vector<int>&) { return false; }, 2);
    const DWORD took = GetTickCount() - start;
    // Each wait is noted once per tick: keep the fixtures in the order they came.
    std::vector<int> order;
    // Only neighbours are merged: 1, 1, 1, 2, 2 becomes 1, 2, while a show that went back to the
    // first image would still give 1, 2, 1.
    for (int i : seen)
        if (order.empty() || order.back() != i) order.push_back(i);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The limit is a little under 2000 because GetTickCount advances in steps of 10 to 16 ms.
    EXPECT_GE(took, 1900u);  // two waits of a second: not a check of speed, of waiting at all
    ExpectShowGone();
}

TEST_F(SlideShowTest, SettingsReadWithTheirRanges) {
    // One stored key and the complete settings expected from it.
    struct Case {
        const char* key;
        const char* value;
        int change;
        DWORD wait;
        int times;
        bool errors;
        bool startAt;
    };
    // A number out of range falls back to the default, not to the nearest limit: 61 seconds gives
    // 5000 ms and not 60000, 101 times gives 0. The limits themselves, 60 and 100, are kept.
    // StartAt has no range: any value but zero counts as yes, even -3.
    for (const Case& c : {Case{"Seconds", "0", 0, 5000, 0, true, false}, Case{"Seconds", "61", 0, 5000, 0, true, false},
                          Case{"Seconds", "60", 0, 60000, 0, true, false}, Case{"Change", "3", 0, 5000, 0, true, false},
                          Case{"Change", "2", 2, 5000, 0, true, false}, Case{"Times", "101", 0, 5000, 0, true, false},
                          Case{"Times", "100", 0, 5000, 100, true, false}, Case{"ErrMsg", "2", 0, 5000, 0, true, false},
                          Case{"ErrMsg", "0", 0, 5000, 0, false, false}, Case{"StartAt", "-3", 0, 5000, 0, true, true}}) {
        // With the file gone, the single key written next is the only one stored and the other
        // four show their defaults.
        DeleteFileA(scratch.ini.c_str());
        scratch.WriteIni("SlideShow", c.key, c.value);
        const SlideShowSettings s = ReadSlideShowSettings();
        EXPECT_EQ(s.change, c.change) << c.key << "=" << c.value;
        EXPECT_EQ(s.waitMilliseconds, c.wait) << c.key << "=" << c.value;
        EXPECT_EQ(s.times, c.times) << c.key << "=" << c.value;
        EXPECT_EQ(s.showErrors, c.errors) << c.key << "=" << c.value;
        EXPECT_EQ(s.startAtCurrent, c.startAt) << c.key << "=" << c.value;
    }
}

TEST_F(SlideShowTest, UnreadableImagesAreSkippedWithOrWithoutTheirMessage) {
    // The same album is shown with messages on and then off; the images seen must not differ.
    for (const char* errors : {"1", "0"}) {
        Album(3);
        Spoil(2);
        Settings("0", "1", errors);
        std::vector<HWND> owners;
        std::vector<std::string> texts;
        // Owner and text are taken while the box is open, since neither can be asked for once it
        // has been answered.
        DialogScript script({[&](HWND box) {
            owners.push_back(GetWindow(box, GW_OWNER));
            texts.push_back(testsupport::ReadMessageBox(box).text);
            return IDOK;
        }});
        HWND showSeen = nullptr;
        const std::vector<int> seen = Run(
            [&](HWND show, const std::vector<int>& s) {
                // The show's window is gone when Run returns, so its handle is kept here to
                // compare with the box's owner.
                showSeen = show;
                return PressSpace(show, s);
            },
            3);
        // Image 2 does not reach a wait in either mode; the show goes straight on to 3.
        EXPECT_EQ(seen, (std::vector<int>{1, 3})) << "ErrMsg=" << errors;
        // One bad image in one round gives one box. With ErrMsg 0 the script must stay unused.
        if (errors[0] == '1') {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], "This is not a valid BMP/DIB/RLE file.");
            // Owned by the show, the box stays in front of it.
            EXPECT_EQ(owners[0], showSeen);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        ExpectShowGone();
        Album(0);
    }
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

TEST_F(SlideShowTest, AnAlbumWithNothingReadableEndsWithoutShowingTheWindow) {
    Album(3);
    for (int i = 1; i <= 3; ++i) Spoil(i);
    // Times 0 would go round for ever, so the show has to notice by itself that a whole round gave
    // no image.
    Settings("0", "0", "0");
    // RunSlideShow is called directly on a window the test owns, because the menu command's window
    // is gone afterwards and could not be asked whether it was shown. Without WS_VISIBLE it starts
    // hidden.
    HWND show = CreateWindowA("SlideShow", "", WS_POPUP, 0, 0, 300, 200, shell.window, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(show, nullptr);
    // Any wait would be noted here, so an empty seen proves that none took place.
    Player player(3, PressSpace);
    EXPECT_EQ(RunSlideShow(show), 1);
    EXPECT_FALSE(IsWindowVisible(show));
    EXPECT_TRUE(player.seen.empty());
    EXPECT_TRUE(IsWindowEnabled(shell.window));
    EXPECT_EQ(theAlbum.current, 1u);
    DestroyWindow(show);
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

TEST_F(SlideShowTest, AQuitTakenDuringAWaitEndsTheShowAndStaysForTheProgram) {
    Album(3);
    Settings("0", "0");
    const std::vector<int> seen = Run(
        [](HWND, const std::vector<int>& seen) {
            // The quit arrives at the second image in place of a space. The show has to end on it,
            // although Times 0 sets no limit, and must not swallow it, or the program's own loop
            // would go on running.
            if (seen.size() == 2) PostQuitMessage(7);
            else PostMessageA(FindThreadWindow("SlideShow"), WM_KEYDOWN, VK_SPACE, 1);
            return true;
        },
        3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(theAlbum.current, 2u);
    MSG message;
    // Taking the quit out also checks that its exit code, 7, came through unchanged.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
    ExpectShowGone();
}

TEST_F(SlideShowTest, EscapeDuringTheFirstReadEndsTheShowBeforeItShows) {
    Album(2);
    // StartAt is 0, so the show would begin at image 1; current still being 2 at the end tells
    // that it did not get that far.
    theAlbum.current = 2;
    Settings("0", "0");
    // ESC in the status bar posts this; the first read finds it in its pump.
    PostMessageA(shell.window, WMU_ABORT, 0, 0);
    EXPECT_TRUE(Run(PressSpace, 2).empty());
    EXPECT_EQ(theAlbum.current, 2u);
    ExpectShowGone();
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

// On a 256-colour display each image is dithered onto the colour cube before
// it is shown; the next one, read while the last waits, already is.
TEST_F(SlideShowTest, APaletteDisplayGetsEachImageDitheredOntoTheCube) {
    Album(2);
    Settings("0", "1");
    // Makes the show act as on an 8-bit display, whatever the real one is. The setting outlives
    // the show and is put back right after it.
    ForceDisplayBitsPerPixel(8);
    std::vector<int> bits;
    bool same = false;
    const std::string second = scratch.dir + "\\image002.bmp";
    Run(
        [&](HWND show, const std::vector<int>& seen) {
            // At the first wait the viewer already holds the second image, read ahead while the
            // first is on the screen. That is why the comparison below reads image002.bmp.
            MemLockGuard lock(TheViewerImage().image);
            if (lock) bits.push_back(ImageHeader(lock.get())->biBitCount);
            if (seen.size() == 1 && lock) {
                ImageHandle read = nullptr, dithered = nullptr;
                // Repeats the show's steps by hand, a read at full depth and then an ordered
                // dither down to 8 bits, to get the block the show should hold.
                ReadImage(second.c_str(), &read, READTYPE_BMP, nullptr, 3, FALSE);
                ReduceColorDepth(nullptr, read, &dithered, 8, nullptr, DITHER_ORDERED, nullptr);
                MemLockGuard expected(dithered);
                const BITMAPINFOHEADER* header = ImageHeader(expected.get());
                // Header, colour table and pixels lie in one block, so a single comparison covers
                // all three.
                same = expected && std::memcmp(lock.get(), expected.get(),
                                               ImageBitsOffset(*header) + header->biSizeImage) == 0;
                // The lock has to go before the block is freed; left to the end of the scope, the
                // guard would release a handle that no longer exists.
                expected.Release();
                MemFree(dithered);
                MemFree(read);
            }
            return PressSpace(show, seen);
        },
        2);
    ForceDisplayBitsPerPixel(0);
    // A wait without an image adds nothing to bits, so two entries also prove that an image was
    // there both times.
    EXPECT_EQ(bits, (std::vector<int>{8, 8}));
    EXPECT_TRUE(same);
}

// A small image sits in the middle of the black screen; one larger than the
// screen shows its top-left part.
TEST_F(SlideShowTest, ImagesAreCentredAndALargeOneShowsItsTopLeft) {
    const SIZE screen = ScreenSize();
    struct Shape {
        int width, height;
    };
    // A small image, one too large both ways, and one 3 pixels narrower than the screen, whose odd
    // margin puts 1 black column on the left and 2 on the right.
    const std::vector<Shape> shapes = {{101, 61}, {screen.cx + 100, screen.cy + 50}, {screen.cx - 3, 40}};
    std::vector<std::string> paths;
    for (size_t i = 0; i < shapes.size(); ++i) {
        paths.push_back(scratch.dir + "\\shape" + std::to_string(i) + ".bmp");
        WriteBitmapFile(paths.back(), shapes[i].width, shapes[i].height, 24, {}, PatternColor);
    }
    EmptyAlbum();
    AddFilesToAlbum(paths);
    theAlbum.current = 1;
    Settings("0", "1");
    std::vector<int> wrong;
    // The action does its own comparing. The count of 0 given to Run turns off the fixture lookup,
    // and seen just tells by its length which shape is on the screen.
    Run(
        [&](HWND show, const std::vector<int>& seen) {
            const Shape& shape = shapes[seen.size() - 1];
            const WindowPixels pixels(show);
            const int drawnWidth = shape.width < pixels.width ? shape.width : pixels.width;
            const int drawnHeight = shape.height < pixels.height ? shape.height : pixels.height;
            // Rounded down: on a 1920 x 1080 window the 101 x 61 image starts at 909, 509. A side
            // larger than the window is cut to it, which gives a start of 0 and so the image's own
            // top-left corner.
            const int left = (pixels.width - drawnWidth) / 2, top = (pixels.height - drawnHeight) / 2;
            // Counted per image, so a misplaced picture gives one number and not a failure for
            // each pixel.
            int mismatches = 0;
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x) {
                    const bool inside = x >= left && x < left + drawnWidth && y >= top && y < top + drawnHeight;
                    const COLORREF expected = inside ? PatternColorRef(x - left, y - top) : RGB(0, 0, 0);
                    if (pixels.At(x, y) != expected) ++mismatches;
                }
            wrong.push_back(mismatches);
            return PressSpace(show, seen);
        },
        0);
    EXPECT_EQ(wrong, (std::vector<int>{0, 0, 0}));
}

// The screen saver is off while the show runs and as it was afterwards.
TEST_F(SlideShowTest, TheScreenSaverIsOffDuringTheShow) {
    BOOL original = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &original, 0);
    // Turned on first, so that a show which just left the screen saver off could not pass for one
    // that put it back.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    Album(2);
    Settings("0", "1");
    std::vector<BOOL> during;
    Run(
        [&](HWND show, const std::vector<int>& seen) {
            // Starts as TRUE, the wrong answer, so a query that fails cannot look like a screen
            // saver turned off.
            BOOL active = TRUE;
            SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
            during.push_back(active);
            return PressSpace(show, seen);
        },
        2);
    BOOL after = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &after, 0);
    // This is the setting of the whole Windows session, so the user's own value goes back before
    // the checks, and after the show's result has been read.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, original, nullptr, 0);
    EXPECT_EQ(during, (std::vector<BOOL>{FALSE, FALSE}));
    EXPECT_TRUE(after);
}

// ---- the setup dialog -----------------------------------------------------------

struct DialogState {
    int change;  // the checked button of 100..102
    std::string seconds;
    bool secondsEnabled;
    bool repeat;
    std::string times;
    bool timesEnabled;
    bool errors;
    bool startAt;
    // Compares field by field, which lets one EXPECT_EQ check the whole dialog; the operator below
    // prints both sides when it fails.
    bool operator==(const DialogState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const DialogState& s) {
    return out << "{" << s.change << ", " << s.seconds << ", " << s.secondsEnabled << ", " << s.repeat << ", "
               << s.times << ", " << s.timesEnabled << ", " << s.errors << ", " << s.startAt << "}";
}

DialogState ReadDialog(HWND dialog) {
    DialogState s;
    // The result is the stored Change value plus 100, so Change 2 should read as 102; 0 means that
    // no button of the group is checked.
    s.change = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_TIME)     ? 102
               : IsDlgButtonChecked(dialog, IDC_SLIDESHOW_BUTTON) ? 101
               : IsDlgButtonChecked(dialog, IDC_SLIDESHOW_SPACE)  ? 100
                                                                  : 0;
    s.seconds = ControlText(dialog, IDC_SLIDESHOW_SECONDS);
    s.secondsEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_SLIDESHOW_SECONDS));
    s.repeat = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_REPEAT) == BST_CHECKED;
    // The two buttons exclude each other: both checked, or neither, fails here.
    EXPECT_NE(s.repeat, IsDlgButtonChecked(dialog, IDC_SLIDESHOW_UNTIL_ESC) == BST_CHECKED);
    s.times = ControlText(dialog, IDC_SLIDESHOW_TIMES);
    s.timesEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_SLIDESHOW_TIMES));
    s.errors = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_ERRORS) == BST_CHECKED;
    s.startAt = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_START_AT) == BST_CHECKED;
    return s;
}

TEST_F(SlideShowTest, SetupDialogOpensWithTheStoredSettings) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> stored;
        DialogState opened;
    };
    // The first case is an empty file and gives the defaults; the last, with every stored value
    // out of range, has to open just the same. The seconds field is enabled for Change 2 alone and
    // the times field for a repeat count alone. Until ESC, stored as 0, the disabled times field
    // reads 1.
    const std::vector<Case> cases = {
        {{}, {100, "5", false, false, "1", false, true, false}},
        {{{"Change", "2"}, {"Seconds", "12"}, {"Times", "3"}, {"ErrMsg", "0"}, {"StartAt", "5"}},
         {102, "12", true, true, "3", true, false, true}},
        {{{"Change", "1"}, {"Seconds", "-4"}, {"Times", "100"}}, {101, "5", false, true, "100", true, true, false}},
        {{{"Change", "7"}, {"Seconds", "61"}, {"Times", "101"}, {"ErrMsg", "9"}},
         {100, "5", false, false, "1", false, true, false}},
    };
    for (const Case& c : cases) {
        DeleteFileA(scratch.ini.c_str());
        for (const auto& [key, value] : c.stored) scratch.WriteIni("SlideShow", key, value);
        DialogState opened{};
        std::string caption;
        DialogScript script({[&](HWND dialog) {
            // Read while the dialog is open, then cancelled, so the stored settings stay as they
            // were.
            opened = ReadDialog(dialog);
            return IDCANCEL;
        }});
        EXPECT_EQ(SendMessageA(shell.window, WM_COMMAND, IDM_SLIDE_SHOW_SETUP, 0), 0);
        // One caption also proves that the command opened exactly one dialog.
        EXPECT_EQ(script.captions, std::vector<std::string>{"Slide Show Setup"});
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(SlideShowTest, SetupDialogWritesOnOkAndNothingOnCancel) {
    using Steps = std::function<void(HWND dialog)>;
    struct Case {
        const char* name;
        Steps steps;
        int answer;
        std::vector<std::pair<const char*, const char*>> written;  // "<missing>" for a key not written
    };
    // The steps start from the defaults, as the file is deleted before each case. Seconds 75 is
    // out of range and is written as 5. Repeating 0 times is written as 1, because a stored 0
    // means until ESC. Seconds is not written at all unless the images change by time.
    const std::vector<Case> cases = {
        {"time, seconds outside", [](HWND d) {
             // BM_CLICK acts like a real click and notifies the dialog, which then enables the
             // fields; setting the check mark directly would not.
             SendDlgItemMessageA(d, IDC_SLIDESHOW_TIME, BM_CLICK, 0, 0);
             SetDlgItemTextA(d, IDC_SLIDESHOW_SECONDS, "75");
         },
         IDOK, {{"Change", "2"}, {"Seconds", "5"}, {"Times", "0"}, {"ErrMsg", "1"}, {"StartAt", "0"}}},
        {"time, 30 seconds, 4 times, no errors, start at selected", [](HWND d) {
             SendDlgItemMessageA(d, IDC_SLIDESHOW_TIME, BM_CLICK, 0, 0);
             SetDlgItemTextA(d, IDC_SLIDESHOW_SECONDS, "30");
             SendDlgItemMessageA(d, IDC_SLIDESHOW_REPEAT, BM_CLICK, 0, 0);
             SetDlgItemTextA(d, IDC_SLIDESHOW_TIMES, "4");
             // Errors are shown by default, so this click takes the mark away and ErrMsg is
             // written as 0.
             SendDlgItemMessageA(d, IDC_SLIDESHOW_ERRORS, BM_CLICK, 0, 0);
             SendDlgItemMessageA(d, IDC_SLIDESHOW_START_AT, BM_CLICK, 0, 0);
         },
         IDOK, {{"Change", "2"}, {"Seconds", "30"}, {"Times", "4"}, {"ErrMsg", "0"}, {"StartAt", "1"}}},
        {"button, repeat 0 times", [](HWND d) {
             SendDlgItemMessageA(d, IDC_SLIDESHOW_BUTTON, BM_CLICK, 0, 0);
             SendDlgItemMessageA(d, IDC_SLIDESHOW_REPEAT, BM_CLICK, 0, 0);
             SetDlgItemTextA(d, IDC_SLIDESHOW_TIMES, "0");
         },
         IDOK, {{"Change", "1"}, {"Seconds", "<missing>"}, {"Times", "1"}, {"ErrMsg", "1"}, {"StartAt", "0"}}},
        {"cancel", [](HWND d) {
             SendDlgItemMessageA(d, IDC_SLIDESHOW_TIME, BM_CLICK, 0, 0);
             SetDlgItemTextA(d, IDC_SLIDESHOW_SECONDS, "30");
         },
         IDCANCEL, {{"Change", "<missing>"}, {"Seconds", "<missing>"}, {"Times", "<missing>"}, {"ErrMsg", "<missing>"}, {"StartAt", "<missing>"}}},
    };
    for (const Case& c : cases) {
        DeleteFileA(scratch.ini.c_str());
        bool enabledAfterClick = false;
        DialogScript script({[&](HWND dialog) {
            c.steps(dialog);
            // Each case clicks either the time or the repeat button, so at least one of the two
            // fields has to be enabled by now.
            enabledAfterClick = IsWindowEnabled(GetDlgItem(dialog, IDC_SLIDESHOW_SECONDS)) ||
                                IsWindowEnabled(GetDlgItem(dialog, IDC_SLIDESHOW_TIMES));
            return c.answer;
        }});
        SendMessageA(shell.window, WM_COMMAND, IDM_SLIDE_SHOW_SETUP, 0);
        EXPECT_TRUE(enabledAfterClick) << c.name;
        // ReadIni gives "<missing>" for an absent key, so the same comparison covers keys that
        // must not be written.
        for (const auto& [key, value] : c.written) EXPECT_EQ(scratch.ReadIni("SlideShow", key), value) << c.name << " " << key;
    }
}

TEST_F(SlideShowTest, FieldsPutRightWhenTheyLoseTheFocus) {
    std::string seconds, times;
    DialogScript script({[&](HWND dialog) {
        SendDlgItemMessageA(dialog, IDC_SLIDESHOW_TIME, BM_CLICK, 0, 0);
        SetDlgItemTextA(dialog, IDC_SLIDESHOW_SECONDS, "0");
        SendDlgItemMessageA(dialog, IDC_SLIDESHOW_REPEAT, BM_CLICK, 0, 0);  // the focus leaves field 103
        SetDlgItemTextA(dialog, IDC_SLIDESHOW_TIMES, "500");
        // Moving the focus away is what corrects the times field: 500 becomes 1, as 0 seconds
        // became 5 before. Both texts are read before the dialog is answered, so OK has no part in
        // it.
        SetFocus(GetDlgItem(dialog, IDC_SLIDESHOW_ERRORS));
        seconds = ControlText(dialog, IDC_SLIDESHOW_SECONDS);
        times = ControlText(dialog, IDC_SLIDESHOW_TIMES);
        return IDCANCEL;
    }});
    SendMessageA(shell.window, WM_COMMAND, IDM_SLIDE_SHOW_SETUP, 0);
    EXPECT_EQ(seconds, "5");
    EXPECT_EQ(times, "1");
}

}  // namespace
