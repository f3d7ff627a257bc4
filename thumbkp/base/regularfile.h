// Files that are read as pictures or albums: only a regular file is opened,
// so that a FIFO or a device named in their place can neither block the
// reader in the open call nor feed it without end.
#pragma once

#include <cstdio>

// Opens `path` for reading in binary mode; nullptr when it cannot be opened
// or is not a regular file.
FILE* OpenRegularFile(const char* path);

// Whether `path` names a regular file (following symbolic links).
bool IsRegularFile(const char* path);

// Whether something other than a regular file is at `path`: a folder, a
// device, a FIFO (following symbolic links). Says why an open was refused.
bool IsNonRegularFile(const char* path);

// Whether nothing is at `path` any more (no such file, or a folder on the way
// is gone); false for a file that exists but cannot be read.
bool IsFileGone(const char* path);
