#include "thumbkp/base/replacefile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"
#include "thumbkp/base/paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/testhooks.h"
#endif

namespace {

// Attempts at a free temporary name: enough to get past the leftovers of many
// interrupted saves, which the next commit removes.
constexpr int TEMPORARY_NAME_ATTEMPTS = 10000;
// The longest name of one file or folder the file systems take.
constexpr size_t MAXIMUM_NAME_BYTES = 255;

// Whether `name` is `base` + ".~tmp" + an optional attempt number.
bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".~tmp";
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

#ifdef _WIN32

size_t WriteBytes(FILE* file, const void* data, size_t count) { return std::fwrite(data, 1, count, file); }

bool FlushBytes(FILE* file) { return std::fflush(file) == 0 && !std::ferror(file); }

std::string ResolveTarget(const char* target) { return target; }

bool MayReplace(const std::string& target) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY));
}

// Creates `name` if no file has it; *exists tells a taken name from a failure.
FILE* CreateExclusively(const std::string& name, bool* exists) {
    *exists = false;
    // No sharing: while it is written nobody else opens or deletes it.
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return nullptr;
    }
    const int descriptor = _open_osfhandle((intptr_t)handle, _O_BINARY | _O_WRONLY);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileA(name.c_str());
        return nullptr;
    }
    FILE* file = _fdopen(descriptor, "wb");
    if (!file) {
        _close(descriptor);
        DeleteFileA(name.c_str());
    }
    return file;
}

// A file still open for writing cannot be deleted: only leftovers go.
void RemoveUnheldTemporaries(const std::string& target) {
    const size_t nameOffset = target.find_last_of("\\/:") == std::string::npos ? 0 : target.find_last_of("\\/:") + 1;
    const std::string folder = target.substr(0, nameOffset);
    const std::string base = target.substr(nameOffset);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((target + ".~tmp*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryNameOf(found.cFileName, base))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool MoveOver(FILE** file, const std::string& temporary, const std::string& target) {
    // An open file cannot be moved here: close it first.
    const bool closed = std::fclose(*file) == 0;
    *file = nullptr;
    return closed && MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

#else

// The fault sweeps' seam (platform/posix/testhooks.h): a write may store fewer
// bytes, the last flush and the rename may fail.
size_t WriteBytes(FILE* file, const void* data, size_t count) {
    const size_t allowed = FileFaultAllowedBytes(count);
    const size_t written = allowed ? std::fwrite(data, 1, allowed, file) : 0;
    return written;
}

bool FlushBytes(FILE* file) { return std::fflush(file) == 0 && !std::ferror(file) && !FileFaultFailsFlush(); }

// The file a chain of symbolic links ends at (the path itself when it is no
// link); a link may point to a file that does not exist yet.
std::string ResolveTarget(const char* target) {
    namespace fs = std::filesystem;
    fs::path path(target);
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)) || error) break;
        const fs::path link = fs::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path.string();
}

// Only a regular file that may be written is replaced: a rename would replace
// even a read-only file, which Windows refuses (its owner's write bit counts,
// as a read-only attribute would, whoever saves).
bool MayReplace(const std::string& target) {
    struct stat status;
    if (stat(target.c_str(), &status) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) && access(target.c_str(), W_OK) == 0;
}

FILE* CreateExclusively(const std::string& name, bool* exists) {
    *exists = false;
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        *exists = errno == EEXIST;
        return nullptr;
    }
    // Held while it is written, so that another save's clean-up leaves it.
    flock(descriptor, LOCK_EX | LOCK_NB);
    FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        close(descriptor);
        unlink(name.c_str());
    }
    return file;
}

void RemoveUnheldTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path targetPath(target);
    const std::string base = targetPath.filename().string();
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_entry& entry : entries) {
        if (!IsTemporaryNameOf(entry.path().filename().string(), base)) continue;
        const std::string name = entry.path().string();
        const int descriptor = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat status;
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            unlink(name.c_str());
        close(descriptor);
    }
}

bool MoveOver(FILE** file, const std::string& temporary, const std::string& target) {
    // The new file keeps the permissions of the one it replaces.
    struct stat status;
    if (stat(target.c_str(), &status) == 0) fchmod(fileno(*file), status.st_mode & 07777);
    // Renamed while still held, then closed.
    const bool moved = !FileFaultFailsRename() && rename(temporary.c_str(), target.c_str()) == 0;
    const bool closed = std::fclose(*file) == 0;
    *file = nullptr;
    return moved && closed;
}

#endif

}  // namespace

std::string TemporaryNameBeside(const std::string& target, int attempt) {
    return target + ".~tmp" + (attempt ? std::to_string(attempt) : std::string());
}

ErrorCode FileReplacement::Begin(const char* target) {
    Abandon();
    if (!target || !*target) return ERR_CREATE_FILE;
    target_ = ResolveTarget(target);
    if (!MayReplace(target_)) return ERR_CREATE_FILE;
    // A name within 5 bytes of the file systems' 255 leaves no room for the
    // temporary name's ".~tmp": said as such rather than as a failed create.
    if (TemporaryNameBeside(target_, 0).size() - FileNameOffset(target_.c_str()) > MAXIMUM_NAME_BYTES)
        return ERR_TEMPORARY_NAME_TOO_LONG;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = TemporaryNameBeside(target_, attempt);
        bool exists = false;
        file_ = CreateExclusively(candidate, &exists);
        if (file_) {
            temporary_ = candidate;
            return ERR_NONE;
        }
        if (!exists) break;
    }
    return ERR_CREATE_FILE;
}

ErrorCode FileReplacement::Commit() {
    if (!file_) return ERR_WRITE_FILE;
    if (!FlushBytes(file_)) {
        Abandon();
        return ERR_WRITE_FILE;
    }
    if (!MoveOver(&file_, temporary_, target_)) {
        std::remove(temporary_.c_str());
        temporary_.clear();
        return ERR_CREATE_FILE;
    }
    temporary_.clear();
    RemoveUnheldTemporaries(target_);
    return ERR_NONE;
}

ErrorCode FileReplacement::Write(const void* data, size_t count) {
    if (!file_) return ERR_WRITE_FILE;
    if (count == 0) return ERR_NONE;
    return WriteBytes(file_, data, count) == count ? ERR_NONE : ERR_WRITE_FILE;
}

void FileReplacement::Abandon() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temporary_.c_str());
    temporary_.clear();
}
