// The JPEG decoder's last stage: upsampling by sample repetition and the
// YCbCr to RGB conversion, chroma centred at 127.5: through tables, or for
// half-width chroma by the same arithmetic in loops the compiler vectorises.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct JpegColorTables {
    int16_t crToRed[256];
    int16_t cbToBlue[256];
    int32_t crToGreen[256];
    int32_t cbToGreen[256];
    // limit[JPEG_LIMIT_OFFSET + v]: v clamped to 0..255, for every luma plus
    // chroma term.
    BYTE limit[1024];
};

constexpr int JPEG_LIMIT_OFFSET = 384;

void BuildColorTables(JpegColorTables& tables);

// A component's row at the image's width: `samples` itself when every sample
// stands for one pixel (factor 1), otherwise `scratch` filled with each
// sample `factor` times.
const BYTE* RepeatSamples(const BYTE* samples, int factor, BYTE* scratch, DWORD width);

// One row of pixels as blue, green, red bytes.
void ConvertYCbCrRow(const JpegColorTables& tables, const BYTE* y, const BYTE* cb, const BYTE* cr, BYTE* bgr,
                     DWORD width);

// The same for chroma at half the width, each chroma sample standing for two
// pixels, and for one or two rows of pixels that share the chroma row
// (`y1` and `bgr1` 0 for one): the pixels of RepeatSamples and
// ConvertYCbCrRow with the chroma terms found once per two or four pixels.
// Each row is written in one pass, a few bytes at a time, never past its
// last pixel.
void ConvertYCbCrHalfWidth(const JpegColorTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* cb,
                           const BYTE* cr, BYTE* bgr0, BYTE* bgr1, DWORD width);
