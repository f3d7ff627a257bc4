#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/albumread.h"
#include "thumbkp/album/scanpool.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/base/codepage.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/paths.h"

namespace {

const char UNHELD_NAME_REASON[] = "its name has a character that an album cannot hold (albums keep Windows-1252 text)";
const char LONG_PATH_REASON[] = "its path is longer than the 255 characters an album holds";
const char UNREADABLE_FOLDER_REASON[] = "this folder cannot be read, so its pictures were not added";

const char* const SCAN_PATTERNS[] = {
    "*.bmp", "*.clp", "*.cut", "*.dib", "*.gif", "*.iff", "*.img", "*.jif", "*.jpg", "*.lbm", "*.mac",
    "*.msp", "*.pcd", "*.pcx", "*.pic", "*.ras", "*.rle", "*.tga", "*.tif", "*.wmf", "*.wpg",
    "*.png",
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
    if (!AlbumTextFromSystem(path, &albumText)) {
        if (task.reportSkipped) task.reportSkipped(path, UNHELD_NAME_REASON);
        return false;
    }
    char albumPath[ALBUM_PATH_SIZE];
    if (!MakeAlbumPath(path, albumPath, sizeof albumPath)) {
        if (task.reportSkipped) task.reportSkipped(path, LONG_PATH_REASON);
        return false;
    }
    return true;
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

// The add rules for an entry's outcome: 100 or 102 stop the add, another
// failure is shown when all errors are, a success is counted.
ErrorCode NoteAdded(AlbumTask& task, ErrorCode added) {
    if (added == ERR_ABORTED || added == ERR_OUT_OF_MEMORY) return added;
    if (added != ERR_NONE) {
        if (task.showAllErrors) ShowAlbumError(added);
    } else {
        ++task.found;
    }
    return ERR_NONE;
}

// Reads one file and adds it; the read and add rules shared by both ways of
// adding. Returns 100 or 102 when the whole add must stop.
ErrorCode ReadAndAdd(AlbumTask& task, const std::string& path, ReadType type) {
    SendProgress(task, 0);
    ImageHandle image = nullptr;
    ReadReduction reduction;
    ErrorCode read = ReadForAlbum(path, type, task.progressWindow, &image, &reduction);
    if (ReadStopsTheWork(read)) {
        if (image) MemFree(image);
        return StopCodeOfRead(read);
    }
    if (read != ERR_NONE && task.showAllErrors) ShowAlbumError(read);
    if (!image) {
        SendProgress(task, 100);
        return ERR_NONE;
    }
    ErrorCode added = AddEntry(image, path.c_str(), &reduction);
    MemFree(image);
    return NoteAdded(task, added);
}

// ---- the scan on decoding threads --------------------------------------

// How many files of a directory may be read ahead of the one being added, per
// decoding thread. Only the files being read hold an image; the others wait
// with their thumbnail alone.
constexpr size_t READ_AHEAD_PER_THREAD = 4;
// How long the adding thread waits for a file before it looks at its messages
// (ESC) again.
constexpr unsigned WAIT_SLICE_MILLISECONDS = 20;

// Photo CD and metafile reading may ask questions and keep state of their own:
// those files are read by the adding thread, in their turn.
bool ReadsOnWorkerThread(ReadType type) { return type != READTYPE_PCD && type != READTYPE_WMF; }

// One file of a directory: read and thumbnailed on a decoding thread, added
// by the scan's own thread. Everything it holds when it has run is plain
// memory; the image it read is freed on the decoding thread.
class ScanFile : public ScanWork {
public:
    ScanFile(std::string directoryPath, std::string fileName)
        : name(std::move(fileName)), path(JoinPath(directoryPath.c_str(), name.c_str())) {}
    void Run() override {
        ImageHandle made = nullptr;
        read = ReadForAlbum(path, type, nullptr, &made, &reduction);
        MemOwner image(made);
        if (ReadStopsTheWork(read) || !image.get()) return;
        hasImage = true;
        prepared = PrepareEntry(image.get(), path.c_str(), &entry, &reduction);
    }

    const std::string name;
    const std::string path;
    ReadType type = READTYPE_UNKNOWN;
    bool submitted = false;
    // Results.
    ErrorCode read = ERR_NONE;
    bool hasImage = false;
    ErrorCode prepared = ERR_NONE;
    PreparedEntry entry;
    ReadReduction reduction;
};

// Whether a file goes to a decoding thread: a type it can read, a name the
// album can hold (told in its turn when not), not in the album already.
bool WorthReadingAhead(const ScanFile& file) {
    if (file.type == READTYPE_UNKNOWN || !ReadsOnWorkerThread(file.type)) return false;
    std::string albumText;
    if (!AlbumTextFromSystem(file.path.c_str(), &albumText)) return false;
    return !IsFileInAlbum(file.path.c_str());
}

// Waits for a file's thread to finish with it, answering messages meanwhile;
// false when ESC stopped the scan.
bool AwaitFile(ScanPool& pool, ScanFile& file) {
    while (!pool.WaitFor(&file, WAIT_SLICE_MILLISECONDS))
        if (PumpMessages() == ERR_ABORTED) return false;
    return true;
}

// Adds what a decoding thread made of a file, with the rules of ReadAndAdd.
ErrorCode AddReadFile(AlbumTask& task, const ScanFile& file) {
    SendProgress(task, 0);
    if (ReadStopsTheWork(file.read)) return StopCodeOfRead(file.read);
    if (file.read != ERR_NONE && task.showAllErrors) ShowAlbumError(file.read);
    if (!file.hasImage) {
        SendProgress(task, 100);
        return ERR_NONE;
    }
    const ErrorCode added = NoteAdded(task, file.prepared == ERR_NONE ? CommitEntry(file.entry) : file.prepared);
    if (added == ERR_NONE) SendProgress(task, 100);
    return added;
}

// ProcessFile for a file that may have been read ahead: the same checks in
// the same order, then its thread's result or, when it was not read ahead,
// the read on this thread.
void AddScannedFile(AlbumTask& task, ScanPool& pool, ScanFile& file) {
    if (PumpMessages() == ERR_ABORTED) {
        task.aborted = true;
        return;
    }
    if (file.type == READTYPE_UNKNOWN) return;
    if (!AlbumCanHoldPath(task, file.path.c_str())) return;
    if (IsFileInAlbum(file.path.c_str())) return;
    SetOperationText(task, "Reading - " + LowerCased(file.name.c_str()));
    if (!file.submitted) {
        if (ReadAndAdd(task, file.path, file.type) != ERR_NONE) task.aborted = true;
        return;
    }
    // A read on this thread answers ESC as it reports its progress; the
    // file read ahead answers it here, before it is added.
    if (task.progressWindow && PumpMessages() == ERR_ABORTED) {
        task.aborted = true;
        return;
    }
    if (!AwaitFile(pool, file) || AddReadFile(task, file) != ERR_NONE) task.aborted = true;
}

// The files of one directory, read ahead on the pool and added in order.
void AddDirectoryFiles(AlbumTask& task, ScanPool& pool, unsigned threads, const char* directory,
                       const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<ScanFile>> files;
    files.reserve(names.size());
    for (const std::string& name : names) {
        files.push_back(std::make_unique<ScanFile>(directory, name));
        files.back()->type = GetReadTypeOfPath(files.back()->path.c_str());
    }
    // Every file handed to the pool is out of its hands again before the list goes.
    struct WithdrawAll {
        ScanPool& pool;
        std::vector<std::unique_ptr<ScanFile>>& files;
        ~WithdrawAll() {
            for (auto& file : files)
                if (file->submitted) pool.Withdraw(file.get());
        }
    } withdrawAll{pool, files};

    const size_t ahead = READ_AHEAD_PER_THREAD * threads;
    size_t next = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        for (; next < files.size() && next <= k + ahead; ++next) {
            ScanFile& file = *files[next];
            if (!WorthReadingAhead(file)) continue;
            file.submitted = true;
            pool.Submit(&file);
        }
        AddScannedFile(task, pool, *files[k]);
        if (task.aborted) return;
    }
}

void ScanTree(AlbumTask& task, ScanPool* pool, unsigned threads, const char* directory, int depth,
              const char* pattern, bool subDirectories);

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
    if (filterIndex >= 2 && filterIndex < 2 + (int)(sizeof SCAN_PATTERNS / sizeof SCAN_PATTERNS[0]))
        return SCAN_PATTERNS[filterIndex - 2];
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
    const unsigned threads = ScanThreadCount(task.scanThreads);
    std::unique_ptr<ScanPool> pool;
    if (threads > 1) pool = std::make_unique<ScanPool>(threads);
    // A pool that could start no thread leaves the reading to this one.
    if (!pool || pool->Threads() == 0) {
        pool.reset();
        ScanTree(task, nullptr, 1, directory, depth, pattern, subDirectories);
        return;
    }
    ScanTree(task, pool.get(), pool->Threads(), directory, depth, pattern, subDirectories);
}

namespace {

void ScanTree(AlbumTask& task, ScanPool* pool, unsigned threads, const char* directory, int depth,
              const char* pattern, bool subDirectories) {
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
    if (error && task.reportSkipped) task.reportSkipped(directory, UNREADABLE_FOLDER_REASON);
    // The same order on every file system and in both builds.
    auto byName = [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(directories.begin(), directories.end(), byName);
    if (pool) {
        AddDirectoryFiles(task, *pool, threads, directory, files);
        if (task.aborted) return;
    } else {
        for (const std::string& name : files) {
            ProcessFile(task, directory, name.c_str());
            if (task.aborted) return;
        }
    }
    if (!subDirectories) return;
    for (const std::string& name : directories) {
        std::string below = JoinPath(directory, name.c_str());
        ScanTree(task, pool, threads, below.c_str(), depth + 1, pattern, subDirectories);
        if (task.aborted) return;
    }
}

}  // namespace
