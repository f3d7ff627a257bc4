#include "thumbkp/base/memory.h"

#include <cstdint>
#include <cstdio>

namespace {

struct Slot {
    HGLOBAL handle;
    BYTE lockCount;
    BYTE reserved;
};

constexpr int slotCount = MEM_HANDLE_SLOTS;
// A free slot holds this handle and 0xFF in both bytes. No platform heap
// hands out this value as a global-memory handle.
const HGLOBAL freeHandle = reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(-1));
constexpr BYTE freeByte = 0xFF;
// The probe for the largest block steps down by 16 KB.
constexpr DWORD probeStep = 16384;
// Compaction asks for the most that can be had, discarding what can be discarded.
constexpr DWORD compactEverything = 0xFFFFFFFF;

const char managerCaption[] = "Memory Manager Error";
const char nonexistentHandleText[] = "There was an attempt to use a nonexistant memory handle.";
const char unknownHandleText[] = "There was an attempt to use an unknown memory handle.";

// The table's own block: moveable, so it is locked only for the moment an
// operation looks at it, and never across a message box (which pumps
// messages, and a handler may allocate or free meanwhile).
//
// Every thread has a table of its own, made by its first allocation, and a
// handle is used only by the thread whose table holds it. The program's
// thread owns every handle of the album and the windows; the scan's decoding
// threads allocate their images and work buffers in their own tables, free
// them all before they hand a thumbnail on as plain bytes, and end with
// MemShutdown. So no table is ever shared and none needs a lock: a lock
// would serialise every MemLock and MemUnlock of the decoders' inner loops,
// and the table's linear search with it.
thread_local HGLOBAL tableHandle = nullptr;
// One past the highest slot that has held a handle since the table was made:
// the searches stop there, so a large table costs only what has been used.
thread_local int usedSlotEnd = 0;

// The guards of MemQuietOutOfMemory alive on this thread.
thread_local int quietOutOfMemory = 0;

void Warn(const char* text) {
    MessageBoxA(GetFocus(), text, managerCaption, MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
}

bool IsFree(const Slot& slot) {
    return slot.handle == freeHandle && slot.lockCount == freeByte && slot.reserved == freeByte;
}

void MarkFree(Slot& slot) {
    slot.handle = freeHandle;
    slot.lockCount = freeByte;
    slot.reserved = freeByte;
}

// Locks the table for the life of the guard; slots() is null when there is no table.
class TableAccess {
public:
    TableAccess() : slots_(tableHandle ? static_cast<Slot*>(GlobalLock(tableHandle)) : nullptr) {}
    ~TableAccess() {
        if (slots_) GlobalUnlock(tableHandle);
    }
    TableAccess(const TableAccess&) = delete;
    TableAccess& operator=(const TableAccess&) = delete;

    Slot* slots() const { return slots_; }
    // The slot of a registered handle, or null.
    Slot* Find(HGLOBAL handle) const {
        if (!slots_ || handle == nullptr || handle == freeHandle) return nullptr;
        for (int i = 0; i < usedSlotEnd; ++i)
            if (slots_[i].handle == handle) return &slots_[i];
        return nullptr;
    }

private:
    Slot* slots_;
};

bool CreateTableIfNone() {
    if (tableHandle) return true;
    HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, slotCount * sizeof(Slot));
    if (!table) {
        Warn("The memory manager can't get the handle buffer.");
        return false;
    }
    Slot* slots = static_cast<Slot*>(GlobalLock(table));
    if (!slots) {
        GlobalFree(table);
        Warn("The memory manager can't get the handle buffer.");
        return false;
    }
    for (int i = 0; i < slotCount; ++i) MarkFree(slots[i]);
    GlobalUnlock(table);
    tableHandle = table;
    usedSlotEnd = 0;
    return true;
}

enum class Registration { registered, alreadyRegistered, tableFull };

