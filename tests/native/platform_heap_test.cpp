// The native global heap: flags, handles, resizing and the test controls.
#include <gtest/gtest.h>

#include <string>

#include <cstring>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"
#include "support/heapbaseline.h"

namespace {

using PlatformHeap = testsupport::HeapBaseline;

// The scan stops at the first byte that differs, and a size of 0 gives true without reading
// memory.
bool AllBytesAre(const void* memory, size_t size, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(memory);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value) return false;
    return true;
}

// GHND blocks are moveable and GPTR blocks are fixed. GlobalLock takes both, so one loop body can
// read either kind. The dirty block has the same size as the block under test and is freed just
// before it, which makes reuse of the 0xA5 bytes likely; on fresh memory a missing zero fill could
// go unnoticed.
TEST_F(PlatformHeap, ZeroInitialisedBlocksAreZeroForBothKinds) {
    for (UINT flags : {UINT(GHND), UINT(GPTR)}) {
        // Dirty the memory that a fresh block may reuse.
        HGLOBAL dirty = GlobalAlloc(GMEM_FIXED, 4096);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, 4096);
        ASSERT_EQ(GlobalFree(dirty), nullptr);

        HGLOBAL block = GlobalAlloc(flags, 4096);
        ASSERT_NE(block, nullptr);
        void* memory = GlobalLock(block);
        ASSERT_NE(memory, nullptr);
        EXPECT_TRUE(AllBytesAre(memory, 4096, 0)) << "flags " << flags;
        EXPECT_EQ(GlobalSize(block), 4096u);
        GlobalUnlock(block);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

// For a fixed block the handle and the address are the same value, so locking returns the handle
// itself. A moveable handle must differ from the locked pointer, and passing that pointer where a
// handle belongs must be answered as an invalid handle.
TEST_F(PlatformHeap, FixedHandleIsThePointerMoveableHandleIsNot) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 64);
    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_TRUE(fixed && moveable);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    void* pointer = GlobalLock(moveable);
    ASSERT_NE(pointer, nullptr);
    EXPECT_NE(pointer, moveable);
    // The handle is no address of the block.
    EXPECT_EQ(GlobalFlags(pointer), UINT(GMEM_INVALID_HANDLE));
    GlobalUnlock(moveable);
    GlobalFree(fixed);
    GlobalFree(moveable);
}

// The low byte of GlobalFlags holds the lock count. It goes 0, then 2 after two locks. The first
// unlock leaves 1 and returns TRUE, the second reaches 0 and returns FALSE. A third also returns
// FALSE and must leave the count at 0 instead of wrapping to 255.
TEST_F(PlatformHeap, LockCountsUpAndDown) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalFlags(block) & 0xFF, 0u);
    void* first = GlobalLock(block);
    void* second = GlobalLock(block);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GlobalFlags(block) & 0xFF, 2u);
    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(block)) << "now unlocked";
    EXPECT_FALSE(GlobalUnlock(block)) << "was not locked";
    EXPECT_EQ(GlobalFlags(block) & 0xFF, 0u);
    GlobalFree(block);
}

