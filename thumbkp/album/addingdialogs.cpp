/*
 * Brings image files into the album from a multiple-selection dialog, from a scan of a chosen
 * directory, or from one dropped path. The two dialog routes run alike: show the dialog with its
 * hook, remember the directory, enter busy mode, run the add loop on a task from StatusBarTask,
 * leave busy mode, then tell what was left out. Hooks pass choices on through the name field and
 * the settings, not through variables. The record of skipped files is shared by the whole file, so
 * StatusBarTask has to come before an add and ShowSkipped after it.
 */
#include "thumbkp/album/addingdialogs.h"

#include <commdlg.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "platform/win32/ctl3d.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/filedialogs.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/resources/resource.h"

// The position of a pair is its filter index, counted from 1, and ScanPattern maps the same
// numbers: 1 is "*.*", 2 "*.bmp", 22 "*.wpg", 23 "*.png". A new type therefore goes at the end, in
// both places. The literal's own closing zero follows the last "\0" and gives the double zero that
// ends a filter list.
const char IMAGE_FILE_FILTER[] =
    "All Files (*.*)\0*.*\0"
    "BMP - OS/2 or Windows Bitmap\0*.BMP\0"
    "CLP - Windows Clipboard\0*.CLP\0"
    "CUT - Dr. Halo \0*.CUT\0"
    "DIB - OS/2 or Windows DIB\0*.DIB\0"
    "GIF - CompuServe\0*.GIF\0"
    "IFF - Amiga\0*.IFF\0"
    "IMG - GEM Paint\0*.IMG\0"
    "JIF - JPEG - JFIF Compliant\0*.JIF\0"
    "JPG - JPEG - JFIF Compliant\0*.JPG\0"
    "LBM - Deluxe Paint\0*.LBM\0"
    "MAC - MacPaint\0*.MAC\0"
    "MSP - Microsoft Paint\0*.MSP\0"
    "PCD - Kodak Photo CD\0*.PCD\0"
    "PCX - Zsoft Paintbrush\0*.PCX\0"
    "PIC - PC Paint\0*.PIC\0"
    "RAS - Sun Raster Images\0*.RAS\0"
    "RLE - CompuServe or Windows\0*.RLE\0"
    "TGA - Truevision Targa\0*.TGA\0"
    "TIF - Tagged Image File Format\0*.TIF\0"
    "WMF - Windows Meta File\0*.WMF\0"
    "WPG - WordPerfect\0*.WPG\0"
    "PNG - Portable Network Graphics\0*.PNG\0";

