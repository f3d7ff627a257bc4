// Expanding the compressed setup.inf and every member of the archives into
// its place, prompting for further disks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ksetup/cmpmember.h"
#include "ksetup/expandmember.h"
#include "ksetup/setuptexts.h"
#include "ksetup/win/ksetup.h"
#include "ksetup/win/resource.h"

namespace {

// Seconds since 1970 to a file time (100 ns since 1601).
FILETIME FileTimeFromStamp(uint32_t stamp) {
    // Widening first keeps the sum from wrapping at 32 bits: stamp 0 gives 116444736000000000
    // ticks, and the largest stamp still fits easily.
    const uint64_t ticks = ((uint64_t)stamp + 11644473600ull) * 10000000ull;
    FILETIME time;
    time.dwLowDateTime = (DWORD)ticks;
    time.dwHighDateTime = (DWORD)(ticks >> 32);
    return time;
}

// Reverses FileTimeFromStamp, dropping the fraction of a second so that the result compares
// directly with a member's stamp. A file dated before 1970 comes out negative. On false, `seconds`
// is not set.
bool FileModifiedSeconds(const char* path, int64_t* seconds) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    const uint64_t ticks = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    *seconds = (int64_t)(ticks / 10000000ull) - 11644473600ll;
    return true;
}

std::string JoinPath(const std::string& directory, const char* name) {
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') return directory + "\\" + name;
    return directory + name;
}

// The archives' sink: progress to the status window and the user's abort
// before each piece, and the bytes done.
class ProgressSink : public CmpFileSink {
public:
    // `done` belongs to ExtractArchives and outlives each sink, so the percentage runs over the
    // members of all archives.
    ProgressSink(FILE* file, uint64_t* done, uint64_t total) : CmpFileSink(file), done_(done), total_(total) {}
    CmpStatus BeforePiece() override {
        // With 50000 of 200000 bytes done this sends 25. A zero total counts as 100 to avoid the
        // division, and the cap holds when the members add up to more than the total in setup.inf.
        const WPARAM percent = total_ == 0 ? 100 : (WPARAM)std::min<uint64_t>(100, *done_ * 100 / total_);
        if (Setup().statusWindow) SendMessageA(Setup().statusWindow, STATUS_PROGRESS, percent, 0);
        MSG message;
        // Extraction is one long call, so waiting messages are handled here to keep the windows
        // alive. WMU_ABORT is caught before dispatch, whichever window it was posted to, and ends
        // the member through ExpandMember's status.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WMU_ABORT) return CmpStatus::Aborted;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return CmpStatus::Ok;
    }
    bool Write(const uint8_t* bytes, unsigned count) override {
        if (!CmpFileSink::Write(bytes, count)) return false;
        *done_ += count;
        return true;
    }

private:
    uint64_t* done_;
    uint64_t total_;
};

void ShowExtractError(const std::string& text) { ShowSetupMessage(Setup().mainWindow, text, MB_OK | MB_ICONEXCLAMATION); }

// Opens archive `name`, asking for its disk while it cannot be found;
// nullptr when the user cancels.
FILE* OpenArchive(const char* name, int* nextDisk) {
    // Built at the first failure and then kept, so repeated tries for one archive name the same
    // disk and use up one number.
    std::string prompt;
    for (;;) {
        FILE* file = std::fopen(JoinPath(Setup().sourceDir, name).c_str(), "rb");
        if (file) return file;
        if (prompt.empty()) {
            prompt = "Please insert disk " + std::to_string((*nextDisk)++) + ".\n" +
                     "Or enter the drive and dircetory where the file " + name + " can be found.";
        }
        if (RunSetupDialog(Setup().directoryTemplate, Setup().mainWindow, SOURCEDIRDLG, (LPARAM)prompt.c_str()) != 0)
            return nullptr;
    }
}

std::string DestinationFor(int place, const char* name) {
    char directory[MAX_PATH] = "";
    if (place == 1)
        GetWindowsDirectoryA(directory, MAX_PATH);
    else if (place == 2)
        GetSystemDirectoryA(directory, MAX_PATH);
    else
        lstrcpynA(directory, Setup().destination, MAX_PATH);
    return JoinPath(directory, name);
}

