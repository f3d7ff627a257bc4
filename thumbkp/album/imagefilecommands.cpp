/*
 * Carries out the file commands for the current image and keeps its album entry in step with the
 * file. Each command first gets the current path and leaves quietly when there is none, asks the
 * user what it needs to know, and has the image's disk checked before it touches the file. After
 * the file operation succeeds, a move or rename rewrites the entry and redraws its cell, while a
 * delete passes the entry's removal to the main window. Copy and move share one routine that
 * writes through a replacement file, so that a failure halfway leaves an existing destination
 * alone.
 */
#include "thumbkp/album/imagefilecommands.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/dialogcommon.h"
#include "thumbkp/album/filedialogs.h"
#include "thumbkp/base/regularfile.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/replacefile.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/resources/resource.h"

namespace {

constexpr const char* OVERWRITE_QUESTION = "This filename is in use. Do you want to overwrite the existing file?";
constexpr DWORD COPY_BUFFER_SIZE = 10240;

// Asks for attributes alone, so a directory of that name counts as existing too.
bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool AskToOverwrite() {
    return MessageBoxA(App.mainWindow, OVERWRITE_QUESTION, PROGRAM_CAPTION, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

// Whether two paths name the same file: the same text ignoring case once
// made full, or one file that both open.
bool IsSameFile(const char* first, const char* second) {
    char fullFirst[MAX_PATH], fullSecond[MAX_PATH];
    // When either path cannot be made full, the texts as given are all there is to compare.
    if (GetFullPathNameA(first, sizeof fullFirst, fullFirst, nullptr) == 0 ||
        GetFullPathNameA(second, sizeof fullSecond, fullSecond, nullptr) == 0)
        return lstrcmpiA(first, second) == 0;
    if (lstrcmpiA(fullFirst, fullSecond) == 0) return true;
    // Access 0 is enough to query a file's identity and does not ask to read it. A path that does
    // not exist gives no handle, and the files then count as different.
    HANDLE a = CreateFileA(first, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFileA(second, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    bool same = false;
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    // Volume serial number and file index together identify a file, which catches one file reached
    // by two names, such as a hard link or a short name.
    if (a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileInformationByHandle(a, &infoA) &&
        GetFileInformationByHandle(b, &infoB))
        same = infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    return same;
}

// Closes the file on every way out of a function. Code that closes the file earlier must set
// `file` to null, or it would be closed twice.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// Turns the image number, from 1, into an entry index, from 0. No current image also gives 0, the
// index of the first entry, so the menu commands call CurrentImagePath first.
DWORD CurrentIndex() { return theAlbum.current ? theAlbum.current - 1 : 0; }

// `path` needs ALBUM_PATH_SIZE bytes. False for an empty album, no current image or an empty path.
bool CurrentImagePath(char* path) {
    if (theAlbum.count == 0 || theAlbum.current == 0) return false;
    CurrentPath(path);
    return path[0] != '\0';
}

void ShowNonZero(ErrorCode code) {
    // ERR_ABORTED stays silent, since the user has declined or has already seen a message.
    if (code != ERR_NONE && code != ERR_ABORTED) ShowErrorCode(code);
}

extern "C" UINT_PTR CALLBACK MOVEDLGHOOK(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        LookThreeD(dialog);
        return TRUE;
    }
    return FALSE;
}

// The directory chosen in Copy To or Move To, with its "\"; false on Cancel.
bool ChooseDirectory(HWND mainWindow, const char* title, SettingKey key, char* directory, size_t size) {
    // The file name picked here is dropped and the directory alone is used, so the filter need not
    // show real images.
    static const char filter[] = "A Temp File(temp.tmp)\0temp.tmp\0";
    char initialDirectory[256];
    InitialDirectory(key, initialDirectory, sizeof initialDirectory);
    char result[MAX_PATH] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = mainWindow;
    dialog.hInstance = App.instance;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = result;
    dialog.nMaxFile = sizeof result;
    dialog.lpstrInitialDir = initialDirectory[0] ? initialDirectory : nullptr;
    dialog.lpstrTitle = title;
    dialog.lpTemplateName = "COPYMOVE";
    dialog.lpfnHook = MOVEDLGHOOK;
    // Without OFN_EXPLORER this is the old-style dialog, whose whole layout the COPYMOVE template
    // in the program's resources supplies.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    if (!GetOpenFileNameA(&dialog)) return false;
    // The directory is used as the dialog names it (lower-casing it could name
    // nothing on a case-sensitive file system); the remembered one is lower case.
    result[FileNameOffset(result)] = '\0';
    std::snprintf(directory, size, "%s", result);
    char remembered[MAX_PATH];
    std::snprintf(remembered, sizeof remembered, "%s", result);
    LowerCaseText(remembered);
    RememberDirectory(key, remembered);
    return true;
}

// Gets the directory, builds the destination from it and the image's own file name, and leaves the
// transfer to CopyImageFile. After a completed move the entry is changed to the new place.
int CopyOrMove(HWND mainWindow, bool move) {
    char path[ALBUM_PATH_SIZE];
    if (!CurrentImagePath(path)) return 0;
    // A move has the disk checked before the directory is asked for, a copy afterwards; either way
    // a nonzero result ends the command before the file is opened.
    if (move && CheckDisk(mainWindow, path, CurrentIndex()) != 0) return 0;
    char directory[MAX_PATH];
    if (!ChooseDirectory(mainWindow, move ? "Move To" : "Copy To", move ? SETTING_IMAGEFILE_MOVE : SETTING_IMAGEFILE_COPY,
                         directory, sizeof directory))
        return 0;
    char destination[MAX_PATH];
    // snprintf returns the length it wanted, so a result of MAX_PATH or more means a cut path, and
    // the command ends instead of writing to a wrong name. "d:\keep\" and "c:\pics\rose.bmp" give
    // "d:\keep\rose.bmp".
    if (std::snprintf(destination, sizeof destination, "%s%s", directory, path + FileNameOffset(path)) >=
        (int)sizeof destination)
        return 0;
    if (!move && CheckDisk(mainWindow, path, CurrentIndex()) != 0) return 0;
    const ErrorCode code = CopyImageFile(path, destination, move);
    ShowNonZero(code);
    // A copy leaves the entry pointing at the original, and a failed or declined move changes
    // nothing in it.
    if (code != ERR_NONE || !move) return 0;
    AlbumEntry entry;
    // The whole entry is read, altered and written back, so that its other fields survive.
    if (!ReadAlbumEntry(CurrentIndex(), &entry)) return 0;
    std::snprintf(entry.path, sizeof entry.path, "%s", destination);
    char diskId[16] = "";
    DiskId(destination, diskId);
    // Cleared first so that a shorter identifier leaves no old bytes behind it. One that fills the
    // field is stored without a terminator.
    std::memset(entry.diskId, 0, sizeof entry.diskId);
    std::memcpy(entry.diskId, diskId, std::strlen(diskId) < sizeof entry.diskId ? std::strlen(diskId) : sizeof entry.diskId);
    WriteAlbumEntry(CurrentIndex(), entry);
    theAlbum.changed = 1;
    RedrawCell(theAlbum.current);
    return 0;
}

// The name typed into the Rename dialog.
char renameName[IMAGE_RENAME_NAME_LIMIT + 1];

void FillRename(HWND dialog) {
    // Matches `renameName`, which has one more byte for the terminator.
    SendDlgItemMessageA(dialog, IDC_IMAGERENAME_NAME, EM_LIMITTEXT, IMAGE_RENAME_NAME_LIMIT, 0);
}
void AcceptRename(HWND dialog) {
    GetDlgItemTextA(dialog, IDC_IMAGERENAME_NAME, renameName, sizeof renameName);
}
// OK ends the dialog with 0 and Cancel with 1; RenameImageFile goes on for 0 alone.
const DialogEnding RENAME_ENDING = {0, 1, AcceptRename, nullptr};

extern "C" INT_PTR CALLBACK IMAGERENAMEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return AskingDialog(dialog, message, wParam, FillRename, RENAME_ENDING);
}

}  // namespace

ErrorCode CopyImageFile(const char* source, const char* destination, bool move) {
    MemOwner buffer(MemAlloc(GMEM_MOVEABLE, COPY_BUFFER_SIZE));
    if (!buffer) return ERR_OUT_OF_MEMORY;
    FileCloser input{OpenRegularFile(source)};
    if (!input.file) return IsNonRegularFile(source) ? ERR_NOT_REGULAR_FILE : ERR_OPEN_FILE;
    // Copying a file onto itself would empty it before reading it.
    if (IsSameFile(source, destination)) {
        MessageBoxA(App.mainWindow, "The image file is already in that directory.", PROGRAM_CAPTION,
                    MB_OK | MB_ICONEXCLAMATION);
        // The message has just been shown, so the code returned is the one ShowNonZero keeps
        // silent about.
        return ERR_ABORTED;
    }
    // Asked before the replacement is begun, so a refusal leaves nothing to undo.
    if (FileExists(destination) && !AskToOverwrite()) return ERR_ABORTED;
    // The bytes go to this object's stream and take the destination's place at Commit. Each return
    // before that abandons them.
    FileReplacement output;
    if (const ErrorCode begun = output.Begin(destination); begun != ERR_NONE)
        return begun == ERR_TEMPORARY_NAME_TOO_LONG ? begun : ERR_CREATE_FILE;
    {
        MemLockGuard lock(buffer.get());
        BYTE* bytes = static_cast<BYTE*>(lock.get());
        for (;;) {
            const size_t got = std::fread(bytes, 1, COPY_BUFFER_SIZE, input.file);
            // fread returns 0 both at the end of the file and on an error, and ferror tells them
            // apart. A file of 25,000 bytes arrives as 10,240, 10,240 and 4,520, then 0.
            if (got == 0) {
                if (std::ferror(input.file)) return ERR_READ_FILE;  // output abandoned: the old file stays
                break;
            }
            if (std::fwrite(bytes, 1, got, output.stream()) != got) return ERR_WRITE_FILE;
        }
    }
    const ErrorCode committed = output.Commit();
    // On a failed commit the source has not been touched, so a move loses nothing.
    if (committed != ERR_NONE) return committed;
    // The source must be closed before a move deletes it, as an open handle can make Windows
    // refuse. The null keeps FileCloser from closing it again.
    std::fclose(input.file);
    input.file = nullptr;
    if (!move) return ERR_NONE;
    if (CheckDisk(App.mainWindow, source, CurrentIndex()) != 0) {
        DeleteFileA(destination);
        return ERR_ABORTED;
    }
    // The copy is complete by now, so a failed delete is reported but the move still counts, and
    // CopyOrMove points the entry at the new file.
    if (!DeleteFileA(source))
        MessageBoxA(App.mainWindow, "Unable to delete the original file.", PROGRAM_CAPTION, MB_OK | MB_ICONEXCLAMATION);
    return ERR_NONE;
}

int CopyImageToDirectory(HWND mainWindow) { return CopyOrMove(mainWindow, false); }
int MoveImageToDirectory(HWND mainWindow) { return CopyOrMove(mainWindow, true); }

int DeleteImageFile(HWND mainWindow) {
    char path[ALBUM_PATH_SIZE];
    if (!CurrentImagePath(path)) return 0;
    char question[ALBUM_PATH_SIZE + 64];
    std::snprintf(question, sizeof question, "Are you sure you want to delete %s?", path);
    if (MessageBoxA(mainWindow, question, PROGRAM_CAPTION, MB_ICONQUESTION | MB_YESNO) != IDYES) return 0;
    if (CheckDisk(mainWindow, path, CurrentIndex()) != 0) return 0;
    if (!DeleteFileA(path)) {
        MessageBoxA(mainWindow, "Unable to delete the file.", PROGRAM_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Reached after the file is gone. The main window's own command removes the entry, and
    // SendMessage waits until it has finished.
    SendMessageA(mainWindow, WM_COMMAND, IDM_DELETE_ENTRY, 0);
    return 0;
}

int RenameImageFile(HWND mainWindow) {
    char path[ALBUM_PATH_SIZE];
    if (!CurrentImagePath(path)) return 0;
    renameName[0] = '\0';
    // Anything but 0 stops the rename, which covers Cancel.
    if (RunDialog(mainWindow, App.instance, "ImageRename", IMAGERENAMEDLG) != 0) return 0;
    if (CheckDisk(mainWindow, path, CurrentIndex()) != 0) return 0;
    char name[IMAGE_RENAME_NAME_LIMIT + 1];
    // Worked on as a copy, so lower-casing does not alter the text the dialog stored. The name is
    // used as typed; no extension is added.
    std::snprintf(name, sizeof name, "%s", renameName);
    LowerCaseText(name);
    if (name[0] == '\0') return 0;
    char newPath[ALBUM_PATH_SIZE];
    const size_t directory = FileNameOffset(path);
    // Counts the directory, the name and the terminator: "c:\pics\" with "b.bmp" needs 8 + 5 + 1 =
    // 14 bytes.
    if (directory + std::strlen(name) + 1 > sizeof newPath) return 0;
    std::memcpy(newPath, path, directory);
    std::snprintf(newPath + directory, sizeof newPath - directory, "%s", name);
    // Renaming to its own name: the file stays as it is.
    if (IsSameFile(path, newPath) && lstrcmpiA(path, newPath) == 0) return 0;
    if (FileExists(newPath)) {
        if (!AskToOverwrite()) return 0;
        // A different name can still lead to the same file, for example through a hard link; the
        // file and its entry are then left as they are.
        if (IsSameFile(path, newPath)) return 0;
    }
    // The flag is needed for the case where the user agreed to overwrite; without it the call
    // fails when the new name exists.
    if (!MoveFileExA(path, newPath, MOVEFILE_REPLACE_EXISTING)) {
        MessageBoxA(mainWindow, "An error occured while renaming the file.", PROGRAM_CAPTION, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    AlbumEntry entry;
    if (!ReadAlbumEntry(CurrentIndex(), &entry)) return 0;
    // The file stays in its directory, so unlike after a move the disk identifier needs no change.
    std::snprintf(entry.path, sizeof entry.path, "%s", newPath);
    WriteAlbumEntry(CurrentIndex(), entry);
    theAlbum.changed = 1;
    RedrawCell(theAlbum.current);
    return 0;
}

bool EditorCommandLine(const char* program, const char* image, char* out, size_t size) {
    // A program that already begins with a quote is not quoted again. With a blank in the program
    // path alone, the result looks like "c:\my tools\paint.exe" c:\pics\a.bmp.
    const bool quoteProgram = std::strchr(program, ' ') != nullptr && program[0] != '"';
    const bool quoteImage = std::strchr(image, ' ') != nullptr;
    const int written = std::snprintf(out, size, "%s%s%s %s%s%s", quoteProgram ? "\"" : "", program,
                                      quoteProgram ? "\"" : "", quoteImage ? "\"" : "", image, quoteImage ? "\"" : "");
    // The terminator needs a byte too, so a length equal to `size` already means that the text was
    // cut.
    return written >= 0 && (size_t)written < size;
}

int EditImageUsing(HWND mainWindow, int editor) {
    ShowHourglass();
    char path[ALBUM_PATH_SIZE];
    // The editor number is checked before it is used as an index: editor 1 is element 0.
    if (!CurrentImagePath(path) || editor < 1 || editor > EDITOR_COUNT) return 0;
    const char* program = App.editorPrograms[editor - 1];
    if (program[0] == '\0') {
        char text[200];
        std::snprintf(text, sizeof text,
                      "The number %d Editor is not defined. Please use the menu item File-Preferences-Editors to "
                      "select a number %d Editor.",
                      editor, editor);
        MessageBoxA(mainWindow, text, PROGRAM_CAPTION, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Room for two full paths, four quotes, the blank between them and the terminator.
    char commandLine[2 * PATH_BUFFER_SIZE + 8];
    if (!EditorCommandLine(program, path, commandLine, sizeof commandLine)) return 0;
    if (CheckDisk(mainWindow, path, CurrentIndex()) != 0) return 0;
    // Starts the editor and returns without waiting for it to end.
    WinExec(commandLine, SW_SHOWNORMAL);
    return 0;
}
