#include "thumbkp/formats/jpegwrite.h"

#include <cstring>
#include <initializer_list>

#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/jpeg/jpegencfdct.h"
#include "thumbkp/codecs/jpeg/jpegencheaders.h"
#include "thumbkp/codecs/jpeg/jpegenchuffman.h"
#include "thumbkp/formats/imagefile.h"

namespace {

using jpeg::BLOCK_SIZE;
using jpeg::HuffmanEncodeTable;

// The byte tables of the colour conversion: each product floored, so that a
// pixel needs only additions (which wrap at 256, as bytes do).
struct ColorTables {
    BYTE yr[256], yg[256], yb[256];
    BYTE a[512], b[512], c[512], d[512], h[512];
};

void BuildColorTables(ColorTables* tables) {
    for (int32_t i = 0; i < 256; ++i) {
        tables->yr[i] = BYTE(299 * i / 1000);
        tables->yg[i] = BYTE(587 * i / 1000);
        tables->yb[i] = BYTE(114 * i / 1000);
    }
    for (int32_t i = 0; i < 512; ++i) {
        tables->a[i] = BYTE(16874 * i / 100000);
        tables->b[i] = BYTE(33126 * i / 100000);
        tables->c[i] = BYTE(41869 * i / 100000);
        tables->d[i] = BYTE(8131 * i / 100000);
        tables->h[i] = BYTE(i / 2);
    }
}

// The shape of the file: one band is one MCU row, 8 rows of 8 x 8 blocks for
// grey, 16 rows of 16 x 16 MCUs for colour.
struct Plan {
    DWORD width = 0;
    DWORD height = 0;
    bool colour = false;
    DWORD mcuSide = 8;
    DWORD paddedWidth = 0;
};

Plan PlanFile(const BITMAPINFOHEADER& header) {
    Plan plan;
    plan.width = DWORD(header.biWidth);
    plan.height = DWORD(header.biHeight);
    plan.colour = header.biBitCount == 24;
    plan.mcuSide = plan.colour ? 16 : 8;
    plan.paddedWidth = (plan.width + plan.mcuSide - 1) / plan.mcuSide * plan.mcuSide;
    return plan;
}

// Huffman tables: DC 0, AC 0, DC 1, AC 1.
enum { TABLE_DC0, TABLE_AC0, TABLE_DC1, TABLE_AC1, TABLE_COUNT };

// One band's samples: grey, or Y, Cb and Cr at full size followed by Cb and
// Cr at half size in both directions; every row padded to the padded width.
class Band {
public:
    ErrorCode Allocate(const Plan& plan) {
        width_ = plan.paddedWidth;
        const uint64_t bytes = plan.colour ? uint64_t(width_) * (3 * 16 + 2 * 8 / 2) : uint64_t(width_) * 8;
        if (bytes > 0xFFFFFFFFull) return ERR_OUT_OF_MEMORY;
        return buffer_.Allocate(DWORD(bytes));
    }
    DWORD width() const { return width_; }
    BYTE* Luma() const { return buffer_.data(); }  // grey or Y, 16 rows (8 for grey)
    BYTE* Chroma(int which) const { return buffer_.data() + size_t(width_) * 16 * (1 + which); }
    BYTE* SmallChroma(int which) const {
        return buffer_.data() + size_t(width_) * 48 + size_t(width_ / 2) * 8 * which;
    }

private:
    WorkBuffer buffer_;
    DWORD width_ = 0;
};

// Reads image row y (counted from the top) into row `r` of the band, its last
// sample repeated out to the padded width.
void ReadRow(const BYTE* source, const Plan& plan, const ColorTables& tables, const Band& band, DWORD r) {
    const DWORD padded = plan.paddedWidth;
    BYTE* luma = band.Luma() + size_t(r) * padded;
    if (!plan.colour) {
        std::memcpy(luma, source, plan.width);
        std::memset(luma + plan.width, luma[plan.width - 1], padded - plan.width);
        return;
    }
    BYTE* cb = band.Chroma(0) + size_t(r) * padded;
    BYTE* cr = band.Chroma(1) + size_t(r) * padded;
    for (DWORD x = 0; x < plan.width; ++x, source += 3) {
        const BYTE blue = source[0], green = source[1], red = source[2];
        luma[x] = BYTE(tables.yr[red] + tables.yg[green] + tables.yb[blue]);
        cb[x] = BYTE(tables.h[blue] - tables.b[green] - tables.a[red] + 128);
        cr[x] = BYTE(tables.h[red] - tables.c[green] - tables.d[blue] + 128);
    }
    for (BYTE* plane : {luma, cb, cr}) std::memset(plane + plan.width, plane[plan.width - 1], padded - plan.width);
}

// Each output sample is the rounded mean of a 2 x 2 square.
void DownsampleChroma(const Plan& plan, const Band& band) {
    const DWORD padded = plan.paddedWidth;
    for (int which = 0; which < 2; ++which) {
        const BYTE* full = band.Chroma(which);
        BYTE* out = band.SmallChroma(which);
        for (DWORD k = 0; k < 8; ++k, out += padded / 2) {
            const BYTE* top = full + size_t(2 * k) * padded;
            const BYTE* bottom = top + padded;
            for (DWORD x = 0; x < padded / 2; ++x)
                out[x] = BYTE((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
        }
    }
}

// Transforms, quantises and codes the 8 x 8 block at column x of a plane.
ErrorCode CodeBlock(jpeg::JpegBitWriter& writer, const BYTE* plane, DWORD stride, DWORD x, const WORD* quant,
                    int16_t* lastDc, const HuffmanEncodeTable& dc, const HuffmanEncodeTable& ac) {
    int16_t block[BLOCK_SIZE];
    for (int row = 0; row < 8; ++row) {
        const BYTE* samples = plane + size_t(row) * stride + x;
        for (int column = 0; column < 8; ++column) block[8 * row + column] = int16_t(samples[column] - 128);
    }
    jpeg::ForwardDct(block);
    int16_t zigzag[BLOCK_SIZE];
    jpeg::QuantizeBlock(block, quant, zigzag);
    return writer.EncodeBlock(zigzag, lastDc, dc, ac);
}

// One band's MCUs from left to right: for colour the four Y blocks in raster
// order, then Cb and Cr.
ErrorCode CodeBand(jpeg::JpegBitWriter& writer, const Plan& plan, const Band& band, const jpeg::QuantTables& quant,
                   const HuffmanEncodeTable* huffman, int16_t* lastDc) {
    const DWORD padded = plan.paddedWidth;
    const HuffmanEncodeTable& dc0 = huffman[TABLE_DC0];
    const HuffmanEncodeTable& ac0 = huffman[TABLE_AC0];
    if (!plan.colour) {
        for (DWORD x = 0; x < padded; x += 8)
            RETURN_IF_FAILED(CodeBlock(writer, band.Luma(), padded, x, quant.values[0], &lastDc[0], dc0, ac0));
        return ERR_NONE;
    }
    const HuffmanEncodeTable& dc1 = huffman[TABLE_DC1];
    const HuffmanEncodeTable& ac1 = huffman[TABLE_AC1];
    for (DWORD x = 0; x < padded; x += 16) {
        for (const DWORD row : {0u, 8u}) {
            const BYTE* luma = band.Luma() + size_t(row) * padded;
            RETURN_IF_FAILED(CodeBlock(writer, luma, padded, x, quant.values[0], &lastDc[0], dc0, ac0));
            RETURN_IF_FAILED(CodeBlock(writer, luma, padded, x + 8, quant.values[0], &lastDc[0], dc0, ac0));
        }
        for (int which = 0; which < 2; ++which)
            RETURN_IF_FAILED(CodeBlock(writer, band.SmallChroma(which), padded / 2, x / 2, quant.values[1],
                                       &lastDc[1 + which], dc1, ac1));
    }
    return ERR_NONE;
}

// The entropy-coded data goes straight to the file.
class FileSink final : public jpeg::JpegByteSink {
public:
    explicit FileSink(OutputFile& file) : file_(file) {}
    ErrorCode WriteBytes(const BYTE* bytes, size_t count) override { return file_.Write(bytes, count); }

private:
    OutputFile& file_;
};

// The bands from the top image row down, each read, padded and coded.
ErrorCode CodeImage(HWND progressWindow, jpeg::JpegBitWriter& writer, const BYTE* block, const Plan& plan,
                    const jpeg::QuantTables& quant, const HuffmanEncodeTable* huffman) {
    ColorTables colorTables;
    BuildColorTables(&colorTables);
    Band band;
    RETURN_IF_FAILED(band.Allocate(plan));
    int16_t lastDc[3] = {0, 0, 0};
    const DWORD padded = plan.paddedWidth;
    for (DWORD top = 0; top < plan.height; top += plan.mcuSide) {
        RETURN_IF_FAILED(ReportProgress(progressWindow, WPARAM((top + 1) * 100 / plan.height)));
        DWORD rows = plan.height - top;
        if (rows > plan.mcuSide) rows = plan.mcuSide;
        for (DWORD r = 0; r < rows; ++r) ReadRow(ImageRow(block, plan.height - 1 - (top + r)), plan, colorTables, band, r);
        // The last band is completed with copies of its last row.
        const int planes = plan.colour ? 3 : 1;
        for (int plane = 0; plane < planes; ++plane) {
            BYTE* samples = plane == 0 ? band.Luma() : band.Chroma(plane - 1);
            for (DWORD r = rows; r < plan.mcuSide; ++r)
                std::memcpy(samples + size_t(r) * padded, samples + size_t(rows - 1) * padded, padded);
        }
        if (plan.colour) DownsampleChroma(plan, band);
        RETURN_IF_FAILED(CodeBand(writer, plan, band, quant, huffman, lastDc));
    }
    return ERR_NONE;
}

// The image must hold what its header says, in a depth the encoder takes and
// sides a frame header can hold.
bool IsWritableImage(ImageHandle image, const BITMAPINFOHEADER& header) {
    if (header.biSize != 40 || header.biCompression != BI_RGB || header.biPlanes != 1) return false;
    if (header.biBitCount != 8 && header.biBitCount != 24) return false;
    if (header.biClrUsed > 256) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total)) return false;
    return GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteJpeg(HWND progressWindow, const char* path, ImageHandle image, int quality) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    if (GlobalSize(image) < sizeof(BITMAPINFOHEADER)) return ERR_BAD_ARGUMENT;
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    // A frame header holds 16-bit sides: refused before anything else.
    if (header.biWidth > JPEG_MAX_SIDE || header.biHeight > JPEG_MAX_SIDE) return ERR_BAD_ARGUMENT;
    if (!IsWritableImage(image, header)) return ERR_BAD_ARGUMENT;
    const Plan plan = PlanFile(header);

    jpeg::QuantTables quant;
    jpeg::ScaleQuantTables(quality, &quant);

    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    WorkBuffer huffmanBuffer;
    RETURN_IF_FAILED(huffmanBuffer.Allocate(DWORD(sizeof(HuffmanEncodeTable) * TABLE_COUNT)));
    HuffmanEncodeTable* huffman = huffmanBuffer.as<HuffmanEncodeTable>();
    for (int table = 0; table < 2; ++table) {
        jpeg::DeriveEncodeTable(jpeg::StandardDcTable(table), &huffman[table ? TABLE_DC1 : TABLE_DC0]);
        jpeg::DeriveEncodeTable(jpeg::StandardAcTable(table), &huffman[table ? TABLE_AC1 : TABLE_AC0]);
    }

    FileSink sink(file);
    jpeg::JpegBitWriter writer;
    RETURN_IF_FAILED(writer.Begin(&sink));
    BYTE headers[jpeg::JPEG_HEADER_MAX_BYTES];
    const size_t headerBytes =
        jpeg::PutJpegHeaders(headers, WORD(plan.width), WORD(plan.height), plan.colour ? 3 : 1, quant);
    RETURN_IF_FAILED(writer.PutBytes(headers, headerBytes));

    RETURN_IF_FAILED(CodeImage(progressWindow, writer, block, plan, quant, huffman));

    RETURN_IF_FAILED(writer.EndData());
    const BYTE end[2] = {0xFF, jpeg::MARKER_EOI};
    RETURN_IF_FAILED(writer.PutBytes(end, sizeof end));
    RETURN_IF_FAILED(writer.Flush());
    return file.Keep();
}