// Expands the members of one open archive; 0 when all are in place.
int ExtractMembers(FILE* archive, int number, uint64_t* done, uint64_t total, Lh5Decoder& decoder) {
    // Archives count from 1 and members from 0: the third member of the second archive is
    // described by FileName2, FilePlace2 and FileReplace2 in section CMP2.
    const std::string section = "CMP" + std::to_string(number);
    CmpFileSource source(archive);
    auto input = std::make_unique<CmpInput>(&source);
    for (int index = 0;; ++index) {
        CmpMember member;
        const CmpStatus header = ReadCmpMember(*input, true, &member);
        if (header == CmpStatus::End) return 0;
        if (header != CmpStatus::Ok) {
            ShowExtractError(CmpStatusText(header));
            return 1;
        }
        const std::string suffix = std::to_string(index);
        const std::string expected = SetupInfString(section.c_str(), ("FileName" + suffix).c_str(), 255);
        // Members must stand in the archive in the order setup.inf lists them; letter case does
        // not matter. The check comes before anything of this member is written.
        if (lstrcmpiA(expected.c_str(), member.name) != 0) {
            ShowExtractError(SETUP_TEXT_NAMES_DIFFER);
            return 1;
        }
        int place = SetupInfInt(section.c_str(), ("FilePlace" + suffix).c_str(), 0);
        if (place < 0 || place > 2) place = 0;
        int replace = SetupInfInt(section.c_str(), ("FileReplace" + suffix).c_str(), 0);
        if (replace < 0 || replace > 2) replace = 0;
        std::string path = DestinationFor(place, member.name);
        // A member that is not written must still be passed over, or the next header would be read
        // from its packed bytes. Its size counts as done so that the progress keeps pace with the
        // total.
        if (!ShouldWriteMember(replace, path.c_str(), member.timeStamp)) {
            input->LimitPacked(member.packedSize);
            if (input->SkipPacked() != CmpStatus::Ok) {
                ShowExtractError(SETUP_TEXT_READ_ERROR);
                return 1;
            }
            *done += member.expandedSize;
            continue;
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out && place != 0) {
            // The Windows and system directories may be closed to us.
            path = DestinationFor(0, member.name);
            out = std::fopen(path.c_str(), "wb");
        }
        if (!out) {
            ShowExtractError(SETUP_TEXT_CREATE_PREFIX + path + ".");
            return 1;
        }
        lstrcpynA(Setup().memberName, member.name, sizeof Setup().memberName);
        lstrcpynA(Setup().memberPath, path.c_str(), sizeof Setup().memberPath);
        CharLowerA(Setup().memberPath);
        if (Setup().statusWindow) SendMessageA(Setup().statusWindow, STATUS_NAMES, 0, 0);
        ProgressSink sink(out, done, total);
        CmpStatus status = ExpandMember(*input, member, decoder, sink);
        // fclose writes out what is still buffered, so a full disk may show only here. An earlier
        // failure keeps its own status.
        if (std::fclose(out) != 0 && status == CmpStatus::Ok) status = CmpStatus::WriteError;
        if (status == CmpStatus::Aborted) return 1;
        // The stamp goes on after fclose, since writing the buffered bytes would set a new
        // modification time.
        SetFileStamp(path.c_str(), member.timeStamp);
        if (status != CmpStatus::Ok) {
            ShowExtractError(CmpStatusText(status));
            return 1;
        }
    }
}

}  // namespace

bool SetFileStamp(const char* path, uint32_t timeStamp) {
    HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILETIME time = FileTimeFromStamp(timeStamp);
    // The null leaves the creation time as it is; last access and last write both take the stamp.
    const bool set = SetFileTime(file, nullptr, &time, &time) != 0;
    CloseHandle(file);
    return set;
}

// Rule 2 with a stamp of 1000 replaces a file modified at 1000 and keeps one modified at 1001.
// Rules other than 1 and 2 say yes without looking at the disk.
bool ShouldWriteMember(int replaceRule, const char* path, uint32_t timeStamp) {
    if (replaceRule != 1 && replaceRule != 2) return true;
    int64_t modified;
    if (!FileModifiedSeconds(path, &modified)) return true;  // no such file
    if (replaceRule == 1) return false;
    return modified <= (int64_t)timeStamp;
}

int ExpandSetupInf(const char* sourcePath, const char* targetPath) {
    // Shows the message and yields 1, so each failure below reports and returns in one step.
    auto show = [](const std::string& text) {
        MessageBoxA(GetFocus(), text.c_str(), SETUP_TEXT_ERROR_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        return 1;
    };
    // The three code tables and the window come to nearly 38,000 bytes, so the decoder lives on
    // the heap; nothrow turns a failed allocation into a null that can be reported.
    std::unique_ptr<Lh5Decoder> decoder(new (std::nothrow) Lh5Decoder);
    if (!decoder) return show(SETUP_TEXT_NO_MEMORY);
    FILE* file = std::fopen(sourcePath, "rb");
    if (!file) return show(SETUP_TEXT_NO_SETUP_INF);
    CmpFileSource source(file);
    auto input = std::make_unique<CmpInput>(&source);
    CmpMember member;
    CmpStatus status = ReadCmpMember(*input, false, &member);
    if (status != CmpStatus::Ok) {
        std::fclose(file);
        return show(CmpStatusText(status));
    }
    FILE* out = std::fopen(targetPath, "wb");
    if (!out) {
        std::fclose(file);
        return show(std::string(SETUP_TEXT_CREATE_PREFIX) + targetPath + ".");
    }
    CmpFileSink sink(out);
    status = ExpandMember(*input, member, *decoder, sink);
    if (std::fclose(out) != 0 && status == CmpStatus::Ok) status = CmpStatus::WriteError;
    std::fclose(file);
    return status == CmpStatus::Ok ? 0 : show(CmpStatusText(status));
}

// Returns 1 at the first failure, cancel or abort, leaving the members already written in place.
// One decoder serves every archive, as ExpandMember starts it afresh for each member.
int ExtractArchives() {
    const uint64_t total = std::strtoull(SetupInfString("General", "TotalBytes", 31).c_str(), nullptr, 10);
    const int archives = SetupInfInt("General", "NumCmps", 0);
    const std::string prefix = SetupInfString("General", "CmpPrefix", 8);
    std::unique_ptr<Lh5Decoder> decoder(new (std::nothrow) Lh5Decoder);
    if (!decoder) {
        ShowExtractError(SETUP_TEXT_NO_MEMORY);
        return 1;
    }
    uint64_t done = 0;
    // The number moves on only when an archive is not found, so several archives on one disk do
    // not skip ahead.
    int nextDisk = 2;
    for (int number = 1; number <= archives; ++number) {
        const std::string name = prefix + std::to_string(number) + ".cmp";
        FILE* archive = OpenArchive(name.c_str(), &nextDisk);
        if (!archive) return 1;
        const int result = ExtractMembers(archive, number, &done, total, *decoder);
        std::fclose(archive);
        if (result != 0) return 1;
    }
    // BeforePiece reports the state before a piece, so the last piece is still unreported: with
    // 8192 of 10000 bytes done it sent 81.
    if (Setup().statusWindow) SendMessageA(Setup().statusWindow, STATUS_PROGRESS, 100, 0);
    return 0;
}
