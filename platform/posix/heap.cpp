// The global heap of the native build.
//
// Fixed blocks are handed out as their own address (handle == pointer).
// Moveable blocks get an opaque handle that is never a valid address: a
// counter shifted left with bit 2 set, so it can't be 16-byte aligned the way
// every malloc result is. Every handle is looked up before use; an unknown or
// freed one is refused, never dereferenced.
//
// A moveable block that is unlocked always moves when it is resized (a large
// one that grows may stay, see GlobalReAlloc), and a locked one never does
// (growing it fails), so a caller that keeps a pointer across a reallocation
// is found out at once. Freed memory is overwritten
// before it goes back to the C library for the same reason.
//
// Running out of memory is a NULL result, never an abort: the bookkeeping is
// our own table (blocktable.h), whose growth is checked like the blocks' own
// memory, and a call that cannot grow it fails and leaves the heap as it was.
//
// The decoding threads lock and unlock their blocks in their inner loops, so
// the table is split into shards by handle, each with its own lock: calls on
// blocks of different shards do not wait for each other. The counters of the
// test controls and the capacity have one more lock, taken only by the
// allocating, resizing and freeing calls and never while memory is copied,
// zeroed or overwritten. Lock order: a shard (two shards in index order), then
// the counters.
//
// Tests can give the heap a capacity and make it fail after a number of
// successful calls (testhooks.h).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/blocktable.h"
#include "platform/posix/testhooks.h"

namespace {

constexpr uint64_t largestRequest = 0xFFFFFFFFull;
constexpr unsigned char freedFill = 0xDD;
constexpr uint64_t largeBlock = 1u << 20;
constexpr uintptr_t moveableTag = 0x4;
constexpr UINT discardedFlag = 0x4000;
constexpr unsigned shardBits = 6;
constexpr unsigned shardCount = 1u << shardBits;

struct alignas(64) Shard {
    std::mutex lock;
    BlockTable blocks;
};

// What the test controls and the capacity count.
struct Counters {
    std::mutex lock;
    // Bytes of the live blocks and of the growth admitted to calls still
    // under way (taken back if the call fails).
    uint64_t liveBytes = 0;
    uint64_t calls = 0;
    // Capacity: the bytes that may be live in all, and the largest block.
    bool limited = false;
    uint64_t byteLimit = 0;
    uint64_t largestBlock = 0;
    long successesLeft = -1;
    bool failOnce = false;  // the counted failure is the only one
};

struct Heap {
    Shard shards[shardCount];
    Counters counters;
    std::atomic<uintptr_t> nextMoveable{1};
};

Heap& TheHeap() {
    static Heap heap;
    return heap;
}

uintptr_t Key(HGLOBAL handle) { return reinterpret_cast<uintptr_t>(handle); }

Shard& ShardOf(Heap& heap, uintptr_t key) { return heap.shards[HashHandleKey(key) >> (64 - shardBits)]; }

// Two different shards, locked in index order, for the one call that moves
// an entry from one shard to another.
class TwoShardsLock {
public:
    TwoShardsLock(Shard& one, Shard& other) : first_(&one < &other ? one : other), second_(&one < &other ? other : one) {
        first_.lock.lock();
        second_.lock.lock();
    }
    ~TwoShardsLock() {
        second_.lock.unlock();
        first_.lock.unlock();
    }
    TwoShardsLock(const TwoShardsLock&) = delete;
    TwoShardsLock& operator=(const TwoShardsLock&) = delete;

private:
    Shard& first_;
    Shard& second_;
};

// Free physical memory from /proc/meminfo, or a generous figure when it
// can't be read.
uint64_t SystemFreeMemory() {
    uint64_t available = 0;
    if (FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), file)) {
            unsigned long long kilobytes = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
                available = kilobytes * 1024;
                break;
            }
            if (std::sscanf(line, "MemFree: %llu kB", &kilobytes) == 1) available = kilobytes * 1024;
        }
        std::fclose(file);
    }
    return available ? available : largestRequest;
}

uint64_t FreeBytes(const Counters& counters) {
    if (!counters.limited) return SystemFreeMemory();
    return counters.liveBytes < counters.byteLimit ? counters.byteLimit - counters.liveBytes : 0;
}