// Each row runs the same cycle: fill, grow, check old bytes and growth, shrink to 10, free. The
// handle returned by each step feeds the next, because a fixed block may get a new handle when it
// moves.
TEST_F(PlatformHeap, ReallocationKeepsContentsAndZeroesGrowth) {
    struct Case {
        UINT allocFlags;
        UINT reallocFlags;
        SIZE_T size, grownSize;  // a large moveable block grows where it can
    };
    const Case cases[] = {
        {GMEM_MOVEABLE, GMEM_ZEROINIT, 100, 100000},
        {GMEM_MOVEABLE, GMEM_MOVEABLE | GMEM_ZEROINIT, 100, 100000},
        {GMEM_FIXED, GMEM_MOVEABLE | GMEM_ZEROINIT, 100, 100000},
        {GMEM_MOVEABLE, GMEM_MOVEABLE, 2u << 20, 3u << 20},
        {GMEM_MOVEABLE, GMEM_MOVEABLE, 3u << 20, 64u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.allocFlags) + "/" + std::to_string(c.reallocFlags) + " " +
                     std::to_string(c.size) + " to " + std::to_string(c.grownSize));
        HGLOBAL block = GlobalAlloc(c.allocFlags, c.size);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        // The pattern runs from 1 to 251 and never yields 0, so kept data can't be mistaken for
        // zero fill. Because 251 doesn't divide a power of two, bytes copied from a wrong page
        // also show: offset 4096 holds 81, not 1.
        for (SIZE_T i = 0; i < c.size; ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
        GlobalUnlock(block);

        HGLOBAL grown = GlobalReAlloc(block, c.grownSize, c.reallocFlags);
        ASSERT_NE(grown, nullptr);
        // Only moveable blocks promise a stable handle. In the GMEM_FIXED row the handle is the
        // address, and growing from 100 to 100000 bytes may change it.
        if (c.allocFlags & GMEM_MOVEABLE) {
            EXPECT_EQ(grown, block) << "a moveable handle survives";
        }
        EXPECT_EQ(GlobalSize(grown), c.grownSize);
        bytes = static_cast<unsigned char*>(GlobalLock(grown));
        for (SIZE_T i = 0; i < c.size; ++i) ASSERT_EQ(bytes[i], i % 251 + 1);
        // This also runs for the two rows without GMEM_ZEROINIT, so growth from 2 MiB to 3 MiB
        // must read as zeros there too.
        EXPECT_TRUE(AllBytesAre(bytes + c.size, c.grownSize - c.size, 0));
        GlobalUnlock(grown);

        // Flags of 0 are enough for both kinds, since shrinking doesn't need to move the block.
        // The first ten pattern bytes are simply 1 to 10.
        HGLOBAL shrunk = GlobalReAlloc(grown, 10, 0);
        ASSERT_NE(shrunk, nullptr);
        EXPECT_EQ(GlobalSize(shrunk), 10u);
        bytes = static_cast<unsigned char*>(GlobalLock(shrunk));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], i + 1);
        GlobalUnlock(shrunk);
        EXPECT_EQ(GlobalFree(shrunk), nullptr);
    }
}

// A block may move only if it is unlocked, and a fixed one only if the call passes GMEM_MOVEABLE.
// Growth from 64 bytes to 1 MiB is refused in both halves, while shrinking the locked block to 32
// succeeds.
TEST_F(PlatformHeap, LockedOrFixedBlocksDoNotMove) {
    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 64);
    void* pointer = GlobalLock(moveable);
    EXPECT_EQ(GlobalReAlloc(moveable, 1 << 20, GMEM_ZEROINIT), nullptr) << "locked: can't grow in place";
    EXPECT_EQ(GlobalSize(moveable), 64u) << "the failed call leaves the block alone";
    EXPECT_EQ(GlobalReAlloc(moveable, 32, 0), moveable);
    // This lock raises the count to 2, which is why two unlocks come before the free.
    EXPECT_EQ(GlobalLock(moveable), pointer) << "shrinking a locked block keeps it in place";
    GlobalUnlock(moveable);
    GlobalUnlock(moveable);
    GlobalFree(moveable);

    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 64);
    EXPECT_EQ(GlobalReAlloc(fixed, 1 << 20, 0), nullptr) << "fixed without GMEM_MOVEABLE stays put";
    EXPECT_EQ(GlobalSize(fixed), 64u);
    GlobalFree(fixed);
}

TEST_F(PlatformHeap, UnknownAndFreedHandlesFailQuietly) {
    int local = 0;
    // A stack address and two small integers play handles that the heap never gave out. The calls
    // must recognise them as foreign without reading through them.
    HGLOBAL strangers[] = {reinterpret_cast<HGLOBAL>(&local), reinterpret_cast<HGLOBAL>(uintptr_t(0x1234)),
                           reinterpret_cast<HGLOBAL>(uintptr_t(0x14))};
    for (HGLOBAL stranger : strangers) {
        // GlobalFree returns null on success and the handle itself on failure, so getting the
        // stranger back means it was refused.
        EXPECT_EQ(GlobalFree(stranger), stranger);
        EXPECT_EQ(GlobalLock(stranger), nullptr);
        EXPECT_FALSE(GlobalUnlock(stranger));
        EXPECT_EQ(GlobalSize(stranger), 0u);
        EXPECT_EQ(GlobalReAlloc(stranger, 10, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalFlags(stranger), UINT(GMEM_INVALID_HANDLE));
    }
    HGLOBAL block = GlobalAlloc(GHND, 8);
    ASSERT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block) << "double free is refused";
    EXPECT_EQ(GlobalLock(block), nullptr);
    // Here null means success: freeing nothing is no error.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

// The size is 2^32, one more than 32 bits can hold. Cut down to 32 bits it would become 0 and the
// call could succeed. The refused resize must leave the block at its 8 bytes.
TEST_F(PlatformHeap, AbsurdSizesAreRefused) {
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T(0x100000000ull)), nullptr);
    HGLOBAL block = GlobalAlloc(GHND, 8);
    EXPECT_EQ(GlobalReAlloc(block, SIZE_T(0x100000000ull), GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block), 8u);
    GlobalFree(block);
}

