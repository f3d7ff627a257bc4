// ReadImage on a .dib file with a progress window. The first byte of the input
// says after how many progress reports to abort (0: never), so that the abort
// paths of the reader and of the expansion run too; the rest is the file.
#include "fuzz/harness.h"

namespace {
int FuzzDib(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    return ReadImageFuzzInput(data + 1, size - 1, "dib", FuzzProgressWindow(data[0]));
}
const FuzzHarnessRegistration registerDib{{"dib", FuzzDib}};
}  // namespace
