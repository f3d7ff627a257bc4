// Microsoft Paint pictures (.msp), versions 1 and 2.
#include "thumbkp/formats/msp.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr size_t MSP_HEADER_BYTES = 32;
constexpr size_t MSP_KEY_BYTES = 8;  // the two key words, the width and the height
constexpr size_t MSP_HEADER_WORDS = MSP_HEADER_BYTES / 2;
constexpr size_t MSP_CHECKSUM_WORD = 12;
const char VERSION_1_KEY[4] = {'D', 'a', 'n', 'M'};
const char VERSION_2_KEY[4] = {'L', 'i', 'n', 'S'};
// A coded run is 0, a count and the byte; a literal is its count and the bytes.
constexpr size_t MSP_LONGEST_PACKET = 255;

DWORD RowBytes(DWORD width) { return (width + 7) / 8; }

// Decodes one version-2 row: a byte n other than 0 and n literal bytes, or 0,
// a count and a byte repeated count times. A packet that passes the row's end
// is cut there (the rest of a literal is read and dropped), so the next row
// starts on a packet. Returns the bytes filled, fewer when the file ended.
size_t DecodeMspRow(PieceReader& reader, BYTE* row, size_t rowBytes) {
    size_t filled = 0;
    while (filled < rowBytes) {
        BYTE count = 0;
        if (!reader.Next(&count)) break;
        if (count != 0) {
            const size_t kept = std::min<size_t>(count, rowBytes - filled);
            const size_t came = reader.Read(row + filled, kept);
            filled += came;
            if (came < kept || reader.Skip(count - kept) < count - kept) break;
            continue;
        }
        BYTE value = 0;
        if (!reader.Next(&count) || !reader.Next(&value)) break;
        const size_t kept = std::min<size_t>(count, rowBytes - filled);
        std::memset(row + filled, value, kept);
        filled += kept;
    }
    return filled;
}

ErrorCode ReadMspRows(HWND progressWindow, InputFile& file, bool version2, BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD height = (DWORD)header.biHeight;
    const DWORD rowBytes = RowBytes((DWORD)header.biWidth);
    if (!version2) {
        // Rows of whole bytes, a width that is no multiple of 8 rounded up,
        // straight into the image; they must all be there.
        for (DWORD y = 0; y < height; ++y) {
            RETURN_IF_FAILED(ReportPieceProgress(progressWindow, y, height));
            RETURN_IF_FAILED(file.ReadExact(ImageRow(block, height - 1 - y), rowBytes));
        }
        return ERR_NONE;
    }
    // The rows follow each other, so their table of lengths is not needed.
    RETURN_IF_FAILED(file.Seek(MSP_HEADER_BYTES + 2u * (uint64_t)height));
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    for (DWORD y = 0; y < height; ++y) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, y, height));
        // A file that ends early keeps the rows it filled; the rest stays black.
        if (DecodeMspRow(reader, ImageRow(block, height - 1 - y), rowBytes) < rowBytes) break;
    }
    return reader.Status();
}

ErrorCode ReadMspImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    BYTE header[MSP_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(header, MSP_KEY_BYTES));
    const bool version2 = std::memcmp(header, VERSION_2_KEY, 4) == 0;
    if (!version2 && std::memcmp(header, VERSION_1_KEY, 4) != 0) return ERR_BAD_MSP;
    RETURN_IF_FAILED(file.ReadExact(header + MSP_KEY_BYTES, MSP_HEADER_BYTES - MSP_KEY_BYTES));
    // The checksum is not looked at.
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(GetLittleWord(header + 4), GetLittleWord(header + 6), 1, ERR_BAD_MSP));
    // A set bit is white.
    builder.colors()[1] = RGBQUAD{255, 255, 255, 0};
    RETURN_IF_FAILED(ReadMspRows(progressWindow, file, version2, builder.block()));
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadMsp(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadMspImage(progressWindow, file, image);
}

// ---- WriteMsp -------------------------------------------------------------------

