/*
 * Reads exact byte counts for directory data, and hands out strip bytes through one buffer that
 * Seek resets and Fill reloads.
 */
#include "thumbkp/codecs/tiff/tiffsource.h"

ErrorCode ReadTiffBytes(TiffSource& source, uint64_t offset, void* buffer, size_t count) {
    size_t got = 0;
    RETURN_IF_FAILED(source.ReadAt(offset, buffer, count, &got));
    return got == count ? ERR_NONE : ERR_READ_FILE;
}

ErrorCode TiffStripStream::Begin() { return buffer_.Allocate(TIFF_STRIP_BUFFER_BYTES); }

void TiffStripStream::Seek(uint64_t offset) {
    position_ = offset;
    next_ = end_ = 0;
    status_ = ERR_NONE;
}

bool TiffStripStream::Fill() {
    // An error sticks until Seek; at the end of the file status_ stays ERR_NONE and only got is 0.
    if (status_ != ERR_NONE) return false;
    size_t got = 0;
    status_ = source_.ReadAt(position_, buffer_.data(), TIFF_STRIP_BUFFER_BYTES, &got);
    if (status_ != ERR_NONE) return false;
    position_ += got;
    next_ = 0;
    end_ = got;
    return got > 0;
}

bool TiffStripStream::NextPiece(const BYTE** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    if (next_ == end_ && !Fill()) return false;
    *data = buffer_.data() + next_;
    *size = end_ - next_;
    // The piece is handed out whole, so the next call refills.
    next_ = end_;
    return true;
}
