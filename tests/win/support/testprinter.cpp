/*
 * Sets up two printers that use Wine's PostScript driver and turns what they print into pixels a
 * test can examine. Both print to the port LPT1:, which RenderJobsInto ties to a Ghostscript
 * command, so its latest directory applies to both. Printing has to come after that call and be
 * finished before RenderedPages reads the numbered image files back.
 */
#include "support/testprinter.h"

#include <winspool.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {

const char LETTER_PRINTER[] = "Thumbkeep Test Printer";
const char A4_PRINTER[] = "Thumbkeep Test A4 Printer";

namespace {

bool PrinterExists(const char* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name), &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
}

bool InstallPrinter(const char* name, const char* ppd) {
    // An existing printer is kept as it is, so a changed PPD is copied only once the printer has
    // been removed.
    if (PrinterExists(name)) return true;
    char directory[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory, &needed))
        return false;
    // The subdirectory matches the driver's cVersion of 3 below.
    const std::string target = std::string(directory) + "\\3";
    std::filesystem::create_directories(target);
    const std::string source = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/printing/" + ppd;
    const std::string ppdPath = target + "\\" + ppd;
    std::error_code error;
    // With the error code a failed copy returns false instead of throwing.
    std::filesystem::copy_file(source, ppdPath, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return false;

    DRIVER_INFO_3A driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<char*>(name);
    driver.pDriverPath = const_cast<char*>("wineps.drv");
    driver.pConfigFile = const_cast<char*>("wineps.drv");
    // The structure only borrows this pointer, so ppdPath must live until the driver has been
    // added.
    driver.pDataFile = const_cast<char*>(ppdPath.c_str());
    if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES)) return false;

    PRINTER_INFO_2A info = {};
    info.pPrinterName = const_cast<char*>(name);
    info.pPortName = const_cast<char*>("LPT1:");
    // Driver and printer share one name, which gives each printer a driver entry with its own PPD.
    info.pDriverName = const_cast<char*>(name);
    info.pPrintProcessor = const_cast<char*>("WinPrint");
    info.pDatatype = const_cast<char*>("RAW");
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!printer) return false;
    ClosePrinter(printer);
    return true;
}

}  // namespace

bool InstallTestPrinters() {
    // Only success is remembered; after a failure the next call tries again, skipping a printer
    // that already exists.
    static bool installed = false;
    if (!installed) {
        installed = InstallPrinter(LETTER_PRINTER, "thumbkp-test.ppd") && InstallPrinter(A4_PRINTER, "thumbkp-test-a4.ppd");
    }
    // Set on every call, so a test that changed the default printer gets the Letter one back.
    return installed && SetDefaultPrinterA(LETTER_PRINTER);
}

std::string UnixPath(const std::string& windowsPath) {
    typedef char*(CDECL * UnixFileName)(const WCHAR*);
    static UnixFileName convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // The function is exported by Wine only; elsewhere the path comes back unchanged.
    if (!convert) return windowsPath;
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
    char* unix = convert(wide);
    if (!unix) return windowsPath;
    std::string result = unix;
    // The converted name was allocated on the process heap, so it is freed here once copied.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

void RenderJobsInto(const std::string& directory) {
    std::filesystem::create_directories(directory);
    // The leading bar makes Wine pipe the job into the command, and the final dash makes
    // Ghostscript read it from standard input. At 300 dots per inch a Letter page of 8.5 by 11
    // inches becomes 2550 by 3300 pixels.
    std::string command = "|gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r300 -sOutputFile=" +
                                UnixPath(directory) + "/page-%d.ppm -";
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Printing\\Spooler", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "LPT1:", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), (DWORD)command.size() + 1);
    RegCloseKey(key);
}

std::vector<RenderedPage> RenderedPages(const std::string& directory) {
    std::vector<RenderedPage> pages;
    // Counting stops at the first number without a file: with pages 1 and 2 present, number 3 ends
    // the loop. Older pages are not deleted, so each job needs an empty directory.
    for (int number = 1;; ++number) {
        std::ifstream file(directory + "\\page-" + std::to_string(number) + ".ppm", std::ios::binary);
        if (!file) break;
        // The header's fields, after any comment lines that the renderer adds.
        auto field = [&file]() {
            std::string text;
            while (file >> text && text[0] == '#') std::getline(file, text);
            return text;
        };
        RenderedPage page;
        const std::string magic = field();
        page.width = std::atoi(field().c_str());
        page.height = std::atoi(field().c_str());
        const int maximum = std::atoi(field().c_str());
        // Exactly one whitespace byte separates the header from the pixels; skipping more could
        // swallow pixel values that look like spaces.
        file.get();
        // A missing or unreadable number becomes 0 and is rejected here.
        if (magic != "P6" || page.width <= 0 || page.height <= 0 || maximum != 255) break;
        // Three bytes per pixel, so 2550 by 3300 needs 25,245,000. The cast comes first to keep
        // the product out of int.
        page.rgb.resize((size_t)page.width * page.height * 3);
        file.read(reinterpret_cast<char*>(page.rgb.data()), (std::streamsize)page.rgb.size());
        // A short read drops the incomplete page and returns those before it.
        if (!file) break;
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace testsupport
