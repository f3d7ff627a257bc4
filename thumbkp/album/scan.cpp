#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/base/codepage.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/paths.h"

namespace {

const char UNHELD_NAME_REASON[] = "its name has a character that an album cannot hold (albums keep Windows-1252 text)";

const char* const SCAN_PATTERNS[] = {
    "*.bmp", "*.clp", "*.cut", "*.dib", "*.gif", "*.iff", "*.img", "*.jif", "*.jpg", "*.lbm", "*.mac",
    "*.msp", "*.pcd", "*.pcx", "*.pic", "*.ras", "*.rle", "*.tga", "*.tif", "*.wmf", "*.wpg",
};

void SetOperationText(AlbumTask& task, const std::string& text) {
    if (task.setOperationText) task.setOperationText(text.c_str());
}

void SendProgress(AlbumTask& task, WPARAM percent) {
    if (task.progressWindow) SendMessage(task.progressWindow, SBM_PROGRESS, percent, 0);
}

// A file name for the operation text: lower case, as Windows keeps paths.
// The case is folded in the album's code page, so that natively the UTF-8 of
// a name the album can hold stays whole.
std::string LowerCased(const char* text) {
    std::string copy;
    if (!AlbumTextFromSystem(text, &copy)) return text;
    LowerCaseText(copy.data());
    return SystemTextFromAlbum(copy);
}

// Whether the album can keep the path of `path`; when not, the file is named
// with the reason and left out (its name would be stored garbled).
bool AlbumCanHoldPath(AlbumTask& task, const char* path) {
    std::string albumText;
    if (AlbumTextFromSystem(path, &albumText)) return true;
    if (task.reportSkipped) task.reportSkipped(path, UNHELD_NAME_REASON);
    return false;
}

// Whether a file name matches a DOS pattern of the form "*.*" or "*.ext".
bool MatchesPattern(const char* name, const char* pattern) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* extension = pattern + 1;  // ".ext"
    size_t nameLength = std::strlen(name);
    size_t extensionLength = std::strlen(extension);
    if (nameLength <= extensionLength) return false;
    return lstrcmpiA(name + nameLength - extensionLength, extension) == 0;
}

std::string JoinPath(const char* directory, const char* name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
#ifdef _WIN32
        path += '\\';
#else
        path += '/';
#endif
    }
    return path + name;
}

// Reads one file and adds it; the read and add rules shared by both ways of
// adding. Returns 100 or 102 when the whole add must stop.
ErrorCode ReadAndAdd(AlbumTask& task, const std::string& path, ReadType type) {
    SendProgress(task, 0);
    ImageHandle image = nullptr;
    // A large photo is decoded only as large as its thumbnail needs.
    ReadReduction reduction;
    reduction.choose = ThumbnailReduction;
    ErrorCode read = ReadImage(path.c_str(), &image, type, task.progressWindow, 1, FALSE, &reduction);
    if (read == ERR_ABORTED || read == ERR_OUT_OF_MEMORY) {
        if (image) MemFree(image);
        return read;
    }
    if (read != ERR_NONE && task.showAllErrors) ShowAlbumError(read);
    if (!image) {
        SendProgress(task, 100);
        return ERR_NONE;
    }
    ErrorCode added = AddEntry(image, path.c_str(), &reduction);
    MemFree(image);
    if (added == ERR_ABORTED || added == ERR_OUT_OF_MEMORY) return added;
    if (added != ERR_NONE) {
        if (task.showAllErrors) ShowAlbumError(added);
    } else {
        ++task.found;
    }
    return ERR_NONE;
}

}  // namespace

bool IsFileInAlbum(const char* filePath) {
    char albumPath[ALBUM_PATH_SIZE];
    if (!MakeAlbumPath(filePath, albumPath, sizeof albumPath)) return false;
    if (theAlbum.count == 0 || !theAlbum.entryStore) return false;
    char diskId[ALBUM_DISK_ID_SIZE + 1];
    DiskId(albumPath, diskId);
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return false;
    const AlbumEntry* entries = store.as<AlbumEntry>();
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        if (!SameAlbumPath(entries[i].path, albumPath)) continue;
        char entryDisk[ALBUM_DISK_ID_SIZE + 1];
        DiskIdText(entries[i].diskId, entryDisk);
        if (lstrcmpiA(entryDisk, diskId) == 0) return true;
    }
    return false;
}

