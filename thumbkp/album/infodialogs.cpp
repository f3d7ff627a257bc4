// The information dialogs of the album commands: About, Image Info, Album
// Info, the album title, comments and keywords, and the texts they show.
#include "thumbkp/album/dialogs.h"
#include "thumbkp/album/dialogcommon.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/base/application.h"
#include "thumbkp/resources/resource.h"

namespace {

constexpr char PROGRAM_VERSION[] = "1.0";

void SetNumberText(HWND dialog, int control, DWORD value) {
    char text[32];
    FormatGroupedNumber(value, text, sizeof text);
    SetDlgItemTextA(dialog, control, text);
}

void SetDateText(HWND dialog, int control, DWORD seconds) {
    char text[40];
    FormatAlbumDate(seconds, text, sizeof text);
    SetDlgItemTextA(dialog, control, text);
}

// Reads the current image's entry into the caller's copy, false when no valid image is current.
// The last byte of each text field is set to zero, because the callers pass these fields on as C
// strings and a completely filled one would otherwise run into the next.
bool CurrentEntry(AlbumEntry* entry) {
    if (theAlbum.current == 0 || theAlbum.current > theAlbum.count) return false;
    if (!ReadAlbumEntry(theAlbum.current - 1, entry)) return false;
    entry->path[ALBUM_PATH_SIZE - 1] = '\0';
    entry->comment[ALBUM_COMMENT_SIZE - 1] = '\0';
    for (auto& keyword : entry->keywords) keyword[ALBUM_KEYWORD_SIZE - 1] = '\0';
    return true;
}

// ---- About ---------------------------------------------------------------

void FillAbout(HWND dialog) {
    char text[300];
    std::snprintf(text, sizeof text, "About %s", PROGRAM_CAPTION);
    SetWindowTextA(dialog, text);
    SetDlgItemTextA(dialog, IDC_ABOUT_PROGRAM, PROGRAM_CAPTION);
    std::snprintf(text, sizeof text, "Version %s", PROGRAM_VERSION);
    SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, text);
    HDC screen = GetDC(nullptr);
    // Width, height and colour depth. The depth is bits per pixel times planes, so a display with
    // 4 planes of 1 bit counts as 4.
    std::snprintf(text, sizeof text, "%d x %d x %d", GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES),
                  GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    ReleaseDC(nullptr, screen);
    SetDlgItemTextA(dialog, IDC_ABOUT_DISPLAY, text);
    char systemIni[MAX_PATH + 16] = "";
    // The returned length leaves out the terminator, so the file name is appended exactly there.
    // The 16 extra bytes hold its 11 characters and the terminator.
    const UINT length = GetWindowsDirectoryA(systemIni, MAX_PATH);
    std::snprintf(systemIni + length, sizeof systemIni - length, "%s", "\\system.ini");
    // Room for an 8.3 file name, 12 characters, and the terminator. Without the setting the text
    // stays empty.
    char driver[13] = "";
    GetPrivateProfileStringA("boot", "display.drv", "", driver, sizeof driver, systemIni);
    SetDlgItemTextA(dialog, IDC_ABOUT_DRIVER, driver);
}

// ---- Image Info ------------------------------------------------------------

void FillImageInfo(HWND dialog) {
    AlbumEntry entry;
    // Without a current image the controls keep what the dialog template gave them.
    if (!CurrentEntry(&entry)) return;
    char diskId[ALBUM_DISK_ID_SIZE + 1];
    DiskIdText(entry.diskId, diskId);
    // Dots in the identifier are shown as blanks; this changes the local copy, not the entry.
    for (char* c = diskId; *c; ++c)
        if (*c == '.') *c = ' ';
    SetDlgItemTextA(dialog, IDC_IMAGEINFO_DISK_ID, diskId[0] ? diskId : "None");
    char text[ALBUM_PATH_SIZE + 8];
    ShortImagePath(entry.path, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_IMAGEINFO_FILE_NAME, text);
    SetDateText(dialog, IDC_IMAGEINFO_FILE_DATE, entry.fileDate);
    SetNumberText(dialog, IDC_IMAGEINFO_WIDTH, entry.width);
    SetNumberText(dialog, IDC_IMAGEINFO_HEIGHT, entry.height);
    SetDlgItemInt(dialog, IDC_IMAGEINFO_BITS, entry.bitsPerPixel, FALSE);
    // A fixed 1, not a value taken from the entry.
    SetDlgItemInt(dialog, IDC_IMAGEINFO_PLANES, 1, FALSE);
    const char* colors = "";
    // The count is 2 to the power of the depth: 4 bits give 16 colours and 24 bits about 16
    // million. Other depths leave the field empty.
    switch (entry.bitsPerPixel) {
    case 1: colors = "2"; break;
    case 4: colors = "16"; break;
    case 8: colors = "256"; break;
    case 24: colors = "16 Million"; break;
    }
    SetDlgItemTextA(dialog, IDC_IMAGEINFO_COLORS, colors);
    SetNumberText(dialog, IDC_IMAGEINFO_FILE_SIZE, entry.fileSize);
    SetNumberText(dialog, IDC_IMAGEINFO_UNPACKED, entry.unpackedSize);
}

