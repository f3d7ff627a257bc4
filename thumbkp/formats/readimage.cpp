// The read dispatch: from a file name to a ReadType, from a ReadType to its
// reader, and from the reader's image to the normalised layout.
#include "thumbkp/formats/readimage.h"

#include <cstring>

#include "thumbkp/base/paths.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/cisrle.h"
#include "thumbkp/formats/clp.h"
#include "thumbkp/formats/cut.h"
#include "thumbkp/formats/gif.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/jpeg.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/pcd.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/pic.h"
#include "thumbkp/formats/png.h"
#include "thumbkp/formats/ras.h"
#include "thumbkp/formats/tga.h"
#include "thumbkp/formats/tiff.h"
#include "thumbkp/formats/wmf.h"
#include "thumbkp/formats/wpg.h"

namespace {

// Set by the reader of the last ReadImage of this thread whose file ended early.
thread_local bool imageEndedEarly = false;

struct ReadTypeEntry {
    const char* characters;
    ReadType type;
    const char* name;
    // The reader, or 0 while this build has none for the format: ReadImage
    // then answers 600 ("The format of this file is unknown."). Photo CD and
    // metafiles take further arguments and are called by name below.
    ImageReader reader;
};

// Sorted by the three characters.
const ReadTypeEntry kReadTypes[] = {
    {"bmp", READTYPE_BMP, "Windows bitmap", ReadBmp},
    {"clp", READTYPE_CLP, "Windows clipboard", ReadClp},
    {"cut", READTYPE_CUT, "Dr. Halo", ReadCut},
    {"dib", READTYPE_DIB, "Windows DIB", ReadBmp},
    {"gif", READTYPE_GIF, "CompuServe GIF", ReadGif},
    {"iff", READTYPE_IFF, "Amiga IFF", ReadIff},
    {"img", READTYPE_IMG, "GEM Paint", ReadImg},
    {"jif", READTYPE_JIF, "JPEG", ReadJpeg},
    {"jpg", READTYPE_JPG, "JPEG", ReadJpeg},
    {"lbm", READTYPE_LBM, "Deluxe Paint", ReadIff},
    {"mac", READTYPE_MAC, "MacPaint", ReadMac},
    {"msp", READTYPE_MSP, "Microsoft Paint", ReadMsp},
    {"pcd", READTYPE_PCD, "Photo CD", nullptr},
    {"pcx", READTYPE_PCX, "Zsoft Paintbrush", ReadPcx},
    {"pic", READTYPE_PIC, "PC Paint", ReadPic},
    {"png", READTYPE_PNG, "Portable Network Graphics", ReadPng},
    {"ras", READTYPE_RAS, "Sun raster", ReadRas},
    {"rle", READTYPE_RLE, "Run-length encoded", nullptr},  // dispatched by GetRleKind
    {"tga", READTYPE_TGA, "Truevision Targa", ReadTga},
    {"tif", READTYPE_TIF, "TIFF", ReadTiff},
    {"wmf", READTYPE_WMF, "Windows metafile", nullptr},
    {"wpg", READTYPE_WPG, "WordPerfect graphics", ReadWpg},
};

// Photo CD and metafile import take further arguments and are called by name
// in CallReader. Only the Win32 build plays metafiles.
constexpr bool kHavePhotoCdReader = true;
#ifdef _WIN32
constexpr bool kHaveMetafileReader = true;
#else
constexpr bool kHaveMetafileReader = false;
#endif

// The program's instance, whose resources hold the import dialogs (none
// natively).
HINSTANCE ProgramInstance() {
#ifdef _WIN32
    return GetModuleHandleA(nullptr);
#else
    return nullptr;
#endif
}

const ReadTypeEntry* FindReadType(ReadType type) {
    for (const ReadTypeEntry& entry : kReadTypes)
        if (entry.type == type) return &entry;
    return nullptr;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

ErrorCode CallReader(const char* path, ImageHandle* image, ReadType type, HWND progressWindow, int photoCdSize,
                     BOOL metafileFlag, ReadReduction* reduction) {
    if (reduction && (type == READTYPE_JPG || type == READTYPE_JIF))
        return ReadJpegReduced(progressWindow, path, image, reduction);
    if (type == READTYPE_RLE) {
        BYTE kind = 0;
        RETURN_IF_FAILED(GetRleKind(path, &kind));
        if (kind == RLE_KIND_WINDOWS) return ReadBmp(progressWindow, path, image);
        return ReadCisRle(progressWindow, path, image);
    }
    if (type == READTYPE_PCD) {
        return ReadPcd(progressWindow, path, image, ProgramInstance(), photoCdSize);
    }
    if (type == READTYPE_WMF) {
        return ReadWmf(progressWindow, path, image, ProgramInstance(), "Unknown", metafileFlag);
    }
    const ReadTypeEntry* entry = FindReadType(type);
    if (!entry || !entry->reader) return ERR_UNKNOWN_FORMAT;
    return entry->reader(progressWindow, path, image);
}

}  // namespace

ReadType GetReadType(const char* lastThree) {
    if (!lastThree) return READTYPE_UNKNOWN;
    char lower[4] = {};
    for (int index = 0; index < 3; ++index) {
        if (!lastThree[index]) return READTYPE_UNKNOWN;
        lower[index] = LowerAscii(lastThree[index]);
    }
    if (lastThree[3] != '\0') return READTYPE_UNKNOWN;
    for (const ReadTypeEntry& entry : kReadTypes)
        if (std::memcmp(entry.characters, lower, 4) == 0) return entry.type;
    return READTYPE_UNKNOWN;
}

ReadType GetReadTypeOfPath(const char* path) {
    if (!path) return READTYPE_UNKNOWN;
    const char* name = path + FileNameOffset(path);
    const size_t length = std::strlen(name);
    if (length < 3) return READTYPE_UNKNOWN;
    return GetReadType(name + length - 3);
}

const char* ReadTypeName(ReadType type) {
    const ReadTypeEntry* entry = FindReadType(type);
    return entry ? entry->name : "unknown";
}

bool HasReader(ReadType type) {
    if (type == READTYPE_RLE) return true;  // both kinds
    if (type == READTYPE_PCD) return kHavePhotoCdReader;
    if (type == READTYPE_WMF) return kHaveMetafileReader;
    const ReadTypeEntry* entry = FindReadType(type);
    return entry && entry->reader;
}

void NoteImageEndedEarly() { imageEndedEarly = true; }
bool ImageEndedEarly() { return imageEndedEarly; }

ErrorCode ReadImage(const char* path, ImageHandle* image, ReadType type, HWND progressWindow, int photoCdSize,
                    BOOL metafileFlag, ReadReduction* reduction) {
    imageEndedEarly = false;
    if (reduction) *reduction = ReadReduction{reduction->choose};
    if (!image) return ERR_BAD_ARGUMENT;
    *image = nullptr;
    if (!path || !*path) return ERR_BAD_ARGUMENT;
    ImageHandle read = nullptr;
    ErrorCode result = ERR_NONE;
    {
        // A read that runs out of memory says so once, in its own words.
        MemQuietOutOfMemory quiet;
        result = CallReader(path, &read, type, progressWindow, photoCdSize, metafileFlag, reduction);
        if (result == ERR_OUT_OF_MEMORY) result = ERR_IMAGE_NO_MEMORY;
        if (!read) return result;
        read = NormalizeImage(read);
    }
    if (!read) return ERR_IMAGE_NO_MEMORY;
    *image = read;
    if (reduction && reduction->reduction == 1) {
        // The whole picture was read: its size is the image's.
        BITMAPINFOHEADER header;
        if (GetImageHeader(read, &header) == ERR_NONE) {
            reduction->fullWidth = (DWORD)header.biWidth;
            reduction->fullHeight = (DWORD)header.biHeight;
        }
    }
    return result;
}

// ---- GetRleKind -------------------------------------------------------------------

ErrorCode GetRleKind(const char* path, BYTE* kind) {
    if (!path || !*path || !kind) return ERR_BAD_ARGUMENT;
    *kind = 0;
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    BYTE signature[3];
    RETURN_IF_FAILED(file.ReadExact(signature, sizeof signature));
    file.Close();
    if (signature[0] == 0x1B && signature[1] == 'G' && (signature[2] == 'H' || signature[2] == 'M')) {
        *kind = RLE_KIND_COMPUSERVE;
        return ERR_NONE;
    }
    if (signature[0] == 'B' && signature[1] == 'M') {
        *kind = RLE_KIND_WINDOWS;
        return ERR_NONE;
    }
    return ERR_UNKNOWN_FORMAT;
}
