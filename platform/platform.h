// The one header through which the portable core reaches the platform.
//
// On Windows it is <windows.h> itself. Natively it declares our own
// implementation of the small subset of Win32 that the core uses (see
// posix/winapi.h); everything else of Win32 is GUI code and lives in files
// that only the Windows build compiles.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "posix/winapi.h"
#endif

#include <cstdint>

// Pieces that Win32 no longer has in the shape the program wants; both
// builds implement them (posix/ natively, win32/ on Windows).

// Total free global memory in bytes, clamped to 32 bits (the 16-bit
// GetFreeSpace of old). On Windows it is the available physical memory.
DWORD PlatformFreeMemory();
