// The whole installation under Wine: KSETUP.EXE from disk 1 of disks made
// with a small limit, its dialogs answered by ksetupanswers.dll (a CBT hook
// that Wine loads into the installer). The installed files are compared with
// the staged ones, Program Manager's group with the Start Menu's folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Wine maps drive Z: to the root of the Unix file system, so /a/b becomes Z:\a\b. The path must be
// absolute.
std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// KSETUP_JOURNEY_DIR has to be a string literal from the build, since it is joined to the next
// literal at compile time.
const std::string kDisks = WindowsPath(KSETUP_JOURNEY_DIR "/disks");
const std::string kStaging = WindowsPath(KSETUP_JOURNEY_DIR "/work/staging");

// GetTempPathA ends its result with a backslash, so callers append a name directly.
std::string TempPath() {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    return path;
}

// Binary mode keeps line ends untouched, which the byte comparisons need. A file that cannot be
// opened gives an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// File times count units of 100 nanoseconds, so dividing by 10000000 gives whole seconds and drops
// the fraction: 25000000 ticks become 2. A failed query gives -1.
int64_t ModifiedSeconds(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    const uint64_t ticks = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    return (int64_t)(ticks / 10000000ull);
}

struct InstallerRun {
    // Stays 999 if the installer never starts, which is neither of the exit codes the tests
    // expect, 0 and 1.
    DWORD exitCode = 999;
    std::vector<std::string> log;
    bool has(const std::string& line) const {
        for (const std::string& entry : log)
            if (entry == line) return true;
        return false;
    }
    // rfind with position 0 can match only at the start of the entry, so this is a prefix test. It
    // serves lines whose tail, such as a proposed directory, is left open.
    bool hasPrefix(const std::string& start) const {
        for (const std::string& entry : log)
            if (entry.rfind(start, 0) == 0) return true;
        return false;
    }
};

// Runs the installer from `disks`\disk1 with the script's answers.
InstallerRun RunInstaller(const std::string& disks, const std::string& mode, const std::string& destination) {
    InstallerRun run;
    const std::string answers = TempPath() + "ksetup-answers-" + mode;
    CreateDirectoryA(answers.c_str(), nullptr);
    // The hook appends to its log, and runs with the same mode share this directory. Without the
    // deletion, lines of an earlier run would be read as this one's.
    DeleteFileA((answers + "\\log.txt").c_str());
    {
        // The block closes the script, and so writes it out, before the installer's hook opens it.
        std::ofstream script(answers + "\\script.txt");
        script << "mode=" << mode << "\ndisks=" << disks << "\ndestination=" << destination << "\n";
    }
    // The installer inherits this process's environment, so the variable must be set before it is
    // started.
    SetEnvironmentVariableA("KSETUP_ANSWERS", answers.c_str());
    HMODULE library = LoadLibraryA("ksetupanswers.dll");
    EXPECT_NE(nullptr, library);
    if (!library) return run;
    HOOKPROC hook = (HOOKPROC)(void*)GetProcAddress(library, "KsetupAnswerHook");
    // Thread id 0 sets the hook for all threads, which requires the procedure to live in a DLL. In
    // this process the hook merely passes calls on, because it acts only inside KSETUP.EXE.
    HHOOK handle = SetWindowsHookExA(WH_CBT, hook, library, 0);
    EXPECT_NE(nullptr, handle);

    // The quotes keep a path with blanks together as one program name.
    std::string command = "\"" + disks + "\\disk1\\KSETUP.EXE\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, (disks + "\\disk1").c_str(), &startup,
                       &process)) {
        const DWORD start = GetTickCount();
        for (;;) {
            // Wakes when the installer ends, when a message arrives or after 500 ms. The timeout
            // makes sure that the limit below is checked even if no message comes, and the pump
            // keeps this thread answering messages while it waits.
            const DWORD waited = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 500, QS_ALLINPUT);
            if (waited == WAIT_OBJECT_0) break;
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            // Three minutes. The unsigned subtraction stays right even if the tick count wraps to
            // 0 during the run.
            if (GetTickCount() - start > 180000) {
                ADD_FAILURE() << "the installer did not end";
                TerminateProcess(process.hProcess, 99);
                // Termination is not immediate. Without this wait the exit code read below could
                // still say that the process is active.
                WaitForSingleObject(process.hProcess, 5000);
                break;
            }
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << command;
    }
    // The hook goes before the library, otherwise it would refer to code that is no longer loaded
    // here.
    if (handle) UnhookWindowsHookEx(handle);
    FreeLibrary(library);
    // Read only after the installer has ended, so the log is complete. If there is none, `log`
    // stays empty, which is why the tests check that before using front() or back().
    std::ifstream log(answers + "\\log.txt");
    for (std::string line; std::getline(log, line);) run.log.push_back(line);
    return run;
}

// Several levels that do not exist yet, so the installer has to create each one. The process id
// keeps a previous run's files from passing as installed.
std::string Destination(const char* name) {
    return "C:\\ksetup-journey-" + std::to_string(GetCurrentProcessId()) + "\\" + name + "\\THUMBKP";
}