// The first limit caps the sum of the live blocks, the second a single block. GlobalCompact
// reports the smaller of the second limit and what is left: 60000 at first, then 40000 once the
// first block is taken, then 0.
TEST_F(PlatformHeap, CapacityLimitsTotalAndLargestBlock) {
    HeapSetCapacity(100000, 60000);
    EXPECT_EQ(PlatformFreeMemory(), 100000u);
    EXPECT_EQ(GlobalCompact(0), 60000u) << "largest block bounded by the largest-block limit";
    EXPECT_EQ(GlobalAlloc(GHND, 60001), nullptr);
    HGLOBAL a = GlobalAlloc(GHND, 60000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(PlatformFreeMemory(), 40000u);
    EXPECT_EQ(GlobalCompact(0), 40000u) << "now bounded by what is left";
    EXPECT_EQ(GlobalAlloc(GHND, 40001), nullptr);
    HGLOBAL b = GlobalAlloc(GHND, 40000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PlatformFreeMemory(), 0u);
    EXPECT_EQ(GlobalCompact(0), 0u);
    EXPECT_EQ(GlobalReAlloc(b, 40001, GMEM_MOVEABLE), nullptr) << "growth counts against the capacity";
    // The returned handle isn't stored because a moveable block keeps its handle, so b stays valid
    // for the free below. What remains is 100000 - 60000 - 1000 = 39000.
    EXPECT_NE(GlobalReAlloc(b, 1000, GMEM_MOVEABLE), nullptr) << "shrinking always fits";
    EXPECT_EQ(PlatformFreeMemory(), 39000u);
    GlobalFree(a);
    GlobalFree(b);
    EXPECT_EQ(PlatformFreeMemory(), 100000u);
}

// With a budget of 2, the allocation and the resize use it up. The next two calls fail, even the
// resize that would shrink the block to 5 bytes, and that block keeps its 20. A budget of 0 fails
// at once and -1 lifts the limit.
TEST_F(PlatformHeap, FailAfterCountsSuccessfulCalls) {
    const uint64_t callsBefore = HeapAllocationCalls();
    HeapFailAfter(2);
    HGLOBAL a = GlobalAlloc(GHND, 10);
    HGLOBAL b = GlobalReAlloc(a, 20, GMEM_MOVEABLE);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, a);
    EXPECT_EQ(GlobalAlloc(GHND, 10), nullptr);
    EXPECT_EQ(GlobalReAlloc(a, 5, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(a), 20u);
    // Refused calls count as well: two successes and two failures make 4. Taking the difference
    // keeps earlier calls out of the sum.
    EXPECT_EQ(HeapAllocationCalls() - callsBefore, 4u);
    HeapFailAfter(0);
    EXPECT_EQ(GlobalAlloc(GHND, 1), nullptr);
    HeapFailAfter(-1);
    HGLOBAL c = GlobalAlloc(GHND, 1);
    EXPECT_NE(c, nullptr);
    GlobalFree(a);
    GlobalFree(c);
}

// Counts are compared with the fixture's starting values, so blocks that were already live don't
// matter. The bytes are the requested sizes: 300 + 700 = 1000, and after the resize 300 + 1700 =
// 2000. A resize replaces the old size and adds no block.
TEST_F(PlatformHeap, LiveCountersFollowAllocations) {
    HGLOBAL a = GlobalAlloc(GMEM_FIXED, 300);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 700);
    EXPECT_EQ(HeapLiveBlocks(), blocksBefore_ + 2);
    EXPECT_EQ(HeapLiveBytes(), bytesBefore_ + 1000);
    b = GlobalReAlloc(b, 1700, GMEM_MOVEABLE);
    EXPECT_EQ(HeapLiveBytes(), bytesBefore_ + 2000);
    GlobalFree(a);
    GlobalFree(b);
}

// No capacity is set here, so only a lower bound of 1 MiB can be checked. The amount is held in a
// DWORD, and the bound would catch a large value that wrapped round to a small one.
TEST_F(PlatformHeap, UnlimitedFreeMemoryIsSane) {
    const DWORD free = PlatformFreeMemory();
    EXPECT_GT(free, 1024u * 1024u);
    EXPECT_GE(GlobalCompact(0), SIZE_T(1024) * 1024);
}

}  // namespace
