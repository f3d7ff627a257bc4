// ReadImage on an .iff file.
#include "fuzz/harness.h"

namespace {
int FuzzIff(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "iff", nullptr); }
const FuzzHarnessRegistration registerIff{{"iff", FuzzIff}};
}  // namespace
