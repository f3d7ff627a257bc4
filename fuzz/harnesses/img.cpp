// ReadImage on a GEM paint image (.img) of 1 to 8 planes.
#include "fuzz/harness.h"

namespace {
int FuzzImg(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "img", nullptr); }
const FuzzHarnessRegistration registerImg{{"img", FuzzImg}};
}  // namespace
