// ReadImage on a .wmf file with a progress window. Natively no metafile can
// be played: the file's headers and bits are read and checked, and the read
// ends with one of the codes of those checks and no image. The first byte of
// the input says whether to ask for the size (its low bit); the rest is the
// file.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"
#include "thumbkp/formats/wmf.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "wmf fuzz check failed: %s\n", what);
    std::abort();
}

int FuzzWmf(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const BOOL ask = (data[0] & 1) != 0;
    const std::string path = WriteFuzzFile(data + 1, size - 1, "wmf");
    const HandleBaseline baseline;
    ImageHandle image = nullptr;
    const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_WMF, FuzzProgressWindow(0), 0, ask);
    if (image) Fail("a metafile delivered an image natively");
    switch (code) {
    case ERR_READ_FILE:
    case ERR_BAD_WMF:
    case ERR_SET_BITS:
    case ERR_OUT_OF_MEMORY:
        break;
    default:
        Fail("an unexpected code");
    }
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerWmf{{"wmf", FuzzWmf}};

}  // namespace
