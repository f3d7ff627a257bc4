// A FIFO named where a picture or an album is expected: every command refuses
// it at once instead of waiting in the open call for a writer, and album
// upkeep treats it as a file that exists (not an orphan) but cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Shell;
using testsupport::ShellResult;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

class FifoCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchPath("fifo-cli");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    void Picture(const std::string& name) const {
        ImageHandle image = MakeTestImage(12, 8, 24, [](int x, int y) { return uint32_t(x * 20 + y * 3000); },
                                          [](int) { return 0u; });
        ASSERT_EQ(WriteBmp(nullptr, Path(name).c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
    }
    void Fifo(const std::string& name) const {
        std::remove(Path(name).c_str());
        ASSERT_EQ(mkfifo(Path(name).c_str(), 0600), 0);
    }
    // The tool under a time limit: 124 means it waited for a writer.
    ShellResult Run(const std::string& arguments) const {
        return Shell("cd '" + folder_ + "' && timeout 20 '" + kCli + "' " + arguments + " 2>&1");
    }

    std::string folder_;
};

TEST_F(FifoCliTest, CommandsRefuseAFifoAtOnce) {
    Picture("real.bmp");
    Fifo("pipe.bmp");
    Fifo("pipe.alb");
    ASSERT_EQ(Run("album create real.alb --title Real").status, 0);
    const char* commands[] = {
        "info pipe.bmp",
        "convert pipe.bmp out.bmp --yes",
        "thumbnail pipe.bmp thumb.bmp",
        "album add real.alb pipe.bmp",
        "album list pipe.alb",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const ShellResult run = Run(command);
        EXPECT_NE(run.status, 124) << "waited for a writer";
        EXPECT_NE(run.status, 0) << run.out;
    }
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
    EXPECT_FALSE(fs::exists(Path("thumb.bmp")));
    EXPECT_TRUE(fs::is_fifo(Path("pipe.bmp")));
}

TEST_F(FifoCliTest, UpkeepRemovesOnlyWhatIsGone) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) Picture(name);
    ASSERT_EQ(Run("album create upkeep.alb --title Upkeep").status, 0);
    ASSERT_EQ(Run("album add upkeep.alb a.bmp b.bmp c.bmp").status, 0);
    std::remove(Path("b.bmp").c_str());  // gone: an orphan
    Fifo("c.bmp");                       // there, but not a picture that can be read

    const ShellResult update = Run("album update upkeep.alb");
    EXPECT_NE(update.status, 124) << "waited for a writer";
    const ShellResult removing = Run("album remove-orphans upkeep.alb");
    EXPECT_NE(removing.status, 124) << "waited for a writer";
    EXPECT_EQ(removing.status, 0) << removing.out;
    const ShellResult list = Run("album list upkeep.alb");
    EXPECT_NE(list.out.find("a.bmp"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("b.bmp"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("c.bmp"), std::string::npos) << list.out;
}

}  // namespace
