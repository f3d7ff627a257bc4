#include "thumbkp/imaging/saveimage.h"

#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Every writer takes the sub-format; those without a choice ignore it.
typedef ErrorCode (*SaveWriter)(HWND progressWindow, const char* path, ImageHandle image, int subformat);

ErrorCode WriteWindowsRle(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteBmp(progressWindow, path, image, BMP_SUBTYPE_WINDOWS_RLE);
}

ErrorCode WriteMacPaint(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    return WriteMac(progressWindow, path, image, subformat == SAVE_MAC_NO_HEADER ? 1 : 0);
}
ErrorCode WriteMicrosoftPaint(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteMsp(progressWindow, path, image);
}
ErrorCode WriteGemPaint(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteImg(progressWindow, path, image);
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
    case SAVE_TYPE_MAC:
        return WriteMacPaint;
    case SAVE_TYPE_MSP:
        return WriteMicrosoftPaint;
    case SAVE_TYPE_IMG:
        return WriteGemPaint;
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
    if (saveType == SAVE_TYPE_MSP && bitCount != 1) return SAVE_DEPTH_DECREASE_TO_2_COLORS;
    if (saveType == SAVE_TYPE_MAC && bitCount != 1) return SAVE_DEPTH_MACPAINT_PAGE;
    if (saveType == SAVE_TYPE_IMG) {
        if (bitCount == 4) return SAVE_DEPTH_INCREASE_TO_256_GREYS;
        if (bitCount == 24) return SAVE_DEPTH_GREYSCALE;
    }
    return SAVE_DEPTH_AS_IS;
}

SaveDepthChange ImageChangeBeforeSave(int saveType, int subformat, ImageHandle image) {
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return SAVE_DEPTH_AS_IS;
    const bool grey = NormalizeGreyImage(image) == 1;
    if (saveType == SAVE_TYPE_MAC && (header.biWidth != MACPAINT_WIDTH || header.biHeight != MACPAINT_HEIGHT))
        return SAVE_DEPTH_MACPAINT_PAGE;
    if (saveType == SAVE_TYPE_IMG && header.biBitCount == 8 && !grey) return SAVE_DEPTH_GREYSCALE;
    return DepthChangeBeforeSave(saveType, subformat, header.biBitCount);
}