uint64_t LargestAvailable(const Counters& counters) {
    uint64_t largest = FreeBytes(counters);
    if (counters.limited && counters.largestBlock < largest) largest = counters.largestBlock;
    return largest < largestRequest ? largest : largestRequest;
}

// One allocating or resizing call that the test controls let through: its
// growth is counted as live and its success counted at once, and both are
// taken back if the call fails after all.
class Admission {
public:
    // Counts the call and says whether it may go on; a growth by `extra`
    // bytes to a block of `newSize` must also fit the capacity.
    Admission(Heap& heap, uint64_t newSize, uint64_t extra) : counters_(heap.counters), extra_(extra) {
        std::lock_guard<std::mutex> guard(counters_.lock);
        ++counters_.calls;
        if (newSize > largestRequest) return;
        if (counters_.successesLeft == 0) {
            if (counters_.failOnce) counters_.successesLeft = -1;
            return;
        }
        if (counters_.limited) {
            if (newSize > counters_.largestBlock) return;
            if (extra > FreeBytes(counters_)) return;
        }
        admitted_ = true;
        counters_.liveBytes += extra;
        if (counters_.successesLeft > 0) {
            --counters_.successesLeft;
            countedSuccess_ = true;
        }
    }
    ~Admission() {
        if (!admitted_ || succeeded_) return;
        std::lock_guard<std::mutex> guard(counters_.lock);
        counters_.liveBytes -= extra_;
        if (countedSuccess_ && counters_.successesLeft >= 0) ++counters_.successesLeft;
    }
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    bool Admitted() const { return admitted_; }
    // The call succeeded; `released` bytes of the old block are no longer live.
    void Succeed(uint64_t released) {
        succeeded_ = true;
        if (!released) return;
        std::lock_guard<std::mutex> guard(counters_.lock);
        counters_.liveBytes -= released;
    }

private:
    Counters& counters_;
    const uint64_t extra_;
    bool admitted_ = false;
    bool countedSuccess_ = false;
    bool succeeded_ = false;
};

// A call that is counted but never admitted (an unknown handle, a change of flags).
void CountCall(Heap& heap) {
    std::lock_guard<std::mutex> guard(heap.counters.lock);
    ++heap.counters.calls;
}

void ReleaseBytes(Heap& heap, uint64_t bytes) {
    std::lock_guard<std::mutex> guard(heap.counters.lock);
    heap.counters.liveBytes -= bytes;
}

unsigned char* RawAllocate(uint64_t size, bool zero) {
    const size_t bytes = size ? static_cast<size_t>(size) : 1;
    return static_cast<unsigned char*>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
}

void RawFree(unsigned char* memory, uint64_t size) {
    std::memset(memory, freedFill, size ? static_cast<size_t>(size) : 1);
    std::free(memory);
}

// A new block of `size` bytes with the first `kept` bytes of `old`; the rest
// is zero (growth is zeroed on request; otherwise it holds no old data either).
unsigned char* CopyToNewMemory(const HeapBlock& old, uint64_t size) {
    unsigned char* memory = RawAllocate(size, false);
    if (!memory) return nullptr;
    const uint64_t kept = size < old.size ? size : old.size;
    std::memcpy(memory, old.memory, static_cast<size_t>(kept));
    if (size > kept) std::memset(memory + kept, 0, static_cast<size_t>(size - kept));
    return memory;
}

// Files a new block under a fresh moveable handle; null when its shard's
// table cannot grow.
HGLOBAL InsertMoveable(Heap& heap, const HeapBlock& block) {
    for (;;) {
        const uintptr_t key = (heap.nextMoveable.fetch_add(1, std::memory_order_relaxed) << 4) | moveableTag;
        Shard& shard = ShardOf(heap, key);
        std::lock_guard<std::mutex> guard(shard.lock);
        if (shard.blocks.Find(key)) continue;  // the counter went round
        if (!shard.blocks.Insert(key, block)) return nullptr;
        return reinterpret_cast<HGLOBAL>(key);
    }
}

HGLOBAL InsertFixed(Heap& heap, const HeapBlock& block) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(block.memory);
    Shard& shard = ShardOf(heap, key);
    std::lock_guard<std::mutex> guard(shard.lock);
    if (!shard.blocks.Insert(key, block)) return nullptr;
    return reinterpret_cast<HGLOBAL>(key);
}

