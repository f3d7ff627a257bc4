// The global heap of the native build.
//
// Fixed blocks are handed out as their own address (handle == pointer).
// Moveable blocks get an opaque handle that is never a valid address: a
// counter shifted left with bit 2 set, so it can't be 16-byte aligned the way
// every malloc result is. Every handle is looked up before use; an unknown or
// freed one is refused, never dereferenced.
//
// A moveable block that is unlocked always moves when it is resized, and a
// locked one never does (growing it fails), so a caller that keeps a pointer
// across a reallocation is found out at once. Freed memory is overwritten
// before it goes back to the C library for the same reason.
//
// Tests can give the heap a capacity and make it fail after a number of
// successful calls (testhooks.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"

namespace {

constexpr uint64_t largestRequest = 0xFFFFFFFFull;
constexpr unsigned char freedFill = 0xDD;
constexpr uintptr_t moveableTag = 0x4;
constexpr UINT discardedFlag = 0x4000;

struct Block {
    unsigned char* memory;  // at least one byte, even for an empty block
    uint64_t size;
    bool moveable;
    bool discardable;
    unsigned lockCount;
};

struct Heap {
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextMoveable = 1;
    uint64_t liveBytes = 0;
    uint64_t calls = 0;
    // Capacity: the bytes that may be live in all, and the largest block.
    bool limited = false;
    uint64_t byteLimit = 0;
    uint64_t largestBlock = 0;
    long successesLeft = -1;
    bool failOnce = false;  // the counted failure is the only one
};

Heap& TheHeap() {
    static Heap heap;
    return heap;
}

uintptr_t Key(HGLOBAL handle) { return reinterpret_cast<uintptr_t>(handle); }

Block* Find(Heap& heap, HGLOBAL handle) {
    if (!handle) return nullptr;
    auto found = heap.blocks.find(Key(handle));
    return found == heap.blocks.end() ? nullptr : &found->second;
}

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

uint64_t FreeBytes(const Heap& heap) {
    if (!heap.limited) return SystemFreeMemory();
    return heap.liveBytes < heap.byteLimit ? heap.byteLimit - heap.liveBytes : 0;
}

uint64_t LargestAvailable(const Heap& heap) {
    uint64_t largest = FreeBytes(heap);
    if (heap.limited && heap.largestBlock < largest) largest = heap.largestBlock;
    return largest < largestRequest ? largest : largestRequest;
}

// Counts the call and says whether the test controls let it succeed; a
// growth by `extra` bytes to a block of `newSize` must also fit the capacity.
bool Admit(Heap& heap, uint64_t newSize, uint64_t extra) {
    ++heap.calls;
    if (newSize > largestRequest) return false;
    if (heap.successesLeft == 0) {
        if (heap.failOnce) heap.successesLeft = -1;
        return false;
    }
    if (heap.limited) {
        if (newSize > heap.largestBlock) return false;
        if (extra > FreeBytes(heap)) return false;
    }
    return true;
}

void CountSuccess(Heap& heap) {
    if (heap.successesLeft > 0) --heap.successesLeft;
}

unsigned char* RawAllocate(uint64_t size, bool zero) {
    const size_t bytes = size ? static_cast<size_t>(size) : 1;
    return static_cast<unsigned char*>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
}

void RawFree(unsigned char* memory, uint64_t size) {
    std::memset(memory, freedFill, size ? static_cast<size_t>(size) : 1);
    std::free(memory);
}

HGLOBAL NewMoveableHandle(Heap& heap) {
    for (;;) {
        const uintptr_t key = (heap.nextMoveable++ << 4) | moveableTag;
        if (key && heap.blocks.find(key) == heap.blocks.end()) return reinterpret_cast<HGLOBAL>(key);
    }
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    const uint64_t size = bytes;
    if (!Admit(heap, size, size)) return nullptr;
    unsigned char* memory = RawAllocate(size, (flags & GMEM_ZEROINIT) != 0);
    if (!memory) return nullptr;
    const bool moveable = (flags & GMEM_MOVEABLE) != 0;
    HGLOBAL handle = moveable ? NewMoveableHandle(heap) : reinterpret_cast<HGLOBAL>(memory);
    heap.blocks[Key(handle)] = Block{memory, size, moveable, (flags & GMEM_DISCARDABLE) != 0, 0};
    heap.liveBytes += size;
    CountSuccess(heap);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block* block = Find(heap, mem);
    if (!block) {
        ++heap.calls;
        return nullptr;
    }
    if (flags & GMEM_MODIFY) {
        ++heap.calls;
        if (block->moveable) block->discardable = (flags & GMEM_DISCARDABLE) != 0;
        return mem;
    }
    const uint64_t size = bytes;
    const uint64_t extra = size > block->size ? size - block->size : 0;
    if (!Admit(heap, size, extra)) return nullptr;

    // Shrinking keeps the block where it is unless it may move.
    const bool mayMove = block->moveable ? block->lockCount == 0 : (flags & GMEM_MOVEABLE) != 0;
    if (!mayMove) {
        if (size > block->size) return nullptr;
        heap.liveBytes -= block->size - size;
        block->size = size;
        CountSuccess(heap);
        return mem;
    }
    unsigned char* memory = RawAllocate(size, false);
    if (!memory) return nullptr;
    const uint64_t kept = size < block->size ? size : block->size;
    std::memcpy(memory, block->memory, static_cast<size_t>(kept));
    if (size > kept) {
        // Growth is zeroed on request; otherwise it holds no old data either.
        std::memset(memory + kept, 0, static_cast<size_t>(size - kept));
    }
    RawFree(block->memory, block->size);
    heap.liveBytes = heap.liveBytes - block->size + size;
    block->memory = memory;
    block->size = size;
    CountSuccess(heap);
    if (block->moveable) return mem;
    // A fixed block's handle is its address: re-key it.
    Block moved = *block;
    heap.blocks.erase(Key(mem));
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(memory);
    heap.blocks[Key(handle)] = moved;
    return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block* block = Find(heap, mem);
    if (!block) return nullptr;
    if (!block->moveable) return block->memory;
    if (block->size == 0) return nullptr;  // a discarded (empty) moveable block has no memory
    ++block->lockCount;
    return block->memory;
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block* block = Find(heap, mem);
    if (!block) return FALSE;
    if (!block->moveable) return TRUE;
    if (block->lockCount == 0) return FALSE;
    --block->lockCount;
    return block->lockCount != 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block* block = Find(heap, mem);
    if (!block) return mem;
    // Like the system, a locked block is freed all the same.
    heap.liveBytes -= block->size;
    RawFree(block->memory, block->size);
    heap.blocks.erase(Key(mem));
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block* block = Find(heap, mem);
    return block ? static_cast<SIZE_T>(block->size) : 0;
}

SIZE_T GlobalCompact(DWORD minFree) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    return static_cast<SIZE_T>(LargestAvailable(heap));
}