namespace {

// The most bytes a row of `rowBytes` bytes codes to: a lone byte costs two,
// a run of two or more at most three.
size_t MspWorstCaseBytes(size_t rowBytes) { return 2 * rowBytes + 2; }

// Codes one row into `out` (room for MspWorstCaseBytes) and returns its
// length: a byte repeated at least twice is a run of at most 255, every other
// byte joins the literals, which go out 255 at a time and at the row's end.
size_t EncodeMspRow(const BYTE* row, size_t rowBytes, BYTE* out) {
    size_t length = 0;
    size_t literalStart = 0;
    size_t literals = 0;
    auto flushLiterals = [&] {
        if (literals == 0) return;
        out[length++] = (BYTE)literals;
        std::memcpy(out + length, row + literalStart, literals);
        length += literals;
        literals = 0;
    };
    for (size_t at = 0; at < rowBytes;) {
        const size_t longest = std::min(MSP_LONGEST_PACKET, rowBytes - at);
        size_t run = 1;
        while (run < longest && row[at + run] == row[at]) ++run;
        if (run >= 2) {
            flushLiterals();
            out[length++] = 0;
            out[length++] = (BYTE)run;
            out[length++] = row[at];
            at += run;
            continue;
        }
        if (literals == 0) literalStart = at;
        ++at;
        if (++literals == MSP_LONGEST_PACKET) flushLiterals();
    }
    flushLiterals();
    return length;
}

void MakeMspHeader(DWORD width, DWORD height, BYTE* header) {
    std::memset(header, 0, MSP_HEADER_BYTES);
    std::memcpy(header, VERSION_2_KEY, 4);
    // The size, then the same again as the bitmap's aspect, the printer's
    // aspect and the printer's size.
    for (size_t word = 2; word < 10; word += 2) {
        PutLittleWord(header + 2 * word, (WORD)width);
        PutLittleWord(header + 2 * word + 2, (WORD)height);
    }
    // Every word of the header, the checksum with them, exclusive-ors to 0.
    WORD checksum = 0;
    for (size_t word = 0; word < MSP_CHECKSUM_WORD; ++word) checksum ^= GetLittleWord(header + 2 * word);
    PutLittleWord(header + 2 * MSP_CHECKSUM_WORD, checksum);
}

ErrorCode WriteMspFile(HWND progressWindow, const char* path, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth, height = (DWORD)header.biHeight;
    const DWORD rowBytes = RowBytes(width);
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    WorkBuffer table, coded;
    RETURN_IF_FAILED(table.Allocate(2 * height));
    RETURN_IF_FAILED(coded.Allocate((DWORD)MspWorstCaseBytes(rowBytes)));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());

    // The table of row lengths comes before the rows: a first pass measures
    // them, the second writes them.
    for (DWORD y = 0; y < height; ++y)
        PutLittleWord(table.data() + 2 * y, (WORD)EncodeMspRow(ImageRow(block, height - 1 - y), rowBytes, coded.data()));
    BYTE fileHeader[MSP_HEADER_BYTES];
    MakeMspHeader(width, height, fileHeader);
    RETURN_IF_FAILED(writer.Write(fileHeader, sizeof fileHeader));
    RETURN_IF_FAILED(writer.Write(table.data(), 2 * height));
    for (DWORD y = 0; y < height; ++y) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, y, height));
        const size_t length = EncodeMspRow(ImageRow(block, height - 1 - y), rowBytes, coded.data());
        RETURN_IF_FAILED(writer.Write(coded.data(), length));
    }
    RETURN_IF_FAILED(writer.Flush());
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return file.Keep();
}

// A 1-bit image whose sizes fit the header's words and whose block holds
// every row.
bool IsWritableMspImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biBitCount != 1 || header.biCompression != BI_RGB ||
        header.biWidth > 0xFFFF || header.biHeight > 0xFFFF || header.biClrUsed > 256)
        return false;
    uint64_t total = 0;
    return ComputeImageSize(header.biWidth, header.biHeight, 1, header.biClrUsed, &total) &&
           GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteMsp(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock || !IsWritableMspImage(image, lock.as<BYTE>())) return ERR_BAD_ARGUMENT;
    return WriteMspFile(progressWindow, path, lock.as<BYTE>());
}
