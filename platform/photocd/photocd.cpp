// Photo CD image access over our own decoder (see photocd.h).
#include "platform/photocd/photocd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/photocd/pcdcolor.h"

namespace {

// Opens Photo CD images from a file or from memory and delivers them as 24-bit pixels, upright and
// in the chosen resolution. PcdOpen and PcdOpenMemory build a PcdImage, and Finish checks the
// signature and notes the stored turn. The setters then adjust that object until PcdRead decodes a
// whole base image to RGB and fetches each output pixel from it, turned and enlarged as needed.
// Resolutions above Base are interpolated from Base. Each handle that was opened must end in
// PcdClose.
constexpr long SECTOR_BYTES = 2048;
constexpr long SIGNATURE_OFFSET = SECTOR_BYTES;  // "PCD_IPI" begins sector 1
constexpr long ORIENTATION_OFFSET = 0x0E02;      // its low two bits
// Rows of output between two progress reports and abort checks.
constexpr int BAND_ROWS = 16;

// Each image takes one and a half bytes a pixel: 192 by 128 need 36864 bytes, 18 sectors, so the
// one at sector 4 ends before sector 22.
struct BaseImage {
    long sector;
    int width;
    int height;
};
// Base/16, Base/4 and Base: where they start and their landscape sizes.
constexpr BaseImage kBaseImages[3] = {{4, 192, 128}, {23, 384, 256}, {96, 768, 512}};

}  // namespace

// One open picture, read from either file or memory, never both. The file belongs to the object
// and PcdClose closes it. The memory stays the caller's and must remain valid until then.
struct PcdImage {
    FILE* file = nullptr;
    const unsigned char* memory = nullptr;
    size_t length = 0;
    int resolution = PCD_BASE;
    int storedTurn = 0;  // the file's low two bits
    PcdProgressProc progress = nullptr;
    long progressData = 0;
    // A nonzero answer stops PcdRead; null means no check.
    PcdAbortProc abort = nullptr;
    long abortData = 0;

    // Reads `count` bytes at `offset`; false when the file ends first.
    bool ReadAt(long offset, unsigned char* target, size_t count) {
        if (memory) {
            // The offset is tested first, so the subtraction cannot wrap below zero, and no sum is
            // formed that could overflow.
            if ((size_t)offset > length || count > length - (size_t)offset) return false;
            std::memcpy(target, memory + offset, count);
            return true;
        }
        if (std::fseek(file, offset, SEEK_SET) != 0) return false;
        return std::fread(target, 1, count, file) == count;
    }
};

