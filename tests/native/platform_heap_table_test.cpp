// The native global heap's bookkeeping: many blocks, many threads at once,
// and a C library that has no memory left.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"
#include "support/heapbaseline.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THUMBKP_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define THUMBKP_OWN_ALLOCATOR 1
#endif
#endif

namespace {

using PlatformHeapTable = testsupport::HeapBaseline;

unsigned char Pattern(size_t block, size_t offset) { return static_cast<unsigned char>(block * 31 + offset * 7 + 1); }

bool HoldsPattern(HGLOBAL handle, size_t id, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(handle));
    if (!bytes) return false;
    bool same = true;
    for (size_t i = 0; i < size && same; ++i) same = bytes[i] == Pattern(id, i);
    GlobalUnlock(handle);
    return same;
}

void FillPattern(HGLOBAL handle, size_t id, size_t size) {
    auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
    for (size_t i = 0; i < size; ++i) bytes[i] = Pattern(id, i);
    GlobalUnlock(handle);
}

// Tens of thousands of blocks of both kinds, freed in a shuffled order: every
// live one is still found with its size and contents, every freed moveable
// handle is refused.
TEST_F(PlatformHeapTable, ManyBlocksStayFoundWhileOthersAreFreed) {
    constexpr size_t count = 20000;
    std::vector<HGLOBAL> handles(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t size = 1 + i % 37;
        handles[i] = GlobalAlloc(i % 3 ? GMEM_MOVEABLE : GMEM_FIXED, size);
        ASSERT_NE(handles[i], nullptr) << i;
        FillPattern(handles[i], i, size);
    }
    EXPECT_EQ(HeapLiveBlocks(), blocksBefore_ + count);

    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(20));
    std::vector<bool> freed(count, false);
    for (size_t round = 0; round < 2; ++round) {
        // Free half of what is left, then check everything.
        const size_t from = round * count / 2, to = from + count / 4;
        for (size_t k = from; k < to; ++k) {
            ASSERT_EQ(GlobalFree(handles[order[k]]), nullptr);
            freed[order[k]] = true;
        }
        for (size_t i = 0; i < count; ++i) {
            const bool moveable = i % 3 != 0;
            if (freed[i]) {
                if (moveable) {
                    ASSERT_EQ(GlobalSize(handles[i]), 0u) << "freed handle " << i << " still known";
                }
                continue;
            }
            ASSERT_EQ(GlobalSize(handles[i]), 1 + i % 37) << i;
            ASSERT_TRUE(HoldsPattern(handles[i], i, 1 + i % 37)) << i;
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (!freed[i]) GlobalFree(handles[i]);
}

// Threads each allocate, lock, resize (moveable blocks move, fixed ones get a
// new address and so a new place in the table) and free their own blocks at
// once; every block keeps its contents, and the counters of the test
// controls count every call.
TEST_F(PlatformHeapTable, ThreadsWorkOnTheirOwnBlocksAtOnce) {
    constexpr int threadCount = 12;
    constexpr int rounds = 1500;
    constexpr int ring = 8;
    std::atomic<int> failures{0};
    std::atomic<uint64_t> allocationCalls{0};
    const uint64_t callsBefore = HeapAllocationCalls();
    auto work = [&](int thread) {
        std::mt19937 random(thread);
        struct Live {
            HGLOBAL handle = nullptr;
            size_t id = 0, size = 0;
            bool moveable = false;
        };
        Live live[ring];
        uint64_t calls = 0;
        for (int round = 0; round < rounds; ++round) {
            Live& slot = live[round % ring];
            if (slot.handle) {
                if (GlobalSize(slot.handle) != slot.size || !HoldsPattern(slot.handle, slot.id, slot.size)) ++failures;
                if (GlobalFree(slot.handle) != nullptr) ++failures;
                // A freed fixed block's address may already be another thread's block.
                if (slot.moveable && GlobalFlags(slot.handle) != UINT(GMEM_INVALID_HANDLE)) ++failures;
            }
            const size_t id = size_t(thread) * rounds + round;
            const size_t size = 1 + random() % 3000;
            const bool moveable = round % 2 == 0;
            HGLOBAL handle = GlobalAlloc(moveable ? GMEM_MOVEABLE : GMEM_FIXED, size);
            ++calls;
            if (!handle) {
                ++failures;
                slot = Live{};
                continue;
            }
            FillPattern(handle, id, size);
            void* before = moveable ? GlobalLock(handle) : nullptr;
            if (moveable) GlobalUnlock(handle);
            const size_t grown = size + 1 + random() % 5000;
            HGLOBAL resized = GlobalReAlloc(handle, grown, GMEM_MOVEABLE | GMEM_ZEROINIT);
            ++calls;
            if (!resized) {
                ++failures;
                GlobalFree(handle);
                slot = Live{};
                continue;
            }
            auto* bytes = static_cast<unsigned char*>(GlobalLock(resized));
            if (moveable && (resized != handle || bytes == before)) ++failures;  // same handle, new place
            for (size_t i = size; i < grown; ++i)
                if (bytes[i] != 0) {
                    ++failures;
                    break;
                }
            if (moveable && (GlobalFlags(resized) & 0xFF) != 1) ++failures;
            GlobalUnlock(resized);
            if (!HoldsPattern(resized, id, size)) ++failures;
            FillPattern(resized, id, grown);
            slot = Live{resized, id, grown, moveable};
        }
        for (Live& slot : live)
            if (slot.handle) GlobalFree(slot.handle);
        allocationCalls += calls;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) threads.emplace_back(work, t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(HeapAllocationCalls() - callsBefore, allocationCalls.load());
}

// The capacity holds across threads: together they never get more than it.
TEST_F(PlatformHeapTable, CapacityHoldsForThreadsTogether) {
    constexpr int threadCount = 8;
    constexpr uint64_t capacity = 1 << 20;
    HeapSetCapacity(capacity, capacity);
    std::atomic<uint64_t> granted{0};
    std::atomic<bool> overdrawn{false};
    auto work = [&] {
        std::vector<HGLOBAL> mine;
        for (int i = 0; i < 400; ++i) {
            if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4096)) {
                mine.push_back(block);
                if ((granted += 4096) > capacity) overdrawn = true;
            }
        }
        for (HGLOBAL block : mine) {
            granted -= 4096;
            GlobalFree(block);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overdrawn.load());
    EXPECT_EQ(PlatformFreeMemory(), capacity);
}

#ifndef THUMBKP_OWN_ALLOCATOR
// ---- no memory left in the C library ---------------------------------------
// A child process limits its address space and takes every byte the C library
// has, in pieces of every size; then it gives back one small piece at a time
// (never two side by side, so they can't be joined) and asks the heap for a
// small block. The block's own memory fits in the piece given back, the
// bookkeeping's does not: each call must either succeed or return NULL, and
// the heap must count exactly the blocks it handed out. An abort here is the
// bookkeeping failing without a way to say so.

enum ChildResult { CHILD_OK = 0, CHILD_NO_LIMIT = 2, CHILD_NEVER_FULL = 3, CHILD_INCONSISTENT = 4 };

struct Piece {
    Piece* next;
};

Piece* TakeAll(size_t size, Piece* list, size_t limit) {
    for (size_t taken = 0; taken < limit; ++taken) {
        auto* piece = static_cast<Piece*>(std::malloc(size));
        if (!piece) break;
        piece->next = list;
        list = piece;
    }
    return list;
}

constexpr size_t handleRoom = 100000;
HGLOBAL childHandles[handleRoom];

int FillMemoryInChild() {
    alarm(120);
    const size_t blocksBefore = HeapLiveBlocks();
    const uint64_t bytesBefore = HeapLiveBytes();
    // Small pieces to give back later, taken while there is memory.
    Piece* reserve = TakeAll(24, nullptr, 2 * handleRoom);

    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0) return CHILD_NO_LIMIT;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return CHILD_NO_LIMIT;
    limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (32u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) return CHILD_NO_LIMIT;

    const size_t sizes[] = {1u << 20, 1u << 16, 4096, 1024, 256, 128, 96, 64, 48, 32, 24, 16, 8, 1};
    Piece* everything = nullptr;
    for (size_t size : sizes) everything = TakeAll(size, everything, SIZE_MAX);

    size_t handed = 0, refused = 0;
    while (reserve && reserve->next && handed < handleRoom) {
        Piece* given = reserve;
        reserve = reserve->next->next;  // the next one stays taken
        std::free(given);
        const UINT flags = (handed + refused) % 2 ? GMEM_MOVEABLE : GMEM_FIXED;
        if (HGLOBAL block = GlobalAlloc(flags, 8)) {
            childHandles[handed++] = block;
        } else {
            ++refused;
        }
    }
    if (refused == 0) return CHILD_NEVER_FULL;
    if (HeapLiveBlocks() != blocksBefore + handed) return CHILD_INCONSISTENT;
    if (HeapLiveBytes() != bytesBefore + 8 * handed) return CHILD_INCONSISTENT;
    for (size_t i = 0; i < handed; ++i) {
        if (GlobalSize(childHandles[i]) != 8 || !GlobalLock(childHandles[i])) return CHILD_INCONSISTENT;
        GlobalUnlock(childHandles[i]);
    }
    for (size_t i = 0; i < handed; ++i)
        if (GlobalFree(childHandles[i]) != nullptr) return CHILD_INCONSISTENT;
    if (HeapLiveBlocks() != blocksBefore || HeapLiveBytes() != bytesBefore) return CHILD_INCONSISTENT;
    return CHILD_OK;
}

TEST_F(PlatformHeapTable, NoMemoryLeftIsNullNeverAnAbort) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(FillMemoryInChild());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child ended by signal " << WTERMSIG(status)
                                      << (WTERMSIG(status) == SIGABRT ? " (abort: the heap could not say it was full)" : "");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), CHILD_OK) << "2: no address-space limit, 3: never ran out, 4: the heap's counts went wrong";
}
#endif

}  // namespace
