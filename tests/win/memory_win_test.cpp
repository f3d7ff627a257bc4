// The memory manager on the real Win32 global heap: moveable handles, the
// warning boxes as the user sees them, the leak report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/messageboxes.h"
#include "thumbkp/base/memory.h"

namespace {

using testsupport::ShownBox;

class MemoryManagerOnWin32 : public ::testing::Test {
protected:
    // The tests compare with absolute counts, such as 0 handles in use, so each has to begin with
    // an empty table whatever ran before it.
    void SetUp() override { MemShutdown(0); }
    void TearDown() override { MemShutdown(0); }
    // The texts of the boxes since the last call; each must be the manager's warning.
    std::vector<std::string> Warnings() {
        // The checks are non-fatal, so a wrong box still delivers its text. Clearing the list at
        // the end makes the next call see newer boxes only.
        std::vector<std::string> texts;
        for (const ShownBox& box : answerer_.boxes) {
            EXPECT_EQ(box.caption, "Memory Manager Error") << box.text;
            EXPECT_TRUE(box.topmost) << box.text;
            EXPECT_TRUE(testsupport::ShowsSystemIcon(box, IDI_EXCLAMATION)) << box.text;
            texts.push_back(box.text);
        }
        answerer_.boxes.clear();
        return texts;
    }

    // Presses OK on the boxes, so a modal warning cannot hang the run. As a member it outlives
    // TearDown and covers a box raised there too.
    testsupport::DialogAnswerer answerer_{IDOK};
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(MemoryManagerOnWin32, BlocksAreMoveableZeroedAndKeepTheirContents) {
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 100000);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(GlobalFlags(handle) & GMEM_INVALID_HANDLE, static_cast<UINT>(GMEM_INVALID_HANDLE));
    // This lock goes round the manager and is undone at once; left in place, it would make the
    // platform count checked below 2 instead of 1.
    EXPECT_NE(GlobalLock(handle), static_cast<void*>(handle)) << "a moveable handle is not its address";
    GlobalUnlock(handle);
    {
        // The braces end the guard, and with it the lock, before the count is expected to be 0 and
        // the block is resized.
        MemLockGuard lock(handle);
        ASSERT_TRUE(lock);
        EXPECT_EQ(MemLockCount(handle), 1);
        EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u) << "the platform lock follows the table";
        for (int i = 0; i < 100000; i += 997) ASSERT_EQ(lock.as<BYTE>()[i], 0);
        memset(lock.get(), 0x3C, 100000);
    }
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
    HGLOBAL resized = MemReAlloc(handle, 4000000, GMEM_MOVEABLE);
    ASSERT_NE(resized, nullptr);
    EXPECT_GE(GlobalSize(resized), 4000000u);
    auto* bytes = static_cast<BYTE*>(MemLock(resized));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(bytes[i], 0x3C);
    // The lock taken above is still held. MemKill accepts one lock silently; the next test shows
    // it warning at two.
    MemKill(resized);
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(Warnings(), Texts{});
    EXPECT_GT(PlatformFreeMemory(), 0u);
}

// The lock count is 0 at the refused unlock, 1 at MemFree, which warns and keeps the handle, and 2
// at MemKill.
TEST_F(MemoryManagerOnWin32, WarningBoxesForMisuse) {
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 64);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(MemUnlock(handle), 1);
    MemLock(handle);
    MemFree(handle);
    MemLock(handle);
    MemKill(handle);
    EXPECT_EQ(MemLock(nullptr), nullptr);
    EXPECT_EQ(Warnings(), (Texts{"There was an attempt to unlock a nonlocked memory handle.",
                                 "Attempt to free a locked memory handle.",
                                 "Attempt to kill memory handle with more than 1 lock.",
                                 "There was an attempt to use a nonexistant memory handle."}));
    // The count is -1 for a handle the table does not hold, so the kill went through despite its
    // warning.
    EXPECT_EQ(MemLockCount(handle), -1);

    HGLOBAL stranger = GlobalAlloc(GMEM_MOVEABLE, 16);
    MemFree(stranger);
    EXPECT_EQ(Warnings(), Texts{"There was an attempt to use an unknown memory handle."});
    EXPECT_EQ(GlobalSize(stranger), 16u);
    // Adopting enters the handle in the table, so the MemFree that was refused before now passes
    // without a box.
    EXPECT_EQ(MemAdopt(stranger), 0);
    MemFree(stranger);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManagerOnWin32, TheHandleAfterTheLastSlotIsRefused) {
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < MEM_HANDLE_SLOTS; ++i) {
        handles.push_back(MemAlloc(MEM_FLAGS, 32));
        ASSERT_NE(handles.back(), nullptr);
    }
    EXPECT_EQ(MemAlloc(MEM_FLAGS, 32), nullptr);
    EXPECT_EQ(Warnings(), Texts{"The memory manager has run out of handles."});
    for (HGLOBAL handle : handles) MemFree(handle);
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManagerOnWin32, ShutdownReportsAndFreesWhatIsLeft) {
    HGLOBAL a = MemAlloc(MEM_FLAGS, 10);
    // Nothing here keeps this handle, so only the manager's table can still find and free it.
    MemAlloc(MEM_FLAGS, 10);
    MemLock(a);
    MemShutdown(1);
    EXPECT_EQ(Warnings(), Texts{"2 memory handle(s) were not freed. Of those\n1 handle(s) were locked."});
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(MemLockCount(a), -1);
}
