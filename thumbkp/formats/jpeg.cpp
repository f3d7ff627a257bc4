// JPEG files: the reader's driver over the decoder of codecs/jpeg.
#include "thumbkp/formats/jpeg.h"

#include "thumbkp/codecs/jpeg/jpegdecoder.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/orientation.h"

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
// not fit the 32-bit layout. With a reduction to choose, the choice is made
// for the upright picture and noted with its size.
class JpegImageBuilder final : public JpegImageTarget {
public:
    explicit JpegImageBuilder(ReadReduction* reduction) : reduction_(reduction) {}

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
    void NoteOrientation(int value) override { orientation = value; }
    int Reduction(DWORD width, DWORD height) override {
        if (!reduction_) return 1;
        const bool swapped = OrientationSwapsSides(orientation);
        reduction_->fullWidth = swapped ? height : width;
        reduction_->fullHeight = swapped ? width : height;
        reduction_->reduction = 1;
        if (reduction_->choose) {
            const int chosen = reduction_->choose(reduction_->fullWidth, reduction_->fullHeight);
            if (chosen == 2 || chosen == 4 || chosen == 8) reduction_->reduction = chosen;
        }
        return reduction_->reduction;
    }

    ImageBuilder builder;
    int orientation = 1;

private:
    ReadReduction* reduction_;
};

ErrorCode ReadJpegFile(HWND progressWindow, const char* path, ImageHandle* image, ReadReduction* reduction) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image, false));
    if (reduction) *reduction = ReadReduction{reduction->choose};
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    FileJpegSource source(file);
    JpegImageBuilder target(reduction);
    RETURN_IF_FAILED(DecodeJpeg(progressWindow, source, target));
    file.Close();
    return DeliverUpright(target.builder, target.orientation, ERR_BAD_JPEG, image);
}

}  // namespace

ErrorCode ReadJpeg(HWND progressWindow, const char* path, ImageHandle* image) {
    return ReadJpegFile(progressWindow, path, image, nullptr);
}

ErrorCode ReadJpegReduced(HWND progressWindow, const char* path, ImageHandle* image, ReadReduction* reduction) {
    return ReadJpegFile(progressWindow, path, image, reduction);
}