// Resizing a fixed block that may move: its handle, its address, changes, and
// with it the shard it is filed in. `guard` holds the block's shard.
HGLOBAL ReAllocMovingFixed(Heap& heap, std::unique_lock<std::mutex>& guard, HGLOBAL mem, uint64_t size) {
    Shard& shard = ShardOf(heap, Key(mem));
    const HeapBlock old = *shard.blocks.Find(Key(mem));
    const uint64_t extra = size > old.size ? size - old.size : 0;
    Admission admission(heap, size, extra);
    if (!admission.Admitted()) return nullptr;
    // Copied while the shard is locked: the old memory can't be freed meanwhile.
    unsigned char* memory = CopyToNewMemory(old, size);
    if (!memory) return nullptr;
    const uintptr_t newKey = reinterpret_cast<uintptr_t>(memory);
    Shard& target = ShardOf(heap, newKey);
    HeapBlock moved = old;
    moved.memory = memory;
    moved.size = size;
    if (&target == &shard) {
        shard.blocks.Remove(Key(mem));
        shard.blocks.Insert(newKey, moved);  // into the slot just given up: no growth
        guard.unlock();
    } else {
        guard.unlock();
        TwoShardsLock both(shard, target);
        // Unchanged since it was copied, unless another thread freed it in between.
        const HeapBlock* block = shard.blocks.Find(Key(mem));
        if (!block || block->memory != old.memory || block->size != old.size || !target.blocks.Reserve()) {
            std::free(memory);
            return nullptr;
        }
        moved.lockCount = block->lockCount;
        moved.discardable = block->discardable;
        shard.blocks.Remove(Key(mem));
        target.blocks.Insert(newKey, moved);  // room made above
    }
    admission.Succeed(old.size > size ? old.size - size : 0);
    RawFree(old.memory, old.size);
    return reinterpret_cast<HGLOBAL>(memory);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    Heap& heap = TheHeap();
    const uint64_t size = bytes;
    Admission admission(heap, size, size);
    if (!admission.Admitted()) return nullptr;
    unsigned char* memory = RawAllocate(size, (flags & GMEM_ZEROINIT) != 0);
    if (!memory) return nullptr;
    const bool moveable = (flags & GMEM_MOVEABLE) != 0;
    const HeapBlock block{memory, size, moveable, (flags & GMEM_DISCARDABLE) != 0, 0};
    HGLOBAL handle = moveable ? InsertMoveable(heap, block) : InsertFixed(heap, block);
    if (!handle) {
        std::free(memory);
        return nullptr;
    }
    admission.Succeed(0);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    Heap& heap = TheHeap();
    Shard& shard = ShardOf(heap, Key(mem));
    std::unique_lock<std::mutex> guard(shard.lock);
    HeapBlock* block = shard.blocks.Find(Key(mem));
    if (!block) {
        guard.unlock();
        CountCall(heap);
        return nullptr;
    }
    if (flags & GMEM_MODIFY) {
        if (block->moveable) block->discardable = (flags & GMEM_DISCARDABLE) != 0;
        guard.unlock();
        CountCall(heap);
        return mem;
    }
    const uint64_t size = bytes;
    // Shrinking keeps the block where it is unless it may move.
    const bool mayMove = block->moveable ? block->lockCount == 0 : (flags & GMEM_MOVEABLE) != 0;
    if (mayMove && !block->moveable) return ReAllocMovingFixed(heap, guard, mem, size);
    const uint64_t extra = size > block->size ? size - block->size : 0;
    Admission admission(heap, size, extra);
    if (!admission.Admitted()) return nullptr;
    if (!mayMove) {
        if (size > block->size) return nullptr;
        const uint64_t released = block->size - size;
        block->size = size;
        admission.Succeed(released);
        return mem;
    }
    // A moveable block keeps its handle: only its memory changes.
    const HeapBlock old = *block;
    if (old.size >= largeBlock && size > old.size) {
        // A large block grows where the C library can grow it (it remaps
        // large blocks rather than copying them): an album's entry store
        // grows by one record per image, and a copy of the whole store each
        // time made a large scan quadratic.
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(old.memory, static_cast<size_t>(size)));
        if (!grown) return nullptr;
        std::memset(grown + old.size, 0, static_cast<size_t>(size - old.size));
        block->memory = grown;
        block->size = size;
        guard.unlock();
        admission.Succeed(0);
        return mem;
    }
    unsigned char* memory = CopyToNewMemory(old, size);
    if (!memory) return nullptr;
    block->memory = memory;
    block->size = size;
    guard.unlock();
    admission.Succeed(old.size > size ? old.size - size : 0);
    RawFree(old.memory, old.size);
    return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
    Shard& shard = ShardOf(TheHeap(), Key(mem));
    std::lock_guard<std::mutex> guard(shard.lock);
    HeapBlock* block = shard.blocks.Find(Key(mem));
    if (!block) return nullptr;
    if (!block->moveable) return block->memory;
    if (block->size == 0) return nullptr;  // a discarded (empty) moveable block has no memory
    ++block->lockCount;
    return block->memory;
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Shard& shard = ShardOf(TheHeap(), Key(mem));
    std::lock_guard<std::mutex> guard(shard.lock);
    HeapBlock* block = shard.blocks.Find(Key(mem));
    if (!block) return FALSE;
    if (!block->moveable) return TRUE;
    if (block->lockCount == 0) return FALSE;
    --block->lockCount;
    return block->lockCount != 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    Heap& heap = TheHeap();
    Shard& shard = ShardOf(heap, Key(mem));
    HeapBlock freed;
    {
        std::lock_guard<std::mutex> guard(shard.lock);
        HeapBlock* block = shard.blocks.Find(Key(mem));
        if (!block) return mem;
        // Like the system, a locked block is freed all the same.
        freed = *block;
        shard.blocks.Remove(Key(mem));
    }
    ReleaseBytes(heap, freed.size);
    RawFree(freed.memory, freed.size);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    Shard& shard = ShardOf(TheHeap(), Key(mem));
    std::lock_guard<std::mutex> guard(shard.lock);
    HeapBlock* block = shard.blocks.Find(Key(mem));
    return block ? static_cast<SIZE_T>(block->size) : 0;
}

