// The window side of adding images: the Add Images dialog (multiple
// selection), the Select Directory dialog of a scan, and dropped files.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/base/errorcode.h"

extern "C" {
UINT_PTR CALLBACK ADDIMAGEDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK SCANDIRDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// The file-type filter of both dialogs, zero-separated, ending in two zeros.
extern const char IMAGE_FILE_FILTER[];
constexpr size_t ADD_RESULT_BUFFER_SIZE = 32000;

// The result of a multiple-selection open dialog comes in one of two forms:
// the zero-separated list "dir\0name\0name\0\0" (or one full path) of the
// explorer kind of dialog, or the blank-separated "dir name name" of the
// older kind. ParseSelectedFiles rewrites either form in place into the first
// one; `directory` gets the directory with its "\", `names` points at the
// first name of the zero-separated list, `count` is the number of names.
// False when the result holds no file.
struct SelectedFiles {
    char directory[256];
    const char* names;
    DWORD count;
};
enum SelectionResultForm { SELECTION_ZERO_SEPARATED, SELECTION_BLANK_SEPARATED };
bool ParseSelectedFiles(char* result, size_t size, SelectionResultForm form, SelectedFiles* files);

// Edit, Add by selecting files: 0 when the dialog was confirmed, 1 when it
// was cancelled or failed.
int AddBySelecting(HWND mainWindow);
// Edit, Add by scanning directories: 0 when at least one new image was found,
// 1 when cancelled or when none was found (after saying so).
int ScanDirectories(HWND mainWindow);

// Reads a dropped image file and adds it under its lower-cased path. A read
// error that still delivered an image is shown here; the result is what the
// caller must still show (100 stops the drop).
ErrorCode AddDroppedImage(const char* path, HWND progressWindow);

// A task of the adding and maintenance loops that reports to the status bar,
// which names each file.
AlbumTask StatusBarTask(HWND owner);
