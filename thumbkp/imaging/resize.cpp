// Point sampling through a column step table: the source position of every
// output column is worked out once per call, so building a row costs one
// table lookup and one copy per pixel. Output rows that sample the same
// source row as the row before are copied whole.
#include "thumbkp/imaging/resize.h"

#include <cstring>

#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"

using namespace imaging;

namespace {

// Fills the column step table: entry x is how far the read position moves
// from the source pixel of output column x - 1 to that of column x (in
// pixels, or bytes for 24 bits). Entry 0 moves from column 0 to `left`.
// A scale of 0 (a ratio below 1/10000) is taken as 1, and a source column
// is never allowed past the last column of the rectangle.
void FillColumnSteps(DWORD* steps, DWORD newWidth, DWORD left, DWORD sourceWidth, DWORD scale, DWORD bits) {
    if (scale == 0) scale = 1;
    const DWORD unit = bits == 24 ? 3 : 1;
    DWORD previous = 0;
    for (DWORD x = 0; x < newWidth; ++x) {
        DWORD column = DWORD((uint64_t(x) * 10000) / scale);
        if (column >= sourceWidth) column = sourceWidth - 1;
        column += left;
        steps[x] = (column - previous) * unit;
        previous = column;
    }
}

DWORD SourceRow(DWORD y, DWORD scale, DWORD sourceHeight) {
    if (scale == 0) scale = 1;
    const DWORD row = DWORD((uint64_t(y) * 10000) / scale);
    return row >= sourceHeight ? sourceHeight - 1 : row;
}

void BuildRow(const BYTE* source, BYTE* out, DWORD bits, const DWORD* steps, DWORD newWidth) {
    switch (bits) {
    case 8: {
        const BYTE* read = source;
        for (DWORD x = 0; x < newWidth; ++x) {
            read += steps[x];
            out[x] = *read;
        }
        break;
    }
    case 24: {
        const BYTE* read = source;
        for (DWORD x = 0; x < newWidth; ++x) {
            read += steps[x];
            out[0] = read[0];
            out[1] = read[1];
            out[2] = read[2];
            out += 3;
        }
        break;
    }
    case 4: {
        DWORD p = 0;
        BYTE value = source[0] >> 4;
        for (DWORD x = 0; x < newWidth; ++x) {
            if (steps[x] != 0) {
                p += steps[x];
                value = (p & 1) ? (source[p >> 1] & 0x0F) : (source[p >> 1] >> 4);
            }
            if (x & 1)
                out[x >> 1] |= value;
            else
                out[x >> 1] = BYTE(value << 4);
        }
        break;
    }
    case 1: {
        DWORD p = 0;
        BYTE value = source[0] >> 7;
        BYTE packed = 0;
        for (DWORD x = 0; x < newWidth; ++x) {
            if (steps[x] != 0) {
                p += steps[x];
                value = (source[p >> 3] >> (7 - (p & 7))) & 1;
            }
            packed = BYTE((packed << 1) | value);
            if ((x & 7) == 7) {
                out[x >> 3] = packed;
                packed = 0;
            }
        }
        if (newWidth & 7) out[newWidth >> 3] = BYTE(packed << (8 - (newWidth & 7)));
        break;
    }
    }
}

// What both resizers share once the source is locked and checked.
struct Sampling {
    const BYTE* sourceBits;
    DWORD sourceStride;
    DWORD bits;
    DWORD newWidth;
    DWORD newHeight;
    DWORD newStride;
};

// Sampling of a locked, checked source at a new size.
Sampling SamplingOf(const BYTE* source, DWORD newWidth, DWORD newHeight) {
    const BITMAPINFOHEADER* header = ImageHeader(source);
    Sampling sampling;
    sampling.bits = header->biBitCount;
    sampling.sourceBits = ImageBits(source);
    sampling.sourceStride = RowStride(*header);
    sampling.newWidth = newWidth;
    sampling.newHeight = newHeight;
    sampling.newStride = DWORD(RowStride64(newWidth, sampling.bits));
    return sampling;
}

// The result (the source's header and colour table with the new dimensions)
// and the column step table. ERR_OUT_OF_MEMORY when either cannot be had.
ErrorCode AllocateResult(const BYTE* source, const Sampling& sampling, ImageBuilder& result, WorkBuffer& steps) {
    RETURN_IF_FAILED(result.CreateLike(source, LONG(sampling.newWidth), LONG(sampling.newHeight), ERR_OUT_OF_MEMORY));
    const uint64_t stepBytes = sizeof(DWORD) * uint64_t(sampling.newWidth);
    if (stepBytes > 0xFFFFFFFFu) return ERR_OUT_OF_MEMORY;
    return steps.Allocate(DWORD(stepBytes));
}

// Builds every output row; `sourceRowOf` gives the source storage row for an
// output row. Stops with ERR_ABORTED when the progress report finds WMU_ABORT.
template <typename RowOf>
ErrorCode SampleRows(const Sampling& sampling, const DWORD* steps, BYTE* out, HWND progressWindow, RowOf sourceRowOf) {
    const BYTE* previousSource = nullptr;
    BYTE* previousOut = nullptr;
    for (DWORD y = 0; y < sampling.newHeight; ++y) {
        if (progressWindow) RETURN_IF_FAILED(ReportProgress(progressWindow, ProgressPercent(y, sampling.newHeight)));
        const BYTE* source = sampling.sourceBits + uint64_t(sourceRowOf(y)) * sampling.sourceStride;
        if (source == previousSource)
            std::memcpy(out, previousOut, sampling.newStride);
        else
            BuildRow(source, out, sampling.bits, steps, sampling.newWidth);
        previousSource = source;
        previousOut = out;
        out += sampling.newStride;
    }
    return ERR_NONE;
}

}  // namespace