namespace {

// Rejects data that is too short or lacks the signature, and otherwise keeps the turn, 0 to 3, for
// PcdGetSize, PcdGetOrientation and PcdRead.
int CheckSignature(PcdImage* image) {
    unsigned char signature[7];
    if (!image->ReadAt(SIGNATURE_OFFSET, signature, sizeof signature) ||
        std::memcmp(signature, "PCD_IPI", sizeof signature) != 0)
        return PCD_INVALID;
    unsigned char turn = 0;
    if (!image->ReadAt(ORIENTATION_OFFSET, &turn, 1)) return PCD_INVALID;
    image->storedTurn = turn & 3;
    return PCD_OK;
}

// Takes over the image: on failure it is closed here, and the caller's handle stays null as the
// opening function set it.
int Finish(PcdImage* image, PcdHandle* result) {
    const int checked = CheckSignature(image);
    if (checked != PCD_OK) {
        PcdClose(image);
        return checked;
    }
    *result = image;
    return PCD_OK;
}

// The reported orientation of the file's stored turn: 1 and 3 swap places.
int ReportedOrientation(int storedTurn) {
    static const int kReported[4] = {PCD_UPRIGHT, PCD_TURNED_LEFT, PCD_UPSIDE_DOWN, PCD_TURNED_RIGHT};
    return kReported[storedTurn & 3];
}

// The base image a resolution is made from, and its scale (1, 2 or 4).
const BaseImage& SourceOf(int resolution, int* scale) {
    *scale = resolution == PCD_16BASE ? 4 : resolution == PCD_4BASE ? 2 : 1;
    // Relies on the resolution codes up to PCD_BASE counting from 1 in the order of the table.
    // Larger codes fall back to Base.
    return kBaseImages[(resolution > PCD_BASE ? PCD_BASE : resolution) - 1];
}

// The base image as 24-bit pixels, top row first, red, green, blue.
int DecodeBase(PcdImage* image, const BaseImage& base, unsigned char* rgb) {
    // For Base this is 2 * 768 luma bytes and two chroma rows of 384, 2304 in all, or three times
    // the width.
    const size_t pairBytes = (size_t)base.width * 3;  // two luma rows, a C1 and a C2 row
    unsigned char* pair = static_cast<unsigned char*>(std::malloc(pairBytes));
    if (!pair) return PCD_NO_MEMORY;
    int result = PCD_OK;
    for (int row = 0; row < base.height; row += 2) {
        // Row 2 of Base, the second pair, is read at 96 * 2048 + 2304 = 198912. A file that ends
        // early makes the whole decoding fail.
        if (!image->ReadAt(base.sector * SECTOR_BYTES + (long)(row / 2) * (long)pairBytes, pair, pairBytes)) {
            result = PCD_INVALID;
            break;
        }
        // The chroma rows follow the two luma rows and are half as wide. Each chroma sample thus
        // serves a block of two by two pixels.
        const unsigned char* chroma1 = pair + 2 * base.width;
        const unsigned char* chroma2 = chroma1 + base.width / 2;
        for (int half = 0; half < 2; ++half) {
            const unsigned char* luma = pair + half * base.width;
            unsigned char* out = rgb + ((size_t)(row + half) * base.width) * 3;
            for (int x = 0; x < base.width; ++x, out += 3)
                YccToRgb(luma[x], chroma1[x / 2], chroma2[x / 2], out);
        }
    }
    std::free(pair);
    return result;
}

// One pixel of the stored picture at `scale` times the base size, linearly
// interpolated between the base pixels around it (the last row and column
// repeat).
inline void ScaledPixel(const unsigned char* rgb, int width, int height, int scale, int x, int y,
                        unsigned char* out) {
    // At the base size nothing lies between the pixels, so the value is copied unchanged.
    if (scale == 1) {
        std::memcpy(out, rgb + ((size_t)y * width + x) * 3, 3);
        return;
    }
    // Splits the position into a base pixel and the way to the next: at scale 4, x = 6 is column 1
    // with 2 of 4 parts towards column 2.
    const int column = x / scale, fractionX = x % scale;
    const int row = y / scale, fractionY = y % scale;
    const int nextColumn = column + 1 < width ? column + 1 : column;
    const int nextRow = row + 1 < height ? row + 1 : row;
    const unsigned char* a = rgb + ((size_t)row * width + column) * 3;
    const unsigned char* b = rgb + ((size_t)row * width + nextColumn) * 3;
    const unsigned char* c = rgb + ((size_t)nextRow * width + column) * 3;
    const unsigned char* d = rgb + ((size_t)nextRow * width + nextColumn) * 3;
    // The weights of the four neighbours add up to scale * scale, so dividing by it keeps the
    // result within 0 to 255.
    const int restX = scale - fractionX, restY = scale - fractionY, whole = scale * scale;
    for (int channel = 0; channel < 3; ++channel) {
        const int top = restX * a[channel] + fractionX * b[channel];
        const int bottom = restX * c[channel] + fractionX * d[channel];
        // Half the divisor is added to round to the nearest. At scale 2, halfway between 10 and 20
        // on a base row, top is 30 and the result (2 * 30 + 2) / 4 = 15.
        out[channel] = (unsigned char)((restY * top + fractionY * bottom + whole / 2) / whole);
    }
}

}  // namespace

// The handle is set to null before anything else can fail, so after an error it holds null and
// needs no closing.
int PcdOpen(const char* path, PcdHandle* result) {
    if (!result) return PCD_BAD_ARGUMENT;
    *result = nullptr;
    if (!path) return PCD_BAD_ARGUMENT;
    FILE* file = std::fopen(path, "rb");
    if (!file) return PCD_CANNOT_OPEN;
    PcdImage* image = new (std::nothrow) PcdImage;
    if (!image) {
        std::fclose(file);
        return PCD_NO_MEMORY;
    }
    image->file = file;
    return Finish(image, result);
}

// Keeps the pointer and makes no copy, so the buffer must outlive the handle.
int PcdOpenMemory(const unsigned char* file, size_t length, PcdHandle* result) {
    if (!result) return PCD_BAD_ARGUMENT;
    *result = nullptr;
    if (!file) return PCD_BAD_ARGUMENT;
    PcdImage* image = new (std::nothrow) PcdImage;
    if (!image) return PCD_NO_MEMORY;
    image->memory = file;
    image->length = length;
    return Finish(image, result);
}

// Takes effect at the next PcdGetSize or PcdRead, and may be changed between reads.
int PcdSelectResolution(PcdHandle image, int resolution) {
    if (!image || resolution < PCD_BASE_16 || resolution > PCD_16BASE) return PCD_BAD_ARGUMENT;
    image->resolution = resolution;
    return PCD_OK;
}

// Accepts the one format PcdRead produces and stores nothing.
int PcdSetFormat(PcdHandle image, int format) {
    return image && format == PCD_FORMAT_DIB24 ? PCD_OK : PCD_BAD_ARGUMENT;
}

