// ReadImage on a .gif file.
#include "fuzz/harness.h"

namespace {
int FuzzGif(const uint8_t* data, size_t size) { return ReadImageFuzzInput(data, size, "gif", nullptr); }
const FuzzHarnessRegistration registerGif{{"gif", FuzzGif}};
}  // namespace
