// GIF files (versions 87a and 89a, also behind a 128-byte MacBinary header).
#include "thumbkp/formats/gif.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/lzw.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr DWORD SCREEN_BYTES = 13;
constexpr DWORD DESCRIPTOR_BYTES = 10;
constexpr uint64_t MACBINARY_HEADER_BYTES = 128;
constexpr BYTE IMAGE_SEPARATOR = 0x2C;
constexpr BYTE EXTENSION_INTRODUCER = 0x21;
constexpr BYTE TRAILER = 0x3B;
constexpr BYTE LABEL_PLAIN_TEXT = 0x01;
constexpr BYTE LABEL_GRAPHIC_CONTROL = 0xF9;
constexpr BYTE LABEL_COMMENT = 0xFE;
constexpr BYTE LABEL_APPLICATION = 0xFF;
constexpr BYTE FLAG_TABLE = 0x80;
constexpr BYTE FLAG_INTERLACED = 0x40;

// The reader's work buffer: the colour table in its first 768 bytes, a data
// sub-block (at most 255 bytes) behind it.
constexpr DWORD TABLE_BYTES = 768;
constexpr DWORD READER_WORK_BYTES = 1200;
// Pixels are decoded (and, for 1- and 4-bit images, unpacked for the encoder)
// this many at a time.
constexpr size_t PIXEL_CHUNK = 256;

// ---- row order ------------------------------------------------------------------

struct RowPass {
    DWORD start;
    DWORD step;
};
// Interlaced rows come in four passes: every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1.
constexpr RowPass kInterlacePasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// The rows of a picture in the order the file holds them, counted from the
// top; a pass without rows (pictures under 8 rows) is passed over.
class GifRowOrder {
public:
    GifRowOrder(DWORD height, bool interlaced) : height_(height), interlaced_(interlaced) {}
    DWORD row() const { return row_; }
    DWORD done() const { return done_; }
    // Moves on to the next row; false once every row has had its turn.
    bool Next() {
        if (++done_ >= height_) return false;
        if (!interlaced_) {
            ++row_;
            return true;
        }
        row_ += kInterlacePasses[pass_].step;
        while (row_ >= height_) {
            if (++pass_ == 4) return false;
            row_ = kInterlacePasses[pass_].start;
        }
        return true;
    }

private:
    DWORD height_;
    bool interlaced_;
    DWORD row_ = 0;
    DWORD done_ = 0;
    unsigned pass_ = 0;
};

// The image row of picture row `top` (the image keeps the bottom row first).
template <typename Byte>
Byte* PictureRow(Byte* bits, DWORD stride, DWORD height, DWORD top) {
    return bits + (size_t)(height - 1 - top) * stride;
}

// ---- ReadGif ----------------------------------------------------------------------

bool IsGifSignature(const BYTE* screen) {
    return screen[0] == 'G' && screen[1] == 'I' && screen[2] == 'F' && screen[3] == '8' && screen[5] == 'a';
}

// The header and logical screen descriptor, at the start or behind a
// MacBinary header.
ErrorCode ReadScreen(InputFile& file, BYTE* screen) {
    RETURN_IF_FAILED(file.ReadExact(screen, SCREEN_BYTES));
    if (IsGifSignature(screen)) return ERR_NONE;
    RETURN_IF_FAILED(file.Seek(MACBINARY_HEADER_BYTES));
    RETURN_IF_FAILED(file.ReadExact(screen, SCREEN_BYTES));
    return IsGifSignature(screen) ? ERR_NONE : ERR_BAD_GIF;
}

// The larger of the colour resolution and the table size, as a depth the
// image layout has.
WORD DepthOfScreen(BYTE flags) {
    const unsigned resolution = ((flags >> 4) & 7) + 1;
    const unsigned tableBits = (flags & 7) + 1;
    const unsigned bits = std::max(resolution, tableBits);
    if (bits == 1) return 1;
    if (bits <= 4) return 4;
    return 8;
}

// Data sub-blocks up to the zero length; `scratch` holds one.
ErrorCode SkipSubBlocks(InputFile& file, BYTE* scratch) {
    for (;;) {
        BYTE length = 0;
        RETURN_IF_FAILED(file.ReadExact(&length, 1));
        if (length == 0) return ERR_NONE;
        RETURN_IF_FAILED(file.ReadExact(scratch, length));
    }
}

