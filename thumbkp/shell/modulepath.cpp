/*
 * Builds the path of a file in the program's own directory. ModulePath asks the platform for the
 * program's path and leaves the cutting and joining to ModulePathFrom, which needs no module
 * handle.
 */
#include "thumbkp/shell/modulepath.h"

#include <cstdio>

#include "thumbkp/base/application.h"

void ModulePathFrom(const char* programPath, char* buffer, const char* fileName) {
    char path[129];
    std::snprintf(path, sizeof path, "%s", programPath);
    int cut = -1;  // index of the last "\" or ":"
    for (int i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == ':') cut = i;
    path[cut + 1] = '\0';
    // The directory is cut + 1 characters long, so a separator at 121 gives 122 characters and
    // then "?".
    if (cut >= 121)
        std::snprintf(buffer, MODULE_PATH_SIZE, "%s?", path);
    else
        std::snprintf(buffer, MODULE_PATH_SIZE, "%s%s", path, fileName);
}

void ModulePath(HINSTANCE instance, char* buffer, const char* fileName) {
    char programPath[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(instance, programPath, sizeof programPath);
    // A program path longer than 128 characters leaves no room for a file name.
    if (length == 0 || length >= sizeof programPath || length > 128) {
        // The precision limits the copy: 121 characters of an overlong path, or none when the
        // query failed, leaving "?" alone.
        std::snprintf(buffer, MODULE_PATH_SIZE, "%.*s?", length > 128 ? 121 : 0, programPath);
        return;
    }
    ModulePathFrom(programPath, buffer, fileName);
}
