// ClipboardDibToImage on a block as another program might leave it on the
// clipboard, with a progress window. The first byte of the input says after
// how many progress reports to abort (0: never); the rest is the block, whose
// size is exactly what the clipboard would report. An accepted block must give
// a normalised image, and every managed handle must be back.
#include "fuzz/harness.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/clipboarddib.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
int FuzzClipboardDib(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const HandleBaseline baseline;
    // A block of its own, so that a read past its end is caught.
    std::vector<uint8_t> block(data + 1, data + size);
    ImageHandle image = nullptr;
    const ErrorCode code = ClipboardDibToImage(FuzzProgressWindow(data[0]), block.data(), block.size(), &image);
    if ((code == ERR_NONE) != (image != nullptr)) {
        std::fprintf(stderr, "clipboard DIB fuzz check failed: result %d with image %p\n", (int)code, (void*)image);
        std::abort();
    }
    if (image) {
        CheckNormalisedImage(image);
        MemFree(image);
    }
    baseline.Check();
    return 0;
}
const FuzzHarnessRegistration registerClipboardDib{{"clipboarddib", FuzzClipboardDib}};
}  // namespace
