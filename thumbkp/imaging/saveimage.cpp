#include "thumbkp/imaging/saveimage.h"

#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Every writer takes the sub-format; those without a choice ignore it.
typedef ErrorCode (*SaveWriter)(HWND progressWindow, const char* path, ImageHandle image, int subformat);

ErrorCode WriteWindowsRle(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteBmp(progressWindow, path, image, BMP_SUBTYPE_WINDOWS_RLE);
}

ErrorCode WriteIffSubformat(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    return WriteIff(progressWindow, path, image, subformat == SAVE_IFF_COMPRESSED);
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
    case SAVE_TYPE_IFF:
    case SAVE_TYPE_LBM:
        return WriteIffSubformat;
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
    // Interleaved bitmaps hold at most 8 planes.
    if ((saveType == SAVE_TYPE_IFF || saveType == SAVE_TYPE_LBM) && bitCount == 24)
        return SAVE_DEPTH_DECREASE_TO_256_COLORS;
    return SAVE_DEPTH_AS_IS;
}
