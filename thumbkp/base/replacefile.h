// Writing a file so that it replaces its target only when it is complete. The
// bytes go to a temporary file beside the target, created exclusively (a name
// that exists already, a planted link included, is never opened), and Commit
// renames it over the target; until then, and whenever anything fails, the
// previous file stays as it was byte for byte.
//
// The target must be a regular file or not exist yet: a directory, a device
// or a FIFO is refused. Natively a symbolic link is followed, so the file it
// points to is replaced and the link kept.
//
// A temporary file is held (locked natively, open without sharing on Windows)
// while it is written; a commit removes the temporary files of the same target
// that nobody holds, which interrupted saves leave behind.
#pragma once

#include <cstdio>
#include <string>

#include "thumbkp/base/errorcode.h"

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file for `target`. 200 when the target is not a
    // regular file, may not be written, or no temporary file can be created.
    ErrorCode Begin(const char* target);
    // The open temporary file; null before Begin and after Commit or Abandon.
    FILE* stream() const { return file_; }
    // Writes `count` bytes to the temporary file: ERR_WRITE_FILE when the
    // write comes up short.
    ErrorCode Write(const void* data, size_t count);
    // Closes the temporary file and moves it over the target: 203 when its
    // last bytes cannot be written, 200 when it cannot take the target's
    // place. On failure the temporary file is removed.
    ErrorCode Commit();
    // Closes and removes the temporary file (nothing when none is open).
    void Abandon();

private:
    FILE* file_ = nullptr;
    std::string temporary_;
    std::string target_;
};

// The name of the `attempt`-th temporary file beside `target`.
std::string TemporaryNameBeside(const std::string& target, int attempt);
