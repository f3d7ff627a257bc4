// Drives of the native build: every directory is on a fixed disk without a
// label. A root that doesn't exist is no drive at all.
#include <sys/stat.h>

#include <cstring>

#include "platform/platform.h"

namespace {

// A null root means the current directory's drive, as on the platform.
bool IsDirectory(LPCSTR rootPath) {
    struct stat status = {};
    return stat(rootPath && rootPath[0] ? rootPath : ".", &status) == 0 && S_ISDIR(status.st_mode);
}

void CopyName(LPSTR buffer, DWORD size, const char* text) {
    if (!buffer || size == 0) return;
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = 0;
}

}  // namespace

UINT GetDriveTypeA(LPCSTR rootPath) { return IsDirectory(rootPath) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR; }

BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
    CopyName(volumeName, volumeNameSize, "");
    CopyName(fileSystemName, fileSystemNameSize, "");
    if (serialNumber) *serialNumber = 0;
    if (maxComponentLength) *maxComponentLength = 0;
    if (fileSystemFlags) *fileSystemFlags = 0;
    if (!IsDirectory(rootPath)) return FALSE;
    if (maxComponentLength) *maxComponentLength = 255;
    return TRUE;
}
