// CompuServe RLE pictures: printable run lengths of alternating background and
// foreground pixels, from the top left, row after row.
#include "thumbkp/formats/cisrle.h"

#include "thumbkp/base/progress.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr BYTE ESCAPE = 0x1B;
constexpr BYTE BELL = 7;
constexpr BYTE RUN_BASE = 32;     // " ": a run of no pixels
constexpr DWORD LONGEST_RUN = 94;  // "~"

struct CisSize {
    BYTE letter;
    LONG width;
    LONG height;
};
constexpr CisSize kSizes[] = {{'H', 256, 192}, {'M', 128, 96}};

const CisSize* SizeOfLetter(BYTE letter) {
    for (const CisSize& size : kSizes)
        if (size.letter == letter) return &size;
    return nullptr;
}

const CisSize* SizeOfImage(LONG width, LONG height) {
    for (const CisSize& size : kSizes)
        if (size.width == width && size.height == height) return &size;
    return nullptr;
}

// Picture row `top` of a 1-bit image whose rows are kept bottom first.
inline BYTE* TopRow(BYTE* bits, DWORD stride, DWORD height, DWORD top) {
    return bits + (size_t)(height - 1 - top) * stride;
}

// The run characters of a picture, placed pixel by pixel from the top left;
// each row that the runs reach is reported as it starts.
class CisRunPlacer {
public:
    CisRunPlacer(HWND progressWindow, BYTE* bits, DWORD width, DWORD height)
        : progressWindow_(progressWindow), bits_(bits), width_(width), height_(height),
          stride_((DWORD)RowStride64(width, 1)) {}
    bool Full() const { return position_ == width_ * height_; }
    // Reports the row the next pixel starts (100 when aborted).
    ErrorCode ReportRowsStarted() {
        const DWORD row = position_ / width_;
        for (; rowsStarted_ <= row && rowsStarted_ < height_; ++rowsStarted_)
            RETURN_IF_FAILED(ReportProgress(progressWindow_, (WPARAM)((rowsStarted_ + 1) * 100 / height_)));
        return ERR_NONE;
    }
    // A run of `count` pixels of the current colour; the colour changes after.
    ErrorCode PlaceRun(DWORD count) {
        for (DWORD placed = 0; placed < count && !Full(); ++placed, ++position_) {
            if (position_ % width_ == 0) RETURN_IF_FAILED(ReportRowsStarted());
            if (foreground_) {
                const DWORD x = position_ % width_;
                TopRow(bits_, stride_, height_, position_ / width_)[x / 8] |= (BYTE)(0x80 >> (x % 8));
            }
        }
        foreground_ = !foreground_;
        return ERR_NONE;
    }

private:
    HWND progressWindow_;
    BYTE* bits_;
    DWORD width_;
    DWORD height_;
    DWORD stride_;
    DWORD position_ = 0;
    DWORD rowsStarted_ = 0;
    bool foreground_ = false;
};

// Takes run characters until the picture is full, the end sequence comes or
// the file ends. Bytes below 32 are not runs; ESC and the one or two bytes of
// its sequence are passed over unless they are "G" "N".
ErrorCode DecodeCisRuns(PieceReader& reader, CisRunPlacer& placer) {
    RETURN_IF_FAILED(placer.ReportRowsStarted());
    BYTE value = 0;
    while (!placer.Full() && reader.Next(&value)) {
        if (value == ESCAPE) {
            BYTE next = 0;
            if (!reader.Next(&next)) break;
            if (next != 'G') continue;
            if (!reader.Next(&next) || next == 'N') break;
            continue;
        }
        if (value < RUN_BASE) continue;
        RETURN_IF_FAILED(placer.PlaceRun(value - RUN_BASE));
    }
    return reader.Status();
}

}  // namespace

ErrorCode ReadCisRle(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image, false));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    BYTE header[3];
    RETURN_IF_FAILED(file.ReadExact(header, sizeof header));
    const CisSize* size = header[0] == ESCAPE && header[1] == 'G' ? SizeOfLetter(header[2]) : nullptr;
    if (!size) return ERR_BAD_CIS_RLE;

    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(size->width, size->height, 1, ERR_BAD_CIS_RLE));
    builder.colors()[1] = RGBQUAD{255, 255, 255, 0};
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    CisRunPlacer placer(progressWindow, builder.bits(), (DWORD)size->width, (DWORD)size->height);
    RETURN_IF_FAILED(DecodeCisRuns(reader, placer));
    file.Close();
    RETURN_IF_FAILED(ReportProgress(progressWindow, 100));
    builder.Deliver(image);
    return ERR_NONE;
}

// ---- WriteCisRle ----------------------------------------------------------------

namespace {

// Counts runs of alternating colours, starting with the background, and
// writes each as its character; a run reaching the longest a character holds
// is written with an empty run of the other colour behind it.
class CisRunWriter {
public:
    explicit CisRunWriter(PieceWriter& writer) : writer_(writer) {}
    ErrorCode Put(bool foreground) {
        if (foreground != foreground_) {
            RETURN_IF_FAILED(writer_.Put((BYTE)(RUN_BASE + count_)));
            foreground_ = foreground;
            count_ = 1;
        } else if (++count_ == LONGEST_RUN) {
            RETURN_IF_FAILED(writer_.Put((BYTE)(RUN_BASE + LONGEST_RUN)));
            RETURN_IF_FAILED(writer_.Put(RUN_BASE));
            count_ = 0;
        }
        return ERR_NONE;
    }
    // The last run: a background run with an empty foreground run behind it.
    ErrorCode Finish() {
        if (count_ == 0) return ERR_NONE;
        RETURN_IF_FAILED(writer_.Put((BYTE)(RUN_BASE + count_)));
        if (foreground_) return ERR_NONE;
        return writer_.Put(RUN_BASE);
    }

private:
    PieceWriter& writer_;
    bool foreground_ = false;
    DWORD count_ = 0;
};

ErrorCode WriteCisFile(HWND progressWindow, const char* path, const BYTE* block, const CisSize& size) {
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    const BYTE header[3] = {ESCAPE, 'G', size.letter};
    RETURN_IF_FAILED(file.Write(header, sizeof header));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    CisRunWriter runs(writer);
    const DWORD width = (DWORD)size.width, height = (DWORD)size.height;
    const DWORD stride = (DWORD)RowStride64(width, 1);
    const BYTE* bits = ImageBits(block);
    for (DWORD top = 0; top < height; ++top) {
        const BYTE* row = bits + (size_t)(height - 1 - top) * stride;
        for (DWORD x = 0; x < width; ++x) RETURN_IF_FAILED(runs.Put(((row[x / 8] << (x % 8)) & 0x80) != 0));
        RETURN_IF_FAILED(ReportProgress(progressWindow, (WPARAM)((top + 1) * 100 / height)));
    }
    RETURN_IF_FAILED(runs.Finish());
    const BYTE end[4] = {BELL, ESCAPE, 'G', 'N'};
    RETURN_IF_FAILED(writer.Write(end, sizeof end));
    RETURN_IF_FAILED(writer.Flush());
    return file.Keep();
}

}  // namespace

ErrorCode WriteCisRle(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const CisSize* size = SizeOfImage(header.biWidth, header.biHeight);
    if (!size || header.biSize != 40 || header.biBitCount != 1 || header.biCompression != BI_RGB ||
        header.biClrUsed != 2)
        return ERR_BAD_ARGUMENT;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, 1, 2, &total) || GlobalSize(image) < total)
        return ERR_BAD_ARGUMENT;
    return WriteCisFile(progressWindow, path, block, *size);
}
