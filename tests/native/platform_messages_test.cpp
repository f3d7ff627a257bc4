// Native windows and message queues: classes, creation and destruction,
// posting, peeking with filters, dispatch, WM_QUIT, focus and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"

namespace {

// One entry per call of RECORDINGPROC. lParam is left out because it may point to data that lives
// only during the call, as the CREATESTRUCTA of WM_CREATE does.
struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
// This is a global because a window procedure gets no pointer to the test. SetUp empties it, and
// tests clear it again after creating windows so that the WM_CREATE entries don't shift their
// indexes.
std::vector<Received> received;
LPVOID createParam = nullptr;

// Recording comes first, so messages left to the default procedure are logged too. The creation
// parameter is copied out during WM_CREATE, while the structure is valid. WM_USER + 99 answers
// 1234, which lets a test see that the result came from this procedure.
LRESULT CALLBACK RECORDINGPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({hwnd, message, wParam});
    if (message == WM_CREATE) createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    if (message == WM_USER + 99) return 1234;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Answering -1 to WM_CREATE vetoes the window. Other messages get 0 and don't reach the default
// procedure.
LRESULT CALLBACK REFUSINGPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_CREATE ? -1 : 0;
}

// The null window and the 0, 0 range match thread messages and a pending quit request as well. The
// queue belongs to the thread and outlives a test, so leftovers would show up in the next one.
void DrainQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {}
}

class PlatformMessages : public ::testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        received.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RECORDINGPROC;
        wc.lpszClassName = "PlatformRecorder";
        // Room for one LONG_PTR at offset 0, which the test of the extra bytes writes and reads
        // past.
        wc.cbWndExtra = sizeof(LONG_PTR);
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // Windows must go before their class, since a class with windows can't be unregistered.
    // Handles that a test has already destroyed, directly or through their parent, only make
    // DestroyWindow return FALSE, which is ignored. Draining comes last to catch what is still
    // queued.
    void TearDown() override {
        for (HWND hwnd : windows_) DestroyWindow(hwnd);
        EXPECT_TRUE(UnregisterClassA("PlatformRecorder", nullptr));
        DrainQueue();
    }
    // The class name is in lower case although it was registered as PlatformRecorder, so each
    // creation also relies on the lookup ignoring case. A failed creation returns null and isn't
    // put on the clean-up list.
    HWND Create(HWND parent = nullptr, LPVOID param = nullptr) {
        HWND hwnd = CreateWindowExA(0, "platformrecorder", "", 0, 0, 0, 10, 10, parent, nullptr, nullptr, param);
        if (hwnd) windows_.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> windows_;
};

// A second registration that differs only in case fails, as does one without a name. The refused
// unregistration must leave the class intact: TearDown expects its own attempt to succeed once the
// window is gone.
TEST_F(PlatformMessages, ClassNamesAreUniqueWithoutRegardToCase) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RECORDINGPROC;
    wc.lpszClassName = "PLATFORMRECORDER";
    EXPECT_EQ(RegisterClassA(&wc), 0);
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(UnregisterClassA("PlatformRecorder", nullptr)) << "a class with windows stays";
}

TEST_F(PlatformMessages, CreationSendsCreateWithTheParameterAndDestructionSendsDestroy) {
    int marker = 0;
    HWND parent = Create(nullptr, &marker);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, UINT(WM_CREATE));
    EXPECT_EQ(received[0].hwnd, parent);
    EXPECT_EQ(createParam, &marker);
    HWND child = Create(parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(parent), nullptr);

    received.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    // One WM_DESTROY per window, the parent's before the child's.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].hwnd, parent);
    EXPECT_EQ(received[0].message, UINT(WM_DESTROY));
    EXPECT_EQ(received[1].hwnd, child);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child)) << "children go with their parent";
    EXPECT_FALSE(DestroyWindow(parent)) << "a destroyed handle is unknown";
    // The live window would answer 1234; 0 shows that the procedure is no longer reached.
    EXPECT_EQ(SendMessageA(parent, WM_USER + 99, 0, 0), 0);
    EXPECT_EQ(GetParent(child), nullptr);
}

