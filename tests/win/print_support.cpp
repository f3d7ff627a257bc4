/*
 * Sets up and takes down the state that printing tests share, and drives and measures their
 * output. The constructor installs the printers, directs their jobs into the scratch directory and
 * drops printer settings kept from before. Commands then run synchronously through the window. The
 * destructor restores the default dialog calls and band source, which would otherwise leak into
 * the next test.
 */
#include "print_support.h"

#include <dlgs.h>

#include <cstdlib>
#include <filesystem>

#include "thumbkp/view/printing.h"

PrintTest::PrintTest() {
    installed = testsupport::InstallTestPrinters();
    out = scratch.dir + "\\pages";
    testsupport::RenderJobsInto(out);
    FreeSavedPrinterSettings();
}

PrintTest::~PrintTest() {
    // THUMBKP_KEEP_PAGES names a directory that gets the rendered pages, to look at them.
    if (const char* keep = std::getenv("THUMBKP_KEEP_PAGES")) {
        // Pages are numbered from 1 without gaps, so the first copy that fails marks the end.
        for (int number = 1;; ++number) {
            const std::string name = "\\page-" + std::to_string(number) + ".ppm";
            if (!CopyFileA((out + name).c_str(), (keep + name).c_str(), FALSE)) break;
        }
    }
    SetPrintDialogCalls(nullptr, nullptr);
    UseBandSource(nullptr);
    FreeSavedPrinterSettings();
}

LRESULT PrintTest::Command(UINT command) {
    const LRESULT result = SendMessageA(shell.window, WM_COMMAND, command, 0);
    PumpWaitingMessages();
    return result;
}

RECT InkBox(const testsupport::RenderedPage& page, RECT area) {
    // Starts inside out, so the first inked pixel sets all four sides. Without ink it stays that
    // way, which HasInk recognises by the right edge.
    RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (LONG y = std::max<LONG>(0, area.top); y < std::min<LONG>(page.height, area.bottom); ++y) {
        for (LONG x = std::max<LONG>(0, area.left); x < std::min<LONG>(page.width, area.right); ++x) {
            if (page.At(x, y) == RGB(255, 255, 255)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            // One past the pixel, so that right - left is the width.
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

bool HasInk(const testsupport::RenderedPage& page, RECT area) { return InkBox(page, area).right != LONG_MIN; }

HWND MakeProgressWindow(const char* className, WNDPROC procedure) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowA(className, "", 0, 0, 0, 10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void ChoosePages(HWND dialog, const char* from, const char* to) {
    CheckRadioButton(dialog, rad1, rad3, rad3);
    SetDlgItemTextA(dialog, edt1, from);
    SetDlgItemTextA(dialog, edt2, to);
}
