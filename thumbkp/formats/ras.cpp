// Sun raster files (.ras): standard (type 1) files of 1, 8, 24 and 32 bits.
#include "thumbkp/formats/ras.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr DWORD RAS_MAGIC = 0x59A66A95;
constexpr DWORD RAS_TYPE_STANDARD = 1;
constexpr DWORD RAS_MAP_RGB = 1;
constexpr size_t RAS_HEADER_BYTES = 32;
// A colour map is at most this long; anything longer is a damaged header.
constexpr DWORD RAS_MAP_LIMIT = 65536;
// Writing gathers rows in a buffer of this many bytes.
constexpr DWORD RAS_WRITE_BUFFER_BYTES = 32000;

struct RasHeader {
    DWORD width;
    DWORD height;
    DWORD depth;
    DWORD length;  // bytes of image data
    DWORD type;
    DWORD mapType;
    DWORD mapLength;
};

ErrorCode ReadRasHeader(InputFile& file, RasHeader* header) {
    BYTE bytes[RAS_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(bytes, sizeof bytes));
    if (GetBigDword(bytes) != RAS_MAGIC) return ERR_BAD_RAS;
    header->width = GetBigDword(bytes + 4);
    header->height = GetBigDword(bytes + 8);
    header->depth = GetBigDword(bytes + 12);
    header->length = GetBigDword(bytes + 16);
    header->type = GetBigDword(bytes + 20);
    header->mapType = GetBigDword(bytes + 24);
    header->mapLength = GetBigDword(bytes + 28);
    if (header->type != RAS_TYPE_STANDARD) return ERR_RAS_TYPE;
    const DWORD depth = header->depth;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return ERR_BAD_RAS;
    return ERR_NONE;
}

// The colour table of the image from the file's map (all red bytes, then all
// green, then all blue). A 1-bit file is black and white whatever its map; an
// 8-bit file without a map is a grey ramp, as other readers show it; entries
// a short map leaves out stay black. The map of a deeper file is skipped.
ErrorCode ReadColorMap(InputFile& file, const RasHeader& header, RGBQUAD* colors) {
    if (header.mapLength >= RAS_MAP_LIMIT) return ERR_READ_FILE;
    if (header.depth == 1) {
        colors[1] = RGBQUAD{255, 255, 255, 0};
    } else if (header.depth == 8 && header.mapLength == 0) {
        for (DWORD index = 0; index < 256; ++index) colors[index] = RGBQUAD{(BYTE)index, (BYTE)index, (BYTE)index, 0};
    }
    if (header.mapLength == 0) return ERR_NONE;
    WorkBuffer map;
    RETURN_IF_FAILED(map.Allocate(header.mapLength));
    RETURN_IF_FAILED(file.ReadExact(map.data(), header.mapLength));
    if (header.depth != 8) return ERR_NONE;
    const DWORD third = header.mapLength / 3;
    const BYTE* red = map.data();
    const BYTE* green = red + third;
    const BYTE* blue = green + third;
    for (DWORD index = 0; index < std::min<DWORD>(third, 256); ++index)
        colors[index] = RGBQUAD{blue[index], green[index], red[index], 0};
    return ERR_NONE;
}

// Copies the file's rows, top row first, into the image. The row pitch is the
// data length over the height; a pitch wider than the image row is copied
// only up to the row, a narrower one leaves the rest of the row black. Data
// that ends early leaves the rows after it black; no data at all is 202.
ErrorCode ReadRows(InputFile& file, HWND progressWindow, const RasHeader& header, BYTE* block) {
    const DWORD height = header.height;
    const DWORD pitch = header.length / height;
    const uint64_t rowBytes = header.depth == 32 ? 4ull * header.width : (header.width * (uint64_t)header.depth + 7) / 8;
    // A 32-bit row is taken in whole pixels; a part pixel is skipped.
    size_t copied = (size_t)std::min<uint64_t>(pitch, rowBytes);
    if (header.depth == 32) copied -= copied % 4;
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row + 1ull, height));
        BYTE* target = ImageRow(block, height - 1 - row);
        size_t came = 0;
        if (header.depth == 32) {
            // Each pixel is a pad byte and then blue, green, red.
            BYTE pixel[4];
            for (; came < copied && reader.Read(pixel, 4) == 4; came += 4) std::memcpy(target + came / 4 * 3, pixel + 1, 3);
        } else {
            came = reader.Read(target, copied);
            if (header.depth == 1)
                for (size_t index = 0; index < came; ++index) target[index] = (BYTE)~target[index];
        }
        if (came < copied || reader.Skip(pitch - copied) < pitch - copied) {
            RETURN_IF_FAILED(reader.Status());
            // Short data keeps the rows read; none at all is a failed read.
            if (row == 0 && came == 0) return ERR_READ_FILE;
            break;
        }
    }
    return ERR_NONE;
}

