// The Slide Show Setup dialog ("SlideShow"): what brings the next image, how
// often the album is shown, error messages and where the show starts.
#include "thumbkp/album/dialogcommon.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/view/slideshow.h"
#include "thumbkp/view/viewcommands.h"

namespace {

// An edit field of numbers with its range and the value that replaces one outside it.
struct NumberField {
    int control;
    int minimum;
    int maximum;
    int replacement;
};
// A value out of range is replaced, not clamped: 90 seconds becomes 5, not 60.
constexpr NumberField secondsField = {IDC_SLIDESHOW_SECONDS, 1, 60, 5};
// The minimum is 1 because 0 is the saved value for "until ESC", which has its own radio button.
constexpr NumberField timesField = {IDC_SLIDESHOW_TIMES, 1, 100, 1};

// The field's value, put right (and shown) when it is outside its range.
int CorrectField(HWND dialog, const NumberField& field) {
    BOOL translated = FALSE;
    // Read as signed, so "-3" arrives as -3 and fails the range check. An empty field or one that
    // is no number leaves `translated` FALSE and is replaced as well.
    const int value = (int)GetDlgItemInt(dialog, field.control, &translated, TRUE);
    if (translated && value >= field.minimum && value <= field.maximum) return value;
    SetDlgItemInt(dialog, field.control, field.replacement, TRUE);
    return field.replacement;
}

void EnableField(HWND dialog, int control, bool enabled) { EnableWindow(GetDlgItem(dialog, control), enabled); }

void FillSetup(HWND dialog) {
    LookThreeD(dialog);
    const SlideShowSettings settings = ReadSlideShowSettings();
    // Adding the setting to the first button's identifier relies on the identifiers following the
    // order of SlideShowChange: space 0, button 1, time 2.
    CheckRadioButton(dialog, IDC_SLIDESHOW_SPACE, IDC_SLIDESHOW_TIME, IDC_SLIDESHOW_SPACE + settings.change);
    SetDlgItemInt(dialog, IDC_SLIDESHOW_SECONDS, (UINT)(settings.waitMilliseconds / 1000), TRUE);
    EnableField(dialog, IDC_SLIDESHOW_SECONDS, settings.change == CHANGE_BY_TIME);
    const bool repeat = settings.times != 0;
    CheckRadioButton(dialog, IDC_SLIDESHOW_UNTIL_ESC, IDC_SLIDESHOW_REPEAT,
                     repeat ? IDC_SLIDESHOW_REPEAT : IDC_SLIDESHOW_UNTIL_ESC);
    // With 0 saved (until ESC) the disabled field shows 1, so it holds a valid number as soon as
    // the user chooses to repeat.
    SetDlgItemInt(dialog, IDC_SLIDESHOW_TIMES, repeat ? (UINT)settings.times : 1u, TRUE);
    EnableField(dialog, IDC_SLIDESHOW_TIMES, repeat);
    CheckDlgButton(dialog, IDC_SLIDESHOW_ERRORS, settings.showErrors ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SLIDESHOW_START_AT, settings.startAtCurrent ? BST_CHECKED : BST_UNCHECKED);
    SetFocus(dialog);
}

// A radio button of a group whose last button goes with an edit field.
void ChooseRadio(HWND dialog, int first, int last, int chosen, int field) {
    CheckRadioButton(dialog, first, last, chosen);
    // Enabled before the focus moves there, as a disabled field takes no input. Choosing another
    // button of the group disables it again.
    EnableField(dialog, field, chosen == last);
    if (chosen == last) SetFocus(GetDlgItem(dialog, field));
}

void SaveSetup(HWND dialog) {
    const int change = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_TIME)     ? CHANGE_BY_TIME
                       : IsDlgButtonChecked(dialog, IDC_SLIDESHOW_BUTTON) ? CHANGE_BY_BUTTON
                                                                          : CHANGE_BY_SPACE;
    WriteSettingInt(SETTING_SLIDESHOW_CHANGE, change);
    // The seconds are written only when time brings the next image; otherwise the saved number
    // stays as it was.
    if (change == CHANGE_BY_TIME) WriteSettingInt(SETTING_SLIDESHOW_SECONDS, CorrectField(dialog, secondsField));
    const bool repeat = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_REPEAT) == BST_CHECKED;
    // 0 stands for "until ESC". When repeating, the field is checked once more, because Enter can
    // reach OK without the field losing the focus: 250 is saved as 1.
    WriteSettingInt(SETTING_SLIDESHOW_TIMES, repeat ? CorrectField(dialog, timesField) : 0);
    WriteSettingInt(SETTING_SLIDESHOW_ERR_MSG, IsDlgButtonChecked(dialog, IDC_SLIDESHOW_ERRORS) == BST_CHECKED);
    WriteSettingInt(SETTING_SLIDESHOW_START_AT, IsDlgButtonChecked(dialog, IDC_SLIDESHOW_START_AT) == BST_CHECKED);
    EndDialog(dialog, 1);
}

// The low word of wParam is the control and the high word its notification. Returns TRUE for the
// controls it knows, even when a notification needs no action.
INT_PTR TakeCommand(HWND dialog, WPARAM wParam) {
    const int control = LOWORD(wParam);
    switch (control) {
    case IDC_SLIDESHOW_SPACE:
    case IDC_SLIDESHOW_BUTTON:
    case IDC_SLIDESHOW_TIME:
        ChooseRadio(dialog, IDC_SLIDESHOW_SPACE, IDC_SLIDESHOW_TIME, control, IDC_SLIDESHOW_SECONDS);
        return TRUE;
    case IDC_SLIDESHOW_UNTIL_ESC:
    case IDC_SLIDESHOW_REPEAT:
        ChooseRadio(dialog, IDC_SLIDESHOW_UNTIL_ESC, IDC_SLIDESHOW_REPEAT, control, IDC_SLIDESHOW_TIMES);
        return TRUE;
    case IDC_SLIDESHOW_SECONDS:
        // Corrected only when the focus leaves the field, so a number still being typed, or a
        // field just emptied, is left alone.
        if (HIWORD(wParam) == EN_KILLFOCUS) CorrectField(dialog, secondsField);
        return TRUE;
    case IDC_SLIDESHOW_TIMES:
        if (HIWORD(wParam) == EN_KILLFOCUS) CorrectField(dialog, timesField);
        return TRUE;
    case IDOK:
        SaveSetup(dialog);
        return TRUE;
    case IDCANCEL:
        // Nothing needs undoing: settings are written only in SaveSetup.
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

extern "C" INT_PTR CALLBACK SLIDESHOWDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        FillSetup(dialog);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        return TakeCommand(dialog, wParam);
    }
    return FALSE;
}

int ChooseSlideShowSetup(HWND mainWindow) {
    // The dialog's result is not needed, since RunSlideShow reads the saved settings afresh at the
    // start of each show.
    RunDialog(mainWindow, App.instance, "SlideShow", SLIDESHOWDLG);
    return 0;
}
