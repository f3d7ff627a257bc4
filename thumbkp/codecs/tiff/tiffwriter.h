// The parts of a tagged image file that its writer puts together from bytes
// alone: the directory's 12-byte entries and the strip coder, which takes the
// rows of an image one after another and codes them strip by strip as they
// are stored uncompressed, PackBits packed (each row on its own) or LZW coded
// (one stream over all the rows of a strip). Where the bytes go is the
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/lzw.h"
#include "thumbkp/codecs/packbits.h"

// The compressions the writer offers.
enum : WORD {
    TIFF_COMPRESSION_NONE = 1,
    TIFF_COMPRESSION_LZW = 5,
    TIFF_COMPRESSION_PACKBITS = 32773,
};

// Field types of directory entries.
enum : WORD {
    TIFF_TYPE_SHORT = 3,
    TIFF_TYPE_LONG = 4,
    TIFF_TYPE_RATIONAL = 5,
};

constexpr size_t TIFF_ENTRY_BYTES = 12;

// One little-endian directory entry at `at`: tag, type, count, then the value
// or offset field. A SHORT value stands in the field's first two bytes.
void PutTiffEntry(BYTE* at, WORD tag, WORD type, DWORD count, DWORD value);

// Where the strip coder's bytes go, in order.
class TiffByteSink {
public:
    virtual ErrorCode PutBytes(const BYTE* bytes, size_t count) = 0;

protected:
    ~TiffByteSink() = default;
};

class TiffStripEncoder {
public:
    // Rows of `rowBytes` bytes in the compression; the LZW tables are had
    // here. ERR_BAD_ARGUMENT for another compression or no sink,
    // ERR_OUT_OF_MEMORY.
    ErrorCode Start(WORD compression, size_t rowBytes, TiffByteSink* sink);
    // The next row of the current strip (a strip begins with its first row).
    ErrorCode PutRow(const BYTE* row);
    // Ends the current strip and gives the bytes it took in *byteCount.
    ErrorCode EndStrip(uint64_t* byteCount);

private:
    // Counts a strip's bytes on their way to the caller's sink. The LZW
    // encoder puts its bytes here directly; PackBits rows come through
    // PackBitsAdapter, whose PutBytes answers a bool.
    class CountingSink final : public LzwByteSink {
    public:
        ErrorCode PutBytes(const BYTE* bytes, size_t count) override;

        TiffByteSink* target = nullptr;
        uint64_t bytes = 0;
        ErrorCode failure = ERR_NONE;  // the first failure of the target
    };
    class PackBitsAdapter final : public PackBitsSink {
    public:
        explicit PackBitsAdapter(CountingSink& counter) : counter_(counter) {}
        bool PutBytes(const BYTE* bytes, size_t count) override { return counter_.PutBytes(bytes, count) == ERR_NONE; }

    private:
        CountingSink& counter_;
    };

    WORD compression_ = 0;
    size_t rowBytes_ = 0;
    CountingSink counter_;
    LzwEncoder lzw_;
    bool lzwFresh_ = false;  // the LZW stream has begun (Start or Restart) and nothing is coded yet
    bool inStrip_ = false;
};
