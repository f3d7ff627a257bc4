/*
 * Asks for an album file and keeps the folders that file dialogs start in. A caller reads the
 * start folder from a setting, runs the dialog on its own path buffer, and afterwards stores the
 * folder of the chosen path under the same kind of key. The extension helper works in place on
 * such a path.
 */
#include "thumbkp/album/filedialogs.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "thumbkp/base/application.h"
#include "thumbkp/base/paths.h"

namespace {

// Pairs of description and pattern, each ended by a zero; the literal's own terminator is the
// second zero that closes the list.
constexpr char ALBUM_FILTER[] = "Album Files (*.ALB)\0*.ALB\0";

}  // namespace

bool RunAlbumFileDialog(HWND owner, const char* title, const char* initialDirectory, char* path, DWORD flags) {
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = ALBUM_FILTER;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    // The dialog writes up to this many bytes, so `path` must point to a buffer of at least
    // PATH_BUFFER_SIZE.
    dialog.nMaxFile = PATH_BUFFER_SIZE;
    // An empty directory is passed as null, which lets Windows choose where to start.
    dialog.lpstrInitialDir = initialDirectory && initialDirectory[0] ? initialDirectory : nullptr;
    dialog.lpstrTitle = title;
    dialog.Flags = flags | OFN_HIDEREADONLY | OFN_EXPLORER;
    return GetOpenFileNameA(&dialog) != FALSE;
}

void ForceAlbumExtension(char* path, size_t size) {
    // The dot is looked for in the name part, so one in a directory name is not taken for an
    // extension.
    char* name = path + FileNameOffset(path);
    char* dot = std::strrchr(name, '.');
    const size_t keep = dot ? (size_t)(dot - path) : std::strlen(path);
    // Five bytes are ".alb" and its terminator: "c:\pics\trip.old" keeps 12 and needs 17. A path
    // that does not fit stays unchanged.
    if (keep + 5 > size) return;
    std::memcpy(path + keep, ".alb", 5);
}

void InitialDirectory(SettingKey key, char* out, size_t outSize) {
    ReadSettingText(key, out, outSize);
    const size_t length = std::strlen(out);
    // A bare "c:" means the current directory of that drive, not its root, hence the added
    // backslash.
    if (length > 0 && out[length - 1] == ':' && length + 1 < outSize) {
        out[length] = '\\';
        out[length + 1] = '\0';
    }
}

void RememberDirectoryOf(SettingKey key, const char* path) {
    char directory[256];
    std::snprintf(directory, sizeof directory, "%.*s", (int)FileNameOffset(path), path);
    RememberDirectory(key, directory);
}