// ---- Album Info ------------------------------------------------------------

void FillAlbumInfo(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_ALBUMINFO_TITLE, theAlbum.title);
    // An empty directory marks an album that has no file yet, so the saved date and file size are
    // not filled in.
    if (theAlbum.directory[0] == '\0') {
        SetDlgItemTextA(dialog, IDC_ALBUMINFO_FILE_NAME, "Not saved.");
    } else {
        SetDlgItemTextA(dialog, IDC_ALBUMINFO_FILE_NAME, theAlbum.fileName);
        char path[600];
        AlbumFilePath(path, sizeof path);
        DWORD size = 0, date = 0;
        // When the file's facts cannot be read, both fields are left alone instead of showing
        // zeros.
        if (GetFileFacts(path, &size, &date)) {
            SetDateText(dialog, IDC_ALBUMINFO_SAVED, date);
            SetNumberText(dialog, IDC_ALBUMINFO_FILE_SIZE, size);
        }
    }
    SetDateText(dialog, IDC_ALBUMINFO_CREATED, theAlbum.creationTime);
    SetNumberText(dialog, IDC_ALBUMINFO_COUNT, theAlbum.count);
    DWORD imagesUse = 0;
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        AlbumEntry entry;
        // Adds up the sizes recorded in the entries, without looking at the image files. An entry
        // that cannot be read is left out.
        if (ReadAlbumEntry(i, &entry)) imagesUse += entry.fileSize;
    }
    SetNumberText(dialog, IDC_ALBUMINFO_IMAGES_USE, imagesUse);
}

// ---- Album Title -------------------------------------------------------------

char* titleBuffer = nullptr;
// Together with `titleBuffer` this carries the arguments of RunAlbumTitleDialog to the fill and
// accept functions, which receive nothing but the window. Being shared, they serve one title
// dialog at a time.
bool titlePrefill = false;

void FillAlbumTitle(HWND dialog) {
    // One less than the buffer, to leave room for the terminator.
    SendDlgItemMessageA(dialog, IDC_ALBUMTITLE_TEXT, EM_LIMITTEXT, ALBUM_TITLE_SIZE - 1, 0);
    SetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, titleBuffer && titlePrefill ? titleBuffer : "");
}

void TakeAlbumTitle(HWND dialog) {
    // The buffer is null outside RunAlbumTitleDialog, and nothing is stored then.
    if (titleBuffer) GetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, titleBuffer, ALBUM_TITLE_SIZE);
}

// ---- Comments ----------------------------------------------------------------------

void FillComments(HWND dialog) {
    // Goes with the 261 bytes SaveComments reads: 260 characters and the terminator. Change both
    // together.
    SendDlgItemMessageA(dialog, IDC_COMMENTS_TEXT, EM_LIMITTEXT, 260, 0);
    AlbumEntry entry;
    if (CurrentEntry(&entry)) SetDlgItemTextA(dialog, IDC_COMMENTS_TEXT, entry.comment);
}

void SaveComments(HWND dialog) {
    AlbumEntry entry;
    if (!CurrentEntry(&entry)) return;
    // Clearing the whole field first keeps the end of a longer old comment from staying in the
    // entry behind a shorter new one. The rest of the entry is written back as read.
    std::memset(entry.comment, 0, sizeof entry.comment);
    GetDlgItemTextA(dialog, IDC_COMMENTS_TEXT, entry.comment, 261);
    WriteAlbumEntry(theAlbum.current - 1, entry);
}