// One extension, from its label on.
ErrorCode SkipExtension(InputFile& file, BYTE* scratch) {
    BYTE label = 0;
    RETURN_IF_FAILED(file.ReadExact(&label, 1));
    BYTE length = 0;
    switch (label) {
    case LABEL_PLAIN_TEXT:
    case LABEL_APPLICATION:
        RETURN_IF_FAILED(file.ReadExact(&length, 1));
        RETURN_IF_FAILED(file.ReadExact(scratch, length));
        return SkipSubBlocks(file, scratch);
    case LABEL_GRAPHIC_CONTROL:
        // Its one block and the terminator are read as they are, whatever
        // the terminator holds.
        RETURN_IF_FAILED(file.ReadExact(&length, 1));
        RETURN_IF_FAILED(file.ReadExact(scratch, (size_t)length + 1));
        return ERR_NONE;
    case LABEL_COMMENT:
        return SkipSubBlocks(file, scratch);
    default:
        return ERR_BAD_GIF;
    }
}

// Reads blocks up to the first image descriptor.
ErrorCode FindImageDescriptor(InputFile& file, BYTE* descriptor, BYTE* scratch) {
    for (;;) {
        RETURN_IF_FAILED(file.ReadExact(descriptor, DESCRIPTOR_BYTES));
        if (descriptor[0] == IMAGE_SEPARATOR) return ERR_NONE;
        if (descriptor[0] != EXTENSION_INTRODUCER) return ERR_BAD_GIF;
        RETURN_IF_FAILED(file.Seek(file.Position() - (DESCRIPTOR_BYTES - 1)));
        RETURN_IF_FAILED(SkipExtension(file, scratch));
    }
}

struct GifPicture {
    LONG width;
    LONG height;
    WORD depth;
    bool interlaced;
    DWORD tableEntries;  // of the table read last (0 for none)
};

// Puts `count` decoded pixels at x of a zeroed row, masked to the depth.
void PlacePixels(BYTE* row, WORD depth, DWORD x, const BYTE* pixels, size_t count) {
    if (depth == 4) {
        for (size_t index = 0; index < count; ++index, ++x)
            row[x / 2] |= (BYTE)((pixels[index] & 15) << (x % 2 ? 0 : 4));
    } else {
        for (size_t index = 0; index < count; ++index, ++x)
            row[x / 8] |= (BYTE)((pixels[index] & 1) << (7 - x % 8));
    }
}

// Decodes the image data into the rows of the locked image. ERR_NONE at the
// end code or once every row is filled, 503 when the data runs out or breaks
// off; 100 or 202 from the reader.
ErrorCode DecodeGifRows(HWND progressWindow, PieceReader& reader, LzwDecoder& decoder, BYTE* subBlock,
                        const GifPicture& picture, BYTE* bits) {
    const DWORD width = (DWORD)picture.width;
    const DWORD height = (DWORD)picture.height;
    const DWORD stride = (DWORD)RowStride64(width, picture.depth);
    GifRowOrder order(height, picture.interlaced);
    BYTE* row = PictureRow(bits, stride, height, order.row());
    DWORD x = 0;
    BYTE chunk[PIXEL_CHUNK];
    for (;;) {
        size_t produced = 0;
        LzwStatus status;
        if (picture.depth == 8) {
            status = decoder.Decode(row + x, width - x, &produced);
        } else {
            status = decoder.Decode(chunk, std::min<size_t>(PIXEL_CHUNK, width - x), &produced);
            PlacePixels(row, picture.depth, x, chunk, produced);
        }
        x += (DWORD)produced;
        if (x == width) {
            if (!order.Next()) return ERR_NONE;
            row = PictureRow(bits, stride, height, order.row());
            x = 0;
        }
        if (status == LzwStatus::End) return ERR_NONE;
        if (status == LzwStatus::CutShort) return ERR_UNEXPECTED_EOF;
        if (status != LzwStatus::NeedInput) continue;
        RETURN_IF_FAILED(ReportProgress(progressWindow, (WPARAM)((uint64_t)order.done() * 100 / height)));
        BYTE length = 0;
        if (!reader.Next(&length) || reader.Read(subBlock, length) != length) {
            RETURN_IF_FAILED(reader.Status());
            return ERR_UNEXPECTED_EOF;
        }
        decoder.Feed(subBlock, length);
    }
}