UINT GlobalFlags(HGLOBAL mem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block* block = Find(heap, mem);
    if (!block) return GMEM_INVALID_HANDLE;
    UINT flags = block->lockCount > 0xFF ? 0xFF : block->lockCount;
    if (block->discardable) flags |= GMEM_DISCARDABLE;
    if (block->moveable && block->size == 0) flags |= discardedFlag;
    return flags;
}

DWORD PlatformFreeMemory() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    const uint64_t free = FreeBytes(heap);
    return free < largestRequest ? static_cast<DWORD>(free) : static_cast<DWORD>(largestRequest);
}

// ---- test controls ----------------------------------------------------------

void HeapSetCapacity(uint64_t totalFree, uint64_t largestBlock) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    // The capacity counts from what is live now: right after this call the
    // heap reports totalFree bytes free.
    heap.limited = true;
    heap.byteLimit = heap.liveBytes + totalFree;
    heap.largestBlock = largestBlock;
}

void HeapFailAfter(long successes) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    heap.successesLeft = successes < 0 ? -1 : successes;
    heap.failOnce = false;
}

void HeapFailOnce(long successes) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    heap.successesLeft = successes < 0 ? -1 : successes;
    heap.failOnce = successes >= 0;
}

void HeapClearLimits() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    heap.limited = false;
    heap.successesLeft = -1;
    heap.failOnce = false;
}

size_t HeapLiveBlocks() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    return heap.blocks.size();
}

uint64_t HeapLiveBytes() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    return heap.liveBytes;
}

uint64_t HeapAllocationCalls() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    return heap.calls;
}