// Only this one arrangement is accepted, and nothing is stored, so the call cannot change the
// output.
int PcdSetPlanes(PcdHandle image, int first, int second, int third) {
    return image && first == 0 && second == 1 && third == 3 ? PCD_OK : PCD_BAD_ARGUMENT;
}

int PcdGetOrientation(PcdHandle image, int* orientation) {
    if (!image || !orientation) return PCD_BAD_ARGUMENT;
    *orientation = ReportedOrientation(image->storedTurn);
    return PCD_OK;
}

// A null procedure turns the reports off. The data value is passed back unchanged, and the last
// argument is ignored.
int PcdSetProgress(PcdHandle image, PcdProgressProc progress, long data, long) {
    if (!image) return PCD_BAD_ARGUMENT;
    image->progress = progress;
    image->progressData = data;
    return PCD_OK;
}

int PcdSetAbort(PcdHandle image, PcdAbortProc abort, long data, long) {
    if (!image) return PCD_BAD_ARGUMENT;
    image->abort = abort;
    image->abortData = data;
    return PCD_OK;
}

// Gives the size as shown, after turning: an odd turn swaps the sides, so Base is 512 by 768, and
// twice that, 1024 by 1536, at PCD_4BASE.
int PcdGetSize(PcdHandle image, int* width, int* height) {
    if (!image || !width || !height) return PCD_BAD_ARGUMENT;
    int scale = 1;
    const BaseImage& base = SourceOf(image->resolution, &scale);
    const bool turned = (image->storedTurn & 1) != 0;
    *width = (turned ? base.height : base.width) * scale;
    *height = (turned ? base.width : base.height) * scale;
    return PCD_OK;
}

// Fills bits bottom row first, each pixel as blue, green, red. The buffer must hold stride times
// the height from PcdGetSize, for the resolution selected now. The two unnamed arguments are
// ignored. If decoding fails, bits is left untouched; after an abort it holds the rows done so
// far.
int PcdRead(PcdHandle image, long, long, unsigned char* bits, long stride) {
    if (!image || !bits) return PCD_BAD_ARGUMENT;
    int width = 0, height = 0;
    PcdGetSize(image, &width, &height);
    // A larger stride is fine: the bytes after each row's pixels are skipped, not written.
    if (stride < (long)width * 3) return PCD_BAD_ARGUMENT;
    int scale = 1;
    const BaseImage& base = SourceOf(image->resolution, &scale);
    unsigned char* rgb = static_cast<unsigned char*>(std::malloc((size_t)base.width * base.height * 3));
    if (!rgb) return PCD_NO_MEMORY;
    int result = DecodeBase(image, base, rgb);
    // The stored picture at the resolution is storedWidth × storedHeight; each
    // pixel (x, y) of the picture as shown comes from one stored pixel.
    const int storedWidth = base.width * scale, storedHeight = base.height * scale;
    const int turn = image->storedTurn;
    for (int y = 0; result == PCD_OK && y < height; ++y) {
        unsigned char* out = bits + (size_t)(height - 1 - y) * (size_t)stride;
        for (int x = 0; x < width; ++x, out += 3) {
            // Walks the shown picture and looks up the stored pixel for each place. For Base with
            // turn 1, the shown top left corner comes from stored column 767, row 0; with turn 3
            // it comes from column 0, row 511.
            int storedX = x, storedY = y;
            if (turn == 1) {  // turned a quarter counter-clockwise to be shown
                storedX = storedWidth - 1 - y;
                storedY = x;
            } else if (turn == 3) {  // a quarter clockwise
                storedX = y;
                storedY = storedHeight - 1 - x;
            } else if (turn == 2) {
                storedX = storedWidth - 1 - x;
                storedY = storedHeight - 1 - y;
            }
            unsigned char pixel[3];
            ScaledPixel(rgb, base.width, base.height, scale, storedX, storedY, pixel);
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
        if ((y + 1) % BAND_ROWS == 0 || y + 1 == height) {
            if (image->progress) image->progress((unsigned)(y + 1), (unsigned)height, image->progressData);
            // The loop condition ends the work after this band. The check also runs after the last
            // row, so even a finished picture can return PCD_ABORTED.
            if (image->abort && image->abort(image->abortData)) result = PCD_ABORTED;
        }
    }
    std::free(rgb);
    return result;
}

// Closes the file if there is one and frees the object; memory given to PcdOpenMemory is left to
// its owner. The handle must not be used afterwards.
int PcdClose(PcdHandle image) {
    if (!image) return PCD_BAD_ARGUMENT;
    if (image->file) std::fclose(image->file);
    delete image;
    return PCD_OK;
}
