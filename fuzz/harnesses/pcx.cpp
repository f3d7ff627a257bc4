// ReadImage on a .pcx file with a progress window. The first byte of the input
// says after how many progress reports (one per row) to abort (0: never); the
// rest is the file.
#include "fuzz/harness.h"

namespace {
int FuzzPcx(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    return ReadImageFuzzInput(data + 1, size - 1, "pcx", FuzzProgressWindow(data[0]));
}
const FuzzHarnessRegistration registerPcx{{"pcx", FuzzPcx}};
}  // namespace
