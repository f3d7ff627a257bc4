// The libFuzzer entry point of a harness program: each fuzzer is built from
// exactly one harness file and this one.
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FuzzHarnessCount() != 1) std::abort();
    return FuzzHarnessAt(0).run(data, size);
}
