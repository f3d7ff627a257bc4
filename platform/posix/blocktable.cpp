// The native heap's table of blocks (blocktable.h).
#include "platform/posix/blocktable.h"

#include <cstdlib>

namespace {

constexpr size_t firstCapacity = 16;

}  // namespace

BlockTable::~BlockTable() { std::free(slots_); }

HeapBlock* BlockTable::Find(uintptr_t key) {
    if (!key || !slots_) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (capacity_ - 1)) {
        Slot& slot = slots_[i];
        if (slot.key == key) return &slot.block;
        if (slot.key == 0) return nullptr;  // never full: at most half the slots are used
    }
}

bool BlockTable::Reserve() {
    if (!Full()) return true;
    const size_t capacity = capacity_ ? capacity_ * 2 : firstCapacity;
    if (capacity < capacity_ || capacity > SIZE_MAX / sizeof(Slot)) return false;
    Slot* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (!slots) return false;
    Slot* old = slots_;
    const size_t oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    for (size_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].key) continue;
        size_t j = Home(old[i].key);
        while (slots_[j].key) j = (j + 1) & (capacity_ - 1);
        slots_[j] = old[i];
    }
    std::free(old);
    return true;
}

bool BlockTable::Insert(uintptr_t key, const HeapBlock& block) {
    if (!key || !Reserve()) return false;
    size_t i = Home(key);
    while (slots_[i].key) i = (i + 1) & (capacity_ - 1);
    slots_[i] = Slot{key, block};
    ++count_;
    return true;
}

bool BlockTable::Remove(uintptr_t key) {
    if (!key || !slots_) return false;
    const size_t mask = capacity_ - 1;
    size_t hole = Home(key);
    while (slots_[hole].key != key) {
        if (!slots_[hole].key) return false;
        hole = (hole + 1) & mask;
    }
    // Close the gap: an entry further on moves into the hole unless its home
    // lies cyclically after the hole (it would no longer be found from there).
    for (size_t next = (hole + 1) & mask; slots_[next].key; next = (next + 1) & mask) {
        const size_t home = Home(slots_[next].key);
        const bool homeAfterHole = ((next - home) & mask) < ((next - hole) & mask);
        if (homeAfterHole) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot{};
    --count_;
    return true;
}
