// thumbkp-cli: info and convert on bitmaps, their defaults, exit statuses,
// usage errors and help, and Ctrl-C in the middle of writing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/imagefixtures.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

extern char** environ;

namespace {

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/bmp/";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome Cli(const std::string& arguments) {
    const std::string out = ScratchPath("cli.out"), err = ScratchPath("cli.err");
    Outcome outcome;
    outcome.status = RunCommand("'" + kCli + "' " + arguments + " >'" + out + "' 2>'" + err + "'");
    std::ifstream o(out), e(err);
    std::stringstream so, se;
    so << o.rdbuf();
    se << e.rdbuf();
    outcome.out = so.str();
    outcome.err = se.str();
    return outcome;
}

uint32_t HeaderField(const std::string& path, size_t offset) { return GetLe32(ReadFileBytes(path), offset); }

TEST(CliTest, InfoPrintsOneLinePerFile) {
    const Outcome ok = Cli("info '" + kFixtures + "win8-odd.bmp' '" + kFixtures + "os2-4.dib' '" + kFixtures + "rle8.rle'");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, kFixtures + "win8-odd.bmp: 61x37x8 Windows bitmap\n" + kFixtures + "os2-4.dib: 61x37x4 Windows DIB\n" +
                          kFixtures + "rle8.rle: 61x37x8 Windows bitmap\n");
    const std::string missing = ScratchPath("missing.bmp");
    const std::string unknown = ScratchPath("picture.xyz");
    WriteFileBytes(unknown, {1, 2, 3});
    const Outcome bad = Cli("info '" + missing + "' '" + unknown + "' '" + kFixtures + "win8-odd.bmp'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, missing + ": error 201: Unable to open the file.\n" + unknown +
                           ": error 600: The format of this file is unknown.\n" + kFixtures +
                           "win8-odd.bmp: 61x37x8 Windows bitmap\n");
}

TEST(CliTest, ConvertTakesTypeAndSubFormatFromTheOutputName) {
    const RgbPicture picture = ReadImageFileToRgb(kFixtures + "win8-odd.bmp");
    struct Case {
        const char* name;
        const char* options;
        uint32_t headerSize;   // at offset 14
        uint32_t compression;  // at offset 30 (Windows headers)
    } cases[] = {
        {"default.bmp", "", 40, 1},  // BMP's default sub-format: Windows RLE
        {"default.DIB", "", 40, 1},
        {"os2.bmp", "--subformat 0", 12, 0},
        {"rgb.bmp", "--subformat 1", 40, 0},
        {"windows.rle", "--subformat 1", 40, 1},
        {"typed.out", "--type 4 --subformat 1", 40, 0},
    };
    for (const Case& c : cases) {
        const std::string out = ScratchPath(c.name);
        std::remove(out.c_str());
        const Outcome outcome = Cli("convert '" + kFixtures + "win8-odd.bmp' '" + out + "' " + c.options);
        ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(HeaderField(out, 14), c.headerSize) << c.name;
        if (c.headerSize == 40) {
            EXPECT_EQ(HeaderField(out, 30), c.compression) << c.name;
        }
        const std::string readable = out + ".bmp";  // read it by a name ReadImage knows
        std::rename(out.c_str(), readable.c_str());
        EXPECT_TRUE(ReadImageFileToRgb(readable) == picture) << c.name;
    }
}

TEST(CliTest, ConvertRefusesWhatItCannotWriteAsItIs) {
    const std::string source = ScratchPath("true.bmp");
    ImageHandle image = MakeTestImage(5, 4, 24, [](int x, int y) { return (uint32_t)(x * 40 + y); }, [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    struct Case {
        const char* target;
        const char* options;
        const char* message;
    } cases[] = {
        {"cli-rle.bmp", "", "needs its colour depth decreased to 256 colours"},
        // (until the save dispatch offers these writers here)
        {"cli-cis.rle", "", "is not available in this build"},
        {"cli-out.gif", "", "is not available in this build"},
    };
    for (const Case& c : cases) {
        const std::string out = ScratchPath(c.target);
        std::remove(out.c_str());
        const Outcome outcome = Cli("convert '" + source + "' '" + out + "' " + c.options);
        EXPECT_EQ(outcome.status, 1) << c.target;
        EXPECT_EQ(outcome.err.rfind("Thumbkeep: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(FileExists(out)) << c.target;
    }
    // A file that cannot be read: its ERRBOX16 text.
    const Outcome missing = Cli("convert '" + ScratchPath("none.bmp") + "' '" + ScratchPath("x.bmp") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Thumbkeep: " + ScratchPath("none.bmp") + ": Unable to open the file.\n");
    // An existing target is kept unless --yes says otherwise.
    const std::string existing = ScratchPath("existing.bmp");
    WriteFileBytes(existing, {'k', 'e', 'e', 'p'});
    EXPECT_EQ(Cli("convert '" + source + "' '" + existing + "' --subformat 1").status, 1);
    EXPECT_EQ(ReadFileBytes(existing), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Cli("convert '" + source + "' '" + existing + "' --subformat 1 --yes").status, 0);
    EXPECT_EQ(HeaderField(existing, 14), 40u);
}

TEST(CliTest, UsageErrorsAndHelp) {
    const std::string in = "'" + kFixtures + "win8-odd.bmp' ";
    for (const std::string& arguments :
         {std::string(""), std::string("frobnicate"), std::string("info"), "convert " + in,
          "convert " + in + "x.bmp --type 20", "convert " + in + "x.bmp --subformat 3",
          "convert " + in + "x.bmp --bogus", "convert " + in + "x.unknown", "convert " + in + "x.gif --subformat 1"}) {
        const Outcome outcome = Cli(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_FALSE(outcome.err.empty()) << arguments;
    }
    for (const char* arguments : {"--help", "info --help", "convert --help"}) {
        const Outcome outcome = Cli(arguments);
        EXPECT_EQ(outcome.status, 0) << arguments;
        EXPECT_NE(outcome.out.find("Usage: thumbkp-cli"), std::string::npos) << arguments;
    }
}

TEST(CliTest, CtrlCWhileWritingStopsWithNoOutputFile) {
    // The output is a pipe that this test drains slowly, so the writer is
    // certainly in the middle of the bits when Ctrl-C comes.
    const std::string source = ScratchPath("large.bmp");
    ImageHandle image = MakeTestImage(400, 400, 24, [](int x, int y) { return (uint32_t)(x * 977 + y * 131); },
                                      [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    const std::string target = ScratchPath("pipe.bmp");
    std::remove(target.c_str());
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);

    const char* arguments[] = {kCli.c_str(), "convert", source.c_str(), target.c_str(), "--subformat", "1", "--yes", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, kCli.c_str(), nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
    const int pipe = open(target.c_str(), O_RDONLY);
    ASSERT_GE(pipe, 0);
    char buffer[4096];
    ASSERT_GT(read(pipe, buffer, 1), 0);  // the writer has begun
    kill(child, SIGINT);
    while (read(pipe, buffer, sizeof buffer) > 0) {
    }
    close(pipe);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 100);
    EXPECT_FALSE(FileExists(target)) << "the partly written output was left behind";
    std::remove(target.c_str());
}

}  // namespace