void ShowComments(HWND dialog) {
    AlbumEntry entry;
    // The replacement text appears for an empty comment and also when there is no current image.
    const bool has = CurrentEntry(&entry) && entry.comment[0];
    SetDlgItemTextA(dialog, IDC_COMMENTS_TEXT, has ? entry.comment : "This image does not have any comments.");
}

// ---- Keywords ----------------------------------------------------------------------

void SetKeywordTexts(HWND dialog, bool limit) {
    // Shared by the editing and the viewing dialog. The keyword controls must have consecutive
    // identifiers from IDC_KEYWORD_FIRST, as the slot number is added to it. Without a current
    // image all of them are blank.
    AlbumEntry entry;
    const bool has = CurrentEntry(&entry);
    for (int i = 0; i < (int)ALBUM_KEYWORD_COUNT; ++i) {
        // 23 characters and the terminator make the 24 bytes that SaveKeywords reads.
        if (limit) SendDlgItemMessageA(dialog, IDC_KEYWORD_FIRST + i, EM_LIMITTEXT, 23, 0);
        SetDlgItemTextA(dialog, IDC_KEYWORD_FIRST + i, has ? entry.keywords[i] : "");
    }
}

void SaveKeywords(HWND dialog) {
    AlbumEntry entry;
    if (!CurrentEntry(&entry)) return;
    // Each control goes back to its own slot, so an empty one between two others stays empty and
    // the rest do not move up.
    for (int i = 0; i < (int)ALBUM_KEYWORD_COUNT; ++i) {
        std::memset(entry.keywords[i], 0, ALBUM_KEYWORD_SIZE);
        GetDlgItemTextA(dialog, IDC_KEYWORD_FIRST + i, entry.keywords[i], 24);
    }
    WriteAlbumEntry(theAlbum.current - 1, entry);
}

void FillKeywords(HWND dialog) { SetKeywordTexts(dialog, true); }
void ShowKeywords(HWND dialog) { SetKeywordTexts(dialog, false); }

void ClearKeywords(HWND dialog) {
    // Empties the controls alone; the entry keeps its keywords until SaveKeywords runs.
    for (int i = 0; i < (int)ALBUM_KEYWORD_COUNT; ++i) SetDlgItemTextA(dialog, IDC_KEYWORD_FIRST + i, "");
}

// What OK and Cancel end each asking dialog with.
constexpr DialogEnding ALBUM_TITLE_ENDING = {0, 1, TakeAlbumTitle, nullptr};
// The comment and keyword dialogs end with 1 for OK and 0 for Cancel, the reverse of the title
// dialog, so callers must not test them alike.
constexpr DialogEnding COMMENTS_ENDING = {1, 0, SaveComments, nullptr};
constexpr DialogEnding KEYWORDS_ENDING = {1, 0, SaveKeywords, nullptr};

}  // namespace

// ---- helpers ---------------------------------------------------------------------

void FormatAlbumDate(DWORD seconds, char* out, size_t outSize) {
    const std::time_t time = (std::time_t)seconds;
    const std::tm* local = std::localtime(&time);
    char full[64] = "";
    // The fixed offsets below need the full 24 characters, as in "Wed Mar 05 14:07:09 1997". A
    // time that cannot be converted or a shorter text gives an empty result.
    if (!local || std::strftime(full, sizeof full, "%a %b %d %H:%M:%S %Y", local) < 24) {
        std::snprintf(out, outSize, "%s", "");
        return;
    }
    // Picks month and day at 4, the year at 20 and the time at 11, so the example becomes "Mar 05,
    // 1997 - 14:07:09".
    std::snprintf(out, outSize, "%.6s, %.4s - %.8s", full + 4, full + 20, full + 11);
}

void ShortAlbumPath(const char* path, char* out, size_t outSize) {
    // The lower-casing loop at the end reads `out`, which needs at least a terminator in it.
    if (outSize == 0) return;
    const size_t length = std::strlen(path);
    if (length <= 30) {
        std::snprintf(out, outSize, "%s", path);
    } else {
        const char* lastSeparator = std::strrchr(path, '\\');
        // A long path without a backslash has an empty tail and shows as its first three
        // characters and the dots.
        const char* tail = lastSeparator ? lastSeparator : path + length;
        // "C:\Pictures\Holidays\Summer\trip.alb" has 36 characters, more than 30, and becomes
        // "c:\...\trip.alb" after the lower-casing.
        std::snprintf(out, outSize, "%.3s...%s", path, tail);
    }
    for (char* c = out; *c; ++c) *c = (char)std::tolower((unsigned char)*c);
}

