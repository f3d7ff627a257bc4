// The memory manager on the native heap: its warnings, its retry, probe and
// report on exhausted memory, its table of MEM_HANDLE_SLOTS handles, and a long
// random run checked against a simple model of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/testhooks.h"
#include "thumbkp/base/memory.h"

namespace {

// One message box as the handler received it. The strings are copies, so they outlast whatever
// buffer the caller built the text in.
struct ShownBox {
    std::string text;
    std::string caption;
    UINT type;
};

// At namespace scope because the handler is a plain function and gets no pointer to the fixture.
// SetUp empties it for each test.
std::vector<ShownBox> shownBoxes;

// Stands in for the real message box: it notes the call and answers OK at once, so no test waits
// for a user. Null texts become empty strings, since a std::string must not be built from null.
int RecordBox(HWND, const char* text, const char* caption, UINT type) {
    shownBoxes.push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

// Caption and style of the manager's own warnings. The box for a failed MemReAlloc has others, so
// its test looks at shownBoxes directly.
const char managerCaption[] = "Memory Manager Error";
const UINT managerStyle = MB_SYSTEMMODAL | MB_ICONEXCLAMATION;
// Compared letter for letter with what the manager shows, so the spelling must stay as the manager
// has it. This text is for a null handle, the next for a handle that is not in the table.
const char nonexistent[] = "There was an attempt to use a nonexistant memory handle.";
const char unknown[] = "There was an attempt to use an unknown memory handle.";

class MemoryManager : public ::testing::Test {
protected:
    // The limits go first, then a table left by earlier code, and only then is the baseline taken.
    // So the baseline holds no table, and a test that allocates sees the table as one block more.
    void SetUp() override {
        HeapClearLimits();
        MemShutdown(0);
        baseline_ = HeapLiveBlocks();
        shownBoxes.clear();
        previous_ = SetMessageBoxHandler(RecordBox);
    }
    // MemShutdown frees what is still registered, locked or not. Blocks that a test got from
    // GlobalAlloc or took away with MemForget are not the manager's, so the test must free them or
    // the last check fails.
    void TearDown() override {
        HeapClearLimits();
        MemShutdown(0);
        SetMessageBoxHandler(previous_);
        EXPECT_EQ(HeapLiveBlocks(), baseline_);
    }
    // The texts of the manager's warnings since the last call, each checked
    // for the manager's caption and style.
    std::vector<std::string> Warnings() {
        std::vector<std::string> texts;
        for (const ShownBox& box : shownBoxes) {
            EXPECT_EQ(box.caption, managerCaption) << box.text;
            EXPECT_EQ(box.type, managerStyle) << box.text;
            texts.push_back(box.text);
        }
        // Emptied so that each call returns only what came since the one before; a test can check
        // its steps one by one.
        shownBoxes.clear();
        return texts;
    }
    // Blocks of the heap beyond those that lived before the test.
    size_t LiveBlocks() const { return HeapLiveBlocks() - baseline_; }

    // Live blocks of the heap after SetUp has shut the manager down.
    size_t baseline_ = 0;
    MessageBoxHandler previous_ = nullptr;
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(MemoryManager, UsualLifeNeedsNoWarning) {
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 1000);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(LiveBlocks(), 2u);  // the block and the table
    EXPECT_EQ(MemHandlesInUse(), 1);
    auto* bytes = static_cast<BYTE*>(MemLock(handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(bytes[i], 0) << "zero-initialised";
    EXPECT_EQ(MemLockCount(handle), 1);
    MemKill(handle);
    // -1 means that the handle is not registered; a registered handle without locks gives 0.
    EXPECT_EQ(MemLockCount(handle), -1);
    EXPECT_EQ(MemHandlesInUse(), 0);
    // The table outlives the last handle; only MemShutdown gives it back.
    EXPECT_EQ(LiveBlocks(), 1u);

    handle = MemAlloc(MEM_FLAGS, 10);
    ASSERT_NE(MemLock(handle), nullptr);
    // 0 is success here; a refused unlock returns 1.
    EXPECT_EQ(MemUnlock(handle), 0);
    MemFree(handle);
    EXPECT_EQ(LiveBlocks(), 1u);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManager, TheHandleAfterTheLastSlotIsRefused) {
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < MEM_HANDLE_SLOTS; ++i) {
        handles.push_back(MemAlloc(MEM_FLAGS, 16));
        ASSERT_NE(handles.back(), nullptr) << i;
    }
    EXPECT_EQ(MemHandlesInUse(), MEM_HANDLE_SLOTS);
    // One block for each handle and one for the table.
    EXPECT_EQ(LiveBlocks(), size_t(MEM_HANDLE_SLOTS) + 1);
    EXPECT_EQ(MemAlloc(MEM_FLAGS, 16), nullptr);
    EXPECT_EQ(Warnings(), Texts{"The memory manager has run out of handles."});
    EXPECT_EQ(LiveBlocks(), size_t(MEM_HANDLE_SLOTS) + 1) << "the block obtained for it is freed again";

    HGLOBAL foreign = GlobalAlloc(GMEM_MOVEABLE, 16);
    // A refused adoption returns 1 and leaves the block with the caller, who therefore frees it
    // with GlobalFree below.
    EXPECT_EQ(MemAdopt(foreign), 1);
    EXPECT_EQ(Warnings(), Texts{"The memory manager has run out of handles."});
    GlobalFree(foreign);

    // A freed slot is used again.
    MemFree(handles[MEM_HANDLE_SLOTS - 57]);
    handles[MEM_HANDLE_SLOTS - 57] = MemAlloc(MEM_FLAGS, 16);
    EXPECT_NE(handles[MEM_HANDLE_SLOTS - 57], nullptr);
    for (HGLOBAL handle : handles) MemFree(handle);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManager, OutOfMemoryReportsNamesTheShortage) {
    MemFree(MemAlloc(MEM_FLAGS, 1));  // the table exists from here on
    // 100000 bytes in total, at most 50000 in one block. The table was made beforehand so that its
    // own allocation does not fall under these limits.
    HeapSetCapacity(100000, 50000);
    const DWORD freeMemory = PlatformFreeMemory();
    // Free memory must lie between the two requests: 200000 has to exceed it and 80000 has to fit,
    // as that decides which of the two headings appears.
    ASSERT_GT(freeMemory, 80000u);
    ASSERT_LT(freeMemory, 200000u);
    // Figures in k are bytes divided by 1024 and cut off: 200000 gives 195, and the probe of 36160
    // gives 35.
    const std::string freeLine = std::to_string(freeMemory / 1024) + "k System memory available.\n";

    // More than all free memory.
    EXPECT_EQ(MemAlloc(MEM_FLAGS, 200000), nullptr);
    // Probes of 200000 - n * 16384 bytes: the first at most 50000 is 36160.
    EXPECT_EQ(Warnings(), Texts{"Not enough system memory available:\n\n" + freeLine +
                                "35k Contiguous memory available.\n195k was requested.\n\n"
                                "Close one or more windows and try again."});

    // Less than all free memory, more than any one block.
    EXPECT_EQ(MemAlloc(MEM_FLAGS, 80000), nullptr);
    // The probes are 80000, 63616 and 47232 bytes. The last is the first under 50000 and is
    // reported as 46k; the request of 80000 as 78k.
    EXPECT_EQ(Warnings(), Texts{"Not enough contiguous memory available:\n\n" + freeLine +
                                "46k Contiguous memory available.\n78k was requested.\n\n"
                                "Close one or more windows and try again."});
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(LiveBlocks(), 1u) << "no probe block is kept";
}

TEST_F(MemoryManager, ProbeStepsDownBySixteenKilobytes) {
    MemFree(MemAlloc(MEM_FLAGS, 1));
    // The limits sit on the edges of the probes: 3615 is one byte short of the smaller probe, 3616
    // just admits it, and 19999 is one short of the request but still reports 3616 bytes, cut to
    // 3k.
    struct Case {
        uint64_t largestBlock;
        const char* contiguousLine;
    };
    // A request of 20000 bytes probes 20000 and 3616 bytes, nothing else.
    const Case cases[] = {
        {3615, "0k Contiguous memory available."},
        {3616, "3k Contiguous memory available."},
        {19999, "3k Contiguous memory available."},
    };
    for (const Case& c : cases) {
        // The total is ample, so only the limit on a single block can refuse the request.
        HeapSetCapacity(1000000, c.largestBlock);
        // The counter runs on through the cases, so each one looks at the difference.
        const uint64_t callsBefore = HeapAllocationCalls();
        EXPECT_EQ(MemAlloc(MEM_FLAGS, 20000), nullptr);
        // Ask, ask again after compaction, probe 20000, probe 3616.
        EXPECT_EQ(HeapAllocationCalls() - callsBefore, 4u) << c.largestBlock;
        const Texts warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        // Only the end of the free memory line is matched, because its figure depends on the heap
        // and is not the point here.
        EXPECT_NE(warnings[0].find("available.\n" + std::string(c.contiguousLine) + "\n19k was requested."),
                  std::string::npos)
            << warnings[0];
    }
    EXPECT_EQ(LiveBlocks(), 1u);
}

TEST_F(MemoryManager, NoHandleTableNoAllocation) {
    // SetUp left no table, so the very first allocation that fails is the table's. The warning
    // names the handle buffer and not a shortage of memory for the block.
    HeapFailAfter(0);
    EXPECT_EQ(MemAlloc(MEM_FLAGS, 10), nullptr);
    EXPECT_EQ(Warnings(), Texts{"The memory manager can't get the handle buffer."});
    // No block stands behind this value. Adoption must give up for want of a table, and the handle
    // must not be freed or passed to the heap.
    HGLOBAL foreign = reinterpret_cast<HGLOBAL>(0x1234);
    EXPECT_EQ(MemAdopt(foreign), 1);
    EXPECT_EQ(Warnings(), Texts{"The memory manager can't get the handle buffer."});
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(MemoryManager, MisuseIsReportedAndIgnored) {
    // Handle 0 and handles the manager does not know.
    EXPECT_EQ(MemLock(nullptr), nullptr);
    EXPECT_EQ(MemUnlock(nullptr), 1);
    MemFree(nullptr);
    MemKill(nullptr);
    MemForget(nullptr);
    EXPECT_EQ(MemReAlloc(nullptr, 10, GMEM_MOVEABLE), nullptr);
    // Six calls, one warning from each.
    EXPECT_EQ(Warnings(), Texts(6, nonexistent));

    // Allocated past the manager, so its table never holds this handle.
    HGLOBAL stranger = GlobalAlloc(GMEM_MOVEABLE, 10);
    MemFree(stranger);  // no table yet
    MemKill(stranger);
    EXPECT_EQ(Warnings(), Texts(2, unknown));
    // From here a table exists and holds another handle, so the same misuse is tried against a
    // real search.
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 10);
    EXPECT_EQ(MemLock(stranger), nullptr);
    EXPECT_EQ(MemUnlock(stranger), 1);
    MemFree(stranger);
    MemKill(stranger);  // only MemFree's warning: an unknown handle has no count
    MemForget(stranger);
    EXPECT_EQ(MemReAlloc(stranger, 20, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(Warnings(), Texts(6, unknown));
    EXPECT_EQ(GlobalSize(stranger), 10u) << "an unknown block is left alone";
    GlobalFree(stranger);

    // Unlocking what is not locked.
    EXPECT_EQ(MemUnlock(handle), 1);
    EXPECT_EQ(Warnings(), Texts{"There was an attempt to unlock a nonlocked memory handle."});
    EXPECT_EQ(MemLockCount(handle), 0);

    // Freeing what is locked leaves it registered and allocated.
    ASSERT_NE(MemLock(handle), nullptr);
    // Counts the handle's block, the table included, to show that the refused MemFree below takes
    // nothing away.
    const size_t live = LiveBlocks();
    MemFree(handle);
    EXPECT_EQ(Warnings(), Texts{"Attempt to free a locked memory handle."});
    EXPECT_EQ(MemLockCount(handle), 1);
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_EQ(MemUnlock(handle), 0);

    // Forgotten, the handle is unknown: MemFree frees nothing.
    MemForget(handle);
    // Forgetting is silent and keeps the block allocated; only the registration goes.
    EXPECT_EQ(Warnings(), Texts{});
    MemFree(handle);
    EXPECT_EQ(Warnings(), Texts{unknown});
    EXPECT_EQ(LiveBlocks(), live);
    // Adopted back, it is the manager's again.
    EXPECT_EQ(MemAdopt(handle), 0);
    EXPECT_EQ(MemAdopt(handle), 0) << "adopting twice keeps one slot";
    EXPECT_EQ(MemHandlesInUse(), 1);
    MemFree(handle);
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManager, KillWarnsAboutTheLockCountAndStillFrees) {
    struct Case {
        int locks;
        Texts warnings;
    };
    // MemKill expects a block that is locked exactly once, as after normal use. Any other count
    // brings one warning, but the block is freed all the same, unlike with MemFree; 255 is the
    // highest count there is.
    const Case cases[] = {
        {1, {}},
        {0, {"Attempt to kill memory handle with no locks."}},
        {2, {"Attempt to kill memory handle with more than 1 lock."}},
        {255, {"Attempt to kill memory handle with more than 1 lock."}},
    };
    for (const Case& c : cases) {
        HGLOBAL handle = MemAlloc(MEM_FLAGS, 100);
        ASSERT_NE(handle, nullptr);
        for (int i = 0; i < c.locks; ++i) ASSERT_NE(MemLock(handle), nullptr);
        EXPECT_EQ(MemLockCount(handle), c.locks);
        // Taken after the allocation, so the table is already in it and exactly one block must
        // disappear.
        const size_t live = LiveBlocks();
        MemKill(handle);
        EXPECT_EQ(Warnings(), c.warnings) << c.locks;
        EXPECT_EQ(MemLockCount(handle), -1);
        EXPECT_EQ(LiveBlocks(), live - 1) << c.locks;
    }
}

TEST_F(MemoryManager, LockCountStopsAt255) {
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 8);
    for (int i = 0; i < 255; ++i) ASSERT_NE(MemLock(handle), nullptr);
    // The refusal is silent: the warnings checked at the end hold only the one from MemFree.
    EXPECT_EQ(MemLock(handle), nullptr) << "a 256th lock would wrap the count";
    EXPECT_EQ(MemLockCount(handle), 255);
    // MemFree refuses the locked block, so it stays registered until TearDown shuts the manager
    // down.
    MemFree(handle);
    EXPECT_EQ(Warnings(), Texts{"Attempt to free a locked memory handle."});
    EXPECT_EQ(MemLockCount(handle), 255);
}

TEST_F(MemoryManager, ReAllocKeepsTheContents) {
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 100);
    {
        // The braces end the guard's lock before the block is resized; the lock count is expected
        // to be 0 afterwards.
        MemLockGuard lock(handle);
        memset(lock.get(), 0x5A, 100);
    }
    // The new handle may differ from the old one, so only the returned one is used from here on.
    HGLOBAL resized = MemReAlloc(handle, 50000, GMEM_MOVEABLE);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(MemHandlesInUse(), 1);
    EXPECT_EQ(MemLockCount(resized), 0);
    // At least, not exactly: GlobalAlloc and its kin may round a size up.
    EXPECT_GE(GlobalSize(resized), 50000u);
    {
        MemLockGuard lock(resized);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(lock.as<BYTE>()[i], 0x5A);
    }
    MemFree(resized);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManager, FailedReAllocKeepsTheOldBlock) {
    HGLOBAL handle = MemAlloc(MEM_FLAGS, 1000);
    {
        MemLockGuard lock(handle);
        memset(lock.get(), 0xA5, 1000);
    }
    // A block may have 20000 bytes, enough for the old one of 1000 but not for the 30000 asked
    // for.
    HeapSetCapacity(100000, 20000);
    const uint64_t callsBefore = HeapAllocationCalls();
    EXPECT_EQ(MemReAlloc(handle, 30000, GMEM_MOVEABLE), nullptr);
    // Two calls and no more, so MemReAlloc does not probe for the largest block as MemAlloc does.
    EXPECT_EQ(HeapAllocationCalls() - callsBefore, 2u) << "one retry after compaction";
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, "Not enough memory. Close one or more applications and try again.");
    EXPECT_EQ(shownBoxes[0].caption, "Thumbkeep");
    EXPECT_EQ(shownBoxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION));
    // Cleared by hand, because Warnings() would fail on the caption and style of this box.
    shownBoxes.clear();
    EXPECT_EQ(MemLockCount(handle), 0);
    EXPECT_EQ(MemHandlesInUse(), 1);
    {
        MemLockGuard lock(handle);
        ASSERT_TRUE(lock);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(lock.as<BYTE>()[i], 0xA5);
    }
    MemFree(handle);
    EXPECT_EQ(Warnings(), Texts{});
}

TEST_F(MemoryManager, ShutdownFreesEverythingAndReportsOnRequest) {
    HGLOBAL a = MemAlloc(MEM_FLAGS, 10);
    HGLOBAL b = MemAlloc(MEM_FLAGS, 10);
    MemAlloc(MEM_FLAGS, 10);
    // Two locks on a and one on b: the report counts locked handles, not locks, so it must say 2.
    // The four handles are the three allocated and the adopted one.
    MemLock(a);
    MemLock(a);
    MemLock(b);
    HGLOBAL adopted = GlobalAlloc(GMEM_MOVEABLE, 10);
    MemAdopt(adopted);
    MemShutdown(1);
    EXPECT_EQ(Warnings(), Texts{"4 memory handle(s) were not freed. Of those\n2 handle(s) were locked."});
    // None left, so the table went too, and so did the adopted block, which belonged to the
    // manager.
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(MemHandlesInUse(), 0);
    MemShutdown(1);  // no table: nothing happens

    // The next allocation makes a fresh table; no report without the flag
    // and none when nothing is left over.
    MemLock(MemAlloc(MEM_FLAGS, 10));
    MemShutdown(0);
    MemFree(MemAlloc(MEM_FLAGS, 10));
    MemShutdown(1);
    EXPECT_EQ(Warnings(), Texts{});
    EXPECT_EQ(LiveBlocks(), 0u);
}

// A long random run of every operation, proper use and misuse, checked
// after each step against a model: the registered handles with their lock
// counts, the blocks handed out of the manager, the expected warnings and
// each block's contents.
TEST_F(MemoryManager, RandomOperationsAgreeWithAModel) {
    // A fixed seed, and a generator whose numbers the C++ standard lays down, so a failing step
    // can be reached again.
    std::mt19937 random(20240611);
    std::map<HGLOBAL, int> registered;  // handle -> recorded lock count
    std::set<HGLOBAL> forgotten;        // blocks the manager gave away
    std::map<HGLOBAL, uint32_t> mark;   // the word written at the start of every block
    // Each mark is used for one block only, so contents mixed up between two blocks show.
    uint32_t nextMark = 1;
    size_t expectedWarnings = 0;
    int fullTable = 0;
    bool tableExists = false;  // from the first allocation or adoption that could make it

    // The container must not be empty, since the remainder by 0 is undefined; the branches below
    // test for that before they call it.
    auto pick = [&](auto& container) {
        auto it = container.begin();
        std::advance(it, random() % container.size());
        return it;
    };
    auto writeMark = [&](HGLOBAL handle, void* pointer) {
        mark[handle] = nextMark;
        memcpy(pointer, &nextMark, sizeof(nextMark));
        ++nextMark;
    };
    // ASSERT_EQ returns from this lambda only. A wrong mark fails the test, but the loop goes on.
    auto checkMark = [&](HGLOBAL handle, const void* pointer) {
        uint32_t stored;
        memcpy(&stored, pointer, sizeof(stored));
        ASSERT_EQ(stored, mark[handle]);
    };

    // All but the last 200 slots hold ballast for the whole run, so that the
    // run fills the table again and again.
    const int capacity = 200;
    std::vector<HGLOBAL> ballast;
    for (int i = 0; i < MEM_HANDLE_SLOTS - capacity; ++i) ballast.push_back(MemAlloc(MEM_FLAGS, 4));
    ASSERT_EQ(MemHandlesInUse(), MEM_HANDLE_SLOTS - capacity);
    tableExists = true;
    const size_t ballastCount = ballast.size();
    // 300000 steps make 60 phases, 30 that grow and 30 that shrink.
    const int phase = 5000;
    const int operations = 300000;
    for (int step = 0; step < operations; ++step) {
        // Alternate phases that fill the table and that empty it again.
        const bool growing = (step / phase) % 2 == 0;
        int operation = random() % 100;
        // About half the allocations become a free (60 to 67) or a kill (68 to 77), so the number
        // of handles falls.
        if (!growing && operation < 20 && random() % 2) operation = 60 + random() % 18;  // free or kill instead
        // The reverse for growing phases: about half of the numbers 58 to 77 become allocations.
        if (growing && operation >= 58 && operation < 78 && random() % 2) operation = random() % 20;
        if (registered.size() == size_t(capacity)) ++fullTable;
        if (operation < 20) {  // allocate, sometimes with the heap exhausted
            // Never below 4 bytes, so that the mark fits; the reallocation further down keeps to
            // the same minimum.
            const DWORD size = 4 + random() % 200;
            const bool exhausted = random() % 50 == 0;
            if (exhausted) HeapFailAfter(0);
            HGLOBAL handle = MemAlloc(MEM_FLAGS, size);
            // Lifted at once, or the next allocation in the run would fail as well.
            HeapClearLimits();
            if (!exhausted) tableExists = true;
            // A full table and an exhausted heap each lead to a null handle and one warning, and
            // both together still to one.
            if (exhausted || registered.size() == size_t(capacity)) {
                ASSERT_EQ(handle, nullptr);
                ++expectedWarnings;
            } else {
                ASSERT_NE(handle, nullptr);
                ASSERT_EQ(registered.count(handle), 0u);
                registered[handle] = 0;
                // The guard unlocks again at the end of this branch, so the model's count of 0
                // stays right.
                MemLockGuard lock(handle);
                ASSERT_TRUE(lock);
                writeMark(handle, lock.get());
            }
        } else if (operation < 40 && !registered.empty()) {  // lock
            // With nothing registered the branches that need a handle are passed over, and a
            // number below 83 ends up at adoption, which needs none.
            auto it = pick(registered);
            // At 255 a lock is refused without a warning; LockCountStopsAt255 covers that.
            if (it->second == 255) continue;
            void* pointer = MemLock(it->first);
            ASSERT_NE(pointer, nullptr);
            ++it->second;
            checkMark(it->first, pointer);
        } else if (operation < 58 && !registered.empty()) {  // unlock
            auto it = pick(registered);
            const int result = MemUnlock(it->first);
            if (it->second == 0) {
                ASSERT_EQ(result, 1);
                ++expectedWarnings;
            } else {
                ASSERT_EQ(result, 0);
                --it->second;
            }
        } else if (operation < 68 && !registered.empty()) {  // free
            auto it = pick(registered);
            MemFree(it->first);
            // A locked handle stays registered, with its block and its mark; the refusal only adds
            // a warning.
            if (it->second > 0) {
                ++expectedWarnings;
            } else {
                // The mark goes first, as the iterator that names the handle is no longer valid
                // after the erase below.
                mark.erase(it->first);
                registered.erase(it);
            }
        } else if (operation < 78 && !registered.empty()) {  // kill
            auto it = pick(registered);
            MemKill(it->first);
            // Killed whatever the count, so the model drops the handle in any case and only the
            // warning depends on it.
            if (it->second != 1) ++expectedWarnings;
            mark.erase(it->first);
            registered.erase(it);
        } else if (operation < 83) {  // adopt: a forgotten block or a new one
            HGLOBAL handle;
            if (!forgotten.empty() && random() % 2) {
                auto it = pick(forgotten);
                handle = *it;
                forgotten.erase(it);
            } else {
                handle = GlobalAlloc(GMEM_MOVEABLE, 16);
                ASSERT_NE(handle, nullptr);
                // GlobalLock and not MemLock: the manager does not know this block yet.
                void* pointer = GlobalLock(handle);
                writeMark(handle, pointer);
                GlobalUnlock(handle);
            }
            const int result = MemAdopt(handle);
            tableExists = true;
            if (registered.size() == size_t(capacity)) {
                ASSERT_EQ(result, 1);
                ++expectedWarnings;
                // The block stays with the caller when the table is full. Kept here, it still
                // counts among the live blocks and is freed in the end.
                forgotten.insert(handle);
            } else {
                ASSERT_EQ(result, 0);
                registered[handle] = 0;
            }
        } else if (operation < 88 && !registered.empty()) {  // forget
            auto it = pick(registered);
            if (it->second > 0) continue;  // a block given away is not locked
            MemForget(it->first);
            forgotten.insert(it->first);
            registered.erase(it);
        } else if (operation < 96 && !registered.empty()) {  // reallocate, sometimes failing
            auto it = pick(registered);
            if (it->second > 0) continue;
            // Copied, because the entry is erased below before the outcome decides which handle to
            // register.
            HGLOBAL handle = it->first;
            const bool exhausted = random() % 10 == 0;
            if (exhausted) HeapFailAfter(0);
            HGLOBAL resized = MemReAlloc(handle, 4 + random() % 400, GMEM_MOVEABLE);
            HeapClearLimits();
            registered.erase(it);
            if (exhausted) {
                ASSERT_EQ(resized, nullptr);
                ++expectedWarnings;
                // A failed reallocation leaves the old block and handle as they were, so it goes
                // back in with no locks and the same mark.
                registered[handle] = 0;
            } else {
                ASSERT_NE(resized, nullptr);
                // Read before the erase, so the mark also survives when the block keeps its
                // handle. A later lock checks that the contents moved along.
                const uint32_t kept = mark[handle];
                mark.erase(handle);
                mark[resized] = kept;
                registered[resized] = 0;
            }
        } else if (operation < 97 && !forgotten.empty()) {  // a foreign block unknown to the manager
            HGLOBAL handle = *pick(forgotten);
            // Each of the four calls must give exactly one warning and leave the block alone, so
            // it stays in forgotten.
            switch (random() % 4) {
            case 0: ASSERT_EQ(MemLock(handle), nullptr); break;
            case 1: ASSERT_EQ(MemUnlock(handle), 1); break;
            case 2: MemFree(handle); break;
            case 3: MemForget(handle); break;
            }
            ++expectedWarnings;
        } else if (operation < 98 && !forgotten.empty()) {  // the new owner frees a forgotten block
            auto it = pick(forgotten);
            // GlobalFree returns null when it has freed the block.
            ASSERT_EQ(GlobalFree(*it), nullptr);
            mark.erase(*it);
            forgotten.erase(it);
        }

        ASSERT_EQ(shownBoxes.size(), expectedWarnings) << "step " << step << ": "
                                                       << (shownBoxes.empty() ? "" : shownBoxes.back().text);
        ASSERT_EQ(MemHandlesInUse(), static_cast<int>(registered.size() + ballastCount)) << step;
        // Comparing every lock count is slow, so it is done now and then. 97 does not divide the
        // phase length, so the checks fall at varying points of the phases.
        if (step % 97 == 0) {
            for (const auto& [handle, locks] : registered) ASSERT_EQ(MemLockCount(handle), locks) << step;
            for (HGLOBAL handle : forgotten) ASSERT_EQ(MemLockCount(handle), -1) << step;
        }
        // Everything alive is accounted for: registered, forgotten and ballast blocks, and the
        // table. A leak or a double free shows at the step that caused it.
        ASSERT_EQ(LiveBlocks(), registered.size() + forgotten.size() + ballastCount + (tableExists ? 1 : 0)) << step;
        // Keeps the list short over the long run; both are reset together, or the next comparison
        // would fail.
        if (shownBoxes.size() > 1000) {
            shownBoxes.clear();
            expectedWarnings = 0;
        }
    }

    // Guards the test itself: without many steps at a full table the refusals would hardly be
    // tried.
    EXPECT_GT(fullTable, 1000) << "the run fills the table again and again";
    int locked = 0;
    // Adds 1 for each handle with a lock, however many locks it has, as the shutdown report does.
    for (const auto& [handle, locks] : registered) locked += locks > 0;
    // Freed before the shutdown, so that the report counts only the handles the model knows.
    for (HGLOBAL handle : ballast) MemFree(handle);
    shownBoxes.clear();
    MemShutdown(1);
    // With no handle left over the shutdown shows no report.
    if (!registered.empty()) {
        EXPECT_EQ(Warnings(), Texts{std::to_string(registered.size()) + " memory handle(s) were not freed. Of those\n" +
                                    std::to_string(locked) + " handle(s) were locked."});
    }
    // The shutdown has freed the registered blocks and the table; forgotten blocks belong to the
    // test and must have survived it.
    EXPECT_EQ(LiveBlocks(), forgotten.size());
    for (HGLOBAL handle : forgotten) GlobalFree(handle);
}
