/*
 * Common ground for the fuzz harnesses: a table they register in, the setup of the process, and
 * checks that abort the process when a rule is broken, so that the fuzzer records the input. An
 * image input is written to a scratch file, read back through ReadImage, checked, freed, and the
 * handle count compared with the one before. The progress window can ask for an abort after a
 * chosen number of reports, through two counters shared with its window procedure.
 */
#include "fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/testhooks.h"
#include "thumbkp/base/progress.h"

namespace {

constexpr size_t MAXIMUM_HARNESSES = 32;
struct HarnessTable {
    FuzzHarness harnesses[MAXIMUM_HARNESSES];
    size_t count = 0;
};
// The table is built on first use, so registrations made by static constructors in other source
// files work in whatever order those run.
HarnessTable& Table() {
    static HarnessTable table;
    return table;
}

// Answers without waiting for a user. The low four bits of the type select the buttons: boxes with
// Yes and No get No, the others OK.
int QuietMessageBox(HWND, const char*, const char*, UINT type) {
    return (type & 0x0F) == MB_YESNO || (type & 0x0F) == MB_YESNOCANCEL ? IDNO : IDOK;
}

// Zero means that no abort is requested.
int abortAfter = 0;
int reportsSeen = 0;

LRESULT CALLBACK FUZZPROGRESSPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SBM_PROGRESS) {
        // wParam is unsigned, so a negative percentage arrives as a huge value and is caught too.
        if (wParam > 100) {
            std::fprintf(stderr, "progress out of range: %lu\n", (unsigned long)wParam);
            std::abort();
        }
        // The equality makes the abort go out once: with abortAfter at 3, the third report posts
        // it and the fourth does not. Being posted, it waits in the queue until the reader looks
        // for messages.
        if (abortAfter > 0 && ++reportsSeen == abortAfter) PostMessage(window, WMU_ABORT, 0, 0);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

FuzzHarnessRegistration::FuzzHarnessRegistration(const FuzzHarness& harness) {
    HarnessTable& table = Table();
    if (table.count < MAXIMUM_HARNESSES) table.harnesses[table.count++] = harness;
}

size_t FuzzHarnessCount() { return Table().count; }
// The index is not checked; it must be below FuzzHarnessCount().
const FuzzHarness& FuzzHarnessAt(size_t index) { return Table().harnesses[index]; }

void PrepareFuzzing() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    SetMessageBoxHandler(QuietMessageBox);
    HeapSetCapacity(16ull << 20, 4ull << 20);
    // The handle table lives until the process ends; free it then, so the
    // leak check at exit sees only real leaks.
    std::atexit([] { MemShutdown(0); });
}

// The directory carries the process id, so fuzzers running side by side do not overwrite each
// other's input. Within a process, inputs with the same extension reuse one file, so each must be
// done with before the next is written.
std::string WriteFuzzFile(const uint8_t* data, size_t size, const char* extension) {
    static char directory[64] = "";
    if (!directory[0]) {
        std::snprintf(directory, sizeof directory, "/tmp/thumbkp-fuzz-%ld", (long)getpid());
        std::string command = std::string("mkdir -p ") + directory;
        if (std::system(command.c_str()) != 0) Fail("scratch directory");
    }
    const std::string path = std::string(directory) + "/input." + extension;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) Fail("scratch file");
    if (size && std::fwrite(data, 1, size, file) != size) Fail("scratch write");
    std::fclose(file);
    return path;
}

