// The options of `thumbkp-cli convert` that change the image between reading
// and writing. Each is a thin call of one imaging operation, applied in the
// order the options are given.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thumbkp/imaging/blackandwhite.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/increasedepth.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/imaging/saveimage.h"
#include "tools/cli/commands.h"

namespace {

// { "--option", takes a value, "help line" }
const ConvertOption kConvertOptions[] = {
    {"--resize", true, "WxH: scale to W x H pixels by point sampling"},
    {"--dither", true, "8 or 4: 8 ordered dithering onto the 256-colour cube, 4 error diffusion onto 16 colours"},
    {"--increase", true, "4, 8 or 24: raise the colour depth, every colour kept"},
    {"--grey", false, "grey copy (24 bits become 8 bits over a grey ramp)"},
    {"--quantize", false, "256 colours chosen for the picture, 8 bits"},
    {"--bw", false, "black and white by error diffusion"},
};
constexpr size_t kConvertOptionCount = sizeof kConvertOptions / sizeof kConvertOptions[0];

// Compares the option's text, so the names used here must match the table exactly. It dereferences
// option; both callers rule out null first.
bool Is(const ConvertOperation& operation, const char* name) { return std::strcmp(operation.option->option, name) == 0; }

// The header starts zeroed so that the count is 0, not garbage, should GetImageHeader fill nothing
// in.
WORD BitCount(ImageHandle image) {
    BITMAPINFOHEADER header = {};
    GetImageHeader(image, &header);
    return header.biBitCount;
}

// Operations that return no image fail for want of memory or by Ctrl-C.
ErrorCode FailureOfHandleOperation() { return AbortRequested() ? ERR_ABORTED : ERR_OUT_OF_MEMORY; }

// Hands the new image to the caller and releases the old one.
ErrorCode Replace(HGLOBAL* image, ImageHandle result) {
    // An operation may return the handle it was given; freeing it then would leave the caller with
    // a dead image. Callers test for a null result beforehand.
    if (result != *image) {
        MemFree(*image);
        *image = result;
    }
    return ERR_NONE;
}

// "WxH" with both sides from 1 to 32767.
bool ParseSize(const char* text, SHORT* width, SHORT* height) {
    // For "640x480" the first strtol stops at the x and the second must end at the terminator.
    // Comparing end with the start of each number catches a missing side, as in "x480" or "640x",
    // and "640x480px" fails on its tail. The upper limit is the largest SHORT, so the casts lose
    // nothing.
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end || w < 1 || w > 32767 || h < 1 || h > 32767) return false;
    *width = SHORT(w);
    *height = SHORT(h);
    return true;
}

// 1-bit pictures are promoted before dithering, as thumbnails are.
ErrorCode PromoteOneBit(HGLOBAL* image, int bits) {
    // Images of 4 bits and more pass through untouched. Otherwise the caller's image is replaced
    // here, before the dithering itself has succeeded.
    if (BitCount(*image) >= 4) return ERR_NONE;
    ImageHandle promoted = IncreaseColorDepth(CliProgressWindow(), *image, bits);
    FinishProgress();
    if (!promoted) return FailureOfHandleOperation();
    return Replace(image, promoted);
}

ErrorCode Resize(const char* argument, HGLOBAL* image) {
    SHORT width = 0, height = 0;
    if (!ParseSize(argument, &width, &height)) return ERR_BAD_ARGUMENT;
    ImageHandle resized = nullptr;
    // A failure returns from here with *image still the old picture, since only Replace touches
    // it.
    RETURN_IF_FAILED(ResizeImage(CliProgressWindow(), *image, &resized, width, height));
    return Replace(image, resized);
}

bool IsDitherArgument(const char* argument) { return std::strcmp(argument, "8") == 0 || std::strcmp(argument, "4") == 0; }

ErrorCode Dither(const char* argument, HGLOBAL* image) {
    if (!IsDitherArgument(argument)) return ERR_BAD_ARGUMENT;
    const bool toCube = std::strcmp(argument, "8") == 0;
    // Promotion goes straight to the target depth: a 1-bit picture becomes 8 bits for "8" and 4
    // bits for "4".
    RETURN_IF_FAILED(PromoteOneBit(image, toCube ? 8 : 4));
    ImageHandle reduced = nullptr;
    // Only the 16-colour path uses the colour lookup file, so "8" works without it.
    const ErrorCode code = toCube ? ReduceColorDepth(CliProgressWindow(), *image, &reduced, 8, nullptr, DITHER_ORDERED, nullptr)
                                  : ReduceColorDepth(CliProgressWindow(), *image, &reduced, 4, nullptr,
                                                     DITHER_ERROR_DIFFUSION, ColorLookupFilePath());
    // Names the file that could not be opened; Convert's own report for the returned code has only
    // the option as its subject.
    if (code == ERR_DATA_FILE) PrintFailure("convert: %s: the colour lookup file cannot be opened", ColorLookupFilePath());
    RETURN_IF_FAILED(code);
    return Replace(image, reduced);
}

