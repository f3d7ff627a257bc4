/*
 * Saves an image under a name and type chosen in a Save As dialog. ConvertImage builds the type
 * filter and runs the dialog, whose hook keeps the sub-format list in step with the type and
 * stores the choice on OK. It then reads that choice back, prepares the image, writes the file
 * and, if asked, adds it to the album. ConvertCurrentImage feeds it the current entry's file. Type
 * numbers count from 1 in filter order, which ties the list position, the filter index and
 * FindSaveType together.
 */
#include "thumbkp/album/convertimage.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/dialogcommon.h"
#include "thumbkp/album/filedialogs.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/savebusy.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"
#include "thumbkp/resources/resource.h"

namespace {

constexpr int NAME_FIELD = 1152;  // edt1 of the older dialog
constexpr int TYPE_LIST = 1136;   // cmb1
// Posted to the dialog after a type change: the platform's own handling of
// the change may write the type's pattern into the name field after the
// hook returns, so the name with its new extension goes in afterwards.
constexpr UINT WMU_SETNAME = WM_USER + 300;

// Carries the new name from ChangeNameToType to the posted WMU_SETNAME. There is one buffer for
// the program, so it serves one open dialog at a time.
char pendingName[MAX_PATH];

// The remembered sub-format of a type; 0 for a type without a choice.
int RememberedSubformat(const SaveType& type) {
    const int* remembered = RememberedSaveSubType(type.subformatSetting);
    // A stored number that the type does not offer counts as 0, the first line of the list.
    if (remembered == nullptr || !IsSaveSubformat(type, *remembered)) return 0;
    return *remembered;
}

const SaveType* SelectedType(HWND dialog) {
    const LRESULT index = SendDlgItemMessageA(dialog, TYPE_LIST, CB_GETCURSEL, 0, 0);
    // The list counts from 0 and the types from 1, so the third line, index 2, is type 3. With
    // nothing selected the result is null, which the callers test for.
    return index == CB_ERR ? nullptr : FindSaveType((int)index + 1);
}

void FillSubformats(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SAVEAS_SUBFORMAT);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    const SaveType* type = SelectedType(dialog);
    if (type == nullptr) return;
    // Redrawing is off while the lines go in, so the list is painted once and does not flicker.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    const int count = SaveSubformatCount(*type);
    // A type without sub-formats still gets one line, so the selection of index 0 below always has
    // something to select.
    for (int index = 0; index < (count > 0 ? count : 1); ++index)
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)SaveSubformatText(*type, index));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    SendMessageA(list, CB_SETCURSEL, RememberedSubformat(*type), 0);
}

void RememberSubformat(HWND dialog) {
    const SaveType* type = SelectedType(dialog);
    const LRESULT index = SendDlgItemMessageA(dialog, IDC_SAVEAS_SUBFORMAT, CB_GETCURSEL, 0, 0);
    if (type == nullptr || index == CB_ERR) return;
    // A type without a stored choice gives a null pointer here, and nothing is kept for it.
    if (int* remembered = RememberedSaveSubType(type->subformatSetting)) *remembered = (int)index;
}

void ChangeNameToType(HWND dialog) {
    const SaveType* type = SelectedType(dialog);
    if (type == nullptr) return;
    GetDlgItemTextA(dialog, NAME_FIELD, pendingName, sizeof pendingName);
    // If the extension cannot be set, nothing is posted and the name field stays as it is.
    if (!SetFileExtension(pendingName, sizeof pendingName, type->number)) return;
    PostMessageA(dialog, WMU_SETNAME, 0, 0);
}

extern "C" UINT_PTR CALLBACK IMAGEFILESAVEASDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        LookThreeD(dialog);
        SetFocus(dialog);
        SendDlgItemMessageA(dialog, IDC_SAVEAS_SUBFORMAT, CB_SETEXTENDEDUI, TRUE, 0);
        FillSubformats(dialog);
        return TRUE;
    case WM_COMMAND:
        // The sub-format has to be read while the dialog still exists; ConvertImage takes it from
        // the remembered value afterwards.
        if (LOWORD(wParam) == IDOK) {
            RememberSubformat(dialog);
        } else if (LOWORD(wParam) == TYPE_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            FillSubformats(dialog);
            ChangeNameToType(dialog);
        }
        // FALSE lets the platform's dialog go on with the command, so OK still checks the name and
        // a type change still refilters the files.
        return FALSE;
    case WMU_SETNAME:
        SetDlgItemTextA(dialog, NAME_FIELD, pendingName);
        return TRUE;
    default:
        return FALSE;
    }
}

// The filter: each type's list entry and its pattern, then the end.
void BuildFilter(char* filter, size_t size) {
    size_t used = 0;
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        for (const char* part : {type.listEntry, type.pattern}) {
            const size_t length = std::strlen(part) + 1;
            // The length already counts the part's own zero; the further 1 keeps room for the zero
            // that ends the whole list.
            if (used + length + 1 > size) break;
            std::memcpy(filter + used, part, length);
            used += length;
        }
    }
    filter[used] = '\0';
}