SIZE_T GlobalCompact(DWORD minFree) {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    return static_cast<SIZE_T>(LargestAvailable(counters));
}

UINT GlobalFlags(HGLOBAL mem) {
    Shard& shard = ShardOf(TheHeap(), Key(mem));
    std::lock_guard<std::mutex> guard(shard.lock);
    HeapBlock* block = shard.blocks.Find(Key(mem));
    if (!block) return GMEM_INVALID_HANDLE;
    UINT flags = block->lockCount > 0xFF ? 0xFF : block->lockCount;
    if (block->discardable) flags |= GMEM_DISCARDABLE;
    if (block->moveable && block->size == 0) flags |= discardedFlag;
    return flags;
}

DWORD PlatformFreeMemory() {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    const uint64_t free = FreeBytes(counters);
    return free < largestRequest ? static_cast<DWORD>(free) : static_cast<DWORD>(largestRequest);
}

// ---- test controls ----------------------------------------------------------

void HeapSetCapacity(uint64_t totalFree, uint64_t largestBlock) {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    // The capacity counts from what is live now: right after this call the
    // heap reports totalFree bytes free.
    counters.limited = true;
    counters.byteLimit = counters.liveBytes + totalFree;
    counters.largestBlock = largestBlock;
}

void HeapFailAfter(long successes) {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    counters.successesLeft = successes < 0 ? -1 : successes;
    counters.failOnce = false;
}

void HeapFailOnce(long successes) {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    counters.successesLeft = successes < 0 ? -1 : successes;
    counters.failOnce = successes >= 0;
}

void HeapClearLimits() {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    counters.limited = false;
    counters.successesLeft = -1;
    counters.failOnce = false;
}

size_t HeapLiveBlocks() {
    size_t count = 0;
    for (Shard& shard : TheHeap().shards) {
        std::lock_guard<std::mutex> guard(shard.lock);
        count += shard.blocks.Count();
    }
    return count;
}

uint64_t HeapLiveBytes() {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    return counters.liveBytes;
}

uint64_t HeapAllocationCalls() {
    Counters& counters = TheHeap().counters;
    std::lock_guard<std::mutex> guard(counters.lock);
    return counters.calls;
}
