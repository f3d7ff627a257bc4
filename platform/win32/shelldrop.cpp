/*
 * Loads the shell library and looks up procedures in it by name, trying the ANSI variant when the
 * plain name is not exported.
 */
#include "platform/win32/shelldrop.h"

#include <cstdio>

HMODULE LoadShellLibrary() { return LoadLibraryA("shell32.dll"); }

void FreeShellLibrary(HMODULE library) {
    if (library) FreeLibrary(library);
}

FARPROC FindShellProcedure(HMODULE library, const char* name) {
    if (!library) return nullptr;
    FARPROC procedure = GetProcAddress(library, name);
    if (procedure) return procedure;
    char ansiName[64];
    // "DragQueryFile" becomes "DragQueryFileA".
    std::snprintf(ansiName, sizeof ansiName, "%sA", name);
    return GetProcAddress(library, ansiName);
}
