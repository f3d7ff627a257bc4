// Targa files (.tga): colour-mapped, true-colour and greyscale pictures,
// uncompressed or run-length coded.
#include "thumbkp/formats/tga.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr DWORD TGA_HEADER_BYTES = 18;
constexpr BYTE TGA_TYPE_MAPPED = 1;
constexpr BYTE TGA_TYPE_TRUE_COLOR = 2;
constexpr BYTE TGA_TYPE_GREY = 3;
constexpr BYTE TGA_TYPE_RUN_LENGTH = 8;  // added to the three above
constexpr BYTE TGA_TOP_ROW_FIRST = 0x20;  // descriptor bit 5
constexpr DWORD TGA_MAP_ENTRIES = 256;
constexpr BYTE TGA_RUN_PACKET = 0x80;
constexpr DWORD TGA_LONGEST_RUN = 127;  // what the writer puts in one run packet
constexpr DWORD TGA_LONGEST_RAW = 128;  // and in one raw packet

struct TgaHeader {
    BYTE idLength;
    BYTE mapType;
    BYTE imageType;
    WORD firstEntry;
    WORD mapLength;
    BYTE entryBits;
    WORD width;
    WORD height;
    BYTE pixelBits;  // 15 is counted as 16
    BYTE descriptor;
};

BYTE BaseType(const TgaHeader& header) { return (BYTE)(header.imageType & ~TGA_TYPE_RUN_LENGTH); }
bool IsRunLength(const TgaHeader& header) { return (header.imageType & TGA_TYPE_RUN_LENGTH) != 0; }

// Only the six image types, with a pixel depth that fits the type: a
// true-colour depth in a colour-mapped file would put 3-byte pixels into an
// 8-bit row.
bool IsReadableHeader(const TgaHeader& header) {
    if (header.width <= 1 || header.height <= 1) return false;
    if (header.imageType != BaseType(header) && header.imageType != (BaseType(header) | TGA_TYPE_RUN_LENGTH))
        return false;
    switch (BaseType(header)) {
    case TGA_TYPE_MAPPED:
        return header.pixelBits == 8 && header.mapLength >= 1 && header.mapLength <= TGA_MAP_ENTRIES;
    case TGA_TYPE_GREY:
        return header.pixelBits == 8;
    case TGA_TYPE_TRUE_COLOR:
        return header.pixelBits == 16 || header.pixelBits == 24 || header.pixelBits == 32;
    default:
        return false;
    }
}

ErrorCode ReadTgaHeader(InputFile& file, TgaHeader* header) {
    BYTE bytes[TGA_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(bytes, sizeof bytes));
    header->idLength = bytes[0];
    header->mapType = bytes[1];
    header->imageType = bytes[2];
    header->firstEntry = GetLittleWord(bytes + 3);
    header->mapLength = GetLittleWord(bytes + 5);
    header->entryBits = bytes[7];
    header->width = GetLittleWord(bytes + 12);
    header->height = GetLittleWord(bytes + 14);
    header->pixelBits = bytes[16] == 15 ? 16 : bytes[16];
    header->descriptor = bytes[17];
    return IsReadableHeader(*header) ? ERR_NONE : ERR_BAD_TGA;
}

// A 5-bit component widened to 8 bits with its top 3 bits repeated below.
BYTE WidenComponent(unsigned component) { return (BYTE)(component * 8 + component / 4); }

// 16-bit pixels: bit 15 unused, then red, green, blue in 5 bits each.
void ConvertPixels16(const BYTE* in, DWORD count, BYTE* out) {
    for (DWORD index = 0; index < count; ++index, in += 2, out += 3) {
        const WORD word = GetLittleWord(in);
        out[0] = WidenComponent(word & 31);
        out[1] = WidenComponent((word >> 5) & 31);
        out[2] = WidenComponent((word >> 10) & 31);
    }
}
// 32-bit pixels: blue, green, red and a fourth byte that is dropped.
void ConvertPixels32(const BYTE* in, DWORD count, BYTE* out) {
    for (DWORD index = 0; index < count; ++index, in += 4, out += 3) std::memcpy(out, in, 3);
}

