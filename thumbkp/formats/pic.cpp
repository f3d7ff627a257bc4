// PC Paint pictures (.pic): 1, 4 or 8 bits in one plane, or four 1-bit planes,
// in plain rows or packed blocks.
#include "thumbkp/formats/pic.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

// The 17-byte header (little-endian): signature, width, height, x and y
// offset (16-bit each), plane byte (low 4 bits: bits per pixel; high 4 bits:
// planes - 1), palette flag, video mode, palette type and palette length
// (16-bit each); then the palette, a 16-bit block count and the picture.
constexpr WORD PIC_SIGNATURE = 0x1234;
constexpr DWORD PIC_HEADER_BYTES = 17;
constexpr DWORD PIC_LARGEST_PALETTE = 768;
constexpr DWORD PIC_EGA_PALETTE_BYTES = 16;
constexpr DWORD PIC_LARGEST_SIDE = 0xFFFF;
// A packed block: its length (the header included), the unpacked length
// (16-bit each) and the marker byte that introduces a run.
constexpr DWORD PIC_BLOCK_HEADER_BYTES = 5;
constexpr DWORD PIC_LARGEST_BLOCK = 0xFFFF;
constexpr BYTE PIC_WRITTEN_MARKER = 0;
constexpr BYTE PIC_VIDEO_MODE = 'L';

struct PicLayout {
    WORD width;
    WORD height;
    unsigned bitsPerPixel;
    unsigned planes;
    WORD bitCount;  // of the image
    WORD paletteBytes;
};

