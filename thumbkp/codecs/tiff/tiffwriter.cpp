/*
 * Lays out directory entries and codes image rows into strips for a caller's sink. Start comes
 * first, then PutRow for each row and EndStrip after a strip's last one. All coded bytes pass
 * through counter_, which sums the strip's size and keeps the first sink failure.
 */
#include "thumbkp/codecs/tiff/tiffwriter.h"

#include "thumbkp/base/bytes.h"

void PutTiffEntry(BYTE* at, WORD tag, WORD type, DWORD count, DWORD value) {
    PutLittleWord(at, tag);
    PutLittleWord(at + 2, type);
    PutLittleDword(at + 4, count);
    // Little-endian, a SHORT value below 65536 gives the same four bytes.
    PutLittleDword(at + 8, value);
}

ErrorCode TiffStripEncoder::CountingSink::PutBytes(const BYTE* data, size_t count) {
    // After a failure nothing more reaches the target until Start resets the counter.
    RETURN_IF_FAILED(failure);
    failure = target->PutBytes(data, count);
    if (failure == ERR_NONE) bytes += count;
    return failure;
}

ErrorCode TiffStripEncoder::Start(WORD compression, size_t rowBytes, TiffByteSink* sink) {
    counter_ = CountingSink();
    inStrip_ = false;
    lzwFresh_ = false;
    // 0 means not started: a failed Start leaves it so, and PutRow and EndStrip then return
    // ERR_BAD_ARGUMENT.
    compression_ = 0;
    if (!sink) return ERR_BAD_ARGUMENT;
    if (compression != TIFF_COMPRESSION_NONE && compression != TIFF_COMPRESSION_LZW &&
        compression != TIFF_COMPRESSION_PACKBITS)
        return ERR_BAD_ARGUMENT;
    counter_.target = sink;
    if (compression == TIFF_COMPRESSION_LZW) {
        RETURN_IF_FAILED(lzw_.Start(TiffLzwParameters(), &counter_));
        // The first strip uses the stream opened here; only later ones need Restart.
        lzwFresh_ = true;
    }
    compression_ = compression;
    rowBytes_ = rowBytes;
    return ERR_NONE;
}

ErrorCode TiffStripEncoder::PutRow(const BYTE* row) {
    if (compression_ == 0) return ERR_BAD_ARGUMENT;
    if (!inStrip_) {
        inStrip_ = true;
        counter_.bytes = 0;
        // Every strip is a stream of its own that opens with Clear.
        if (compression_ == TIFF_COMPRESSION_LZW && !lzwFresh_) RETURN_IF_FAILED(lzw_.Restart());
        lzwFresh_ = false;
    }
    switch (compression_) {
    case TIFF_COMPRESSION_LZW:
        return lzw_.Encode(row, rowBytes_);
    case TIFF_COMPRESSION_PACKBITS: {
        PackBitsAdapter adapter(counter_);
        if (EncodePackBitsRow(row, rowBytes_, TIFF_PACKBITS_LIMITS, adapter)) return ERR_NONE;
        // The adapter's bool loses the error code, so it is taken from the counter.
        if (counter_.failure != ERR_NONE) return counter_.failure;
        return ERR_BAD_ARGUMENT;
    }
    default:
        return counter_.PutBytes(row, rowBytes_);
    }
}

ErrorCode TiffStripEncoder::EndStrip(uint64_t* byteCount) {
    *byteCount = 0;
    if (compression_ == 0) return ERR_BAD_ARGUMENT;
    // Finish runs before the count is read, so bytes it puts out are included.
    if (compression_ == TIFF_COMPRESSION_LZW && inStrip_) RETURN_IF_FAILED(lzw_.Finish());
    RETURN_IF_FAILED(counter_.failure);
    *byteCount = inStrip_ ? counter_.bytes : 0;
    inStrip_ = false;
    return ERR_NONE;
}
