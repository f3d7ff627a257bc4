// ReadImage on a .pic file with a progress window. The first byte of the input
// says after how many progress reports to abort (0: never), so that the abort
// paths of the row decoding and of the plane combining run too; the rest is
// the file.
#include "fuzz/harness.h"

namespace {
int FuzzPic(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    return ReadImageFuzzInput(data + 1, size - 1, "pic", FuzzProgressWindow(data[0]));
}
const FuzzHarnessRegistration registerPic{{"pic", FuzzPic}};
}  // namespace
