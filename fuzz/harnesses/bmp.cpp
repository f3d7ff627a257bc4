// ReadImage on a .bmp file.
#include "fuzz/harness.h"

namespace {
int FuzzBmp(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "bmp", nullptr); }
const FuzzHarnessRegistration registerBmp{{"bmp", FuzzBmp}};
}  // namespace