// Colour-map entries of 15 and 16 bits are words of 5-bit components in the
// high bits of their bytes; 32-bit entries are blue, green, red and a byte
// that is ignored; every other size is 3 bytes, blue, green, red.
DWORD MapEntryBytes(BYTE entryBits) {
    if (entryBits == 15 || entryBits == 16) return 2;
    if (entryBits == 32) return 4;
    return 3;
}

RGBQUAD MapEntry(const BYTE* entry, DWORD entryBytes) {
    if (entryBytes == 2) {
        const WORD word = GetLittleWord(entry);
        return RGBQUAD{(BYTE)((word & 31) << 3), (BYTE)(((word >> 5) & 31) << 3), (BYTE)(((word >> 10) & 31) << 3), 0};
    }
    return RGBQUAD{entry[0], entry[1], entry[2], 0};
}

// The colour table of the image from the map (colour-mapped files) or the
// grey ramp; a map that the image does not use is skipped. The reader stands
// behind the ID bytes.
ErrorCode ReadColorTable(PieceReader& reader, const TgaHeader& header, RGBQUAD* colors) {
    if (BaseType(header) == TGA_TYPE_MAPPED) {
        const DWORD entryBytes = MapEntryBytes(header.entryBits);
        BYTE map[TGA_MAP_ENTRIES * 4];
        RETURN_IF_FAILED(reader.ReadExact(map, (size_t)header.mapLength * entryBytes));
        // Entries below the first stay black; those from 256 on are dropped.
        for (DWORD index = 0; index < header.mapLength && header.firstEntry + index < TGA_MAP_ENTRIES; ++index)
            colors[header.firstEntry + index] = MapEntry(map + index * entryBytes, entryBytes);
        return ERR_NONE;
    }
    if (BaseType(header) == TGA_TYPE_GREY)
        for (DWORD index = 0; index < TGA_MAP_ENTRIES; ++index)
            colors[index] = RGBQUAD{(BYTE)index, (BYTE)index, (BYTE)index, 0};
    if (header.mapType != 1) return ERR_NONE;
    const uint64_t mapBytes = (uint64_t)header.mapLength * ((header.entryBits + 1u) / 8u);
    if (reader.Skip(mapBytes) != mapBytes) return reader.ShortReadError();
    return ERR_NONE;
}

// The pixels of the file into the image's rows: raw, or packets that run on
// across the end of a row. A pixel value is kept in the image's own layout
// (an index, or blue, green, red). Uncompressed pixels that the image holds
// as the file does (8 and 24 bits) go from the file straight into the rows,
// in pieces of at most 10240 bytes; the rest pass through the piece reader.
class TgaPixelReader {
public:
    TgaPixelReader(InputFile& file, PieceReader& reader, const TgaHeader& header)
        : file_(file),
          reader_(reader),
          width_(header.width),
          fileBytes_(header.pixelBits / 8u),
          imageBytes_(header.pixelBits == 8 ? 1u : 3u),
          packets_(IsRunLength(header)),
          straight_(!packets_ && fileBytes_ == imageBytes_) {}

    // Takes over from the piece reader, which stands at the first pixel.
    ErrorCode Begin() {
        if (!straight_) return ERR_NONE;
        return file_.Seek(reader_.Position());
    }
    // Fills one row; false when the file ended first (or could not be read:
    // see Status).
    bool ReadRow(BYTE* row) {
        if (straight_) return ReadRowStraight(row);
        return packets_ ? ReadPacketRow(row) : ReadPixels(row, width_);
    }
    // ERR_NONE, or the read error that ended the pixels.
    ErrorCode Status() const { return status_ != ERR_NONE ? status_ : reader_.Status(); }

private:
    bool ReadRowStraight(BYTE* row);
    bool ReadPacketRow(BYTE* row);
    bool ReadPixels(BYTE* out, DWORD count);
    void FillRun(BYTE* out, DWORD count) const;