namespace {

constexpr int FILE_NAME_FIELD = 1152;     // edt1 of the older dialog
constexpr int EXPLORER_NAME_FIELD = 1148;  // cmb13 of the explorer dialog
constexpr int FILE_TYPE_LIST = 1136;       // cmb1
constexpr int FILE_LIST = 1120;            // lst1 of the older dialog
// Posted by the scan dialog's hook to itself, so that the name field is put back after the
// dialog's own handling.
constexpr UINT WMU_RESTORE_TEMP_NAME = WM_APP + 17;
constexpr char TEMP_NAME[] = "Temp.tmp";

// Stores a directory of `length` characters with one "\" at its end, so that a name can be
// appended directly: "C:\PIX" becomes "C:\PIX\", while "C:\" stays as it is. The cut to size - 2
// keeps room for the added "\" and the zero.
void CopyDirectory(SelectedFiles* files, const char* directory, size_t length) {
    if (length >= sizeof files->directory - 1) length = sizeof files->directory - 2;
    std::memcpy(files->directory, directory, length);
    files->directory[length] = '\0';
    if (length == 0 || files->directory[length - 1] != '\\') {
        files->directory[length] = '\\';
        files->directory[length + 1] = '\0';
    }
}

// Every file of the folder the explorer dialog shows that matches the chosen
// file type, as the quoted list its name field takes.
void QuotedFolderListing(HWND dialog, int filterIndex, char* out, size_t outSize) {
    out[0] = '\0';
    char folder[MAX_PATH] = "";
    // The message answers with a length, or a negative number on failure; the list then stays
    // empty and the caller leaves the name field alone.
    if (SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, (LPARAM)folder) <= 0) return;
    char pattern[MAX_PATH + 8];
    std::snprintf(pattern, sizeof pattern, "%s\\%s", folder, ScanPattern(filterIndex));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    size_t used = 0;
    do {
        // In a do-while loop, continue still evaluates the condition, so the search moves on past
        // a directory.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const size_t length = std::strlen(found.cFileName);
        // The 4 covers the separating blank, two quotes and the closing zero. The list stops
        // before the first name that does not fit, so no name is cut in half; leaving by break
        // still reaches FindClose.
        if (used + length + 4 >= outSize) break;
        used += std::snprintf(out + used, outSize - used, "%s\"%s\"", used ? " " : "", found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// "Select All": selects every listed file and presses OK.
void SelectAllFiles(HWND child) {
    // The hook belongs to a child dialog made from the template; the file list, name field and OK
    // button belong to its parent.
    HWND dialog = GetParent(child);
    HWND view = FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr);
    HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
    if (list) {
        LVITEMA item = {};
        // LVM_SETITEMSTATE with item -1 applies to the whole list, and the mask limits the change
        // to the selected state.
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    }
    // The name field follows the selection; it is filled here as well so that
    // no platform's way of doing so can leave a file out.
    const int filterIndex = (int)SendDlgItemMessageA(dialog, FILE_TYPE_LIST, CB_GETCURSEL, 0, 0) + 1;
    // Static to keep a buffer as large as the dialog's result off the stack. The filter index
    // above is the zero-based list position plus 1; with nothing selected, CB_ERR (-1) becomes 0,
    // which ScanPattern answers with "*.*".
    static char names[ADD_RESULT_BUFFER_SIZE];
    QuotedFolderListing(dialog, filterIndex, names, sizeof names);
    if (names[0]) SendMessageA(dialog, CDM_SETCONTROLTEXT, EXPLORER_NAME_FIELD, (LPARAM)names);
    // Posted rather than sent, so this hook call returns before the dialog acts on OK and closes.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
}

// What the running add leaves out without reading it (a path an album
// cannot hold, a folder that cannot be read): how many, and the first with
// its reason, told once when the add ends.
struct SkippedFiles {
    DWORD count = 0;
    // Holds the path, a blank line and the reason; meaningful while count is above zero.
    char first[2 * MAX_PATH];
};
SkippedFiles skipped;

void NoteSkipped(const char* path, const char* reason) {
    // The old count is tested, so the first call fills the text and later ones merely count.
    if (skipped.count++ == 0) std::snprintf(skipped.first, sizeof skipped.first, "%s\n\n%s.", path, reason);
}

// Says nothing when nothing was skipped. The text buffer of 780 characters takes the 520 of the
// stored text plus the sentence before it.
void ShowSkipped(HWND owner) {
    if (skipped.count == 0) return;
    char text[3 * MAX_PATH];
    if (skipped.count == 1)
        std::snprintf(text, sizeof text, "One file or folder was left out:\n\n%s", skipped.first);
    else
        std::snprintf(text, sizeof text, "%lu files or folders were left out. The first:\n\n%s",
                      (unsigned long)skipped.count, skipped.first);
    // Cleared before the box opens, because MessageBoxA dispatches messages while it waits; the
    // text has already been copied.
    skipped.count = 0;
    MessageBoxA(owner, text, PROGRAM_CAPTION, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// An adding task that reports to the status bar, which names each file.
AlbumTask StatusBarTask(HWND owner) {
    AlbumTask task;
    // Forgets what an earlier add skipped, so a second task made during a running add would lose
    // that add's notes.
    skipped.count = 0;
    task.reportSkipped = NoteSkipped;
    task.progressWindow = App.statusBar;
    task.owner = owner;
    task.showAllErrors = ReadSettingInt(SETTING_SETUP_ERRORS_WHEN_LOADING) == 1;
    task.setOperationText = ShowOperationText;
    return task;
}


// Splits a dialog result into a directory and `count` zero-terminated names lying back to back. It
// works inside `result`, and files->names points into it, so the buffer must outlive `files`.
// False means that no name was found.
bool ParseSelectedFiles(char* result, size_t size, SelectionResultForm form, SelectedFiles* files) {
    files->directory[0] = '\0';
    files->names = nullptr;
    files->count = 0;
    if (!result || size < 2) return false;
    // Two closing zeros are forced, so the scans below end inside the buffer even if the result
    // filled it.
    result[size - 2] = '\0';
    result[size - 1] = '\0';
    const size_t firstLength = std::strlen(result);
    if (firstLength == 0) return false;
    if (form == SELECTION_BLANK_SEPARATED) {
        // "dir name name": the blanks become zeros; one full path is split at its last "\".
        char* blank = std::strchr(result, ' ');
        if (!blank) {
            char* slash = std::strrchr(result, '\\');
            if (!slash) return false;
            CopyDirectory(files, result, (size_t)(slash - result));
            files->names = slash + 1;
            // A path ending in "\" names no file and is refused.
            files->count = slash[1] ? 1 : 0;
            return files->count != 0;
        }
        CopyDirectory(files, result, (size_t)(blank - result));
        // The names are moved down over the directory, which has been copied by now. "C:\PIX A.BMP
        // B.BMP" becomes "A.BMP", zero, "B.BMP", zero, with count 2. Writing cannot overtake
        // reading: a name and its zero take no more room than the name and the blank before it.
        char* write = result;
        const char* read = blank;
        while (*read) {
            while (*read == ' ') ++read;
            // Trailing blanks end the list here instead of counting as an empty name.
            if (!*read) break;
            while (*read && *read != ' ') *write++ = *read++;
            *write++ = '\0';
            ++files->count;
        }
        *write = '\0';
        if ((size_t)(write - result) + 1 < size) write[1] = '\0';
        files->names = result;
        return files->count != 0;
    }
    // Zero-separated: a second string means a directory and names.
    if (firstLength + 1 < size - 1 && result[firstLength + 1] != '\0') {
        // "C:\PIX", zero, "A.BMP", zero, "B.BMP" and two zeros give the directory "C:\PIX\" and
        // count 2.
        CopyDirectory(files, result, firstLength);
        files->names = result + firstLength + 1;
        for (const char* name = files->names; *name && name < result + size; name += std::strlen(name) + 1)
            ++files->count;
        return files->count != 0;
    }
    // One string is a full path: "C:\PIX\A.BMP" gives "C:\PIX\" and the name "A.BMP". A string
    // without a "\", or with nothing after the last one, is refused.
    char* slash = std::strrchr(result, '\\');
    if (!slash || !slash[1]) return false;
    CopyDirectory(files, result, (size_t)(slash - result));
    files->names = slash + 1;
    files->count = 1;
    slash[1 + std::strlen(slash + 1)] = '\0';
    return true;
}

// Hook of the explorer-style add dialog. It receives the template's child window, hence GetParent
// for styling and focus. Returning FALSE leaves a message to the default handling.
extern "C" UINT_PTR CALLBACK ADDIMAGEDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Ctl3dSubclassDlg(GetParent(dialog), 0xFFFF);
        SetFocus(GetParent(dialog));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_ADD_SELECT_ALL) {
            SelectAllFiles(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Hook of the older-style scan dialog, which receives the dialog itself. It keeps a placeholder
// name in the name field so that OK can be pressed with just a directory chosen; ScanDirectories
// cuts the name off again.
extern "C" UINT_PTR CALLBACK SCANDIRDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const int subDirectories = ReadSettingInt(SETTING_ALBUM_SCAN_SUB_DIR);
        CheckDlgButton(dialog, IDC_SCAN_SUBDIRECTORIES, subDirectories >= 1 ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(dialog, FILE_NAME_FIELD, TEMP_NAME);
        Ctl3dSubclassDlg(dialog, 0xFFFF);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == FILE_TYPE_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            // The dialog puts the type's pattern into the name field after this hook.
            PostMessageA(dialog, WMU_RESTORE_TEMP_NAME, 0, 0);
        } else if (LOWORD(wParam) == IDC_SCAN_SUBDIRECTORIES && HIWORD(wParam) == BN_CLICKED) {
            // Saved at the click, so the choice survives Cancel too, and ScanDirectories reads it
            // from the setting once the dialog has closed.
            WriteSettingInt(SETTING_ALBUM_SCAN_SUB_DIR,
                            IsDlgButtonChecked(dialog, IDC_SCAN_SUBDIRECTORIES) == BST_CHECKED ? 1 : 0);
        }
        break;
    case WMU_RESTORE_TEMP_NAME:
        SetDlgItemTextA(dialog, FILE_NAME_FIELD, TEMP_NAME);
        return TRUE;
    }
    return FALSE;
}

namespace {

// The selected files as full paths, in the order returned, for the add loop.
int AddParsedFiles(const SelectedFiles& files) {
    // One block holds a slot of ALBUM_PATH_SIZE bytes per file, the second the pointers to those
    // slots that AddSelectedFiles expects.
    HGLOBAL pathBlock = MemAlloc(MEM_FLAGS, files.count * (DWORD)ALBUM_PATH_SIZE);
    HGLOBAL pointerBlock = pathBlock ? MemAlloc(MEM_FLAGS, files.count * (DWORD)sizeof(char*)) : nullptr;
    if (!pathBlock || !pointerBlock) {
        if (pathBlock) MemFree(pathBlock);
        return 1;
    }
    {
        // The inner scope ends both guards before the blocks are freed.
        MemLockGuard paths(pathBlock), pointers(pointerBlock);
        if (paths && pointers) {
            char* text = paths.as<char>();
            const char** list = pointers.as<const char*>();
            const char* name = files.names;
            for (DWORD i = 0; i < files.count; ++i) {
                std::snprintf(text + i * ALBUM_PATH_SIZE, ALBUM_PATH_SIZE, "%s%s", files.directory, name);
                list[i] = text + i * ALBUM_PATH_SIZE;
                // Steps over the name and its zero; this relies on the names lying back to back as
                // ParseSelectedFiles leaves them.
                name += std::strlen(name) + 1;
            }
            SetOperationText("");
            BeginBusy();
            AlbumTask task = StatusBarTask(App.mainWindow);
            AddSelectedFiles(task, list, files.count);
            EndBusy();
            // Shown after EndBusy, so the box does not wait for an answer in busy mode.
            ShowSkipped(App.mainWindow);
        }
    }
    MemFree(pointerBlock);
    MemFree(pathBlock);
    return 0;
}

}  // namespace

// Returns 0 once a selection has been handed to the add loop, whatever came of the single files,
// and 1 on Cancel, an unusable selection or lack of memory.
int AddBySelecting(HWND mainWindow) {
    char initialDirectory[256];
    InitialDirectory(SETTING_IMAGE_OPEN, initialDirectory, sizeof initialDirectory);
    const int filterIndex = ReadSettingInt(SETTING_IMAGE_TYPE);
    HGLOBAL resultBlock = MemAlloc(MEM_FLAGS, ADD_RESULT_BUFFER_SIZE);
    if (!resultBlock) return 1;
    int outcome = 1;
    {
        MemLockGuard result(resultBlock);
        if (result) {
            OPENFILENAMEA dialog = {};
            dialog.lStructSize = sizeof dialog;
            dialog.hwndOwner = mainWindow;
            dialog.hInstance = App.instance;
            dialog.lpstrFilter = IMAGE_FILE_FILTER;
            // With index 0 and no custom filter, Windows starts with the first pair, so a zero or
            // negative setting means "All Files".
            dialog.nFilterIndex = (DWORD)(filterIndex > 0 ? filterIndex : 0);
            dialog.lpstrFile = result.as<char>();
            dialog.nMaxFile = ADD_RESULT_BUFFER_SIZE;
            dialog.lpstrInitialDir = initialDirectory[0] ? initialDirectory : nullptr;
            dialog.lpstrTitle = "Add Images";
            dialog.lpTemplateName = "IMAGEADD";
            dialog.lpfnHook = ADDIMAGEDLGHOOK;
            // OFN_EXPLORER decides two things elsewhere: several names come back separated by
            // zeros, and the hook gets a child window. OFN_HIDEREADONLY removes the read-only box.
            dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                           OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
            if (GetOpenFileNameA(&dialog)) {
                SelectedFiles files;
                if (ParseSelectedFiles(result.as<char>(), ADD_RESULT_BUFFER_SIZE, SELECTION_ZERO_SEPARATED, &files)) {
                    LowerCaseText(files.directory);
                    // The directory is remembered as the dialog gave it, before its "\" was added.
                    char remembered[sizeof files.directory];
                    // A copy is trimmed, because AddParsedFiles needs the "\" at the end of
                    // files.directory.
                    std::snprintf(remembered, sizeof remembered, "%s", files.directory);
                    const size_t length = std::strlen(remembered);
                    // A root keeps its "\": "c:\" has 3 characters and stays, while "c:\pix\"
                    // becomes "c:\pix".
                    if (length > 3 && remembered[length - 1] == '\\') remembered[length - 1] = '\0';
                    RememberDirectory(SETTING_IMAGE_OPEN, remembered);
                    AddParsedFiles(files);
                    outcome = 0;
                }
            }
        }
    }
    MemFree(resultBlock);
    return outcome;
}

// Returns 0 if the scan added at least one image, and 1 on Cancel or when nothing was added.
int ScanDirectories(HWND mainWindow) {
    char initialDirectory[256];
    InitialDirectory(SETTING_ALBUM_SCAN_DIR, initialDirectory, sizeof initialDirectory);
    char result[MAX_PATH] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = mainWindow;
    dialog.hInstance = App.instance;
    dialog.lpstrFilter = IMAGE_FILE_FILTER;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = result;
    dialog.nMaxFile = sizeof result;
    dialog.lpstrInitialDir = initialDirectory[0] ? initialDirectory : nullptr;
    dialog.lpstrTitle = "Select Directory";
    dialog.lpTemplateName = "SCANDIR";
    dialog.lpfnHook = SCANDIRDLGHOOK;
    // There is no OFN_FILEMUSTEXIST here, since the placeholder name need not exist, and no
    // OFN_EXPLORER, so the hook sees the dialog itself.
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    if (!GetOpenFileNameA(&dialog)) return 1;

    // The directory is scanned as the dialog names it: a path with letters
    // beyond ASCII lower-cased may name nothing on the case-sensitive file
    // system under Wine. Only the remembered setting is kept in lower case.
    result[FileNameOffset(result)] = '\0';
    char remembered[MAX_PATH];
    std::snprintf(remembered, sizeof remembered, "%s", result);
    LowerCaseText(remembered);
    RememberDirectory(SETTING_ALBUM_SCAN_DIR, remembered);
    SetCurrentDirectoryA(result);

    SetOperationText("");
    BeginBusy();
    AlbumTask task = StatusBarTask(mainWindow);
    const bool subDirectories = ReadSettingInt(SETTING_ALBUM_SCAN_SUB_DIR) >= 1;
    task.scanThreads = ReadSettingInt(SETTING_ALBUM_SCAN_THREADS);
    // nFilterIndex now holds the type the user chose; the placeholder name says nothing about the
    // files wanted.
    ScanDirectory(task, result, 0, ScanPattern((int)dialog.nFilterIndex), subDirectories);
    EndBusy();
    ShowSkipped(mainWindow);
    if (task.found > 0) return 0;
    MessageBoxA(mainWindow, "There were no new images found in the specified directories.", PROGRAM_CAPTION,
                MB_OK | MB_ICONINFORMATION);
    return 1;
}

// Reads one dropped file for its thumbnail and adds it. The same reduction record goes to
// ReadImage and then to AddEntry, so it must live through both calls.
ErrorCode AddDroppedImage(const char* path, HWND progressWindow) {
    ImageHandle image = nullptr;
    ReadReduction reduction;
    reduction.choose = ThumbnailReduction;
    const ErrorCode read = ReadImage(path, &image, GetReadTypeOfPath(path), progressWindow, 1, TRUE, &reduction);
    // An abort returns without a message and discards an image that was already made.
    if (read == ERR_ABORTED) {
        if (image) MemFree(image);
        return read;
    }
    if (!image) return read;
    // A read can give both an image and an error; the error is shown, and the image is still
    // added.
    if (read != ERR_NONE) ShowErrorCode(read);
    // The file was read under its given spelling; the entry gets a lower-cased copy, and the
    // caller's path stays unchanged.
    char lowered[ALBUM_PATH_SIZE];
    std::snprintf(lowered, sizeof lowered, "%s", path);
    LowerCaseText(lowered);
    const ErrorCode added = AddEntry(image, lowered, &reduction);
    // The image still belongs to this function after AddEntry and is freed whether or not the
    // entry was added.
    MemFree(image);
    return added;
}