ErrorCode ReadGifImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    BYTE screen[SCREEN_BYTES];
    RETURN_IF_FAILED(ReadScreen(file, screen));
    GifPicture picture = {GetLittleWord(screen + 6), GetLittleWord(screen + 8), DepthOfScreen(screen[10]), false, 0};

    WorkBuffer work;
    RETURN_IF_FAILED(work.Allocate(READER_WORK_BYTES));
    BYTE* table = work.data();
    BYTE* scratch = work.data() + TABLE_BYTES;
    if (screen[10] & FLAG_TABLE) {
        picture.tableEntries = 1u << ((screen[10] & 7) + 1);
        RETURN_IF_FAILED(file.ReadExact(table, 3u * picture.tableEntries));
    }
    BYTE descriptor[DESCRIPTOR_BYTES];
    RETURN_IF_FAILED(FindImageDescriptor(file, descriptor, scratch));
    if (const WORD width = GetLittleWord(descriptor + 5)) picture.width = width;
    if (const WORD height = GetLittleWord(descriptor + 7)) picture.height = height;
    picture.interlaced = (descriptor[9] & FLAG_INTERLACED) != 0;
    if (descriptor[9] & FLAG_TABLE) {
        picture.tableEntries = 1u << ((descriptor[9] & 7) + 1);
        RETURN_IF_FAILED(file.ReadExact(table, 3u * picture.tableEntries));
    }
    if (picture.width == 0 || picture.height == 0) return ERR_BAD_GIF;

    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(picture.width, picture.height, picture.depth, ERR_BAD_GIF));
    RGBQUAD* colors = builder.colors();
    const DWORD entries = std::min(picture.tableEntries, FullColorCount(picture.depth));
    for (DWORD index = 0; index < entries; ++index)
        colors[index] = RGBQUAD{table[3 * index + 2], table[3 * index + 1], table[3 * index], 0};

    LzwDecoder decoder;
    BYTE minimumCodeSize = 0;
    RETURN_IF_FAILED(file.ReadExact(&minimumCodeSize, 1));
    // Codes of 1 to 8 bits are pixels a table can hold; anything else is no
    // GIF data this reader can decode.
    if (minimumCodeSize == 0 || minimumCodeSize > 8) return ERR_BAD_GIF;
    RETURN_IF_FAILED(decoder.Start(GifLzwParameters(minimumCodeSize)));
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());

    const ErrorCode decoded = DecodeGifRows(progressWindow, reader, decoder, scratch, picture, builder.bits());
    if (decoded != ERR_NONE && decoded != ERR_UNEXPECTED_EOF) return decoded;
    file.Close();
    RETURN_IF_FAILED(ReportProgress(progressWindow, 100));
    builder.Deliver(image);
    return decoded;
}

}  // namespace

ErrorCode ReadGif(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadGifImage(progressWindow, file, image);
}

// ---- WriteGif -------------------------------------------------------------------

namespace {

constexpr DWORD OUTPUT_BYTES = 10240;
constexpr size_t SUB_BLOCK_DATA = 254;
// 40 sub-blocks of a length byte and 254 data bytes.
constexpr size_t OUTPUT_FLUSH_BYTES = 40 * (SUB_BLOCK_DATA + 1);

// Packs the encoder's bytes into data sub-blocks of 254 bytes and writes them
// 40 blocks at a time; Finish writes the last block, the zero-length block and
// the trailer.
class GifSubBlockSink final : public LzwByteSink {
public:
    explicit GifSubBlockSink(OutputFile& file) : file_(file) {}
    ErrorCode Begin() {
        RETURN_IF_FAILED(buffer_.Allocate(OUTPUT_BYTES));
        blockStart_ = 0;
        used_ = 1;
        return ERR_NONE;
    }
    ErrorCode PutBytes(const BYTE* bytes, size_t count) override {
        BYTE* buffer = buffer_.data();
        for (size_t index = 0; index < count; ++index) {
            buffer[used_++] = bytes[index];
            if (used_ - blockStart_ - 1 < SUB_BLOCK_DATA) continue;
            buffer[blockStart_] = (BYTE)SUB_BLOCK_DATA;
            if (used_ == OUTPUT_FLUSH_BYTES) {
                RETURN_IF_FAILED(file_.Write(buffer, used_));
                used_ = 0;
            }
            blockStart_ = used_++;
        }
        return ERR_NONE;
    }
    ErrorCode Finish() {
        const size_t data = used_ - blockStart_ - 1;
        if (data > 0)
            buffer_.data()[blockStart_] = (BYTE)data;
        else
            used_ = blockStart_;  // a block without data is dropped
        buffer_.data()[used_++] = 0;
        buffer_.data()[used_++] = TRAILER;
        return file_.Write(buffer_.data(), used_);
    }

private:
    OutputFile& file_;
    WorkBuffer buffer_;
    size_t blockStart_ = 0;  // where the current block's length byte goes
    size_t used_ = 0;
};

// Screen flags: a global table of 2^depth entries, the colour resolution the
// same number of bits.
BYTE ScreenFlags(WORD bitCount) {
    if (bitCount == 1) return 0x80;
    if (bitCount == 4) return 0xB3;
    return 0xF7;
}

// Header, screen, global table, image descriptor and the minimum code size.
ErrorCode WriteGifHead(OutputFile& file, const BYTE* block, bool version89a, bool interlaced, int rootCodeSize) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    BYTE head[SCREEN_BYTES + 3 * 256 + DESCRIPTOR_BYTES + 1] = {};
    std::memcpy(head, version89a ? "GIF89a" : "GIF87a", 6);
    PutLittleWord(head + 6, (WORD)header.biWidth);
    PutLittleWord(head + 8, (WORD)header.biHeight);
    head[10] = ScreenFlags(header.biBitCount);
    BYTE* at = head + SCREEN_BYTES;
    const RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < FullColorCount(header.biBitCount); ++index) {
        *at++ = colors[index].rgbRed;
        *at++ = colors[index].rgbGreen;
        *at++ = colors[index].rgbBlue;
    }
    at[0] = IMAGE_SEPARATOR;
    PutLittleWord(at + 5, (WORD)header.biWidth);
    PutLittleWord(at + 7, (WORD)header.biHeight);
    at[9] = interlaced ? FLAG_INTERLACED : 0;
    at[DESCRIPTOR_BYTES] = (BYTE)rootCodeSize;
    return file.Write(head, (size_t)(at + DESCRIPTOR_BYTES + 1 - head));
}

