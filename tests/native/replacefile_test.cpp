// Saving replaces a file only when the new one is complete, never writes
// through a planted name, and refuses what is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "thumbkp/base/replacefile.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after itself, so Names() can compare the complete contents and
// any stray temporary file shows up. Replace() runs a whole save in one call; tests that need a
// save left open or abandoned use FileReplacement directly.
class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchPath(std::string("replace-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an interrupted run would otherwise appear in Names().
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code error;
        // A folder without write permission for its owner could not be emptied, so the rights are
        // added back before the removal. The error code keeps both calls from throwing during
        // cleanup.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(folder_, error);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    static ErrorCode Replace(const std::string& target, const std::string& text) {
        FileReplacement replacement;
        RETURN_IF_FAILED(replacement.Begin(target.c_str()));
        // Returning here skips Commit(), and the destructor then abandons the replacement, leaving
        // the target as it was.
        if (std::fwrite(text.data(), 1, text.size(), replacement.stream()) != text.size()) return ERR_WRITE_FILE;
        return replacement.Commit();
    }
    static std::string Text(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static void Put(const std::string& path, const std::string& text) {
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::string folder_;
};

TEST_F(ReplaceFileTest, AFailedWriteKeepsThePreviousFileByteForByte) {
    const std::string target = Path("photo.bmp");
    ImageHandle small = MakeTestImage(8, 8, 24, [](int x, int y) { return (uint32_t)(x * 3 + y); }, [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, target.c_str(), small, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    const std::vector<uint8_t> previous = ReadFileBytes(target);
    ImageHandle large = MakeTestImage(300, 300, 24, [](int x, int y) { return (uint32_t)(x * y); }, [](int) { return 0u; });
    {
        // The large picture needs 300 * 300 * 3 = 270000 bytes of pixels, so the limit of 20000
        // strikes partway through, while the small one was saved before the limit applied.
        FileSizeLimit disk(20000);  // the disk fills up in the middle of the new file
        EXPECT_EQ(WriteBmp(nullptr, target.c_str(), large, BMP_SUBTYPE_WINDOWS), ERR_WRITE_FILE);
    }
    EXPECT_EQ(ReadFileBytes(target), previous);
    // The target alone remains, so the partial file was removed as well.
    EXPECT_EQ(Names(), std::vector<std::string>{"photo.bmp"});
    MemFree(small);
    MemFree(large);
}

TEST_F(ReplaceFileTest, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
    const std::string fifo = Path("pipe.bmp");
    // Opening a pipe for writing normally waits for a reader, so the refusal must come without
    // such an open, or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("folder.bmp");
    fs::create_directory(folder);
    const std::string readOnly = Path("locked.bmp");
    Put(readOnly, "old");
    // Renaming over a file needs write permission on the folder only, so a save has to look at the
    // file itself to respect its read-only mode.
    fs::permissions(readOnly, fs::perms::owner_read);
    const std::string inMissingFolder = Path("missing/new.bmp");
    for (const std::string& target : {fifo, folder, readOnly, inMissingFolder}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Replace(target, "new"), ERR_CREATE_FILE);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    fs::permissions(readOnly, fs::perms::owner_all);
    EXPECT_EQ(Text(readOnly), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder.bmp", "locked.bmp", "pipe.bmp"}));
}

TEST_F(ReplaceFileTest, ALinkIsWrittenThroughAndKept) {
    const std::string real = Path("real.bmp");
    Put(real, "old");
    // Owner read and write plus group read. The finished file must have the same rights, though
    // the bytes were first written to a new file.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = Path("link.bmp");
    // The link's target is relative and is resolved from the folder of the link, not from the
    // current directory of the test.
    fs::create_symlink("real.bmp", link);
    const std::string dangling = Path("dangling.bmp");
    fs::create_symlink("later.bmp", dangling);

    EXPECT_EQ(Replace(link, "new"), ERR_NONE);
    // symlink_status looks at the link itself where status would follow it, so this fails if the
    // save put a plain file in the link's place.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Text(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link points to a file that does not exist yet; the save creates later.bmp and keeps the
    // link.
    EXPECT_EQ(Replace(dangling, "made"), ERR_NONE);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
    EXPECT_EQ(Text(Path("later.bmp")), "made");
}

TEST_F(ReplaceFileTest, APlantedTemporaryNameIsNeverWrittenThrough) {
    const std::string target = Path("album.alb");
    Put(target, "old");
    const std::string victim = Path("victim");
    Put(victim, "precious");
    // The first temporary name a save would try already exists as a link to victim. Opening it as
    // an ordinary file would overwrite victim, so the save must pass over it and take another
    // name.
    fs::create_symlink("victim", TemporaryNameBeside(target, 0));
    EXPECT_EQ(Replace(target, "new"), ERR_NONE);
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Text(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(TemporaryNameBeside(target, 0))));
}

TEST_F(ReplaceFileTest, LeftoversOfInterruptedSavesGoWithTheNextSaveButAHeldOneStays) {
    const std::string target = Path("album.alb");
    Put(target, "old");
    // Attempts 0 to 999 are all taken, so the save held open below ends up with number 1000.
    for (int attempt = 0; attempt < 1000; ++attempt) Put(TemporaryNameBeside(target, attempt), "partial");
    Put(target + ".~tmpx", "not ours");

    FileReplacement held;  // another save, still writing
    ASSERT_EQ(held.Begin(target.c_str()), ERR_NONE);
    EXPECT_EQ(Replace(target, "new"), ERR_NONE);
    EXPECT_EQ(Text(target), "new");
    // The thousand leftovers are gone. Number 1000 stays because its save is still open, and the
    // name ending in x stays because no number follows .~tmp.
    EXPECT_EQ(Names(), (std::vector<std::string>{"album.alb", "album.alb.~tmp1000", "album.alb.~tmpx"}));

    ASSERT_EQ(std::fputs("other", held.stream()) >= 0, true);
    // The held save still commits after the other one has finished, and the last commit decides
    // what the target contains.
    EXPECT_EQ(held.Commit(), ERR_NONE);
    EXPECT_EQ(Text(target), "other");
    EXPECT_EQ(Names(), (std::vector<std::string>{"album.alb", "album.alb.~tmpx"}));
}

TEST_F(ReplaceFileTest, AnAbandonedReplacementLeavesNothing) {
    const std::string target = Path("photo.bmp");
    {
        // The scope ends without Commit(), so the destructor has to remove the temporary file. No
        // target existed before, which is why the folder must be empty.
        FileReplacement replacement;
        ASSERT_EQ(replacement.Begin(target.c_str()), ERR_NONE);
        std::fputs("half", replacement.stream());
    }
    EXPECT_TRUE(Names().empty());
}

}  // namespace