ErrorCode AddSelectedFiles(AlbumTask& task, const char* const* filePaths, DWORD count) {
    task.aborted = false;
    for (DWORD i = 0; i < count; ++i) {
        const char* path = filePaths[i];
        if (!path || !*path) continue;
        if (!AlbumCanHoldPath(task, path)) continue;
        if (IsFileInAlbum(path)) continue;
        const char* name = path + FileNameOffset(path);
        ReadType type = GetReadTypeOfPath(path);
        if (type == READTYPE_UNKNOWN) continue;
        SetOperationText(task, "Reading - " + LowerCased(name) + " (" + std::to_string(i + 1) + " of " +
                                   std::to_string(count) + ")");
        ErrorCode stop = ReadAndAdd(task, path, type);
        if (stop != ERR_NONE) {
            task.aborted = true;
            return stop;
        }
    }
    return ERR_NONE;
}

const char* ScanPattern(int filterIndex) {
    if (filterIndex >= 2 && filterIndex <= 22) return SCAN_PATTERNS[filterIndex - 2];
    return "*.*";
}

void ProcessFile(AlbumTask& task, const char* directory, const char* name) {
    if (PumpMessages() == ERR_ABORTED) {
        task.aborted = true;
        return;
    }
    std::string path = JoinPath(directory, name);
    ReadType type = GetReadTypeOfPath(path.c_str());
    if (type == READTYPE_UNKNOWN) return;
    if (!AlbumCanHoldPath(task, path.c_str())) return;
    if (IsFileInAlbum(path.c_str())) return;
    SetOperationText(task, "Reading - " + LowerCased(name));
    if (ReadAndAdd(task, path, type) != ERR_NONE) task.aborted = true;
}

void ScanDirectory(AlbumTask& task, const char* directory, int depth, const char* pattern, bool subDirectories) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::error_code error;
    // Names go through the system's text both ways: on Windows the narrow
    // form of a std::filesystem path is not the ANSI code page the rest of the
    // program (and the file functions it calls) uses.
    for (fs::directory_iterator it(PathFromSystemText(directory), error), end; !error && it != end;
         it.increment(error)) {
        std::string name;
        if (!SystemTextOfPath(it->path().filename(), &name)) {
            const std::u8string utf8 = it->path().filename().u8string();
            const std::string shown(utf8.begin(), utf8.end());
            if (task.reportSkipped) task.reportSkipped(JoinPath(directory, shown.c_str()).c_str(), UNHELD_NAME_REASON);
            continue;
        }
        std::error_code statusError;
        fs::file_status own = it->symlink_status(statusError);
        if (statusError) continue;
        fs::file_status target = fs::is_symlink(own) ? it->status(statusError) : own;
        if (statusError) continue;
        if (fs::is_regular_file(target)) {
            if (MatchesPattern(name.c_str(), pattern)) files.push_back(name);
        } else if (fs::is_directory(own) && !name.empty() && name[0] != '.') {
            // Links to directories are not followed (they could lead back up).
#ifdef _WIN32
            // Only plain directories are entered: hidden, system and read-only
            // ones are left alone.
            DWORD attributes = GetFileAttributesW(it->path().c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)) != 0)
                continue;
#endif
            directories.push_back(name);
        }
    }
    // The same order on every file system and in both builds.
    auto byName = [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(directories.begin(), directories.end(), byName);
    for (const std::string& name : files) {
        ProcessFile(task, directory, name.c_str());
        if (task.aborted) return;
    }
    if (!subDirectories) return;
    for (const std::string& name : directories) {
        std::string below = JoinPath(directory, name.c_str());
        ScanDirectory(task, below.c_str(), depth + 1, pattern, subDirectories);
        if (task.aborted) return;
    }
}