// Unpacks 1- and 4-bit rows for the encoder, a chunk at a time.
ErrorCode EncodeRow(LzwEncoder& encoder, const BYTE* row, DWORD width, WORD bitCount) {
    if (bitCount == 8) return encoder.Encode(row, width);
    BYTE chunk[PIXEL_CHUNK];
    for (DWORD x = 0; x < width;) {
        const size_t count = std::min<size_t>(PIXEL_CHUNK, width - x);
        for (size_t index = 0; index < count; ++index, ++x)
            chunk[index] = bitCount == 4 ? (BYTE)((row[x / 2] >> (x % 2 ? 0 : 4)) & 15)
                                         : (BYTE)((row[x / 8] >> (7 - x % 8)) & 1);
        RETURN_IF_FAILED(encoder.Encode(chunk, count));
    }
    return ERR_NONE;
}

ErrorCode WriteGifFile(HWND progressWindow, const char* path, const BYTE* block, bool version89a, bool interlaced) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    // 1-bit pictures take 2-bit codes: GIF has no smaller minimum code size.
    const int rootCodeSize = header.biBitCount == 1 ? 2 : header.biBitCount;
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    GifSubBlockSink sink(file);
    RETURN_IF_FAILED(sink.Begin());
    RETURN_IF_FAILED(WriteGifHead(file, block, version89a, interlaced, rootCodeSize));
    LzwEncoder encoder;
    RETURN_IF_FAILED(encoder.Start(GifLzwParameters(rootCodeSize), &sink));

    const DWORD width = (DWORD)header.biWidth;
    const DWORD height = (DWORD)header.biHeight;
    const DWORD stride = RowStride(header);
    const BYTE* bits = ImageBits(block);
    GifRowOrder order(height, interlaced);
    do {
        RETURN_IF_FAILED(EncodeRow(encoder, PictureRow(bits, stride, height, order.row()), width, header.biBitCount));
        RETURN_IF_FAILED(ReportProgress(progressWindow, (WPARAM)((uint64_t)(order.done() + 1) * 100 / height)));
    } while (order.Next());
    RETURN_IF_FAILED(encoder.Finish());
    RETURN_IF_FAILED(sink.Finish());
    RETURN_IF_FAILED(file.Keep());
    return ReportProgress(progressWindow, 100);
}

// The image must be a normalised palette image that holds what its header
// says, within the 16-bit sizes of a GIF file.
bool IsWritableImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD full = FullColorCount(header.biBitCount);
    if (header.biSize != 40 || full == 0 || header.biCompression != BI_RGB || header.biClrUsed < full ||
        header.biClrUsed > 256)
        return false;
    if (header.biWidth > 0xFFFF || header.biHeight > 0xFFFF) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total))
        return false;
    return GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteGif(HWND progressWindow, const char* path, ImageHandle image, int versionFlag, int interlaceFlag) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, block)) return ERR_BAD_ARGUMENT;
    return WriteGifFile(progressWindow, path, block, versionFlag != 0, interlaceFlag != 0);
}
