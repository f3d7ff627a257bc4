// The shell library for file dropping, loaded at run time and used through
// procedures looked up by name. On Win32 the library is shell32 and the
// text procedures carry the "A" suffix; these calls hide both.
#pragma once

#include <windows.h>

// Loads the shell library; 0 when it is not there.
HMODULE LoadShellLibrary();
void FreeShellLibrary(HMODULE library);
// The procedure of that name (tried as it is, then with the "A" suffix); 0
// when the library has none.
FARPROC FindShellProcedure(HMODULE library, const char* name);
