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
// Back to an unlimited heap that never fails on count.
void HeapClearLimits();
// Number of blocks currently allocated, and the bytes they hold.
size_t HeapLiveBlocks();
uint64_t HeapLiveBytes();
// Number of GlobalAlloc and GlobalReAlloc calls so far (to find each allocation of an operation).
uint64_t HeapAllocationCalls();

// ---- message boxes ---------------------------------------------------------
// The handler answers every MessageBox call. The default one writes
// "caption: text" to stderr and returns IDOK (IDYES for Yes/No boxes).
typedef int (*MessageBoxHandler)(HWND owner, const char* text, const char* caption, UINT type);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);  // returns the previous one
