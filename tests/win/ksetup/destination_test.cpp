// The installer's checks that need Win32: the destination, the replacement
// rule, the progress bar, the title's font and the group list.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ksetup/win/ksetup.h"

namespace {

// These two take the place of the real disk query and ignore the path, so the room check does not
// depend on the machine's free space.
uint64_t TwoThousandKilobytes(const char*) { return 2000; }
uint64_t Plenty(const char*) { return 1ull << 40; }

// Only builds the name and creates nothing. The process id keeps runs at the same time apart.
std::string TemporaryDirectory(const char* name) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string path = std::string(base) + name + std::to_string(GetCurrentProcessId());
    return path;
}

TEST(KsetupDestination, TableOfChecks) {
    struct Case {
        const char* typed;
        uint64_t totalBytes;
        FreeKilobytesFunction free;
        const char* message;
    };
    // A path needs a drive letter, a colon and a backslash. The R: row has plenty of room and
    // still fails, so it needs a machine without that drive. In the last row 2500000 / 1024 is
    // 2441 whole kilobytes, more than the 2000 free.
    const Case cases[] = {
        {"thumbkp", 0, Plenty, "Invalid destination drive."},
        {"c:thumbkp", 0, Plenty, "Invalid destination drive."},
        {"1:\\thumbkp", 0, Plenty, "Invalid destination drive."},
        {"", 0, Plenty, "Invalid destination drive."},
        {"R:\\THUMBKP", 0, Plenty, "Unable to find the destination drive, r."},
        {"C:\\THUMBKP", 2500000, TwoThousandKilobytes,
         "Destination drive, c, does not contain enough room.\n2441k is needed."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        char path[MAX_PATH];
        // CheckDestination rewrites the path in place, so it gets a writable copy and not the
        // literal.
        lstrcpyA(path, test.typed);
        EXPECT_EQ(test.message, CheckDestination(path, test.totalBytes, test.free));
    }
}

TEST(KsetupDestination, CreatesEveryMissingLevel) {
    const std::string root = TemporaryDirectory("ksetup-levels");
    const std::string typed = root + "\\One\\Two\\Three";
    char path[MAX_PATH];
    lstrcpyA(path, typed.c_str());
    // Exactly 2000 KB is enough for 2048000 bytes.
    ASSERT_EQ("", CheckDestination(path, 2048000, TwoThousandKilobytes));
    // On success the path comes back in lower case with a backslash at its end, ready for a file
    // name to be appended.
    std::string expected = typed + "\\";
    CharLowerA(&expected[0]);
    EXPECT_EQ(expected, path);
    const DWORD attributes = GetFileAttributesA((root + "\\One\\Two\\Three").c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // Existing levels are fine; a level that is a file is not.
    EXPECT_EQ(0, CreateDirectoryPath((root + "\\One\\Two").c_str()));
    const std::string file = root + "\\One\\plain";
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(handle);
    EXPECT_EQ(1, CreateDirectoryPath((file + "\\below").c_str()));
    // No bytes are needed and there is plenty of room, so only the level that is a file can cause
    // the refusal.
    lstrcpyA(path, (file + "\\below").c_str());
    EXPECT_EQ("Unable to create the destination directory.", CheckDestination(path, 0, Plenty));
}

TEST(KsetupReplace, RulesAgainstAnExistingFile) {
    const std::string directory = TemporaryDirectory("ksetup-replace");
    CreateDirectoryA(directory.c_str(), nullptr);
    const std::string path = directory + "\\EXISTING.TXT";
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(handle);
    const uint32_t stamp = 1700000000;
    ASSERT_TRUE(SetFileStamp(path.c_str(), stamp));
    const std::string missing = directory + "\\MISSING.TXT";
    struct Case {
        const char* what;
        int rule;
        const std::string* file;
        uint32_t memberStamp;
        bool written;
    };
    // Rule 1 writes only when the file is absent. Rule 2 also replaces a file that is not newer
    // than the member: with equal stamps it writes, with a member one second older it does not.
    // Rule 0 and the tested value 3 write regardless.
    const Case cases[] = {
        {"always", 0, &path, stamp - 100, true},
        {"beyond 2 means always", 3, &path, stamp - 100, true},
        {"only if absent, present", 1, &path, stamp + 100, false},
        {"only if absent, absent", 1, &missing, stamp, true},
        {"not newer: equal time", 2, &path, stamp, true},
        {"not newer: member newer", 2, &path, stamp + 1, true},
        {"not newer: member older", 2, &path, stamp - 1, false},
        {"not newer: absent", 2, &missing, stamp - 1, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(test.written, ShouldWriteMember(test.rule, test.file->c_str(), test.memberStamp));
    }
}

TEST(KsetupWindows, ProgressBarWidths) {
    // The bar starts at 13 and is 241 wide when full. At 50 percent half of that, 120.5, is cut to
    // 120, so the right edge is 133.
    EXPECT_EQ(13, ProgressBarRight(0));
    EXPECT_EQ(120, ProgressBarRight(50) - 13);
    EXPECT_EQ(241, ProgressBarRight(100) - 13);
}

int WidthTenPerPixel(int height, void*) { return height * 10; }
int WidthNeverShrinks(int, void*) { return 5000; }

TEST(KsetupWindows, TitleFontFitsAndTheLoopEnds) {
    // At ten units a pixel, height 100 fills 1000 exactly, and an exact fit is accepted. For 996 a
    // height of 100 would be too wide, while 99 gives 990.
    EXPECT_EQ(100, FitTitleHeight(1000, WidthTenPerPixel, nullptr));
    EXPECT_LE(FitTitleHeight(996, WidthTenPerPixel, nullptr) * 10, 996);
    // A font whose width does not follow its height still ends the loop.
    EXPECT_GE(FitTitleHeight(996, WidthNeverShrinks, nullptr), 1);
}

// The program's own group comes first. Empty lines are dropped and a last name without a line end
// gets one, so "A", a blank line and "B" become two clean lines.
TEST(KsetupProgramManager, GroupList) {
    EXPECT_EQ("Thumbkeep\r\n", BuildGroupList("Thumbkeep", "\r\n"));
    EXPECT_EQ("Thumbkeep\r\nAccessories\r\nGames\r\n", BuildGroupList("Thumbkeep", "Accessories\r\nGames\r\n"));
    EXPECT_EQ("Thumbkeep\r\nA\r\nB\r\n", BuildGroupList("Thumbkeep", "A\r\n\r\nB"));
}

}  // namespace
