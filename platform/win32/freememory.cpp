// Free global memory on Windows: the available physical memory, clamped to
// the 32 bits that the program's figures have always had.
#include "platform/platform.h"

DWORD PlatformFreeMemory() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullAvailPhys > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<DWORD>(status.ullAvailPhys);
}
