// ReadImage on a Microsoft Paint picture (.msp) of either version.
#include "fuzz/harness.h"

namespace {
int FuzzMsp(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "msp", nullptr); }
const FuzzHarnessRegistration registerMsp{{"msp", FuzzMsp}};
}  // namespace
