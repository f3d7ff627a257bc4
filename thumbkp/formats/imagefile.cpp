/*
 * Moves image data between files and memory in pieces, reporting progress on the way and stopping
 * as soon as a report returns an error. InputFile and OutputFile wrap a stream with 64-bit
 * positions and turn its failures into error codes; output goes through a replacement that Keep
 * commits and Discard abandons. Two functions transfer whole blocks, aligning their pieces to the
 * file position. PieceReader and PieceWriter instead buffer many small requests: a reader needs
 * Begin or Open first, a writer needs Begin first and Flush last.
 */
#include "thumbkp/formats/imagefile.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/regularfile.h"

namespace {

int SeekFile(FILE* file, uint64_t offset) {
#ifdef _WIN32
    // Plain fseek takes a long, which has 32 bits on Windows and could not reach past 2 GB.
    return _fseeki64(file, (long long)offset, SEEK_SET);
#else
    return fseeko(file, (off_t)offset, SEEK_SET);
#endif
}

uint64_t TellFile(FILE* file) {
#ifdef _WIN32
    const long long position = _ftelli64(file);
#else
    const off_t position = ftello(file);
#endif
    // A failed query is reported as position 0, so callers cannot tell it from the start of the
    // file.
    return position < 0 ? 0 : (uint64_t)position;
}

}  // namespace

ErrorCode BeginRead(HWND progressWindow, const char* path, ImageHandle* image, bool reportStart) {
    // Sent before the arguments are checked, so the progress display is reset even when the call
    // is then refused.
    if (reportStart && progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);
    if (!path || !*path || !image) return ERR_BAD_ARGUMENT;
    *image = nullptr;
    return ERR_NONE;
}

ErrorCode BeginWrite(HWND progressWindow, const char* path, ImageHandle image) {
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);
    if (!path || !*path || !image) return ERR_BAD_ARGUMENT;
    return ERR_NONE;
}

// ---- InputFile ----------------------------------------------------------------

ErrorCode InputFile::Open(const char* path) {
    Close();
    if (!path || !*path) return ERR_OPEN_FILE;
    file_ = OpenRegularFile(path);
    if (file_) return ERR_NONE;
    // The open has already failed here; this second look at the path just picks the error code.
    return IsNonRegularFile(path) ? ERR_NOT_REGULAR_FILE : ERR_OPEN_FILE;
}

void InputFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

ErrorCode InputFile::Read(void* buffer, size_t count, size_t* got) {
    *got = 0;
    if (!file_) return ERR_READ_FILE;
    if (count == 0) return ERR_NONE;
    *got = std::fread(buffer, 1, count, file_);
    // A short count alone is no error: at the end of the file the caller gets ERR_NONE and a
    // smaller *got. ReadExact is the variant that refuses it.
    if (*got < count && std::ferror(file_)) return ERR_READ_FILE;
    return ERR_NONE;
}

ErrorCode InputFile::ReadExact(void* buffer, size_t count) {
    size_t got = 0;
    RETURN_IF_FAILED(Read(buffer, count, &got));
    return got == count ? ERR_NONE : ERR_READ_FILE;
}

ErrorCode InputFile::Seek(uint64_t offset) {
    if (!file_ || offset > (uint64_t)INT64_MAX) return ERR_READ_FILE;
    return SeekFile(file_, offset) == 0 ? ERR_NONE : ERR_READ_FILE;
}

uint64_t InputFile::Position() const { return file_ ? TellFile(file_) : 0; }

uint64_t InputFile::Length() {
    if (!file_) return 0;
    // Measuring moves the file position to the end, so the old one is kept and restored for the
    // next read.
    const uint64_t position = TellFile(file_);
    if (std::fseek(file_, 0, SEEK_END) != 0) return 0;
    const uint64_t length = TellFile(file_);
    SeekFile(file_, position);
    return length;
}

// ---- OutputFile ---------------------------------------------------------------

ErrorCode OutputFile::Create(const char* path) {
    Discard();
    if (!path || !*path) return ERR_CREATE_FILE;
    return replacement_.Begin(path);
}

ErrorCode OutputFile::Write(const void* data, size_t count) { return replacement_.Write(data, count); }

uint64_t OutputFile::Position() const {
    FILE* file = replacement_.stream();
    return file ? TellFile(file) : 0;
}

ErrorCode OutputFile::Seek(uint64_t offset) {
    FILE* file = replacement_.stream();
    if (!file) return ERR_WRITE_FILE;
    return SeekFile(file, offset) == 0 ? ERR_NONE : ERR_WRITE_FILE;
}

ErrorCode OutputFile::Keep() { return replacement_.Commit(); }

void OutputFile::Discard() { replacement_.Abandon(); }

// ---- pieces -------------------------------------------------------------------

