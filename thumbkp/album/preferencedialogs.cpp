// The preference dialogs of the album commands: Editors, General Setup, the
// way of adding images and the sort order.
#include "thumbkp/album/dialogs.h"
#include "thumbkp/album/dialogcommon.h"

#include <commdlg.h>

#include <cstdio>

#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/resources/resource.h"

namespace {

// Distance from an editor's name control to the control that shows its program.
constexpr int EDITOR_PROGRAM_CONTROL_OFFSET = 1;

// ---- Editors -----------------------------------------------------------------

void ShowEditorProgram(HWND dialog, int editor) {
    // Stays empty when the editor has no program, so the call below then blanks the control.
    char shortForm[PATH_BUFFER_SIZE + 8] = "";
    if (App.editorPrograms[editor][0]) ShortAlbumPath(App.editorPrograms[editor], shortForm, sizeof shortForm);
    SetDlgItemTextA(dialog, IDC_EDITOR_NAME_1 + editor * EDITOR_CONTROL_STEP + EDITOR_PROGRAM_CONTROL_OFFSET,
                    shortForm);
}

void FillEditors(HWND dialog) {
    for (int editor = 0; editor < EDITOR_COUNT; ++editor) {
        const int name = IDC_EDITOR_NAME_1 + editor * EDITOR_CONTROL_STEP;
        // The limit leaves room for the terminating null, so a typed name fits App.editorNames
        // whole when SaveEditors copies it back.
        SendDlgItemMessageA(dialog, name, EM_LIMITTEXT, EDITOR_NAME_SIZE - 1, 0);
        SetDlgItemTextA(dialog, name, App.editorNames[editor]);
        ShowEditorProgram(dialog, editor);
    }
}

// Puts the chosen program into App at once, but not into the settings. SaveEditors stores it on
// OK, and UndoEditors reads the old editors back on Cancel.
void SelectEditorProgram(HWND dialog, int editor) {
    char path[PATH_BUFFER_SIZE] = "";
    OPENFILENAMEA dialogData = {};
    dialogData.lStructSize = sizeof dialogData;
    dialogData.hwndOwner = dialog;
    // The filter is a list of pairs, a label and then its pattern, each ended by a null; an empty
    // string ends the list.
    dialogData.lpstrFilter = "Programs (*.EXE)\0*.EXE\0\0";
    dialogData.lpstrFile = path;
    dialogData.nMaxFile = sizeof path;
    dialogData.lpstrTitle = "Select the Editor";
    dialogData.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // False means that the user cancelled or the dialog failed; the editor keeps the program it
    // had.
    if (!GetOpenFileNameA(&dialogData)) return;
    std::snprintf(App.editorPrograms[editor], PATH_BUFFER_SIZE, "%s", path);
    ShowEditorProgram(dialog, editor);
}

// Empties both App and the controls. As with a selection, the stored settings stay untouched until
// OK, so Cancel can bring the editor back.
void ClearEditor(HWND dialog, int editor) {
    App.editorNames[editor][0] = '\0';
    App.editorPrograms[editor][0] = '\0';
    SetDlgItemTextA(dialog, IDC_EDITOR_NAME_1 + editor * EDITOR_CONTROL_STEP, "");
    ShowEditorProgram(dialog, editor);
}

// Only the names are fetched from the dialog. The programs are already in App, put there by
// SelectEditorProgram or ClearEditor, and the control shows just a shortened form that must not be
// stored as the path.
void SaveEditors(HWND dialog) {
    for (int editor = 0; editor < EDITOR_COUNT; ++editor) {
        GetDlgItemTextA(dialog, IDC_EDITOR_NAME_1 + editor * EDITOR_CONTROL_STEP, App.editorNames[editor],
                        EDITOR_NAME_SIZE);
        // The setting keys are computed, so the name keys must follow one another in SettingKey in
        // editor order, and so must the program keys.
        WriteSettingText((SettingKey)(SETTING_EDITORS_NAME1 + editor), App.editorNames[editor]);
        WriteSettingText((SettingKey)(SETTING_EDITORS_PROG1 + editor), App.editorPrograms[editor]);
    }
}

// Editor buttons: each editor's controls follow its name control in steps.
bool RunEditorButton(HWND dialog, int control) {
    // Controls outside the editors' block are refused first; the division below would otherwise
    // give an editor number outside the App arrays.
    if (control < IDC_EDITOR_NAME_1 || control >= IDC_EDITOR_NAME_1 + EDITOR_COUNT * EDITOR_CONTROL_STEP) return false;
    // The quotient is the editor and the remainder the control within its group. For example, an
    // id at two steps plus 1 past IDC_EDITOR_NAME_1 gives editor 2 and remainder 1, its program
    // control. That is neither Clear nor Select, so the function returns false.
    const int editor = (control - IDC_EDITOR_NAME_1) / EDITOR_CONTROL_STEP;
    const int which = (control - IDC_EDITOR_NAME_1) % EDITOR_CONTROL_STEP;
    if (which == IDC_EDITOR_CLEAR_1 - IDC_EDITOR_NAME_1) {
        ClearEditor(dialog, editor);
        return true;
    }
    if (which == IDC_EDITOR_SELECT_1 - IDC_EDITOR_NAME_1) {
        SelectEditorProgram(dialog, editor);
        return true;
    }
    return false;
}

// Cancel puts back the editors as they were when the dialog opened.
void UndoEditors(HWND) { ReadEditors(); }

// ---- General Setup ---------------------------------------------------------------

int ReadSwitch(SettingKey key) {
    // Only a stored 1 counts as on; any other number shows the box unchecked.
    const int value = ReadSettingInt(key);
    return value == 1 ? 1 : 0;
}

void FillGeneralSetup(HWND dialog) {
    CheckDlgButton(dialog, IDC_SETUP_LOAD_LAST, ReadSwitch(SETTING_SETUP_LOAD_LAST));
    int view = ReadSettingInt(SETTING_SETUP_VIEW_IMAGE);
    // The setting holds the id of the radio button itself, so a stored value that is neither
    // button falls back to the normal view. Changing these ids in the resources would change the
    // meaning of settings already stored.
    if (view != IDC_SETUP_FIT_SCREEN && view != IDC_SETUP_NORMAL_VIEW) view = IDC_SETUP_NORMAL_VIEW;
    // Checks one button and clears the others in the id range, so the ids of a group must lie
    // together with the first and last given here.
    CheckRadioButton(dialog, IDC_SETUP_FIT_SCREEN, IDC_SETUP_NORMAL_VIEW, view);
    CheckDlgButton(dialog, IDC_SETUP_UPDATE, ReadSwitch(SETTING_SETUP_UPDATE_ON_LOAD));
    CheckDlgButton(dialog, IDC_SETUP_REMOVE, ReadSwitch(SETTING_SETUP_REMOVE_ON_LOAD));
    CheckDlgButton(dialog, IDC_SETUP_ALL_ERRORS, ReadSwitch(SETTING_SETUP_ERRORS_WHEN_LOADING));
}

void SaveGeneralSetup(HWND dialog) {
    WriteSettingInt(SETTING_SETUP_LOAD_LAST, IsDlgButtonChecked(dialog, IDC_SETUP_LOAD_LAST) == BST_CHECKED);
    // Only the fit button is asked: if it is not checked, the normal view is stored.
    WriteSettingInt(SETTING_SETUP_VIEW_IMAGE, IsDlgButtonChecked(dialog, IDC_SETUP_FIT_SCREEN) == BST_CHECKED
                                                  ? IDC_SETUP_FIT_SCREEN
                                                  : IDC_SETUP_NORMAL_VIEW);
    WriteSettingInt(SETTING_SETUP_UPDATE_ON_LOAD, IsDlgButtonChecked(dialog, IDC_SETUP_UPDATE) == BST_CHECKED);
    WriteSettingInt(SETTING_SETUP_REMOVE_ON_LOAD, IsDlgButtonChecked(dialog, IDC_SETUP_REMOVE) == BST_CHECKED);
    WriteSettingInt(SETTING_SETUP_ERRORS_WHEN_LOADING,
                    IsDlgButtonChecked(dialog, IDC_SETUP_ALL_ERRORS) == BST_CHECKED);
}

// ---- Add Files by ------------------------------------------------------------------

void FillInputMethod(HWND dialog) {
    int method = ReadSettingInt(SETTING_ALBUM_INPUT_METHOD);
    // An unknown stored value selects adding by selecting files, the same choice SaveInputMethod
    // stores when scanning is not checked.
    if (method != IDC_INPUT_SELECTING && method != IDC_INPUT_SCANNING) method = IDC_INPUT_SELECTING;
    CheckRadioButton(dialog, IDC_INPUT_SELECTING, IDC_INPUT_SCANNING, method);
}

void SaveInputMethod(HWND dialog) {
    WriteSettingInt(SETTING_ALBUM_INPUT_METHOD,
                    IsDlgButtonChecked(dialog, IDC_INPUT_SCANNING) == BST_CHECKED ? IDC_INPUT_SCANNING
                                                                               : IDC_INPUT_SELECTING);
}

// ---- Sort ------------------------------------------------------------------------

int SortKeySetting() {
    const int key = ReadSettingInt(SETTING_ALBUM_SORT_BY);
    // The sort key is also kept as a control id. A value below the first or above the last key
    // button becomes the first key, so FillSortOrder always has a button to check.
    return key < IDC_SORT_FIRST_KEY || key > IDC_SORT_LAST_KEY ? IDC_SORT_FIRST_KEY : key;
}

int SortOrderSetting() {
    const int order = ReadSettingInt(SETTING_ALBUM_SORT_ORDER);
    return order < IDC_SORT_ASCENDING || order > IDC_SORT_DESCENDING ? IDC_SORT_ASCENDING : order;
}

void FillSortOrder(HWND dialog) {
    CheckRadioButton(dialog, IDC_SORT_FIRST_KEY, IDC_SORT_LAST_KEY, SortKeySetting());
    CheckRadioButton(dialog, IDC_SORT_ASCENDING, IDC_SORT_DESCENDING, SortOrderSetting());
}

void SaveSortOrder(HWND dialog) {
    // Stored if no key button is checked, which keeps the setting within the range SortKeySetting
    // accepts.
    int key = IDC_SORT_FIRST_KEY;
    for (int id = IDC_SORT_FIRST_KEY; id <= IDC_SORT_LAST_KEY; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) key = id;
    WriteSettingInt(SETTING_ALBUM_SORT_BY, key);
    WriteSettingInt(SETTING_ALBUM_SORT_ORDER,
                    IsDlgButtonChecked(dialog, IDC_SORT_ASCENDING) == BST_CHECKED ? IDC_SORT_ASCENDING
                                                                               : IDC_SORT_DESCENDING);
}

// What OK and Cancel end each asking dialog with.
constexpr DialogEnding EDITORS_ENDING = {1, 0, SaveEditors, UndoEditors};
// Unlike the editors, the remaining dialogs need no undo function: their choices live in the
// controls alone until the save function writes them to the settings.
constexpr DialogEnding GENERAL_SETUP_ENDING = {0, 1, SaveGeneralSetup, nullptr};
constexpr DialogEnding INPUT_METHOD_ENDING = {0, 1, SaveInputMethod, nullptr};
constexpr DialogEnding SORT_ENDING = {0, 1, SaveSortOrder, nullptr};

}  // namespace

