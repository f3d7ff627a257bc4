// ReadImage on a .ras file.
#include "fuzz/harness.h"

namespace {
int FuzzRas(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "ras", nullptr); }
const FuzzHarnessRegistration registerRas{{"ras", FuzzRas}};
}  // namespace
