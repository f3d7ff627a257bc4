// Real printers for the printing tests: wineps.drv with our own PPDs,
// installed once per Wine prefix, and their jobs piped into ghostscript so
// that each printed page comes back as a PPM picture at 300 dpi.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

extern const char LETTER_PRINTER[];  // Letter at 300 dpi, the default printer
extern const char A4_PRINTER[];      // A4 at 150 dpi

// Installs both printers (once) and makes the Letter printer the default.
// False when the platform refused.
bool InstallTestPrinters();

// A page rendered by ghostscript: 24-bit pixels, top row first.
struct RenderedPage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    COLORREF At(int x, int y) const {
        const size_t i = ((size_t)y * width + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

// Sends the port's jobs to ghostscript, rendering into `directory` (a
// Windows path) as page-1.ppm, page-2.ppm, ...
void RenderJobsInto(const std::string& directory);
// The pages found there, in order.
std::vector<RenderedPage> RenderedPages(const std::string& directory);

// Unix path of a Windows path, through Wine.
std::string UnixPath(const std::string& windowsPath);

}  // namespace testsupport
