// Tagged image files: the reader's driver over the directory and strip
// decoders of codecs/tiff.
#include "thumbkp/formats/tiff.h"

#include <utility>

#include "thumbkp/codecs/tiff/tiffdirectory.h"
#include "thumbkp/codecs/tiff/tiffsource.h"
#include "thumbkp/codecs/tiff/tiffstrips.h"
#include "thumbkp/formats/imagefile.h"

namespace {

// The open file as the decoders' source; a read where the last one ended
// does not seek.
class FileTiffSource final : public TiffSource {
public:
    explicit FileTiffSource(InputFile& file) : file_(file), length_(file.Length()) {}
    ErrorCode ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
        *got = 0;
        if (offset >= length_) return ERR_NONE;
        if (offset != file_.Position()) RETURN_IF_FAILED(file_.Seek(offset));
        return file_.Read(buffer, count, got);
    }

private:
    InputFile& file_;
    uint64_t length_;
};

bool IsKnownCompression(WORD compression) {
    return compression == TIFF_COMPRESSION_NONE || compression == TIFF_COMPRESSION_CCITT_MH ||
           compression == TIFF_COMPRESSION_LZW || compression == TIFF_COMPRESSION_PACKBITS;
}

// R, G, B rows to the image's B, G, R.
void SwapRedBlue(BYTE* bits, DWORD width, DWORD height, size_t stride) {
    for (DWORD row = 0; row < height; ++row) {
        BYTE* pixel = bits + (size_t)row * stride;
        for (DWORD x = 0; x < width; ++x, pixel += 3) std::swap(pixel[0], pixel[2]);
    }
}

// C, M, Y, K inks of 32-bit rows to B, G, R pixels of 24-bit rows, in place
// from the first byte on (each pixel lands at or before where it was read).
void ConvertInks(BYTE* bits, DWORD width, DWORD height, size_t inkStride, size_t stride) {
    for (DWORD row = 0; row < height; ++row) {
        const BYTE* ink = bits + (size_t)row * inkStride;
        BYTE* pixel = bits + (size_t)row * stride;
        for (DWORD x = 0; x < width; ++x, ink += 4, pixel += 3) {
            const unsigned paper = 255u - ink[3];
            const BYTE red = (BYTE)((255u - ink[0]) * paper / 255u);
            const BYTE green = (BYTE)((255u - ink[1]) * paper / 255u);
            const BYTE blue = (BYTE)((255u - ink[2]) * paper / 255u);
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
        for (BYTE* pad = pixel; pad < bits + (size_t)(row + 1) * stride; ++pad) *pad = 0;
    }
    // What the 32-bit rows left behind the 24-bit ones.
    for (BYTE* rest = bits + (size_t)height * stride; rest < bits + (size_t)height * inkStride; ++rest) *rest = 0;
}

ErrorCode ReadTiffImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    FileTiffSource source(file);
    TiffDirectory directory;
    RETURN_IF_FAILED(ReadTiffDirectory(source, &directory));
    RETURN_IF_FAILED(CheckTiffDirectory(source, directory));
    if (!IsKnownCompression(directory.compression)) return ERR_TIFF_COMPRESSION;
    const unsigned fileBits = (unsigned)directory.samplesPerPixel * directory.bitsPerSample;
    // Modified Huffman rows are bilevel.
    if (TiffRowBytes(1, fileBits) == 0 ||
        (directory.compression == TIFF_COMPRESSION_CCITT_MH && fileBits != 1))
        return ERR_TIFF_PIXEL_FORMAT;
    const WORD bitCount = (WORD)(fileBits == 32 ? 24 : fileBits);
    const DWORD colors = FullColorCount(bitCount);

    // Room for rows of the file's pixels, so that CMYK rows fit before their
    // conversion; sizes the 32-bit layout cannot hold are refused.
    uint64_t total = 0;
    uint64_t imageTotal = 0;
    if (directory.width > 0x7FFFFFFFu || directory.length > 0x7FFFFFFFu ||
        !ComputeImageSize(directory.width, directory.length, fileBits, colors, &total) ||
        !ComputeImageSize(directory.width, directory.length, bitCount, colors, &imageTotal))
        return ERR_BAD_TIFF;
    RETURN_IF_FAILED(CheckImagePixels(directory.width, directory.length));
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Allocate(total));
    BITMAPINFOHEADER& header = *builder.header();
    header.biSize = 40;
    header.biWidth = (LONG)directory.width;
    header.biHeight = (LONG)directory.length;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biSizeImage = (DWORD)(RowStride64(directory.width, bitCount) * directory.length);
    header.biClrUsed = header.biClrImportant = colors;
    bool twoEntries = false;
    if (colors != 0) RETURN_IF_FAILED(ReadTiffColorTable(source, directory, bitCount, builder.colors(), &twoEntries));

    const size_t fileStride = (size_t)RowStride64(directory.width, fileBits);
    const TiffRows rows{builder.bits(), fileStride, directory.width, directory.length, fileBits,
                        (size_t)TiffRowBytes(directory.width, fileBits)};
    RETURN_IF_FAILED(DecodeTiffStrips(progressWindow, source, directory, rows));
    file.Close();

    const size_t stride = RowStride(header);
    if (fileBits == 24) SwapRedBlue(rows.bits, directory.width, directory.length, stride);
    if (fileBits == 32) ConvertInks(rows.bits, directory.width, directory.length, fileStride, stride);
    const bool whiteIsZero = bitCount == 1 && twoEntries && directory.photometric == TIFF_PHOTOMETRIC_WHITE_IS_ZERO;
    if (whiteIsZero) {
        builder.colors()[0] = RGBQUAD{0, 0, 0, 0};
        builder.colors()[1] = RGBQUAD{255, 255, 255, 0};
    }
    // Bit 1 is white in every bilevel image; Modified Huffman rows are stored
    // that way already, other WhiteIsZero rows are replaced by their inverse.
    if (!whiteIsZero || directory.compression == TIFF_COMPRESSION_CCITT_MH) {
        builder.Deliver(image);
        return ERR_NONE;
    }
    MemOwner decoded(builder.Deliver());
    return InvertImage(decoded.get(), image);
}

}  // namespace

ErrorCode ReadTiff(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadTiffImage(progressWindow, file, image);
}
