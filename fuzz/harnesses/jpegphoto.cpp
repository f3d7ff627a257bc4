// A .jpg file read as an album entry reads it, reduced in the inverse
// transform, and the Exif structures it may hold. The first byte says, in its
// low two bits, the reduction to decode at (1, 2, 4 or 8; the choice is asked
// of the upright size), in its third bit that the rest is a TIFF structure for
// ExifOrientation alone; otherwise the rest is the file. Corrupt data is
// decoded on (Yes to the question).
#include <cstdlib>

#include "fuzz/harness.h"
#include "platform/posix/testhooks.h"
#include "thumbkp/codecs/jpeg/jpegexif.h"

namespace {

int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }

int chosenReduction = 1;
int ChosenReduction(DWORD, DWORD) { return chosenReduction; }

int FuzzJpegPhoto(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 4) {
        const int orientation = ExifOrientation(data + 1, size - 1);
        if (orientation < 1 || orientation > 8) std::abort();
        return 0;
    }
    PrepareFuzzing();
    const MessageBoxHandler previous = SetMessageBoxHandler(AnswerYes);
    chosenReduction = 1 << (data[0] & 3);
    const std::string path = WriteFuzzFile(data + 1, size - 1, "jpg");
    {
        const HandleBaseline baseline;
        ReadReduction read;
        read.choose = ChosenReduction;
        ImageHandle image = nullptr;
        ReadImage(path.c_str(), &image, READTYPE_JPG, nullptr, 0, FALSE, &read);
        if (image) {
            CheckNormalisedImage(image);
            // The image is the upright picture reduced as chosen.
            BITMAPINFOHEADER header;
            if (GetImageHeader(image, &header) != ERR_NONE || read.reduction != chosenReduction ||
                (DWORD)header.biWidth != (read.fullWidth + chosenReduction - 1) / chosenReduction ||
                (DWORD)header.biHeight != (read.fullHeight + chosenReduction - 1) / chosenReduction)
                std::abort();
            MemFree(image);
        }
        baseline.Check();
    }
    SetMessageBoxHandler(previous);
    return 0;
}
const FuzzHarnessRegistration registerJpegPhoto{{"jpegphoto", FuzzJpegPhoto}};
}  // namespace