DWORD ResizeScale(LONG newSize, LONG oldSize) {
    if (oldSize <= 0 || newSize <= 0) return 0;
    return DWORD(double(newSize) / double(oldSize) * 10000.0);
}

ErrorCode ResizeImage(HWND progressWindow, ImageHandle image, ImageHandle* resized, SHORT newWidth, SHORT newHeight) {
    if (!resized) return ERR_BAD_ARGUMENT;
    *resized = nullptr;
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);
    if (!image || newWidth < 1 || newHeight < 1) return ERR_BAD_ARGUMENT;

    MemLockGuard sourceLock(image);
    if (!sourceLock) return ERR_BAD_ARGUMENT;
    const BYTE* source = sourceLock.as<BYTE>();
    const BITMAPINFOHEADER* header = ImageHeader(source);
    if (!IsUsableImage(image, source)) return ERR_BAD_ARGUMENT;

    const Sampling sampling = SamplingOf(source, DWORD(newWidth), DWORD(newHeight));
    ImageBuilder result;
    WorkBuffer stepTable;
    RETURN_IF_FAILED(AllocateResult(source, sampling, result, stepTable));
    const DWORD horizontalScale = ResizeScale(newWidth, header->biWidth);
    const DWORD verticalScale = ResizeScale(newHeight, header->biHeight);
    DWORD* steps = stepTable.as<DWORD>();
    FillColumnSteps(steps, sampling.newWidth, 0, DWORD(header->biWidth), horizontalScale, sampling.bits);

    const DWORD sourceHeight = DWORD(header->biHeight);
    RETURN_IF_FAILED(SampleRows(sampling, steps, result.bits(), progressWindow,
                                [&](DWORD y) { return SourceRow(y, verticalScale, sourceHeight); }));
    result.Deliver(resized);
    return ERR_NONE;
}

ImageHandle ResizeImageRect(HWND window, ImageHandle image, LONG left, LONG bottom, LONG sourceWidth, LONG sourceHeight,
                        LONG newWidth, LONG newHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || newWidth <= 0 || newHeight <= 0 || !image) return nullptr;
    if (left < 0 || bottom < 0) return nullptr;

    MemLockGuard sourceLock(image);
    if (!sourceLock) return nullptr;
    const BYTE* source = sourceLock.as<BYTE>();
    const BITMAPINFOHEADER* header = ImageHeader(source);
    if (!IsUsableImage(image, source)) return nullptr;
    // The rectangle must lie inside the image.
    if (int64_t(left) + sourceWidth > header->biWidth || int64_t(bottom) + sourceHeight > header->biHeight)
        return nullptr;

    // The result's shape is checked in 64 bits when it is created.
    const Sampling sampling = SamplingOf(source, DWORD(newWidth), DWORD(newHeight));
    ImageBuilder result;
    WorkBuffer stepTable;
    if (AllocateResult(source, sampling, result, stepTable) != ERR_NONE) return nullptr;
    const DWORD horizontalScale = DWORD((uint64_t(newWidth) * 10000) / DWORD(sourceWidth));
    const DWORD verticalScale = DWORD((uint64_t(newHeight) * 10000) / DWORD(sourceHeight));
    DWORD* steps = stepTable.as<DWORD>();
    FillColumnSteps(steps, sampling.newWidth, DWORD(left), DWORD(sourceWidth), horizontalScale, sampling.bits);

    SampleRows(sampling, steps, result.bits(), nullptr,
               [&](DWORD y) { return DWORD(bottom) + SourceRow(y, verticalScale, DWORD(sourceHeight)); });
    return result.Deliver();
}
