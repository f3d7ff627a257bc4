#include "thumbkp/album/albumpaths.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "thumbkp/base/codepage.h"

void LowerCaseText(char* text) {
    if (text) CharLowerA(text);
}

namespace {

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// True when two paths are certainly different names: their first difference,
// case aside, is between two printable ASCII characters (or one such
// character and the end), which the case-blind collating comparison never
// takes as equal. Anything else is left to that comparison, which is slow:
// an album search makes one per entry, and a scan searches once per file.
bool DifferBeyondCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = FoldAscii((unsigned char)*a), y = FoldAscii((unsigned char)*b);
        if (x != y) return (IsPrintableAscii(x) || x == 0) && (IsPrintableAscii(y) || y == 0);
        if (x == 0) return false;
    }
}

}  // namespace

#ifdef _WIN32

bool MakeAlbumPath(const char* filePath, char* out, size_t outSize) {
    if (outSize) out[0] = 0;
    if (!filePath || !*filePath) return false;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(PathFromSystemText(filePath), error);
    std::string text;
    if (error || !SystemTextOfPath(absolute, &text)) text = filePath;
    for (char& c : text)
        if (c == '/') c = '\\';
    if (text.size() + 1 > outSize) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    CharLowerA(out);
    return true;
}

std::string FileSystemPath(const char* albumPath) { return albumPath ? std::string(albumPath) : std::string(); }

bool SameAlbumPath(const char* a, const char* b) { return !DifferBeyondCase(a, b) && lstrcmpiA(a, b) == 0; }

#else

namespace {
bool IsDriveZPath(const char* path) {
    return (path[0] == 'z' || path[0] == 'Z') && path[1] == ':' && path[2] == '\\';
}
}  // namespace

bool MakeAlbumPath(const char* filePath, char* out, size_t outSize) {
    if (outSize) out[0] = 0;
    if (!filePath || !*filePath) return false;
    std::string text;
    if (IsDriveZPath(filePath)) {
        text = filePath;
    } else {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(filePath), error);
        std::string native = error ? std::string(filePath) : absolute.lexically_normal().string();
        if (native.empty() || native[0] != '/') return false;
        text = "z:" + native;
        for (char& c : text)
            if (c == '/') c = '\\';
    }
    // The file system's UTF-8 becomes the album's code page; a name it cannot
    // hold is refused rather than stored garbled.
    std::string albumText;
    if (!Utf8ToWindows1252(text, &albumText)) return false;
    if (albumText.size() + 1 > outSize) return false;
    std::memcpy(out, albumText.c_str(), albumText.size() + 1);
    return true;
}

namespace {

// The path of an existing file whose name differs from `native` only in case,
// found one component at a time as Windows would; `native` itself when there
// is none. Albums written under Windows keep their paths in lower case.
std::string ResolveCase(const std::string& native) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(fs::path(native), error)) return native;
    fs::path resolved("/");
    for (const fs::path& part : fs::path(native).relative_path()) {
        fs::path exact = resolved / part;
        if (fs::exists(exact, error)) {
            resolved = exact;
            continue;
        }
        // Case is compared in the album's code page, whose letters beyond
        // ASCII ("Ü" and "ü") Windows folds too.
        std::string wanted;
        if (!Utf8ToWindows1252(part.string(), &wanted)) return native;
        bool found = false;
        for (fs::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            std::string albumName;
            if (Utf8ToWindows1252(name, &albumName) && lstrcmpiA(albumName.c_str(), wanted.c_str()) == 0) {
                resolved /= name;
                found = true;
                break;
            }
        }
        if (!found) return native;
    }
    return resolved.string();
}

}  // namespace

std::string FileSystemPath(const char* albumPath) {
    if (!albumPath) return std::string();
    if (!IsDriveZPath(albumPath)) return std::string(albumPath);
    std::string native = Windows1252ToUtf8(albumPath + 2);
    for (char& c : native)
        if (c == '\\') c = '/';
    return ResolveCase(native);
}

bool SameAlbumPath(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return true;
    if (DifferBeyondCase(a, b)) return false;
    // Paths that differ only in case (an album written under Windows keeps
    // them in lower case) are the same file when they find the same file.
    if (lstrcmpiA(a, b) != 0 || !IsDriveZPath(a) || !IsDriveZPath(b)) return false;
    return FileSystemPath(a) == FileSystemPath(b);
}

#endif
