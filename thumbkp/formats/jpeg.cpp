// JPEG files: the reader's driver over the decoder of codecs/jpeg.
#include "thumbkp/formats/jpeg.h"

#include "thumbkp/codecs/jpeg/jpegdecoder.h"
#include "thumbkp/formats/imagefile.h"

namespace {

class FileJpegSource final : public JpegByteSource {
public:
    explicit FileJpegSource(InputFile& file) : file_(file) {}
    ErrorCode Read(void* buffer, size_t count, size_t* got) override { return file_.Read(buffer, count, got); }

private:
    InputFile& file_;
};

// The image the decoder fills, with the grey levels as its colour table for
// one component: refused before allocation when its shape does
// not fit the 32-bit layout.
class JpegImageBuilder final : public JpegImageTarget {
public:
    ErrorCode Create(DWORD width, DWORD height, bool colour, BYTE** bits, size_t* stride) override {
        RETURN_IF_FAILED(builder.Create((LONG)width, (LONG)height, colour ? 24 : 8, ERR_BAD_JPEG));
        // Grey images: entry i is level i.
        if (!colour)
            for (int level = 0; level < 256; ++level)
                builder.colors()[level] = RGBQUAD{(BYTE)level, (BYTE)level, (BYTE)level, 0};
        *bits = builder.bits();
        *stride = RowStride(*builder.header());
        return ERR_NONE;
    }
    ImageBuilder builder;
};

}  // namespace

ErrorCode ReadJpeg(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image, false));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    FileJpegSource source(file);
    JpegImageBuilder target;
    RETURN_IF_FAILED(DecodeJpeg(progressWindow, source, target));
    file.Close();
    target.builder.Deliver(image);
    return ERR_NONE;
}