TEST_F(PlatformMessages, CreateAnsweredWithMinusOneFailsTheCreation) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = REFUSINGPROC;
    wc.lpszClassName = "PlatformRefuser";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(CreateWindowExA(0, "PlatformRefuser", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Unregistering fails while a window of the class exists, so success proves that the vetoed
    // window was removed completely.
    EXPECT_TRUE(UnregisterClassA("PlatformRefuser", nullptr)) << "no window of it was left";
}

TEST_F(PlatformMessages, SendCallsTheProcedureAtOnceAndCloseDestroys) {
    HWND hwnd = Create();
    received.clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 99, 5, 0), 1234);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wParam, 5u);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd)) << "the default procedure destroys on WM_CLOSE";
}

// The four messages carry wParam 1 to 4 in posting order, so a single number tells which one a
// filter picked. A post to an unknown window is refused and adds nothing to the queue.
TEST_F(PlatformMessages, PostedMessagesComeInOrderAndFiltersPickWithin) {
    HWND a = Create();
    HWND b = Create();
    ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 3, 0));
    ASSERT_TRUE(PostMessageA(a, WM_COMMAND, 4, 0));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t(0x5678)), WM_USER, 0, 0));

    struct Case {
        const char* what;
        HWND hwnd;
        UINT filterMin, filterMax;
        WPARAM expected;  // 0: nothing
    };
    // With the lower bound WM_USER + 2 and no upper one, messages 2 and 3 qualify and the older
    // wins, so 2 is expected. The window value -1 selects messages posted without a window, which
    // leaves only 3.
    const Case cases[] = {
        {"no filter: the oldest", nullptr, 0, 0, 1},
        {"window b only", b, 0, 0, 2},
        {"range hits only WM_COMMAND", nullptr, WM_COMMAND, WM_COMMAND, 4},
        {"zero upper bound: no limit", nullptr, WM_USER + 2, 0, 2},
        {"thread messages only", reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, 3},
        {"empty range", nullptr, WM_TIMER, WM_TIMER, 0},
    };
    for (const Case& c : cases) {
        MSG message = {};
        // PM_NOREMOVE keeps the queue the same for every row; removing would make the later rows
        // depend on the earlier ones.
        const BOOL found = PeekMessageA(&message, c.hwnd, c.filterMin, c.filterMax, PM_NOREMOVE);
        EXPECT_EQ(found != FALSE, c.expected != 0) << c.what;
        if (found) {
            EXPECT_EQ(message.wParam, c.expected) << c.what;
        }
    }
    // Nothing was removed: all four come out in the order they were posted.
    std::vector<WPARAM> order;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) order.push_back(message.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3, 4}));
}

// Taking 2 out of the middle of 1, 2, 3 must leave 1 before 3. The final peek shows that
// GetMessageA removed what it returned.
TEST_F(PlatformMessages, RemovingWithAFilterLeavesTheRestInOrder) {
    HWND a = Create();
    HWND b = Create();
    PostMessageA(a, WM_USER, 1, 0);
    PostMessageA(b, WM_USER, 2, 0);
    PostMessageA(a, WM_USER, 3, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
}

// The message with wParam 80 has no window, so DispatchMessageA has no procedure to call and only
// two of the three posts are recorded. Clearing after the creations drops their WM_CREATE entries.
TEST_F(PlatformMessages, DispatchReachesTheRightProcedureAndSkipsThreadMessages) {
    HWND a = Create();
    HWND b = Create();
    received.clear();
    PostMessageA(b, WM_USER + 7, 70, 0);
    PostMessageA(nullptr, WM_USER + 8, 80, 0);
    PostMessageA(a, WM_USER + 9, 90, 0);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].hwnd, b);
    EXPECT_EQ(received[0].wParam, 70u);
    EXPECT_EQ(received[1].hwnd, a);
    EXPECT_EQ(received[1].wParam, 90u);
}

// Destroying the parent takes the child along, so messages 1 and 2 both vanish. Those for the
// other window and for the thread keep their order.
TEST_F(PlatformMessages, DestroyingAWindowDropsItsQueuedMessages) {
    HWND parent = Create();
    HWND child = Create(parent);
    HWND other = Create();
    PostMessageA(parent, WM_USER, 1, 0);
    PostMessageA(child, WM_USER, 2, 0);
    PostMessageA(other, WM_USER, 3, 0);
    PostMessageA(nullptr, WM_USER, 4, 0);
    DestroyWindow(parent);
    std::vector<WPARAM> left;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) left.push_back(message.wParam);
    EXPECT_EQ(left, (std::vector<WPARAM>{3, 4}));
}

