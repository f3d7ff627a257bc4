// ErrorCode: the 16-bit result of every operation; 0 is success. The texts
// live in the error message library (errbox16/errortexts.inc).
#pragma once

#include <cstdint>

typedef uint16_t ErrorCode;

enum : ErrorCode {
    ERR_NONE = 0,

    // File-system call failures.
    ERR_PERMISSION_DENIED = 1,
    ERR_FILE_NOT_FOUND = 2,
    ERR_FILE_IO = 5,
    ERR_NOT_ENOUGH_MEMORY_DOS = 12,
    ERR_TOO_MANY_FILES = 24,

    // Silent codes: the user aborted, a bad argument, out of memory (the memory
    // manager has already explained it).
    ERR_ABORTED = 100,
    ERR_BAD_ARGUMENT = 101,
    ERR_OUT_OF_MEMORY = 102,
    ERR_UNKNOWN_FILE_TYPE = 103,

    // File access.
    ERR_CREATE_FILE = 200,
    ERR_OPEN_FILE = 201,
    ERR_READ_FILE = 202,
    ERR_WRITE_FILE = 203,

    // Not a valid file of the format.
    ERR_BAD_BMP = 300,
    ERR_BAD_CIS_RLE = 301,
    ERR_BAD_CLP = 302,
    ERR_BAD_CUT = 303,
    ERR_BAD_GIF = 304,
    ERR_BAD_IFF = 306,
    ERR_BAD_IMG = 307,
    ERR_BAD_KLP = 308,
    ERR_BAD_JPEG = 309,
    ERR_BAD_MAC = 310,
    ERR_BAD_MSP = 311,
    ERR_BAD_PAL = 312,
    ERR_BAD_PCD = 313,
    ERR_BAD_PCX = 314,
    ERR_BAD_PIC = 315,
    ERR_BAD_RAS = 316,
    ERR_BAD_TGA = 317,
    ERR_BAD_TIFF = 318,
    ERR_BAD_WMF = 319,
    ERR_BAD_WPG = 320,
    ERR_BAD_ALBUM = 321,

    // Format-specific reading failures.
    ERR_INVALID_DIB = 500,
    ERR_INCOMPATIBLE_BITMAP = 501,
    ERR_NO_CLP_FORMAT = 502,
    ERR_UNEXPECTED_EOF = 503,
    ERR_NO_COLOR_MAP = 504,
    ERR_NO_IMAGE_DATA = 505,
    ERR_NO_IMAGE_DEFINITION = 506,
    ERR_IFF_TOO_MANY_PLANES = 507,
    ERR_JPEG_BAD_HUFFMAN_INDEX = 508,
    ERR_JPEG_BAD_QUANT_INDEX = 509,
    ERR_JPEG_BAD_RESTART_LENGTH = 510,
    ERR_JPEG_CORRUPT_HUFFMAN = 511,
    ERR_JPEG_CORRUPT = 512,
    ERR_JPEG_SAMPLING_TOO_LARGE = 513,
    ERR_JPEG_HUFFMAN_MISSING_CODE = 514,
    ERR_JPEG_ARITHMETIC = 515,
    ERR_JPEG_FRACTIONAL_SAMPLING = 516,
    ERR_JPEG_NO_IMAGE_INFO = 517,
    ERR_JPEG_NO_HUFFMAN_TABLES = 518,
    ERR_JPEG_BAD_SOF = 519,
    ERR_JPEG_TOO_MANY_COMPONENTS = 520,
    ERR_JPEG_UNEXPECTED_MARKER = 521,
    ERR_JPEG_UNKNOWN_COLORSPACE = 522,
    ERR_JPEG_UNKNOWN_JFIF_VERSION = 523,
    ERR_JPEG_NO_WIDTH = 524,
    ERR_JPEG_PRECISION = 525,
    ERR_JPEG_UNSUPPORTED_SAMPLING = 526,
    ERR_JPEG_UNSUPPORTED_SOF = 527,
    ERR_PAL_COLOR_COUNT = 528,
    ERR_PAL_VERSION = 529,
    ERR_RAS_TYPE = 530,
    ERR_TIFF_COMPRESSION = 531,
    ERR_INVALID_HUFFMAN_CODE = 532,
    ERR_TIFF_MULTI_PLANE = 533,
    ERR_TIFF_PIXEL_FORMAT = 534,
    ERR_TIFF_PREDICTOR_USE = 535,
    ERR_TIFF_UNKNOWN_PREDICTOR = 536,
    ERR_TIFF_UNSUPPORTED = 537,
    ERR_SET_BITS = 538,
    ERR_NO_BITMAP = 539,
    ERR_WPG_UNSUPPORTED = 540,
    ERR_WPG_NO_BITMAP = 541,
    ERR_ALBUM_VERSION = 542,

    ERR_UNKNOWN_FORMAT = 600,
    ERR_DATA_FILE = 800,

    // Printing.
    ERR_PRINT_NOT_RASTER = 900,
    ERR_PRINT_UNSUPPORTED = 901,
    ERR_PRINT_ESCAPE = 902,
    ERR_PRINT_DISK_SPACE = 903,
    ERR_PRINT_GENERAL = 904,
    ERR_PRINT_SPOOL_MEMORY = 905,
    ERR_PRINT_ABORT_PROC = 906,
    ERR_PRINT_DIALOG = 907,
    ERR_PRINT_DC = 908,
    ERR_PRINT_NO_GRAPHICS = 909,
    ERR_PRINT_NO_RESOLUTION = 910,

    // Photo CD.
    ERR_PCD_INVALID = 3000,
    ERR_PCD_ARGUMENT = 3001,
    ERR_PCD_UNKNOWN = 3002,
    ERR_PCD_UNKNOWN2 = 3003,
    ERR_PCD_BUSY = 3004,
    ERR_PCD_NOT_AVAILABLE = 3005,
    ERR_PCD_ABORTED = 3006,
};

// Return early from the enclosing function when an operation fails.
#define RETURN_IF_FAILED(expression)                 \
    do {                                             \
        const ErrorCode returnIfFailed_ = (expression); \
        if (returnIfFailed_ != ERR_NONE) return returnIfFailed_; \
    } while (0)
