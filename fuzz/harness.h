// libFuzzer harnesses, one per reader. A harness is a function over one input
// that aborts on any fault the sanitizers do not catch themselves (a managed
// handle left behind, an image that breaks the normalised layout). Each
// harness file registers its function; the same functions run under libFuzzer
// (fuzz/entry.cpp, -DTHUMBKP_FUZZ=ON with clang) and in the replay of the
// seed corpus and the regressions that the native test suite runs
// (fuzz/replay.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "thumbkp/formats/readimage.h"

typedef int (*FuzzFunction)(const uint8_t* data, size_t size);

struct FuzzHarness {
    const char* name;  // the folder under fuzz/corpus/ and fuzz/regressions/
    FuzzFunction run;
};

class FuzzHarnessRegistration {
public:
    explicit FuzzHarnessRegistration(const FuzzHarness& harness);
};

size_t FuzzHarnessCount();
const FuzzHarness& FuzzHarnessAt(size_t index);

// Once per process: quiet message boxes and a bounded heap, so that a header
// that declares gigabytes fails as out of memory instead of exhausting the
// machine.
void PrepareFuzzing();

// Writes the input to a scratch file whose name ends in `extension` ("bmp")
// and returns its path.
std::string WriteFuzzFile(const uint8_t* data, size_t size, const char* extension);

// Aborts unless the image satisfies the normalised layout (header fields,
// full table, zero reserved bytes and padding, block large enough, unlocked).
void CheckNormalisedImage(ImageHandle image);

// Whether two images have the same size, depth, colour table and bits (a
// written file read back).
bool SameImagePixels(ImageHandle first, ImageHandle second);

// Remembers the number of managed handles in use; Check aborts when it has
// changed.
class HandleBaseline {
public:
    HandleBaseline();
    void Check() const;

private:
    int handles_;
};

// Writes the input to a file ending in `extension`, reads it with ReadImage
// (with the progress window, or none), checks the outcome and frees the image;
// aborts on a leak or a broken image.
int ReadImageFuzzInput(const uint8_t* data, size_t size, const char* extension, HWND progressWindow);

// A progress window that posts WMU_ABORT after `reports` progress reports
// (never when 0), to drive the abort paths.
HWND FuzzProgressWindow(int reports);