ErrorCode ReadAlignedPieces(InputFile& file, HWND progressWindow, BYTE* target, uint64_t size, uint64_t* got,
                            unsigned from, unsigned span) {
    *got = 0;
    // The first read brings the file position to a multiple of the piece size,
    // so that every later read starts on a piece boundary of the file.
    const uint64_t position = file.Position();
    // At 10 bytes before a boundary this gives 10. On a boundary the inner difference is a whole
    // piece, which the outer remainder turns into 0.
    const uint64_t toBoundary = (FILE_PIECE_BYTES - position % FILE_PIECE_BYTES) % FILE_PIECE_BYTES;
    const uint64_t first = std::min(toBoundary, size);
    if (first > 0) {
        size_t came = 0;
        RETURN_IF_FAILED(file.Read(target, (size_t)first, &came));
        *got = came;
        // Fewer bytes than asked for mean the file has ended. That counts as success, and *got
        // tells the caller how much of `target` was filled.
        if (came < first) return ERR_NONE;
    }
    WorkBuffer buffer;
    RETURN_IF_FAILED(buffer.Allocate(FILE_PIECE_BYTES));
    for (;;) {
        const uint64_t remaining = size - *got;
        // Reported before each piece and once more when nothing remains, so a complete read ends
        // with the full size; a file that ends early skips that last report.
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, size - remaining, size, from, span));
        if (remaining == 0) break;
        const size_t ask = (size_t)std::min<uint64_t>(FILE_PIECE_BYTES, remaining);
        size_t came = 0;
        RETURN_IF_FAILED(file.Read(buffer.data(), ask, &came));
        std::memcpy(target + *got, buffer.data(), came);
        *got += came;
        if (came < ask) break;
    }
    return ERR_NONE;
}

// `pieceSize` must not be 0, or the loop would not advance. Pieces after the first stay on
// boundaries when it is a multiple of FILE_PIECE_BYTES.
ErrorCode WriteAlignedPieces(OutputFile& file, HWND progressWindow, const BYTE* source, uint64_t size,
                             DWORD pieceSize, unsigned from, unsigned span) {
    const uint64_t position = file.Position();
    const uint64_t toBoundary = (FILE_PIECE_BYTES - position % FILE_PIECE_BYTES) % FILE_PIECE_BYTES;
    uint64_t written = std::min(toBoundary, size);
    RETURN_IF_FAILED(file.Write(source, (size_t)written));
    while (written < size) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, written, size, from, span));
        const size_t piece = (size_t)std::min<uint64_t>(pieceSize, size - written);
        RETURN_IF_FAILED(file.Write(source + written, piece));
        written += piece;
    }
    return ERR_NONE;
}

// ---- PieceReader --------------------------------------------------------------

ErrorCode PieceReader::Begin() {
    // Begin continues with file_ as it stands, from its current position, whereas Open opens the
    // path first. Both need the buffer before any Fill.
    RETURN_IF_FAILED(buffer_.Allocate(FILE_PIECE_BYTES));
    Start();
    return ERR_NONE;
}

ErrorCode PieceReader::Open(const char* path) {
    RETURN_IF_FAILED(buffer_.Allocate(FILE_PIECE_BYTES));
    RETURN_IF_FAILED(file_.Open(path));
    Start();
    return ERR_NONE;
}

void PieceReader::Start() {
    length_ = file_.Length();
    filePosition_ = file_.Position();
    // Equal indexes mark the buffer as empty, so the first Read or Skip calls Fill.
    next_ = end_ = 0;
    status_ = ERR_NONE;
    atEnd_ = false;
}

bool PieceReader::Fill() {
    // An error or the end of the file is final until the next Start: later calls return false
    // without touching the file.
    if (status_ != ERR_NONE || atEnd_ || !buffer_.data()) return false;
    size_t came = 0;
    status_ = file_.Read(buffer_.data(), FILE_PIECE_BYTES, &came);
    if (status_ != ERR_NONE) return false;
    filePosition_ += came;
    next_ = 0;
    end_ = came;
    if (came == 0) {
        atEnd_ = true;
        return false;
    }
    status_ = ReportPieceProgress(progressWindow_, filePosition_, length_, from_, span_);
    if (status_ != ERR_NONE) {
        // Drops the piece just read, so that no bytes are handed out after the report has failed.
        next_ = end_ = 0;
        return false;
    }
    return true;
}

size_t PieceReader::Read(void* target, size_t count) {
    BYTE* out = static_cast<BYTE*>(target);
    size_t done = 0;
    while (done < count) {
        // A short result can mean the end of the file or an error, and status_ tells which. With 4
        // bytes buffered, a request for 10 copies 4, refills and copies 6.
        if (next_ == end_ && !Fill()) break;
        const size_t take = std::min(count - done, end_ - next_);
        std::memcpy(out + done, buffer_.data() + next_, take);
        next_ += take;
        done += take;
    }
    return done;
}

// Passes over bytes by reading them, not by seeking, so filePosition_ and the progress reports
// keep step.
uint64_t PieceReader::Skip(uint64_t count) {
    uint64_t done = 0;
    while (done < count) {
        if (next_ == end_ && !Fill()) break;
        const size_t take = (size_t)std::min<uint64_t>(count - done, end_ - next_);
        next_ += take;
        done += take;
    }
    return done;
}

// ---- PieceWriter --------------------------------------------------------------

ErrorCode PieceWriter::Begin() {
    used_ = 0;
    return buffer_.Allocate(FILE_PIECE_BYTES);
}

ErrorCode PieceWriter::Write(const void* data, size_t count) {
    const BYTE* in = static_cast<const BYTE*>(data);
    while (count > 0) {
        // A full buffer is written when further bytes arrive, so the last ones stay in memory
        // until the caller flushes.
        if (used_ == buffer_.size()) RETURN_IF_FAILED(Flush());
        const size_t take = std::min(count, (size_t)buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, in, take);
        used_ += take;
        in += take;
        count -= take;
    }
    return ERR_NONE;
}

ErrorCode PieceWriter::Flush() {
    if (used_ == 0) return ERR_NONE;
    const ErrorCode result = file_.Write(buffer_.data(), used_);
    // Reset even when the write failed, so a later Flush does not write the same bytes again.
    used_ = 0;
    return result;
}