    InputFile& file_;
    PieceReader& reader_;
    const DWORD width_;
    const DWORD fileBytes_;
    const DWORD imageBytes_;
    const bool packets_;
    const bool straight_;
    ErrorCode status_ = ERR_NONE;
    DWORD packetLeft_ = 0;  // pixels of the current packet still to come
    bool inRun_ = false;
    BYTE runValue_[3] = {};
};

bool TgaPixelReader::ReadRowStraight(BYTE* row) {
    const size_t bytes = (size_t)width_ * fileBytes_;
    for (size_t done = 0; done < bytes;) {
        const size_t wanted = std::min<size_t>(bytes - done, FILE_PIECE_BYTES);
        size_t got = 0;
        status_ = file_.Read(row + done, wanted, &got);
        done += got;
        if (status_ != ERR_NONE || got < wanted) {
            // A pixel cut by the end of the file stays black.
            std::memset(row + done - done % fileBytes_, 0, done % fileBytes_);
            return false;
        }
    }
    return true;
}

bool TgaPixelReader::ReadPixels(BYTE* out, DWORD count) {
    if (fileBytes_ == imageBytes_) {
        const size_t wanted = (size_t)count * fileBytes_;
        const size_t got = reader_.Read(out, wanted);
        // A pixel cut by the end of the file stays black.
        if (got < wanted) std::memset(out + got - got % fileBytes_, 0, got % fileBytes_);
        return got == wanted;
    }
    BYTE piece[4096];
    const DWORD perPiece = sizeof piece / fileBytes_;
    while (count > 0) {
        const DWORD take = std::min(count, perPiece);
        const size_t got = reader_.Read(piece, (size_t)take * fileBytes_);
        const DWORD whole = (DWORD)(got / fileBytes_);
        if (fileBytes_ == 2)
            ConvertPixels16(piece, whole, out);
        else
            ConvertPixels32(piece, whole, out);
        if (whole < take) return false;
        out += (size_t)take * imageBytes_;
        count -= take;
    }
    return true;
}

void TgaPixelReader::FillRun(BYTE* out, DWORD count) const {
    if (imageBytes_ == 1) {
        std::memset(out, runValue_[0], count);
        return;
    }
    for (DWORD index = 0; index < count; ++index, out += 3) std::memcpy(out, runValue_, 3);
}

bool TgaPixelReader::ReadPacketRow(BYTE* row) {
    DWORD x = 0;
    while (x < width_) {
        if (packetLeft_ == 0) {
            BYTE control = 0;
            if (!reader_.Next(&control)) return false;
            packetLeft_ = (control & 0x7Fu) + 1;
            inRun_ = (control & TGA_RUN_PACKET) != 0;
            // A run's value is read once, even when the run goes on into the
            // next row.
            if (inRun_ && !ReadPixels(runValue_, 1)) return false;
        }
        const DWORD take = std::min(packetLeft_, width_ - x);
        BYTE* out = row + (size_t)x * imageBytes_;
        if (inRun_)
            FillRun(out, take);
        else if (!ReadPixels(out, take))
            return false;
        packetLeft_ -= take;
        x += take;
    }
    return true;
}

