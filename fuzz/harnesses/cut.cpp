// ReadImage on a .cut file and the .pal file beside it, with a progress
// window. The first byte says after how many progress reports to abort (0:
// never); the next two (little-endian) how many of the bytes behind them are
// the .cut file; the rest is the .pal file (empty: a palette file that does
// not begin as one).
#include "fuzz/harness.h"

namespace {
int FuzzCut(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    size_t cutBytes = (size_t)data[1] | (size_t)data[2] << 8;
    const uint8_t* cut = data + 3;
    const size_t rest = size - 3;
    if (cutBytes > rest) cutBytes = rest;
    WriteFuzzFile(cut + cutBytes, rest - cutBytes, "pal");
    return ReadImageFuzzInput(cut, cutBytes, "cut", FuzzProgressWindow(data[0]));
}
const FuzzHarnessRegistration registerCut{{"cut", FuzzCut}};
}  // namespace
