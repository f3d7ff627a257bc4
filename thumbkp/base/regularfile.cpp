/*
 * Tells what a path names and opens it for reading only if that is a regular file, once with
 * Windows file attributes and once with POSIX calls. Both kind tests answer false when the lookup
 * itself fails, so neither is the negation of the other; IsFileGone then separates a missing file
 * from other failures by the error code.
 */
#include "thumbkp/base/regularfile.h"

#include "platform/platform.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

bool IsRegularFile(const char* path) {
    if (!path || !*path) return false;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

FILE* OpenRegularFile(const char* path) { return IsRegularFile(path) ? std::fopen(path, "rb") : nullptr; }

bool IsNonRegularFile(const char* path) {
    if (!path || !*path) return false;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool IsFileGone(const char* path) {
    if (!path || !*path) return false;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

#else

bool IsRegularFile(const char* path) {
    struct stat status;
    return path && *path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool IsNonRegularFile(const char* path) {
    struct stat status;
    return path && *path && stat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

FILE* OpenRegularFile(const char* path) {
    if (!path || !*path) return nullptr;
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    const int flags = fcntl(descriptor, F_GETFL);
    // The check runs on the open descriptor, not on the path again, so the file tested is the file
    // read even if the path is renamed meanwhile. O_NONBLOCK is needed only for the open and is
    // cleared here.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    FILE* file = fdopen(descriptor, "rb");
    // From here on a successful stream owns the descriptor; only after a failed fdopen must it be
    // closed by hand.
    if (!file) close(descriptor);
    return file;
}

bool IsFileGone(const char* path) {
    if (!path || !*path) return false;
    struct stat status;
    if (stat(path, &status) == 0) return false;
    // A symbolic link whose target is missing gives ENOENT too and counts as gone.
    return errno == ENOENT || errno == ENOTDIR;
}

#endif
