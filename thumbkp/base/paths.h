// The parts of a file path that every layer takes apart.
#pragma once

#include <cstddef>

// The offset of the file-name part of `path`: behind the last "\" or "/" (and,
// on Windows, ":", so that "a:name.gif" names "name.gif"; natively a colon is
// an ordinary character of a file name). 0 for a null path.
size_t FileNameOffset(const char* path);
