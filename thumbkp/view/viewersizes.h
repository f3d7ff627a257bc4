// The fitted viewer's size arithmetic, apart so that it can be checked alone.
#pragma once

#include "platform/platform.h"

// The largest size of an image of width x height that fits the screen with
// its proportions kept: the smaller of the two single-precision scales, each
// side times that scale plus one half, truncated, and never below 1.
inline SIZE FittedSize(LONG width, LONG height, LONG screenWidth, LONG screenHeight) {
    const float heightScale = (float)screenHeight / (float)height;
    const float widthScale = (float)screenWidth / (float)width;
    const float scale = heightScale < widthScale ? heightScale : widthScale;
    SIZE fitted;
    fitted.cx = (LONG)((float)width * scale + 0.5f);
    fitted.cy = (LONG)((float)height * scale + 0.5f);
    if (fitted.cx < 1) fitted.cx = 1;
    if (fitted.cy < 1) fitted.cy = 1;
    return fitted;
}
