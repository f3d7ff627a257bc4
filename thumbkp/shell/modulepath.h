// The paths of the files that stand beside the program: thumbkp.ini,
// thumbkp.dat and thumbkp.hlp.
#pragma once

#include "platform/platform.h"

// The program's directory (from its full path, at most 128 characters, up to
// the last "\" or ":") followed by `fileName`. When that separator stands at
// position 121 or later, "?" takes the place of the file name so that the path
// is unusable rather than too long. `buffer` holds MODULE_PATH_SIZE characters.
void ModulePath(HINSTANCE instance, char* buffer, const char* fileName);
// The same from a given program path (what ModulePath asks of the platform).
void ModulePathFrom(const char* programPath, char* buffer, const char* fileName);
