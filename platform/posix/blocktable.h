// The native heap's bookkeeping: the blocks of one part of the heap, found by
// handle. Open addressing with linear probing in an array from calloc; a
// removal shifts the entries after it back, so there are no tombstones.
//
// Nothing here throws or aborts: a growth that calloc refuses reports false
// and leaves the table as it was. The caller locks.
#pragma once

#include <cstddef>
#include <cstdint>

struct HeapBlock {
    unsigned char* memory;  // at least one byte, even for an empty block
    uint64_t size;
    bool moveable;
    bool discardable;
    unsigned lockCount;
};

// Spreads a handle over 64 bits: fixed handles are 16-byte aligned
// addresses, moveable ones a counter shifted left, and both must land
// anywhere in the table (and in any part of the heap).
inline uint64_t HashHandleKey(uintptr_t key) {
    uint64_t h = key;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

class BlockTable {
public:
    BlockTable() = default;
    ~BlockTable();
    BlockTable(const BlockTable&) = delete;
    BlockTable& operator=(const BlockTable&) = delete;

    // The block of a key, or null; the pointer holds until the next change.
    HeapBlock* Find(uintptr_t key);
    // Makes room for one more entry; false (the table unchanged) when the
    // memory for a larger array cannot be had.
    bool Reserve();
    // Adds a key that is not in the table; false when there is no room and
    // none can be made (nothing added).
    bool Insert(uintptr_t key, const HeapBlock& block);
    // Removes a key; false when it is not in the table.
    bool Remove(uintptr_t key);
    size_t Count() const { return count_; }

private:
    struct Slot {
        uintptr_t key;  // 0: empty (no handle is 0)
        HeapBlock block;
    };
    size_t Home(uintptr_t key) const { return static_cast<size_t>(HashHandleKey(key)) & (capacity_ - 1); }
    bool Full() const { return (count_ + 1) * 2 > capacity_; }  // at most half the slots used

    Slot* slots_ = nullptr;
    size_t capacity_ = 0;  // a power of two, or 0 before the first entry
    size_t count_ = 0;
};
