// ReadImage on a MacPaint picture (.mac), with or without a MacBinary header.
#include "fuzz/harness.h"

namespace {
int FuzzMac(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "mac", nullptr); }
const FuzzHarnessRegistration registerMac{{"mac", FuzzMac}};
}  // namespace