ErrorCode ReadRasImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    RasHeader header;
    RETURN_IF_FAILED(ReadRasHeader(file, &header));
    const WORD bitCount = header.depth == 32 ? 24 : (WORD)header.depth;
    // The sizes are unsigned in the file: what LONG cannot hold is refused here.
    if (header.width > (DWORD)INT32_MAX || header.height > (DWORD)INT32_MAX) return ERR_BAD_RAS;
    // Rows the file cannot hold are not made (the shape checks of the image
    // builder come first).
    const uint64_t declared = (((uint64_t)header.width * header.depth + 15u) / 16u) * 2u * header.height;
    const uint64_t before = 32u + (uint64_t)header.mapLength;
    uint64_t total = 0;
    if (ComputeImageSize(header.width, header.height, bitCount, FullColorCount(bitCount), &total))
        RETURN_IF_FAILED(CheckStoredImageData(declared, file.Length() > before ? file.Length() - before : 0, 1));
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create((LONG)header.width, (LONG)header.height, bitCount, ERR_BAD_RAS));
    RETURN_IF_FAILED(ReadColorMap(file, header, builder.colors()));
    RETURN_IF_FAILED(ReadRows(file, progressWindow, header, builder.block()));
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadRas(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadRasImage(progressWindow, file, image);
}

// ---- WriteRas -------------------------------------------------------------------

namespace {

// Bytes of a file row: the pixels' bytes rounded up to an even number.
DWORD FileRowBytes(const BITMAPINFOHEADER& header) {
    const uint64_t bytes = ((uint64_t)header.biWidth * header.biBitCount + 7) / 8;
    return (DWORD)((bytes + 1) & ~1ull);
}

// The image must be one the format holds and hold what its header says.
bool IsWritableImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biCompression != BI_RGB) return false;
    if (header.biBitCount != 1 && header.biBitCount != 8 && header.biBitCount != 24) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total)) return false;
    if (header.biBitCount != 24 && header.biClrUsed < FullColorCount(header.biBitCount)) return false;
    return GlobalSize(image) >= total;
}

// Rows gather in a buffer that goes to the file whenever the next row would
// not fit; a row longer than the whole buffer goes through it in parts.
class RowWriter {
public:
    explicit RowWriter(OutputFile& file) : file_(file) {}
    ErrorCode Begin() { return buffer_.Allocate(RAS_WRITE_BUFFER_BYTES); }
    // Room for `bytes` more, writing what has gathered if need be; returns
    // where they go and how many fit (all of them, unless the row is longer
    // than the buffer).
    ErrorCode Reserve(DWORD bytes, BYTE** target, DWORD* room) {
        if (used_ + bytes > buffer_.size()) RETURN_IF_FAILED(Flush());
        *room = std::min(bytes, buffer_.size() - used_);
        *target = buffer_.data() + used_;
        used_ += *room;
        return ERR_NONE;
    }
    ErrorCode Flush() {
        RETURN_IF_FAILED(file_.Write(buffer_.data(), used_));
        used_ = 0;
        return ERR_NONE;
    }

private:
    OutputFile& file_;
    WorkBuffer buffer_;
    DWORD used_ = 0;
};

// One file row from an image row. 1-bit rows are inverted (a set bit is
// black in the file), with their padding left clear.
ErrorCode WriteRow(RowWriter& writer, const BITMAPINFOHEADER& header, const BYTE* source, DWORD bytes) {
    const uint64_t pixelBits = (uint64_t)header.biWidth * header.biBitCount;
    for (DWORD done = 0; done < bytes;) {
        BYTE* target = nullptr;
        DWORD room = 0;
        RETURN_IF_FAILED(writer.Reserve(bytes - done, &target, &room));
        std::memcpy(target, source + done, room);
        if (header.biBitCount == 1) {
            for (DWORD index = 0; index < room; ++index) {
                const uint64_t firstBit = 8ull * (done + index);
                BYTE mask = 0xFF;
                if (firstBit >= pixelBits) mask = 0;
                else if (pixelBits - firstBit < 8) mask = (BYTE)(0xFF << (8 - (pixelBits - firstBit)));
                target[index] = (BYTE)(~target[index] & mask);
            }
        }
        done += room;
    }
    return ERR_NONE;
}

ErrorCode WriteRasFile(HWND progressWindow, const char* path, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD rowBytes = FileRowBytes(header);
    const DWORD height = (DWORD)header.biHeight;
    const bool mapped = header.biBitCount == 8;
    BYTE bytes[RAS_HEADER_BYTES];
    PutBigDword(bytes, RAS_MAGIC);
    PutBigDword(bytes + 4, (DWORD)header.biWidth);
    PutBigDword(bytes + 8, height);
    PutBigDword(bytes + 12, header.biBitCount);
    PutBigDword(bytes + 16, rowBytes * height);  // below the image's own 32-bit size
    PutBigDword(bytes + 20, RAS_TYPE_STANDARD);
    PutBigDword(bytes + 24, mapped ? RAS_MAP_RGB : 0);
    PutBigDword(bytes + 28, mapped ? 768 : 0);

    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    RowWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    RETURN_IF_FAILED(file.Write(bytes, sizeof bytes));
    if (mapped) {
        BYTE map[768];
        const RGBQUAD* colors = ImageColors(block);
        for (DWORD index = 0; index < 256; ++index) {
            map[index] = colors[index].rgbRed;
            map[256 + index] = colors[index].rgbGreen;
            map[512 + index] = colors[index].rgbBlue;
        }
        RETURN_IF_FAILED(file.Write(map, sizeof map));
    }
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row + 1ull, height));
        RETURN_IF_FAILED(WriteRow(writer, header, ImageRow(block, height - 1 - row), rowBytes));
    }
    RETURN_IF_FAILED(writer.Flush());
    return file.Keep();
}

}  // namespace

ErrorCode WriteRas(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, block)) return ERR_BAD_ARGUMENT;
    return WriteRasFile(progressWindow, path, block);
}