bool IsIncreaseArgument(const char* argument) {
    return std::strcmp(argument, "4") == 0 || std::strcmp(argument, "8") == 0 || std::strcmp(argument, "24") == 0;
}

ErrorCode Increase(const char* argument, HGLOBAL* image) {
    if (!IsIncreaseArgument(argument)) return ERR_BAD_ARGUMENT;
    // atoi needs no error handling because the text is one of the three strings accepted above.
    const int bits = std::atoi(argument);
    ImageHandle promoted = IncreaseColorDepth(CliProgressWindow(), *image, bits);
    if (!promoted) return FailureOfHandleOperation();
    return Replace(image, promoted);
}

ErrorCode Quantize(HGLOBAL* image) {
    // Pictures of 2 or 16 colours are quantised from their 8-bit form.
    if (BitCount(*image) < 8) {
        ImageHandle promoted = IncreaseColorDepth(CliProgressWindow(), *image, 8);
        FinishProgress();
        if (!promoted) return FailureOfHandleOperation();
        Replace(image, promoted);
    }
    BITMAPINFOHEADER header = {};
    GetImageHeader(*image, &header);
    // Measured on the image that will be quantised. The size is known only once the picture has
    // been read, which is why CheckConvertArgument cannot refuse it earlier.
    if (header.biWidth < 3 || header.biHeight < 3) {
        PrintFailure("convert: --quantize needs a picture of at least 3 x 3 pixels");
        return ERR_BAD_ARGUMENT;
    }
    // Asks for 256 colours at 8 bits, the depth to which smaller pictures were raised above;
    // 24-bit pictures come here directly.
    ImageHandle quantized = QuantizeImage(CliProgressWindow(), *image, 256, 8);
    if (!quantized) return FailureOfHandleOperation();
    return Replace(image, quantized);
}

ErrorCode BlackAndWhite(HGLOBAL* image) {
    // A 1-bit image already has two colours and is kept as it is, palette included.
    if (BitCount(*image) == 1) return ERR_NONE;
    ImageHandle reduced = ReduceToBlackAndWhite(CliProgressWindow(), *image);
    if (!reduced) return FailureOfHandleOperation();
    return Replace(image, reduced);
}

}  // namespace

size_t ConvertOptionCount() { return kConvertOptionCount; }

// The index is not checked; it must be below ConvertOptionCount().
const ConvertOption& ConvertOptionAt(size_t index) { return kConvertOptions[index]; }

// The match is exact and case-sensitive. The returned pointer stays valid for the whole run, so a
// ConvertOperation can keep it. With nullptr the parser goes on to treat the argument as an
// unknown option or a file name.
const ConvertOption* FindConvertOption(const char* option) {
    for (size_t index = 0; index < kConvertOptionCount; ++index)
        if (std::strcmp(kConvertOptions[index].option, option) == 0) return &kConvertOptions[index];
    return nullptr;
}

bool CheckConvertArgument(const ConvertOperation& operation) {
    if (!operation.option) return false;
    if (!operation.option->takesArgument) return true;
    // A missing value becomes the empty text, which each of the parsers below refuses with its
    // usual message.
    const char* value = operation.argument ? operation.argument : "";
    // Only the verdict of ParseSize counts here; Resize parses the text again when it runs.
    SHORT width = 0, height = 0;
    if (Is(operation, "--resize") && !ParseSize(value, &width, &height)) {
        PrintFailure("convert: --resize needs WxH with sides from 1 to 32767, not '%s'", value);
        return false;
    }
    if (Is(operation, "--dither") && !IsDitherArgument(value)) {
        PrintFailure("convert: --dither needs 8 or 4, not '%s'", value);
        return false;
    }
    if (Is(operation, "--increase") && !IsIncreaseArgument(value)) {
        PrintFailure("convert: --increase needs 4, 8 or 24, not '%s'", value);
        return false;
    }
    return true;
}

// Picks the operation by name. An option needs both a table entry and a branch here: with the
// entry alone it would be parsed and listed in the help, then end in the ERR_BAD_ARGUMENT at the
// bottom.
ErrorCode ApplyConvertOperation(const ConvertOperation& operation, HGLOBAL* image) {
    if (!operation.option || !image || !*image) return ERR_BAD_ARGUMENT;
    if (operation.option->takesArgument && !operation.argument) return ERR_BAD_ARGUMENT;
    if (Is(operation, "--resize")) return Resize(operation.argument, image);
    if (Is(operation, "--dither")) return Dither(operation.argument, image);
    if (Is(operation, "--increase")) return Increase(operation.argument, image);
    if (Is(operation, "--grey")) {
        // This call gets no progress window, so a null result is reported as lack of memory
        // without asking whether Ctrl-C was pressed.
        ImageHandle grey = ConvertToGreyscale(*image);
        if (!grey) return ERR_OUT_OF_MEMORY;
        return Replace(image, grey);
    }
    if (Is(operation, "--quantize")) return Quantize(image);
    if (Is(operation, "--bw")) return BlackAndWhite(image);
    return ERR_BAD_ARGUMENT;
}
