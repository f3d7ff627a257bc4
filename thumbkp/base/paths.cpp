/*
 * Finds where the file name starts; a path ending in a separator gives the offset of its
 * terminator.
 */
#include "thumbkp/base/paths.h"

size_t FileNameOffset(const char* path) {
    if (!path) return 0;
    size_t offset = 0;
    for (size_t index = 0; path[index]; ++index) {
        const char c = path[index];
#ifdef _WIN32
        if (c == '\\' || c == '/' || c == ':') offset = index + 1;
#else
        if (c == '\\' || c == '/') offset = index + 1;
#endif
    }
    return offset;
}