ErrorCode ReadTgaImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    TgaHeader header;
    RETURN_IF_FAILED(ReadTgaHeader(file, &header));
    const WORD bitCount = BaseType(header) == TGA_TYPE_TRUE_COLOR ? 24 : 8;
    // A run packet of one control byte and one pixel makes at most 128 pixels.
    const uint64_t declared = (uint64_t)header.width * header.height * (header.pixelBits / 8u);
    const uint64_t before = 18u + header.idLength + (uint64_t)header.mapLength * ((header.entryBits + 1u) / 8u);
    RETURN_IF_FAILED(CheckStoredImageData(declared, file.Length() > before ? file.Length() - before : 0,
                                          IsRunLength(header) ? 128 : 1));
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(header.width, header.height, bitCount, ERR_OUT_OF_MEMORY));
    // Progress goes by rows, so the reader itself reports nothing.
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    if (reader.Skip(header.idLength) != header.idLength) return reader.ShortReadError();
    RETURN_IF_FAILED(ReadColorTable(reader, header, builder.colors()));

    TgaPixelReader pixels(file, reader, header);
    RETURN_IF_FAILED(pixels.Begin());
    const bool topRowFirst = (header.descriptor & TGA_TOP_ROW_FIRST) != 0;
    const DWORD height = header.height;
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row + 1, height));
        // Data that ends early leaves the rows not reached black; a read
        // error is an error.
        if (!pixels.ReadRow(ImageRow(builder.block(), topRowFirst ? height - 1 - row : row))) break;
    }
    RETURN_IF_FAILED(pixels.Status());
    file.Close();
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadTga(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadTgaImage(progressWindow, file, image);
}

// ---- WriteTga -------------------------------------------------------------------

namespace {

// A row's pixels as the file holds them: each value is the pixel's bytes in
// file order, least significant first.
class TgaRowPixels {
public:
    TgaRowPixels(const BYTE* row, int pixelKind) : row_(row), kind_(pixelKind) {}
    DWORD Bytes() const { return kind_ == TGA_PIXELS_MAPPED_8 ? 1u : kind_ == TGA_PIXELS_RGB_16 ? 2u : 3u; }
    DWORD At(DWORD x) const {
        if (kind_ == TGA_PIXELS_MAPPED_8) return row_[x];
        const BYTE* pixel = row_ + 3 * (size_t)x;
        if (kind_ == TGA_PIXELS_RGB_24) return pixel[0] | (DWORD)pixel[1] << 8 | (DWORD)pixel[2] << 16;
        // Red, green, blue in 5 bits each below an unused bit 15.
        return (DWORD)(pixel[2] >> 3) << 10 | (DWORD)(pixel[1] >> 3) << 5 | (DWORD)(pixel[0] >> 3);
    }

private:
    const BYTE* row_;
    int kind_;
};

ErrorCode PutPixel(PieceWriter& writer, DWORD value, DWORD bytes) {
    for (DWORD index = 0; index < bytes; ++index) RETURN_IF_FAILED(writer.Put((BYTE)(value >> (8 * index))));
    return ERR_NONE;
}

ErrorCode WriteRawPacket(PieceWriter& writer, const TgaRowPixels& pixels, DWORD first, DWORD count) {
    if (count == 0) return ERR_NONE;
    RETURN_IF_FAILED(writer.Put((BYTE)(count - 1)));
    for (DWORD x = first; x < first + count; ++x) RETURN_IF_FAILED(PutPixel(writer, pixels.At(x), pixels.Bytes()));
    return ERR_NONE;
}

// Packets never cross rows: runs of 2 to 127 equal pixels, and raw packets of
// up to 128 pixels that gather the pixels between runs.
ErrorCode WritePacketRow(PieceWriter& writer, const TgaRowPixels& pixels, DWORD width) {
    DWORD rawFirst = 0, rawCount = 0;
    for (DWORD x = 0; x < width;) {
        const DWORD value = pixels.At(x);
        DWORD count = 1;
        while (x + count < width && count < TGA_LONGEST_RUN && pixels.At(x + count) == value) ++count;
        if (count == 1) {
            if (rawCount == 0) rawFirst = x;
            if (++rawCount == TGA_LONGEST_RAW) {
                RETURN_IF_FAILED(WriteRawPacket(writer, pixels, rawFirst, rawCount));
                rawCount = 0;
            }
            ++x;
            continue;
        }
        RETURN_IF_FAILED(WriteRawPacket(writer, pixels, rawFirst, rawCount));
        rawCount = 0;
        RETURN_IF_FAILED(writer.Put((BYTE)(TGA_RUN_PACKET + count - 1)));
        RETURN_IF_FAILED(PutPixel(writer, value, pixels.Bytes()));
        x += count;
    }
    return WriteRawPacket(writer, pixels, rawFirst, rawCount);
}

ErrorCode WriteRawRow(PieceWriter& writer, const BYTE* row, const TgaRowPixels& pixels, DWORD width) {
    // 8- and 24-bit pixels are the image's own bytes.
    if (pixels.Bytes() != 2) return writer.Write(row, (size_t)width * pixels.Bytes());
    for (DWORD x = 0; x < width; ++x) RETURN_IF_FAILED(PutPixel(writer, pixels.At(x), 2));
    return ERR_NONE;
}

ErrorCode WriteTgaHeaderAndMap(PieceWriter& writer, const BYTE* block, int pixelKind, bool compress) {
    const BITMAPINFOHEADER& image = *ImageHeader(block);
    const bool mapped = pixelKind == TGA_PIXELS_MAPPED_8;
    BYTE header[TGA_HEADER_BYTES] = {};
    header[1] = mapped ? 1 : 0;
    header[2] = (BYTE)((mapped ? TGA_TYPE_MAPPED : TGA_TYPE_TRUE_COLOR) + (compress ? TGA_TYPE_RUN_LENGTH : 0));
    PutLittleWord(header + 5, mapped ? (WORD)TGA_MAP_ENTRIES : 0);
    header[7] = mapped ? 24 : 0;
    PutLittleWord(header + 12, (WORD)image.biWidth);
    PutLittleWord(header + 14, (WORD)image.biHeight);
    header[16] = (BYTE)(mapped ? 8 : pixelKind == TGA_PIXELS_RGB_16 ? 16 : 24);
    RETURN_IF_FAILED(writer.Write(header, sizeof header));
    if (!mapped) return ERR_NONE;
    const RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < TGA_MAP_ENTRIES; ++index) {
        // The image may declare fewer entries; the rest of the map is black.
        const RGBQUAD color = index < image.biClrUsed ? colors[index] : RGBQUAD{0, 0, 0, 0};
        const BYTE entry[3] = {color.rgbBlue, color.rgbGreen, color.rgbRed};
        RETURN_IF_FAILED(writer.Write(entry, sizeof entry));
    }
    return ERR_NONE;
}

