// MacPaint pictures (.mac): a 576 by 720 page of 1-bit rows coded with
// PackBits, behind the 512-byte MacPaint header and perhaps a 128-byte
// MacBinary header in front of that.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

constexpr LONG MACPAINT_WIDTH = 576;
constexpr LONG MACPAINT_HEIGHT = 720;

// Reads a MacPaint picture, with or without a MacBinary header (told apart by
// the type "PNTG" where a MacBinary header keeps it): a 576 by 720 1-bit
// image, entry 0 black.
ErrorCode ReadMac(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a 1-bit 576 by 720 image as a MacPaint picture: behind a MacBinary
// header when `noHeader` is 0, with only the MacPaint header otherwise. 101
// for any other image.
ErrorCode WriteMac(HWND progressWindow, const char* path, ImageHandle image, int noHeader);