// Bytes of one plane's row in the file.
DWORD PicRowBytes(DWORD width, unsigned bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

ErrorCode ReadPicHeader(InputFile& file, PicLayout* layout) {
    BYTE header[PIC_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(header, sizeof header));
    if (GetLittleWord(header) != PIC_SIGNATURE) return ERR_BAD_PIC;
    layout->width = GetLittleWord(header + 2);
    layout->height = GetLittleWord(header + 4);
    layout->bitsPerPixel = header[10] & 0x0F;
    layout->planes = (header[10] >> 4) + 1u;
    layout->paletteBytes = GetLittleWord(header + 15);
    const unsigned bits = layout->bitsPerPixel, planes = layout->planes;
    const bool readable = (bits == 1 && (planes == 1 || planes == 4)) || ((bits == 4 || bits == 8) && planes == 1);
    if (!readable || layout->width == 0 || layout->height == 0) return ERR_BAD_PIC;
    layout->bitCount = (WORD)(bits * planes);
    if (layout->paletteBytes > PIC_LARGEST_PALETTE) return ERR_READ_FILE;
    return ERR_NONE;
}

// Entry of the standard 64-colour EGA palette: bits 0 to 2 add 0xAA to blue,
// green and red, bits 3 to 5 add 0x55.
RGBQUAD EgaColor(BYTE index) {
    const auto component = [index](int bit) {
        return (BYTE)((index >> bit & 1) * 0xAA + (index >> (bit + 3) & 1) * 0x55);
    };
    return RGBQUAD{component(0), component(1), component(2), 0};
}

// No palette: black and white; 16 bytes: EGA palette indices; otherwise
// entries of 6-bit red, green and blue.
void PicColors(const BYTE* palette, DWORD bytes, RGBQUAD* colors, DWORD full) {
    if (bytes == 0) {
        colors[1] = RGBQUAD{255, 255, 255, 0};
        return;
    }
    if (bytes == PIC_EGA_PALETTE_BYTES) {
        for (DWORD index = 0; index < std::min(bytes, full); ++index) colors[index] = EgaColor(palette[index]);
        return;
    }
    for (DWORD index = 0; index < std::min(bytes / 3, full); ++index) {
        const BYTE* entry = palette + 3 * index;
        colors[index] = RGBQUAD{(BYTE)(entry[2] * 4), (BYTE)(entry[1] * 4), (BYTE)(entry[0] * 4), 0};
    }
}

// Where the decoded rows go: planes x height rows of `rowBytes`, `stride`
// apart, the bottom row of plane 0 first. Progress at the start of each row:
// (rows done x 100 / height) / planes, plus 100 / planes per finished plane.
class PicRows {
public:
    PicRows(HWND progressWindow, BYTE* base, size_t stride, DWORD rowBytes, const PicLayout& layout)
        : progressWindow_(progressWindow), base_(base), stride_(stride), rowBytes_(rowBytes),
          height_(layout.height), planes_(layout.planes) {}

    bool Full() const { return row_ == height_ * planes_; }
    BYTE* Row() const { return base_ + row_ * stride_; }
    DWORD rowBytes() const { return rowBytes_; }
    ErrorCode ReportRow() const {
        const DWORD plane = row_ / height_, done = row_ % height_;
        return ReportProgress(progressWindow_, (done * 100 / height_) / planes_ + plane * (100 / planes_));
    }
    ErrorCode NextRow() {
        ++row_;
        filled_ = 0;
        if (Full()) return ERR_NONE;
        return ReportRow();
    }
    // `count` copies of `value` from where the last ones ended; nothing
    // passes the last row.
    ErrorCode Fill(BYTE value, DWORD count) {
        while (count > 0 && !Full()) {
            const DWORD take = std::min(count, rowBytes_ - filled_);
            std::memset(Row() + filled_, value, take);
            filled_ += take;
            count -= take;
            if (filled_ == rowBytes_) RETURN_IF_FAILED(NextRow());
        }
        return ERR_NONE;
    }

private:
    HWND progressWindow_;
    BYTE* base_;
    size_t stride_;
    DWORD rowBytes_;
    DWORD height_;
    DWORD planes_;
    DWORD row_ = 0;
    DWORD filled_ = 0;
};

// Plain rows: each read straight into its place; a short read ends the
// picture with what came.
ErrorCode ReadPlainRows(PieceReader& reader, PicRows& rows) {
    while (!rows.Full()) {
        if (reader.Read(rows.Row(), rows.rowBytes()) < rows.rowBytes()) break;
        RETURN_IF_FAILED(rows.NextRow());
    }
    return reader.Status();
}

// Packed blocks: a byte equal to the block's marker introduces a run (a count
// byte, a 16-bit count when it is 0, then the value); any other byte stands
// for itself. No code reaches past its block, and the file ending early ends
// the picture with what was decoded.
ErrorCode ReadPackedBlocks(PieceReader& reader, DWORD blockCount, PicRows& rows) {
    for (DWORD block = 0; block < blockCount && !rows.Full(); ++block) {
        BYTE header[PIC_BLOCK_HEADER_BYTES];
        if (reader.Read(header, sizeof header) < sizeof header) break;
        const WORD length = GetLittleWord(header);
        DWORD left = length > PIC_BLOCK_HEADER_BYTES ? length - PIC_BLOCK_HEADER_BYTES : 0;
        const BYTE marker = header[4];
        const auto next = [&reader, &left](BYTE* value) {
            if (left == 0 || !reader.Next(value)) return false;
            --left;
            return true;
        };
        BYTE code = 0;
        while (!rows.Full() && next(&code)) {
            if (code != marker) {
                RETURN_IF_FAILED(rows.Fill(code, 1));
                continue;
            }
            BYTE count = 0, low = 0, high = 0, value = 0;
            if (!next(&count)) break;
            DWORD repeats = count;
            if (count == 0) {
                if (!next(&low) || !next(&high)) break;
                repeats = (DWORD)low | (DWORD)high << 8;
            }
            if (!next(&value)) break;
            RETURN_IF_FAILED(rows.Fill(value, repeats));
        }
        RETURN_IF_FAILED(reader.Status());
        if (reader.Skip(left) < left) break;
    }
    return reader.Status();
}

// Four 1-bit planes into 4-bit pixels: the bit of plane p becomes bit p of the
// pixel; progress runs from 25 to 100.
ErrorCode CombinePlanes(HWND progressWindow, const BYTE* planes, DWORD rowBytes, BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth, height = (DWORD)header.biHeight;
    const size_t planeBytes = (size_t)rowBytes * height;
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportProgress(progressWindow, row * 75 / height + 25));
        BYTE* target = ImageRow(block, row);
        const BYTE* source = planes + (size_t)row * rowBytes;
        for (DWORD x = 0; x < width; ++x) {
            BYTE pixel = 0;
            for (unsigned plane = 0; plane < 4; ++plane)
                pixel |= (BYTE)(((source[plane * planeBytes + x / 8] >> (7 - x % 8)) & 1) << plane);
            target[x / 2] |= x % 2 ? pixel : (BYTE)(pixel << 4);
        }
    }
    return ERR_NONE;
}