INT_PTR RunEditorsDialog(HWND owner) { return RunChoiceDialog(owner, "Editors", EDITORSDLG, EDITORS_ENDING); }

// The ending record given here must be the one GENERALSETUPDLG passes to AskingDialog, so that
// both sides agree on the results of OK and Cancel. The other dialogs are paired in the same way.
INT_PTR RunGeneralSetupDialog(HWND owner) {
    return RunChoiceDialog(owner, "GeneralSetup", GENERALSETUPDLG, GENERAL_SETUP_ENDING);
}

INT_PTR RunInputMethodDialog(HWND owner) {
    return RunChoiceDialog(owner, "INPUTMETHOD", INPUTMETHODDLG, INPUT_METHOD_ENDING);
}

INT_PTR RunSortDialog(HWND owner) { return RunChoiceDialog(owner, "Sort", SORTDLG, SORT_ENDING); }

extern "C" INT_PTR CALLBACK EDITORSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The Clear and Select buttons are handled first and keep the dialog open. Other commands, OK
    // and Cancel among them, go on to AskingDialog, as do all other messages.
    if (message == WM_COMMAND && RunEditorButton(dialog, LOWORD(wParam))) return TRUE;
    return AskingDialog(dialog, message, wParam, FillEditors, EDITORS_ENDING);
}

extern "C" INT_PTR CALLBACK GENERALSETUPDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return AskingDialog(dialog, message, wParam, FillGeneralSetup, GENERAL_SETUP_ENDING);
}

extern "C" INT_PTR CALLBACK INPUTMETHODDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return AskingDialog(dialog, message, wParam, FillInputMethod, INPUT_METHOD_ENDING);
}

extern "C" INT_PTR CALLBACK SORTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return AskingDialog(dialog, message, wParam, FillSortOrder, SORT_ENDING);
}
