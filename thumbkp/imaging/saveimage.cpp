#include "thumbkp/imaging/saveimage.h"

#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/tga.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Every writer takes the sub-format; those without a choice ignore it.
typedef ErrorCode (*SaveWriter)(HWND progressWindow, const char* path, ImageHandle image, int subformat);

ErrorCode WriteWindowsRle(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteBmp(progressWindow, path, image, BMP_SUBTYPE_WINDOWS_RLE);
}

// 8-bit images are written colour-mapped, all others as 24-bit true colour
// (which refuses what is not 24-bit).
ErrorCode WriteTargaSubformat(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    BITMAPINFOHEADER header;
    RETURN_IF_FAILED(GetImageHeader(image, &header));
    const int pixelKind = header.biBitCount == 8 ? TGA_PIXELS_MAPPED_8 : TGA_PIXELS_RGB_24;
    return WriteTga(progressWindow, path, image, pixelKind, subformat == SAVE_TGA_COMPRESSED);
}

// The writer of a type and sub-format; nullptr while its format has none.
SaveWriter WriterOf(int saveType, int subformat) {
    const SaveType* type = FindSaveType(saveType);
    if (type == nullptr || !IsSaveSubformat(*type, subformat)) return nullptr;
    switch (saveType) {
    case SAVE_TYPE_BMP:
    case SAVE_TYPE_DIB:
        return WriteBmp;  // the sub-format is the BMP subtype
    case SAVE_TYPE_RLE:
        return subformat == SAVE_RLE_WINDOWS ? WriteWindowsRle : nullptr;
    case SAVE_TYPE_TGA:
        return WriteTargaSubformat;
    default:
        return nullptr;
    }
}

bool WritesWindowsRle(int saveType, int subformat) {
    return ((saveType == SAVE_TYPE_BMP || saveType == SAVE_TYPE_DIB) && subformat == BMP_SUBTYPE_WINDOWS_RLE) ||
           (saveType == SAVE_TYPE_RLE && subformat == SAVE_RLE_WINDOWS);
}

}  // namespace

bool HasSaveWriter(int saveType, int subformat) { return WriterOf(saveType, subformat) != nullptr; }

ErrorCode SaveImageFile(HWND progressWindow, const char* path, ImageHandle image, int saveType, int subformat) {
    const SaveWriter writer = WriterOf(saveType, subformat);
    if (image == nullptr || writer == nullptr) return ERR_BAD_ARGUMENT;
    return writer(progressWindow, path, image, subformat);
}

SaveDepthChange DepthChangeBeforeSave(int saveType, int subformat, WORD bitCount) {
    if (WritesWindowsRle(saveType, subformat)) {
        if (bitCount == 1) return SAVE_DEPTH_INCREASE_TO_16_COLORS;
        if (bitCount == 24) return SAVE_DEPTH_DECREASE_TO_256_COLORS;
    }
    if (saveType == SAVE_TYPE_TGA && (bitCount == 1 || bitCount == 4)) return SAVE_DEPTH_INCREASE_TO_256_COLORS;
    return SAVE_DEPTH_AS_IS;
}