ErrorCode ReadPicImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    PicLayout layout;
    RETURN_IF_FAILED(ReadPicHeader(file, &layout));
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(layout.width, layout.height, layout.bitCount, ERR_BAD_PIC));
    BYTE palette[PIC_LARGEST_PALETTE];
    RETURN_IF_FAILED(file.ReadExact(palette, layout.paletteBytes));
    PicColors(palette, layout.paletteBytes, builder.colors(), FullColorCount(layout.bitCount));
    BYTE blockCount[2];
    RETURN_IF_FAILED(file.ReadExact(blockCount, sizeof blockCount));

    // The rows are reported by PicRows, not by the piece reader.
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    const DWORD rowBytes = PicRowBytes(layout.width, layout.bitsPerPixel);
    // Several planes are decoded one after the other into a buffer of their
    // own and then combined into the image; one plane goes straight in.
    WorkBuffer planes;
    BYTE* base = builder.bits();
    size_t stride = RowStride(*builder.header());
    if (layout.planes > 1) {
        const uint64_t planeBytes = (uint64_t)rowBytes * layout.height * layout.planes;
        if (planeBytes > IMAGE_MAX_BYTES) return ERR_OUT_OF_MEMORY;
        RETURN_IF_FAILED(planes.Allocate((DWORD)planeBytes));
        base = planes.data();
        stride = rowBytes;
    }
    PicRows rows(progressWindow, base, stride, rowBytes, layout);
    RETURN_IF_FAILED(rows.ReportRow());
    const WORD blocks = GetLittleWord(blockCount);
    RETURN_IF_FAILED(blocks == 0 ? ReadPlainRows(reader, rows) : ReadPackedBlocks(reader, blocks, rows));
    file.Close();
    if (layout.planes > 1) RETURN_IF_FAILED(CombinePlanes(progressWindow, planes.data(), rowBytes, builder.block()));
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadPic(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadPicImage(progressWindow, file, image);
}

// ---- WritePic -------------------------------------------------------------------