Registration RegisterHandle(HGLOBAL handle) {
    {
        TableAccess table;
        if (table.Find(handle)) return Registration::alreadyRegistered;
        for (int i = 0; i < slotCount; ++i) {
            Slot& slot = table.slots()[i];
            if (IsFree(slot)) {
                slot.handle = handle;
                slot.lockCount = 0;
                slot.reserved = 0;
                if (i >= usedSlotEnd) usedSlotEnd = i + 1;
                return Registration::registered;
            }
        }
    }
    Warn("The memory manager has run out of handles.");
    return Registration::tableFull;
}

// The largest block that can be had, found by asking for ever smaller blocks,
// 16 KB less each time, starting at the requested size. Probe blocks need no
// zeroing.
DWORD ProbeLargestBlock(UINT flags, DWORD size) {
    const UINT probeFlags = flags & ~static_cast<UINT>(GMEM_ZEROINIT);
    for (DWORD probe = size; probe > 0;) {
        HGLOBAL block = GlobalAlloc(probeFlags, probe);
        if (block) {
            GlobalFree(block);
            return probe;
        }
        if (probe <= probeStep) break;
        probe -= probeStep;
    }
    return 0;
}

void ReportOutOfMemory(DWORD size, DWORD largestBlock) {
    if (quietOutOfMemory > 0) return;
    const DWORD freeMemory = PlatformFreeMemory();
    char text[400];
    snprintf(text, sizeof(text),
             "%s%luk System memory available.\n%luk Contiguous memory available.\n"
             "%luk was requested.\n\nClose one or more windows and try again.",
             freeMemory < size ? "Not enough system memory available:\n\n"
                               : "Not enough contiguous memory available:\n\n",
             static_cast<unsigned long>(freeMemory / 1024), static_cast<unsigned long>(largestBlock / 1024),
             static_cast<unsigned long>(size / 1024));
    Warn(text);
}

// Asks the platform for the block: once, once more after compaction, and
// after a probe that finds a block large enough, a third time.
HGLOBAL AllocateBlock(UINT flags, DWORD size) {
    if (HGLOBAL block = GlobalAlloc(flags, size)) return block;
    GlobalCompact(compactEverything);
    if (HGLOBAL block = GlobalAlloc(flags, size)) return block;
    const DWORD largestBlock = ProbeLargestBlock(flags, size);
    if (largestBlock < size) {
        ReportOutOfMemory(size, largestBlock);
        return nullptr;
    }
    if (HGLOBAL block = GlobalAlloc(flags, size)) return block;
    if (quietOutOfMemory == 0) Warn("Global compact failed.");
    return nullptr;
}

}  // namespace

