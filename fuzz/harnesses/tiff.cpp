// ReadImage on a .tif file with a progress window. The first byte of the input
// says after how many progress reports to abort (0: never), so that the abort
// path runs too; the rest is the file.
#include "fuzz/harness.h"

namespace {
int FuzzTiff(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    return ReadImageFuzzInput(data + 1, size - 1, "tif", FuzzProgressWindow(data[0]));
}
const FuzzHarnessRegistration registerTiff{{"tiff", FuzzTiff}};
}  // namespace
