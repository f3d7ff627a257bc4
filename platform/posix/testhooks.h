// Controls of the native platform layer that tests and the command-line tool
// use. Native build only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi.h"

// ---- global heap -----------------------------------------------------------
// Give the heap a capacity: at most totalFree bytes in all, and no single block
// larger than largestBlock. Allocations and reallocations beyond either fail,
// and PlatformFreeMemory reports what is left of totalFree.
void HeapSetCapacity(uint64_t totalFree, uint64_t largestBlock);
// Fail every GlobalAlloc/GlobalReAlloc after the next `successes` calls
// succeed (0: the very next one fails). Negative: never fail on count.
void HeapFailAfter(long successes);
// Fail only the GlobalAlloc/GlobalReAlloc call after the next `successes`
// successful ones; later calls succeed again.
void HeapFailOnce(long successes);
// Back to an unlimited heap that never fails on count.
void HeapClearLimits();
// Number of blocks currently allocated, and the bytes they hold.
size_t HeapLiveBlocks();
uint64_t HeapLiveBytes();
// Number of GlobalAlloc and GlobalReAlloc calls so far (to find each allocation of an operation).
uint64_t HeapAllocationCalls();

// ---- file writes -----------------------------------------------------------
// Faults of the files written to replace their targets (base/replacefile.h),
// for the fault sweeps; none unless a test sets one.
enum FileWriteFault {
    FILE_FAULT_NONE,
    FILE_FAULT_SHORT_WRITE,  // the write after `successes` writes stores half its bytes and reports it, once
    FILE_FAULT_DISK_FULL,    // from the write after `successes` writes on nothing is stored, and the last flush fails
    FILE_FAULT_RENAME,       // the complete file cannot be moved over its target
};
void FileFaultSet(FileWriteFault fault, long successes);
void FileFaultClear();
// Number of writes so far (to find each write of a save).
uint64_t FileWriteCalls();
// Asked by the replacement files' own calls: how many of `count` bytes a write
// may store (count when there is no fault), and whether the last flush or the
// rename fails.
size_t FileFaultAllowedBytes(size_t count);
bool FileFaultFailsFlush();
bool FileFaultFailsRename();

// ---- message boxes ---------------------------------------------------------
// The handler answers every MessageBox call. The default one writes
// "caption: text" to stderr and returns IDOK (IDYES for Yes/No boxes).
typedef int (*MessageBoxHandler)(HWND owner, const char* text, const char* caption, UINT type);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);  // returns the previous one