// Not instrumented for coverage: its loops over every row would only slow the
// fuzzing down.
#if defined(__clang__)
#define NOT_FOR_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NOT_FOR_COVERAGE
#endif
NOT_FOR_COVERAGE void CheckNormalisedImage(ImageHandle image) {
    if (!image) return;
    // Tested before the guard below takes a lock of its own, which would raise the count.
    if (MemLockCount(image) != 0) Fail("image delivered locked");
    const SIZE_T blockSize = GlobalSize(image);
    MemLockGuard lock(image);
    if (!lock) Fail("image cannot be locked");
    const BYTE* block = lock.as<BYTE>();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD full = FullColorCount(header.biBitCount);
    if (header.biSize != 40 || header.biPlanes != 1 || header.biCompression != 0 || header.biXPelsPerMeter ||
        header.biYPelsPerMeter)
        Fail("header fields");
    if (full == 0 && header.biBitCount != 24) Fail("depth");
    if (header.biClrUsed != full || header.biClrImportant != full) Fail("colour count");
    if (header.biWidth <= 0 || header.biHeight <= 0) Fail("size");
    const DWORD stride = RowStride(header);
    // The product is taken in 64 bits, so a size that overflowed 32 bits cannot pass as a match.
    if (header.biSizeImage != (uint64_t)stride * header.biHeight) Fail("biSizeImage");
    // Header, four bytes per palette colour, then the rows: an 8-bit image needs 1064 bytes plus
    // biSizeImage.
    if (blockSize < 40 + 4ull * full + header.biSizeImage) Fail("block too small");
    const RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < full; ++index)
        if (colors[index].rgbReserved) Fail("reserved byte");
    if (header.biBitCount == 1 && colors[0].rgbBlue > colors[1].rgbBlue) Fail("two-colour order");
    // Padding: the bits of the last used byte past the last pixel, then whole bytes.
    const uint64_t usedBits = (uint64_t)header.biBitCount * header.biWidth;
    // For a 1-bit image 10 pixels wide, usedBits is 10, partial is 1 and the mask is 0x3F: the low
    // six bits of byte 1 must be zero, as must all bytes from 2 up to the stride.
    const size_t partial = size_t(usedBits / 8);
    const BYTE unusedMask = BYTE(0xFF >> (usedBits % 8));
    for (LONG row = 0; row < header.biHeight; ++row) {
        const BYTE* line = ImageBits(block) + (size_t)row * stride;
        // When the pixels end on a byte boundary there is no shared byte, and partial may lie just
        // past the row, hence the test first.
        if (usedBits % 8 && (line[partial] & unusedMask)) Fail("padding");
        for (size_t at = size_t((usedBits + 7) / 8); at < stride; ++at)
            if (line[at]) Fail("padding");
    }
}

HandleBaseline::HandleBaseline() : handles_(MemHandlesInUse()) {}

void HandleBaseline::Check() const {
    // Compares for equality, so freeing a handle that existed before fails as well as leaving a
    // new one.
    if (MemHandlesInUse() != handles_) Fail("a managed handle was left behind");
}

// The window is created once and kept for later inputs; each call clears its queue and sets the
// counters afresh.
HWND FuzzProgressWindow(int reports) {
    static HWND window = nullptr;
    if (!window) {
        WNDCLASS windowClass;
        std::memset(&windowClass, 0, sizeof windowClass);
        windowClass.lpfnWndProc = FUZZPROGRESSPROC;
        windowClass.lpszClassName = "FuzzProgress";
        RegisterClass(&windowClass);
        window = CreateWindow("FuzzProgress", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    // Drop an abort that the last input did not pick up.
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    abortAfter = reports;
    reportsSeen = 0;
    return window;
}

int ReadImageFuzzInput(const uint8_t* data, size_t size, const char* extension, HWND progressWindow) {
    PrepareFuzzing();
    const std::string path = WriteFuzzFile(data, size, extension);
    // Taken after the setup and before the read, so only handles left by the read itself count.
    const HandleBaseline baseline;
    ImageHandle image = nullptr;
    const ErrorCode code =
        ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), progressWindow, 0, FALSE);
    // Other error codes may come with an image; it is then checked and freed like that of a
    // successful read.
    if (code == ERR_ABORTED && image) Fail("an aborted read delivered an image");
    CheckNormalisedImage(image);
    if (image) MemFree(image);
    baseline.Check();
    return 0;
}

// Expects two lockable, normalised images. The lengths compared come from the first header; once
// width, height and depth agree, normalised images have equal palette and pixel sizes, so they
// hold for the second too.
bool SameImagePixels(ImageHandle first, ImageHandle second) {
    MemLockGuard a(first), b(second);
    const BITMAPINFOHEADER& ha = *ImageHeader(a.get());
    const BITMAPINFOHEADER& hb = *ImageHeader(b.get());
    if (ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight || ha.biBitCount != hb.biBitCount) return false;
    if (std::memcmp(ImageColors(a.get()), ImageColors(b.get()), 4u * ha.biClrUsed) != 0) return false;
    return std::memcmp(ImageBits(a.get()), ImageBits(b.get()), ha.biSizeImage) == 0;
}