std::vector<std::string> StagedNames() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((kStaging + "\\*").c_str(), &found);
    // The empty list does not go unnoticed: the caller expects at least four names.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST(KsetupJourney, InstallsFromThreeDisks) {
    ASSERT_TRUE(Exists(kDisks + "\\disk3\\THUMBKP3.CMP")) << "the journey's disks are missing";
    const std::string destination = Destination("install");
    const InstallerRun run = RunInstaller(kDisks, "install", destination);
    for (const std::string& line : run.log) std::printf("  %s\n", line.c_str());
    EXPECT_EQ(0u, run.exitCode);
    ASSERT_FALSE(run.log.empty());
    // The last field is the directory the installer proposes. The hook logs it before typing its
    // own destination.
    EXPECT_EQ("directory|Please enter the drive and directory where you would like Thumbkeep to be placed.|C:\\THUMBKP",
              run.log.front());
    // The hook writes a line break as a backslash and an n to keep one window on one line, hence
    // the doubled backslash. The wording is compared letter for letter, spelling included.
    EXPECT_TRUE(run.hasPrefix("directory|Please insert disk 2.\\nOr enter the drive and dircetory where the file "
                              "THUMBKP2.cmp can be found.|"));
    EXPECT_TRUE(run.hasPrefix("directory|Please insert disk 3.\\nOr enter the drive and dircetory where the file "
                              "THUMBKP3.cmp can be found.|"));
    EXPECT_TRUE(run.has("message|Would you like to add Thumbkeep to your program manager?"));
    // The 1 is the number of entries in the group list, and the name after it is the first entry.
    EXPECT_TRUE(run.hasPrefix("groups|1|Thumbkeep|Select the program manager group for\\nThumbkeep."));
    EXPECT_FALSE(run.hasPrefix("message|An error occured"));
    EXPECT_EQ("message|Thumbkeep has been installed.", run.log.back());

    const std::vector<std::string> names = StagedNames();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    EXPECT_GE(names.size(), 4u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string installed = destination + "\\" + name;
        ASSERT_TRUE(Exists(installed));
        // Compared inside EXPECT_TRUE, so a difference does not print two whole binary files.
        EXPECT_TRUE(ReadFileBytes(installed) == ReadFileBytes(kStaging + "\\" + name));
        EXPECT_EQ(ModifiedSeconds(kStaging + "\\" + name), ModifiedSeconds(installed));
    }
    char programs[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, 0, programs)));
    // The group appears as a folder in the Start Menu's Programs and its item as a shortcut.
    EXPECT_TRUE(Exists(std::string(programs) + "\\Thumbkeep\\Thumbkeep.lnk"));
    EXPECT_FALSE(Exists(TempPath() + "setup.inf"));

    // The installed program starts.
    std::string command = "\"" + destination + "\\THUMBKP.EXE\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, destination.c_str(), &startup,
                               &process));
    // 0 means the program has finished starting and waits for input. The timeout expected next
    // shows that it is still running half a second later and did not just start and quit.
    EXPECT_EQ(0u, WaitForInputIdle(process.hProcess, 20000));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(process.hProcess, 500));
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

TEST(KsetupJourney, CancelAndExitButtonLeaveItNotInstalled) {
    // "cancel" gives up at the first question, "exit" clicks the button after the disk 2 prompt
    // has been answered. Both must end with code 1, and neither may get as far as the program
    // manager question.
    for (const char* mode : {"cancel", "exit"}) {
        SCOPED_TRACE(mode);
        const InstallerRun run = RunInstaller(kDisks, mode, Destination(mode));
        for (const std::string& line : run.log) std::printf("  %s\n", line.c_str());
        EXPECT_EQ(1u, run.exitCode);
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ("message|Thumbkeep has NOT been installed.", run.log.back());
        EXPECT_FALSE(run.hasPrefix("message|Would you like"));
        EXPECT_FALSE(Exists(TempPath() + "setup.inf"));
    }
}