ErrorCode WriteTgaFile(HWND progressWindow, const char* path, const BYTE* block, int pixelKind, bool compress) {
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    RETURN_IF_FAILED(WriteTgaHeaderAndMap(writer, block, pixelKind, compress));
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth, height = (DWORD)header.biHeight;
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row + 1, height));
        const BYTE* bits = ImageRow(block, row);
        const TgaRowPixels pixels(bits, pixelKind);
        RETURN_IF_FAILED(compress ? WritePacketRow(writer, pixels, width) : WriteRawRow(writer, bits, pixels, width));
    }
    RETURN_IF_FAILED(writer.Flush());
    return file.Keep();
}

// The image must hold what its header says (a writer never reads past it),
// in the depth of the pixel kind and a size the file's 16-bit fields take.
bool IsWritableImage(ImageHandle image, const BYTE* block, int pixelKind) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const WORD bits = pixelKind == TGA_PIXELS_MAPPED_8 ? 8 : 24;
    if (header.biSize != 40 || header.biCompression != BI_RGB || header.biBitCount != bits) return false;
    if (header.biClrUsed > TGA_MAP_ENTRIES || header.biWidth > 0xFFFF || header.biHeight > 0xFFFF) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, bits, header.biClrUsed, &total)) return false;
    return GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteTga(HWND progressWindow, const char* path, ImageHandle image, int pixelKind, bool compress) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    if (pixelKind < TGA_PIXELS_MAPPED_8 || pixelKind > TGA_PIXELS_RGB_24) return ERR_BAD_ARGUMENT;
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, block, pixelKind)) return ERR_BAD_ARGUMENT;
    return WriteTgaFile(progressWindow, path, block, pixelKind, compress);
}