namespace {

// Codes one row for a block with marker 0: a run of two or more equal bytes,
// or a single 0, as 0, the count (0 and a 16-bit count from 256 on) and the
// value; any other byte as itself. `put(bytes, count)` takes the code and
// answers an ErrorCode.
template <typename Put>
ErrorCode CodePicRow(const BYTE* row, DWORD rowBytes, Put put) {
    DWORD x = 0;
    while (x < rowBytes) {
        DWORD run = 1;
        while (x + run < rowBytes && row[x + run] == row[x]) ++run;
        if (run == 1 && row[x] != PIC_WRITTEN_MARKER) {
            RETURN_IF_FAILED(put(row + x, 1));
        } else if (run < 256) {
            const BYTE code[3] = {PIC_WRITTEN_MARKER, (BYTE)run, row[x]};
            RETURN_IF_FAILED(put(code, sizeof code));
        } else {
            const BYTE code[5] = {PIC_WRITTEN_MARKER, 0, (BYTE)run, (BYTE)(run >> 8), row[x]};
            RETURN_IF_FAILED(put(code, sizeof code));
        }
        x += run;
    }
    return ERR_NONE;
}

DWORD PicRowCodeBytes(const BYTE* row, DWORD rowBytes) {
    DWORD length = 0;
    CodePicRow(row, rowBytes, [&length](const BYTE*, DWORD count) {
        length += count;
        return ERR_NONE;
    });
    return length;
}

// The image must be what the writer codes and hold what its header says, and
// every row's block must fit its 16-bit length.
bool IsWritablePicImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD full = FullColorCount(header.biBitCount);
    if (header.biSize != 40 || full == 0 || header.biCompression != BI_RGB || header.biClrUsed != full) return false;
    if (header.biWidth > (LONG)PIC_LARGEST_SIDE || header.biHeight > (LONG)PIC_LARGEST_SIDE) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, full, &total)) return false;
    if (GlobalSize(image) < total) return false;
    const DWORD rowBytes = PicRowBytes((DWORD)header.biWidth, header.biBitCount);
    for (LONG row = 0; row < header.biHeight; ++row)
        if (PicRowCodeBytes(ImageRow(block, (DWORD)row), rowBytes) > PIC_LARGEST_BLOCK - PIC_BLOCK_HEADER_BYTES)
            return false;
    return true;
}

ErrorCode WritePicHeader(PieceWriter& writer, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const bool twoColors = header.biBitCount == 1;
    const DWORD paletteBytes = twoColors ? 0 : 3 * header.biClrUsed;
    BYTE bytes[PIC_HEADER_BYTES] = {};
    PutLittleWord(bytes, PIC_SIGNATURE);
    PutLittleWord(bytes + 2, (WORD)header.biWidth);
    PutLittleWord(bytes + 4, (WORD)header.biHeight);
    bytes[10] = (BYTE)header.biBitCount;  // one plane
    bytes[11] = 0xFF;
    bytes[12] = PIC_VIDEO_MODE;
    PutLittleWord(bytes + 13, twoColors ? 0 : 4);
    PutLittleWord(bytes + 15, (WORD)paletteBytes);
    RETURN_IF_FAILED(writer.Write(bytes, sizeof bytes));
    const RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < paletteBytes / 3; ++index) {
        const BYTE entry[3] = {(BYTE)(colors[index].rgbRed / 4), (BYTE)(colors[index].rgbGreen / 4),
                               (BYTE)(colors[index].rgbBlue / 4)};
        RETURN_IF_FAILED(writer.Write(entry, sizeof entry));
    }
    BYTE blockCount[2];
    PutLittleWord(blockCount, (WORD)header.biHeight);  // one block per row
    return writer.Write(blockCount, sizeof blockCount);
}

ErrorCode WritePicFile(HWND progressWindow, const char* path, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD height = (DWORD)header.biHeight;
    const DWORD rowBytes = PicRowBytes((DWORD)header.biWidth, header.biBitCount);
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    RETURN_IF_FAILED(WritePicHeader(writer, block));
    // The bottom row first.
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row, height));
        const BYTE* pixels = ImageRow(block, row);
        BYTE blockHeader[PIC_BLOCK_HEADER_BYTES];
        PutLittleWord(blockHeader, (WORD)(PIC_BLOCK_HEADER_BYTES + PicRowCodeBytes(pixels, rowBytes)));
        PutLittleWord(blockHeader + 2, (WORD)rowBytes);
        blockHeader[4] = PIC_WRITTEN_MARKER;
        RETURN_IF_FAILED(writer.Write(blockHeader, sizeof blockHeader));
        RETURN_IF_FAILED(CodePicRow(pixels, rowBytes, [&writer](const BYTE* bytes, DWORD count) {
            return writer.Write(bytes, count);
        }));
    }
    RETURN_IF_FAILED(writer.Flush());
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return file.Keep();
}

}  // namespace

ErrorCode WritePic(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritablePicImage(image, block)) return ERR_BAD_ARGUMENT;
    return WritePicFile(progressWindow, path, block);
}