void ShortImagePath(const char* path, char* out, size_t outSize) {
    // The caller's path is not altered, as the lower-casing works on this copy.
    char lower[ALBUM_PATH_SIZE + 1];
    std::snprintf(lower, sizeof lower, "%s", path);
    LowerCaseText(lower);
    const size_t length = std::strlen(lower);
    if (length <= 30) {
        std::snprintf(out, outSize, "%s", lower);
        return;
    }
    // The beginning runs to the first "\" after the drive part.
    const char* afterDrive = (length >= 2 && lower[1] == ':') ? lower + 2 : lower;
    // For "c:\pictures\holidays\summer\rose.bmp" this is the backslash at 2, and the result is
    // "c:\...\rose.bmp". A network path begins with a backslash, so its beginning is that one
    // character: "\...\rose.bmp".
    const char* first = std::strchr(afterDrive, '\\');
    const char* last = std::strrchr(lower, '\\');
    // With no backslash, or the same one first and last, there is no middle to leave out and the
    // path is given in full.
    if (!first || !last || first == last) {
        std::snprintf(out, outSize, "%s", lower);
        return;
    }
    std::snprintf(out, outSize, "%.*s...%s", (int)(first - lower + 1), lower, last);
}

void FormatGroupedNumber(DWORD value, char* out, size_t outSize) {
    char text[32];
    // The largest DWORD, 4294967295, has 10 digits, so the buffer has room for the separators that
    // GroupThousands inserts in place.
    std::snprintf(text, sizeof text, "%lu", (unsigned long)value);
    GroupThousands(text);
    std::snprintf(out, outSize, "%s", text);
}

INT_PTR RunAlbumTitleDialog(HWND owner, char* title, bool prefill) {
    // `title` must hold ALBUM_TITLE_SIZE bytes and stay valid while the dialog runs. The pointer
    // is dropped afterwards, so no later call can write through it.
    titleBuffer = title;
    titlePrefill = prefill;
    const INT_PTR result = RunChoiceDialog(owner, "AlbumTitle", ALBUMTITLEDLG, ALBUM_TITLE_ENDING);
    titleBuffer = nullptr;
    return result;
}

// Without the flag the edit field opens empty, whatever `title` holds.
INT_PTR RunAlbumTitleDialog(HWND owner, char* title) { return RunAlbumTitleDialog(owner, title, false); }

INT_PTR RunEditCommentsDialog(HWND owner) {
    // The same ending is given to the dialog procedure below; the two uses must stay equal for the
    // result to mean the same in both.
    return RunChoiceDialog(owner, "EditComments", EDITCOMMENTSDLG, COMMENTS_ENDING);
}

INT_PTR RunEditKeywordsDialog(HWND owner) {
    return RunChoiceDialog(owner, "EditKeywords", EDITKEYWORDSDLG, KEYWORDS_ENDING);
}

// ---- dialog procedures ----------------------------------------------------------------

extern "C" INT_PTR CALLBACK ABOUTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ShowingDialog(dialog, message, FillAbout);
}

extern "C" INT_PTR CALLBACK IMAGEINFODLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ShowingDialog(dialog, message, FillImageInfo);
}

extern "C" INT_PTR CALLBACK ALBUMINFODLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ShowingDialog(dialog, message, FillAlbumInfo);
}

extern "C" INT_PTR CALLBACK ALBUMTITLEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return AskingDialog(dialog, message, wParam, FillAlbumTitle, ALBUM_TITLE_ENDING);
}

extern "C" INT_PTR CALLBACK EDITCOMMENTSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return AskingDialog(dialog, message, wParam, FillComments, COMMENTS_ENDING);
}

extern "C" INT_PTR CALLBACK VIEWCOMMENTSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ShowingDialog(dialog, message, ShowComments);
}

extern "C" INT_PTR CALLBACK EDITKEYWORDSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the common procedure sees it. TRUE marks the message as processed, and the
    // dialog stays open for new keywords.
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_KEYWORDS_CLEAR_ALL) {
        ClearKeywords(dialog);
        return TRUE;
    }
    return AskingDialog(dialog, message, wParam, FillKeywords, KEYWORDS_ENDING);
}

extern "C" INT_PTR CALLBACK VIEWKEYWORDSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ShowingDialog(dialog, message, ShowKeywords);
}