HGLOBAL MemAlloc(UINT flags, DWORD size) {
    if (!CreateTableIfNone()) return nullptr;
    HGLOBAL block = AllocateBlock(flags, size);
    if (!block) return nullptr;
    if (RegisterHandle(block) != Registration::registered) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

void* MemLock(HGLOBAL handle) {
    if (handle == nullptr) {
        Warn(nonexistentHandleText);
        return nullptr;
    }
    bool known = false;
    {
        TableAccess table;
        if (Slot* slot = table.Find(handle)) {
            known = true;
            // The count is 8 bits wide; a 256th lock would wrap it and let
            // a locked block be freed, so it is refused.
            if (slot->lockCount == 0xFF) return nullptr;
            void* pointer = GlobalLock(handle);
            if (pointer) ++slot->lockCount;
            return pointer;
        }
    }
    if (!known) Warn(unknownHandleText);
    return nullptr;
}

int MemUnlock(HGLOBAL handle) {
    if (handle == nullptr) {
        Warn(nonexistentHandleText);
        return 1;
    }
    const char* warning = unknownHandleText;
    {
        TableAccess table;
        if (Slot* slot = table.Find(handle)) {
            if (slot->lockCount > 0) {
                --slot->lockCount;
                GlobalUnlock(handle);
                return 0;
            }
            warning = "There was an attempt to unlock a nonlocked memory handle.";
        }
    }
    Warn(warning);
    return 1;
}

void MemFree(HGLOBAL handle) {
    if (handle == nullptr) {
        Warn(nonexistentHandleText);
        return;
    }
    const char* warning = unknownHandleText;
    {
        TableAccess table;
        if (Slot* slot = table.Find(handle)) {
            if (slot->lockCount == 0) {
                MarkFree(*slot);
                GlobalFree(handle);
                return;
            }
            warning = "Attempt to free a locked memory handle.";
        }
    }
    Warn(warning);
}

void MemKill(HGLOBAL handle) {
    if (handle == nullptr) {
        Warn(nonexistentHandleText);
        return;
    }
    if (!tableHandle) {
        Warn(unknownHandleText);
        return;
    }
    int lockCount = -1;  // unknown handles have no count and get no warning here
    {
        TableAccess table;
        if (Slot* slot = table.Find(handle)) lockCount = slot->lockCount;
    }
    if (lockCount == 0) Warn("Attempt to kill memory handle with no locks.");
    if (lockCount > 1) Warn("Attempt to kill memory handle with more than 1 lock.");
    {
        // Only the recorded count goes; the platform frees a locked block as it is.
        TableAccess table;
        if (Slot* slot = table.Find(handle)) slot->lockCount = 0;
    }
    MemFree(handle);
}

int MemAdopt(HGLOBAL handle) {
    // A null handle is nothing to own; registering it would only take a slot.
    if (handle == nullptr) {
        Warn(nonexistentHandleText);
        return 1;
    }
    if (!CreateTableIfNone()) return 1;
    // A handle stands in one slot at most: adopting it again keeps its slot.
    return RegisterHandle(handle) == Registration::tableFull ? 1 : 0;
}

void MemForget(HGLOBAL handle) {
    if (handle == nullptr) {
        Warn(nonexistentHandleText);
        return;
    }
    {
        TableAccess table;
        if (Slot* slot = table.Find(handle)) {
            MarkFree(*slot);
            return;
        }
    }
    Warn(unknownHandleText);
}

HGLOBAL MemReAlloc(HGLOBAL handle, DWORD size, UINT flags) {
    // Only a registered block is handed to the platform: an unknown handle
    // gets MemForget's warning and is left alone.
    if (MemLockCount(handle) < 0) {
        MemForget(handle);
        return nullptr;
    }
    MemForget(handle);
    HGLOBAL resized = GlobalReAlloc(handle, size, flags);
    if (!resized) {
        GlobalCompact(compactEverything);
        resized = GlobalReAlloc(handle, size, flags);
    }
    if (resized) {
        MemAdopt(resized);
        return resized;
    }
    // The old block is still valid with its contents: it stays registered.
    MemAdopt(handle);
    if (quietOutOfMemory == 0)
        MessageBoxA(GetFocus(), "Not enough memory. Close one or more applications and try again.", "Thumbkeep",
                    MB_ICONEXCLAMATION);
    return nullptr;
}

MemQuietOutOfMemory::MemQuietOutOfMemory() { ++quietOutOfMemory; }
MemQuietOutOfMemory::~MemQuietOutOfMemory() { --quietOutOfMemory; }

void MemShutdown(BYTE report) {
    if (!tableHandle) return;
    int leftOver = 0;
    int locked = 0;
    {
        TableAccess table;
        if (table.slots()) {
            for (int i = 0; i < slotCount; ++i) {
                Slot& slot = table.slots()[i];
                if (IsFree(slot)) continue;
                ++leftOver;
                if (slot.lockCount > 0) {
                    ++locked;
                    for (int lock = 0; lock < slot.lockCount; ++lock) GlobalUnlock(slot.handle);
                }
                GlobalFree(slot.handle);
                MarkFree(slot);
            }
        }
    }
    GlobalFree(tableHandle);
    tableHandle = nullptr;
    if (report && leftOver > 0) {
        char text[160];
        snprintf(text, sizeof(text), "%i memory handle(s) were not freed. Of those\n%i handle(s) were locked.",
                 leftOver, locked);
        Warn(text);
    }
}

int MemHandlesInUse() {
    TableAccess table;
    if (!table.slots()) return 0;
    int inUse = 0;
    for (int i = 0; i < usedSlotEnd; ++i)
        if (!IsFree(table.slots()[i])) ++inUse;
    return inUse;
}

int MemLockCount(HGLOBAL handle) {
    TableAccess table;
    const Slot* slot = table.Find(handle);
    return slot ? slot->lockCount : -1;
}
