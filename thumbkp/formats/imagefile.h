// The file plumbing that every image-file reader and writer shares (and the
// album file), so that a format file holds only its format: argument checks
// and the first progress report, files that close on every path (and output
// files that delete themselves unless kept), reading and writing in pieces
// with SBM_PROGRESS and the message pump between pieces (WMU_ABORT becomes
// ERR_ABORTED).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "thumbkp/base/progress.h"
#include "thumbkp/base/replacefile.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"

// Files are read and written in pieces of this many bytes.
constexpr DWORD FILE_PIECE_BYTES = 10240;
// Some writers write straight from the image in pieces of this many bytes.
constexpr DWORD IMAGE_WRITE_PIECE_BYTES = 30720;

// Reader contract, first steps: report 0 to the progress window (unless
// `reportStart` is false), 101 for an empty path or a null `image`, then set
// *image to 0.
ErrorCode BeginRead(HWND progressWindow, const char* path, ImageHandle* image, bool reportStart = true);

// Writer contract, first steps: report 0, 101 for an empty path or no image.
ErrorCode BeginWrite(HWND progressWindow, const char* path, ImageHandle image);

// A file opened for reading, closed when the object ends.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // 201 when the file cannot be opened.
    ErrorCode Open(const char* path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Reads up to `count` bytes; *got says how many came (fewer at the end of
    // the file). ERR_READ_FILE only for a read error.
    ErrorCode Read(void* buffer, size_t count, size_t* got);
    // Reads exactly `count` bytes; ERR_READ_FILE when fewer come.
    ErrorCode ReadExact(void* buffer, size_t count);
    // ERR_READ_FILE when the position cannot be set.
    ErrorCode Seek(uint64_t offset);
    uint64_t Position() const;
    // The file's length in bytes (the position is kept).
    uint64_t Length();

private:
    FILE* file_ = nullptr;
};

// A file written to replace `path` when it is complete: the bytes go to a
// temporary file beside it, and only Keep() puts that in the place of the
// previous file. Unless Keep() succeeds, the temporary file is removed when the
// object ends, so that a failed or aborted writer leaves no partial file and
// the previous file as it was.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // 200 when `path` is not a regular file, may not be written, or no
    // temporary file can be made beside it.
    ErrorCode Create(const char* path);
    // ERR_WRITE_FILE when the write comes up short.
    ErrorCode Write(const void* data, size_t count);
    uint64_t Position() const;
    // Moves the write position, to fill in what was reserved earlier;
    // ERR_WRITE_FILE when it cannot be set.
    ErrorCode Seek(uint64_t offset);
    // Closes the file and puts it in the place of the previous one;
    // ERR_WRITE_FILE when the last buffered bytes cannot be written,
    // ERR_CREATE_FILE when it cannot replace the previous file (the previous
    // file is then kept and the new one removed).
    ErrorCode Keep();
    // Closes and removes the new file (nothing when it is not open).
    void Discard();

private:
    FileReplacement replacement_;
};

// Reads `size` bytes from the file's current position straight into `target`:
// first as many as bring the position to the next multiple of 10240 (none when
// it is one already), then pieces of at most 10240 bytes through a work
// buffer, reporting progress (mapped onto [from, from + span)) before each
// piece. A short read ends the reading quietly: *got says how many bytes came
// and the rest of the target is left as it was. 202 for a read error, 102 for
// the work buffer, 100 when aborted.
ErrorCode ReadAlignedPieces(InputFile& file, HWND progressWindow, BYTE* target, uint64_t size,
                            uint64_t* got, unsigned from = 0, unsigned span = 100);

// Writes `size` bytes from `source`: first as many as bring the file position
// to the next multiple of 10240 (capped at `size`), then pieces of `pieceSize`
// bytes, reporting progress (mapped onto [from, from + span)) before each.
// 203 for a short write, 100 when aborted.
ErrorCode WriteAlignedPieces(OutputFile& file, HWND progressWindow, const BYTE* source, uint64_t size,
                             DWORD pieceSize = IMAGE_WRITE_PIECE_BYTES, unsigned from = 0, unsigned span = 100);

