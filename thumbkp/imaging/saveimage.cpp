#include "thumbkp/imaging/saveimage.h"

#include "thumbkp/imaging/savebusy.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/cisrle.h"
#include "thumbkp/formats/clp.h"
#include "thumbkp/formats/cut.h"
#include "thumbkp/formats/gif.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/jpegwrite.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/pic.h"
#include "thumbkp/formats/png.h"
#include "thumbkp/formats/ras.h"
#include "thumbkp/formats/tga.h"
#include "thumbkp/formats/tiffwrite.h"
#include "thumbkp/formats/wpg.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Every writer takes the sub-format; those without a choice ignore it.
typedef ErrorCode (*SaveWriter)(HWND progressWindow, const char* path, ImageHandle image, int subformat);

ErrorCode WriteWindowsRle(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteBmp(progressWindow, path, image, BMP_SUBTYPE_WINDOWS_RLE);
}

// PCX files are saved as version 5 with the resolution the settings name.
ErrorCode WriteSavedPcx(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WritePcx(progressWindow, path, image, 5, (WORD)ReadSettingInt(SETTING_SAVING_PCX));
}

ErrorCode WriteCutFiles(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteCut(progressWindow, path, image);
}

ErrorCode WritePicFile(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WritePic(progressWindow, path, image);
}

ErrorCode WriteClpFile(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteClp(progressWindow, path, image);
}

ErrorCode WriteRasFile(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteRas(progressWindow, path, image);
}

// Saved GIF files are version 87a and interlaced.
ErrorCode WriteSavedGif(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteGif(progressWindow, path, image, 0, 1);
}

ErrorCode WriteCompuServeRle(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteCisRle(progressWindow, path, image);
}

// 8-bit images are written colour-mapped, all others as 24-bit true colour
// (which refuses what is not 24-bit).
ErrorCode WriteTargaSubformat(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    BITMAPINFOHEADER header;
    RETURN_IF_FAILED(GetImageHeader(image, &header));
    const int pixelKind = header.biBitCount == 8 ? TGA_PIXELS_MAPPED_8 : TGA_PIXELS_RGB_24;
    return WriteTga(progressWindow, path, image, pixelKind, subformat == SAVE_TGA_COMPRESSED);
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

// The sub-format is the WPG subtype; the resolution is read at each save.
ErrorCode WriteWpgAtSavingResolution(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    return WriteWpg(progressWindow, path, image, subformat, ReadSettingInt(SETTING_SAVING_WPG));
}

ErrorCode WriteIffSubformat(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    return WriteIff(progressWindow, path, image, subformat == SAVE_IFF_COMPRESSED);
}

// Compressed files pack bilevel rows with PackBits and code the rest with
// LZW; 4- and 8-bit images with an all-grey table are written as greys (an
// 8-bit grey image rearranged so that each index is its grey level).
ErrorCode WriteTiffSubformat(HWND progressWindow, const char* path, ImageHandle image, int subformat) {
    BITMAPINFOHEADER header;
    RETURN_IF_FAILED(GetImageHeader(image, &header));
    int compression = TIFF_COMPRESSION_NONE;
    if (subformat == SAVE_TIF_COMPRESSED)
        compression = header.biBitCount == 1 ? TIFF_COMPRESSION_PACKBITS : TIFF_COMPRESSION_LZW;
    const int greyscale = NormalizeGreyImage(image);
    return WriteTiff(progressWindow, path, image, compression, greyscale, ReadSettingInt(SETTING_SAVING_TIFF));
}

// JPEG files are saved at quality 99 (quantisation values of 1 and 2).
ErrorCode WriteJpegAtSavingQuality(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WriteJpeg(progressWindow, path, image, JPEG_SAVE_QUALITY);
}

ErrorCode WritePngFile(HWND progressWindow, const char* path, ImageHandle image, int) {
    return WritePng(progressWindow, path, image);
}

// The writer of a type and sub-format; nullptr while its format has none.
SaveWriter WriterOf(int saveType, int subformat) {
    const SaveType* type = FindSaveType(saveType);
    if (type == nullptr || !IsSaveSubformat(*type, subformat)) return nullptr;
    switch (saveType) {
    case SAVE_TYPE_BMP:
    case SAVE_TYPE_DIB:
        return WriteBmp;  // the sub-format is the BMP subtype
    case SAVE_TYPE_GIF:
        return WriteSavedGif;
    case SAVE_TYPE_PCX:
        return WriteSavedPcx;
    case SAVE_TYPE_RLE:
        return subformat == SAVE_RLE_WINDOWS ? WriteWindowsRle : WriteCompuServeRle;
    case SAVE_TYPE_CUT:
        return WriteCutFiles;
    case SAVE_TYPE_PIC:
        return WritePicFile;
    case SAVE_TYPE_CLP:
        return WriteClpFile;
    case SAVE_TYPE_RAS:
        return WriteRasFile;
    case SAVE_TYPE_TGA:
        return WriteTargaSubformat;
    case SAVE_TYPE_MAC:
        return WriteMacPaint;
    case SAVE_TYPE_MSP:
        return WriteMicrosoftPaint;
    case SAVE_TYPE_IMG:
        return WriteGemPaint;
    case SAVE_TYPE_TIF:
        return WriteTiffSubformat;
    case SAVE_TYPE_WPG:
        return WriteWpgAtSavingResolution;
    case SAVE_TYPE_IFF:
    case SAVE_TYPE_LBM:
        return WriteIffSubformat;
    case SAVE_TYPE_JIF:
    case SAVE_TYPE_JPG:
        return WriteJpegAtSavingQuality;
    case SAVE_TYPE_PNG:
        return WritePngFile;
    default:
        return nullptr;
    }
}

}  // namespace

bool HasSaveWriter(int saveType, int subformat) { return WriterOf(saveType, subformat) != nullptr; }

ErrorCode SaveImageFile(HWND progressWindow, const char* path, ImageHandle image, int saveType, int subformat) {
    const SaveWriter writer = WriterOf(saveType, subformat);
    if (image == nullptr || writer == nullptr || path == nullptr) return ERR_BAD_ARGUMENT;
    SaveBusyScope busy("Saving - ", path + FileNameOffset(path));
    return writer(progressWindow, path, image, subformat);
}
