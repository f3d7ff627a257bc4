// ReadImage on a .clp file.
#include "fuzz/harness.h"

namespace {
int FuzzClp(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "clp", nullptr); }
const FuzzHarnessRegistration registerClp{{"clp", FuzzClp}};
}  // namespace