// Sequential reading for stream decoders: the file in pieces of 10240 bytes
// through a work buffer, with progress (bytes consumed out of the file's
// length, mapped onto [from, from + span)) after each piece is fetched; no
// progress and no abort without a progress window.
//
//   PieceReader reader(file, progressWindow);
//   RETURN_IF_FAILED(reader.Begin());
//   BYTE value;
//   while (reader.Next(&value)) { ... }
//   RETURN_IF_FAILED(reader.Status());   // 100, 202 or 0 at the end of the file
//
// A structure that must be whole is read with ReadExact/NextExact instead,
// which answer 202 when the file ends first.
class PieceReader {
public:
    PieceReader(InputFile& file, HWND progressWindow, unsigned from = 0, unsigned span = 100)
        : file_(file), progressWindow_(progressWindow), from_(from), span_(span) {}

    // Allocates the work buffer (102) and notes the open file's length and
    // position.
    ErrorCode Begin();
    // Allocates the work buffer (102) first, then opens `path` into the
    // reader's file (201) and begins at its start.
    ErrorCode Open(const char* path);
    // The next byte; false at the end of the file, on a read error or abort.
    bool Next(BYTE* value) {
        if (next_ == end_ && !Fill()) return false;
        *value = buffer_.data()[next_++];
        return true;
    }
    // The next byte; ShortReadError() when there is none.
    ErrorCode NextExact(BYTE* value) {
        if (Next(value)) return ERR_NONE;
        return ShortReadError();
    }
    // Up to `count` bytes; returns how many came.
    size_t Read(void* target, size_t count);
    // Exactly `count` bytes; ShortReadError() when fewer came.
    ErrorCode ReadExact(void* target, size_t count) {
        if (Read(target, count) == count) return ERR_NONE;
        return ShortReadError();
    }
    // Why a read came up short: Status() after a read error or abort,
    // otherwise ERR_READ_FILE (the file ended).
    ErrorCode ShortReadError() const {
        if (status_ != ERR_NONE) return status_;
        return ERR_READ_FILE;
    }
    // Skips up to `count` bytes; returns how many were skipped.
    uint64_t Skip(uint64_t count);
    // ERR_NONE (end of file or still going), ERR_READ_FILE or ERR_ABORTED.
    ErrorCode Status() const { return status_; }
    bool AtEnd() const { return atEnd_; }
    // File offset of the next byte Next would return.
    uint64_t Position() const { return filePosition_ - (end_ - next_); }
    // The file's length, as noted when reading began.
    uint64_t Length() const { return length_; }

private:
    void Start();
    bool Fill();

    InputFile& file_;
    HWND progressWindow_;
    unsigned from_;
    unsigned span_;
    WorkBuffer buffer_;
    size_t next_ = 0;
    size_t end_ = 0;
    uint64_t filePosition_ = 0;
    uint64_t length_ = 0;
    ErrorCode status_ = ERR_NONE;
    bool atEnd_ = false;
};

// Sequential writing for stream encoders: bytes gather in a 10240-byte work
// buffer and go to the file a piece at a time.
class PieceWriter {
public:
    explicit PieceWriter(OutputFile& file) : file_(file) {}
    // Allocates the work buffer (102).
    ErrorCode Begin();
    ErrorCode Put(BYTE value) {
        if (used_ == buffer_.size()) RETURN_IF_FAILED(Flush());
        buffer_.data()[used_++] = value;
        return ERR_NONE;
    }
    ErrorCode Write(const void* data, size_t count);
    // Writes what has gathered (203 for a short write).
    ErrorCode Flush();

private:
    OutputFile& file_;
    WorkBuffer buffer_;
    size_t used_ = 0;
};
