// What the printing tests share: a main window over scratch files with the
// test printers installed and their jobs rendered into a scratch directory,
// and measurements of the rendered pages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shell_support.h"
#include "support/testprinter.h"

// The printable area of the test printers starts here on the rendered page.
constexpr int PAGE_OFFSET = 75;

class PrintTest {
public:
    PrintTest();
    ~PrintTest();
    LRESULT Command(UINT command);
    std::vector<testsupport::RenderedPage> Pages() const { return testsupport::RenderedPages(out); }
    bool installed = false;
    ShellScratch scratch;
    ShellWindow shell{scratch};
    std::string out;  // where the rendered pages go
};

// A hidden window of its own class that runs `procedure` (a progress window
// that presses ESC, say); destroyed by the caller.
HWND MakeProgressWindow(const char* className, WNDPROC procedure);

// Sets the print dialog's range to the pages from..to.
void ChoosePages(HWND dialog, const char* from, const char* to);

// The bounding box of the pixels that are not white within `area` of a page.
RECT InkBox(const testsupport::RenderedPage& page, RECT area);
// Whether any pixel of `area` is not white.
bool HasInk(const testsupport::RenderedPage& page, RECT area);