// The imaging code calls this through the handler set in ConvertImage. Each call with true needs a
// later one with false, because they map to BeginBusy and EndBusy.
void BusyForSaving(const char* operationText, bool busy) {
    if (busy) {
        SetOperationText(operationText);
        BeginBusy();
    } else {
        EndBusy();
    }
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int ConvertImage(HWND owner, ImageHandle image, const char* initialName, bool addToAlbum) {
    SetSaveBusyHandler(BusyForSaving);
    char filter[1200];
    BuildFilter(filter, sizeof filter);
    char initialDirectory[256];
    InitialDirectory(SETTING_IMAGEFILE_CONVERT_DIR, initialDirectory, sizeof initialDirectory);
    const int convertTo = ReadSettingInt(SETTING_IMAGEFILE_CONVERT_TO);
    char path[256];
    std::snprintf(path, sizeof path, "%s", initialName ? initialName : "");

    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = App.instance;
    dialog.lpstrFilter = filter;
    // The filter index and the type number are the same count from 1, so the remembered type can
    // be used directly; a value out of range selects the first type.
    dialog.nFilterIndex = convertTo >= 1 && convertTo <= SAVE_TYPE_COUNT ? (DWORD)convertTo : 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrInitialDir = initialDirectory[0] ? initialDirectory : nullptr;
    dialog.lpTemplateName = "IMAGESAVEAS";
    dialog.lpfnHook = IMAGEFILESAVEASDLGHOOK;
    // Without OFN_EXPLORER the platform shows the older dialog, which the template and the control
    // numbers used by the hook belong to.
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    if (!GetOpenFileNameA(&dialog)) return 1;

    const SaveType* type = FindSaveType((int)dialog.nFilterIndex);
    if (type == nullptr) return 1;
    WriteSettingInt(SETTING_IMAGEFILE_CONVERT_TO, type->number);
    // Type and directory are remembered as soon as the dialog ends with OK, even if a later step
    // writes no file.
    RememberDirectoryOf(SETTING_IMAGEFILE_CONVERT_DIR, path);

    char target[MAX_PATH];
    std::snprintf(target, sizeof target, "%s", path);
    // The chosen type decides the extension, whatever was typed, so the test for an existing file
    // has to use this name and not `path`.
    if (!SetFileExtension(target, sizeof target, type->number)) return 1;
    if (FileExists(target) &&
        MessageBoxA(App.mainWindow, "This filename is in use. Do you want to overwrite the existing file?",
                    PROGRAM_CAPTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return 1;
    const int subformat = RememberedSubformat(*type);
    // Tested before the image is prepared, so no work is spent on a combination that has no
    // writer.
    if (!HasSaveWriter(type->number, subformat)) {
        char text[160];
        std::snprintf(text, sizeof text, "Saving as %s is not available in this version.", type->listEntry);
        MessageBoxA(App.mainWindow, text, PROGRAM_CAPTION, MB_OK | MB_ICONINFORMATION);
        return 1;
    }

    ErrorCode resizeError = ERR_NONE;
    ImageHandle prepared = PrepareImageForSaveType(App.statusBar, image, type->number, subformat, &resizeError);
    if (prepared == nullptr) {
        if (resizeError != ERR_NONE) ShowErrorCode(resizeError);
        return 1;
    }
    // Preparation may hand back the same image or a new one. Only a new one is freed here, since
    // the caller still owns its own.
    MemOwner preparedOwner(prepared != image ? prepared : nullptr);
    const ErrorCode saved = SaveImageFile(App.statusBar, target, prepared, type->number, subformat);
    if (saved != ERR_NONE) {
        ShowErrorCode(saved);
        return 1;
    }
    if (addToAlbum) {
        LowerCaseText(target);
        // The entry is made from the original image, not from the one prepared for the file type.
        // If adding fails, the error is shown but the result stays 0, because the file has been
        // written.
        const ErrorCode added = AddEntry(image, target);
        if (added != ERR_NONE) ShowErrorCode(added);
    }
    return 0;
}

int ConvertCurrentImage(HWND mainWindow) {
    if (theAlbum.count == 0 || theAlbum.current == 0) return 0;
    char path[ALBUM_PATH_SIZE];
    CurrentPath(path);
    // The current entry is counted from 1, while CheckDisk takes the index from 0.
    if (path[0] == '\0' || CheckDisk(mainWindow, path, theAlbum.current - 1) != 0) return 0;
    ImageHandle image = nullptr;
    ErrorCode read;
    {
        SetOperationText("Reading - ", path + FileNameOffset(path));
        BeginBusy();
        read = ReadImage(path, &image, GetReadTypeOfPath(path), App.statusBar, 0, TRUE);
        EndBusy();
    }
    // ConvertImage does not free the image, so this owner does it on return.
    MemOwner owner(image);
    if (read != ERR_NONE) ShowErrorCode(read);
    // Tested apart from the error: if reading reports one but still delivers an image, that image
    // can be saved. The entry's own file name is offered, and the album itself is not changed.
    if (image != nullptr) ConvertImage(mainWindow, image, path + FileNameOffset(path), false);
    return 0;
}