// A copy of the disks to change.
std::string CopyDisks(const char* name) {
    const std::string copy = TempPath() + "ksetup-" + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(copy.c_str(), nullptr);
    // Copies disks in order and stops at the first number that does not exist, so three disks give
    // three copies.
    for (int disk = 1; disk <= 9; ++disk) {
        const std::string from = kDisks + "\\disk" + std::to_string(disk);
        if (!Exists(from)) break;
        const std::string to = copy + "\\disk" + std::to_string(disk);
        CreateDirectoryA(to.c_str(), nullptr);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
        do {
            // Skips subdirectories along with the "." and ".." entries. FALSE lets the copy
            // replace a file of the same name.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(), FALSE);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return copy;
}

// Runs our thumbkp-cmp.exe (beside this program); its exit code.
DWORD RunPacker(const std::string& arguments) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string directory = self;
    // Cuts this program's own path at its last backslash, leaving the directory without one.
    directory.resize(directory.find_last_of('\\'));
    std::string command = "\"" + directory + "\\thumbkp-cmp.exe\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 999;
    WaitForSingleObject(process.hProcess, 60000);
    // 999 stands for a packer that could not be started or queried, so a caller that insists on 0
    // catches that as well as an error of the packer itself.
    DWORD code = 999;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Copies the disks and damages the middle of the last archive.
std::string DamagedDisks() {
    const std::string copy = CopyDisks("damaged");
    const std::string last = copy + "\\disk3\\THUMBKP3.CMP";
    std::string bytes = ReadFileBytes(last);
    // An exclusive or with a value other than 0 always changes the byte, and the file keeps its
    // length. 0x00 would become 0x5A.
    bytes[bytes.size() / 2] ^= 0x5A;
    std::ofstream(last, std::ios::binary) << bytes;
    return copy;
}

TEST(KsetupJourney, CrcErrorStopsTheInstallation) {
    // Disks 1 and 2 are intact, so the error comes only at the third, when the installation is
    // well under way.
    const InstallerRun run = RunInstaller(DamagedDisks(), "install", Destination("crc"));
    for (const std::string& line : run.log) std::printf("  %s\n", line.c_str());
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_TRUE(run.has("message|There was a CRC error. The files on this disk are corrupt."));
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ("message|Thumbkeep has NOT been installed.", run.log.back());
}

}  // namespace

namespace {

TEST(KsetupJourney, SecondCopyEndsAtOnce) {
    const InstallerRun run = RunInstaller(kDisks, "second", Destination("second"));
    for (const std::string& line : run.log) std::printf("  %s\n", line.c_str());
    // The destination prompt, the hook's line about the second copy and the final message. A
    // dialog shown by the second copy would be logged too and make the count wrong.
    ASSERT_EQ(3u, run.log.size());
    // The second copy ends with 0 before showing anything of its own.
    const std::string& second = run.log[1];
    ASSERT_EQ(0u, second.rfind("second|0|", 0)) << second;
    // "second|0|" is 9 characters, so the number after it is the time in milliseconds. The limit
    // is half of the 20000 the hook is willing to wait.
    EXPECT_LT(std::atoi(second.c_str() + 9), 10000);
    EXPECT_EQ("message|Thumbkeep has NOT been installed.", run.log.back());
}

TEST(KsetupJourney, MissingSetupInfIsReported) {
    // KSETUP.EXE alone in a directory of its own.
    const std::string alone = TempPath() + "ksetup-alone-" + std::to_string(GetCurrentProcessId());
    // RunInstaller starts the program from a disk1 below the given directory, so the lone copy
    // needs that level as well.
    CreateDirectoryA(alone.c_str(), nullptr);
    CreateDirectoryA((alone + "\\disk1").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((kDisks + "\\disk1\\KSETUP.EXE").c_str(), (alone + "\\disk1\\KSETUP.EXE").c_str(), FALSE));
    const InstallerRun run = RunInstaller(alone, "install", Destination("alone"));
    ASSERT_EQ(1u, run.log.size());
    EXPECT_EQ("message|Unable to locate the file - setup.inf.", run.log[0]);
    // Unlike a cancelled installation, which ends with 1, this one ends with 0, so the message in
    // the log is what shows the failure.
    EXPECT_EQ(0u, run.exitCode);
}

}  // namespace

namespace {

TEST(KsetupJourney, WithoutProgramManagerNothingIsAsked) {
    // The disks' setup.inf expanded, changed and packed again by thumbkp-cmp.
    const std::string disks = CopyDisks("noprogman");
    // The unpacked file lands beside the disk directories, and the packed one on disk 1 is later
    // replaced from it.
    const std::string inf = disks + "\\SETUP.INF";
    ASSERT_EQ(0u, RunPacker("expand \"" + disks + "\\disk1\\SETUP.INF\" \"" + disks + "\""));
    std::string text = ReadFileBytes(inf);
    const size_t at = text.find("AddToProgMan=1");
    ASSERT_NE(std::string::npos, at);
    // "AddToProgMan=" is 13 characters, so this is the digit after the equals sign. Replacing one
    // character leaves the rest of the file in place.
    text[at + 13] = '0';
    std::ofstream(inf, std::ios::binary) << text;
    ASSERT_EQ(0u, RunPacker("pack --single \"" + disks + "\\disk1\\SETUP.INF\" \"" + inf + "\""));

    const InstallerRun run = RunInstaller(disks, "install", Destination("noprogman"));
    for (const std::string& line : run.log) std::printf("  %s\n", line.c_str());
    EXPECT_EQ(0u, run.exitCode);
    // Neither the question nor the group list may appear, yet the installation itself must still
    // end with success.
    EXPECT_FALSE(run.hasPrefix("message|Would you like"));
    EXPECT_FALSE(run.hasPrefix("groups|"));
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ("message|Thumbkeep has been installed.", run.log.back());
}

}  // namespace
