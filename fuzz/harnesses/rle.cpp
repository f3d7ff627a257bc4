// ReadImage on an .rle file (GetRleKind, then the bitmap reader).
#include "fuzz/harness.h"

namespace {
int FuzzRle(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "rle", nullptr); }
const FuzzHarnessRegistration registerRle{{"rle", FuzzRle}};
}  // namespace
