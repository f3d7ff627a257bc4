// The JPEG decoder's last stage: upsampling by sample repetition and the
// table-driven YCbCr to RGB conversion, chroma centred at 127.5.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct JpegColorTables {
    int16_t crToRed[256];
    int16_t cbToBlue[256];
    int32_t crToGreen[256];
    int32_t cbToGreen[256];
};

void BuildColorTables(JpegColorTables& tables);

// A component's row at the image's width: `samples` itself when every sample
// stands for one pixel (factor 1), otherwise `scratch` filled with each
// sample `factor` times.
const BYTE* RepeatSamples(const BYTE* samples, int factor, BYTE* scratch, DWORD width);

// One row of pixels as blue, green, red bytes.
void ConvertYCbCrRow(const JpegColorTables& tables, const BYTE* y, const BYTE* cb, const BYTE* cr, BYTE* bgr,
                     DWORD width);