// The quit request is posted first but waits until no posted message matches. The WM_TIMER range
// matches none, so the peek shows the quit and leaves it pending. The unfiltered GetMessageA then
// returns message 1, and the next call returns FALSE with the exit code 7 in wParam.
TEST_F(PlatformMessages, QuitComesAfterThePostedMessagesWhateverTheFilter) {
    HWND hwnd = Create();
    PostQuitMessage(7);
    PostMessageA(hwnd, WM_USER, 1, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT(WM_QUIT)) << "the quit request ignores the range";
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) << "quit is delivered once";
}

// With nothing queued, a wait would hang the test run, so the call returns -1 and fills in
// WM_NULL. Since -1 counts as true, a loop that tests only for nonzero wouldn't stop on it. Stderr
// is captured to keep the test output quiet; its text isn't checked.
TEST_F(PlatformMessages, GetMessageOnAnEmptyQueueFailsInsteadOfWaiting) {
    MSG message;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.message, UINT(WM_NULL));
}

// SetWindowLongPtrA returns the value it replaces, hence 0 and then 111. User data and extra bytes
// are separate stores: 333 at offset 0 of b leaves its user data at 0. With an 8-byte LONG_PTR,
// offset 8 is the first one outside the extra bytes and reads as 0.
TEST_F(PlatformMessages, UserDataAndExtraBytesBelongToTheirWindow) {
    HWND a = Create();
    HWND b = Create();
    EXPECT_EQ(SetWindowLongPtrA(a, GWLP_USERDATA, 111), 0);
    EXPECT_EQ(SetWindowLongPtrA(a, GWLP_USERDATA, 222), 111);
    EXPECT_EQ(SetWindowLongPtrA(b, 0, 333), 0);
    EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), 222);
    EXPECT_EQ(GetWindowLongPtrA(b, GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowLongPtrA(b, 0), 333);
    EXPECT_EQ(GetWindowLongPtrA(b, 8), 0) << "past the extra bytes";
    DestroyWindow(a);
    EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), 0);
}

TEST_F(PlatformMessages, FocusFollowsSetFocusAndDestruction) {
    HWND a = Create();
    HWND b = Create();
    // Clears a focus left from earlier, so that the next call can expect null as the previous
    // window.
    SetFocus(nullptr);
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(SetFocus(reinterpret_cast<HWND>(uintptr_t(0x9990))), nullptr) << "no window, no change";
    EXPECT_EQ(GetFocus(), b);
    // Destroying the focused window leaves no focus; it doesn't return to a, which had it before.
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(MessageBeep(0));
}

std::string lastBox;
// Answers IDNO whatever the type, which none of the default answers tested below is, so the result
// shows which handler ran.
int ScriptedBox(HWND owner, const char* text, const char* caption, UINT type) {
    lastBox = std::string(caption) + "|" + text;
    return IDNO;
}

// The answer depends on the button bits alone, so icon, modality and default-button flags must not
// disturb it. MB_ICONHAND with MB_SYSTEMMODAL has no button bits set, which means MB_OK and gives
// IDOK. MB_DEFBUTTON2 doesn't turn the Yes into a No.
TEST(PlatformMessageBox, DefaultHandlerPrintsAndAnswersByType) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
                          {MB_YESNO | MB_ICONQUESTION, IDYES},
                          {MB_YESNOCANCEL | MB_DEFBUTTON2, IDYES},
                          {MB_ICONHAND | MB_SYSTEMMODAL, IDOK}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "Text here", "Caption", c.type), c.answer) << c.type;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Text here\n");
    }
}

TEST(PlatformMessageBox, ReplacedHandlerAnswersAndIsRestored) {
    MessageBoxHandler previous = SetMessageBoxHandler(ScriptedBox);
    EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Thumbkeep", MB_YESNO), IDNO);
    EXPECT_EQ(lastBox, "Thumbkeep|Save?");
    // Setting a handler returns the one it replaces, so this call restores the old one and also
    // proves that ScriptedBox was installed. The checks above are EXPECTs, so a failure there
    // doesn't skip the restoring.
    EXPECT_EQ(SetMessageBoxHandler(previous), ScriptedBox);
}

}  // namespace
