// thumbkp-cli: info and convert on bitmaps, their defaults, exit statuses,
// usage errors and help, and Ctrl-C in the middle of writing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

// POSIX leaves this variable for the program to declare. The Ctrl-C test passes it to posix_spawn
// so that the child runs in the test's own environment.
extern char** environ;

namespace {

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/bmp/";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The command line goes through a shell, which does the redirection, and `arguments` is pasted in
// unchanged. Callers therefore put single quotes around their own paths. The output lands in two
// fixed scratch files that the next call overwrites, so they are read back into the result before
// returning.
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

// Offsets count from the start of the file. The file header takes 14 bytes, so 14 is the size
// field of the information header and 30 (14 + 16) is its compression field. The file is read anew
// on every call.
uint32_t HeaderField(const std::string& path, size_t offset) { return GetLe32(ReadFileBytes(path), offset); }

TEST(CliTest, InfoPrintsOneLinePerFile) {
    const Outcome ok = Cli("info '" + kFixtures + "win8-odd.bmp' '" + kFixtures + "os2-4.dib' '" + kFixtures + "rle8.rle'");
    EXPECT_EQ(ok.status, 0);
    // The whole output is compared, which fixes the order (that of the arguments), the file names
    // (as they were given) and the final newline.
    EXPECT_EQ(ok.out, kFixtures + "win8-odd.bmp: 61x37x8 Windows bitmap\n" + kFixtures + "os2-4.dib: 61x37x4 Windows DIB\n" +
                          kFixtures + "rle8.rle: 61x37x8 Windows bitmap\n");
    const std::string missing = ScratchPath("missing.bmp");
    const std::string unknown = ScratchPath("picture.xyz");
    // The file has to exist, otherwise the failure would be the one for opening it and not the one
    // for its format.
    WriteFileBytes(unknown, {1, 2, 3});
    const Outcome bad = Cli("info '" + missing + "' '" + unknown + "' '" + kFixtures + "win8-odd.bmp'");
    // One bad file makes the exit status 1 but does not stop the run: the good file named last
    // still gets its line. The messages for the bad ones are expected on standard output, among
    // the ordinary lines, not on standard error.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, missing + ": error 201: Unable to open the file.\n" + unknown +
                           ": error 600: The format of this file is unknown.\n" + kFixtures +
                           "win8-odd.bmp: 61x37x8 Windows bitmap\n");
}

TEST(CliTest, ConvertTakesTypeAndSubFormatFromTheOutputName) {
    const RgbPicture picture = ReadPictureFile(kFixtures + "win8-odd.bmp");
    // Sub-format numbers count within a type. Number 1 gives an uncompressed file for a .bmp name
    // (compression 0) but a run-length one for .rle (compression 1). The last case has a name that
    // says nothing about the type, so --type supplies it and the result matches rgb.bmp.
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
        // These runs do not pass --yes, so a file left by an earlier run would make the conversion
        // refuse its target.
        std::remove(out.c_str());
        const Outcome outcome = Cli("convert '" + kFixtures + "win8-odd.bmp' '" + out + "' " + c.options);
        ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(HeaderField(out, 14), c.headerSize) << c.name;
        // A 12-byte header ends at offset 26 and has no compression field, so offset 30 would read
        // something else there.
        if (c.headerSize == 40) {
            EXPECT_EQ(HeaderField(out, 30), c.compression) << c.name;
        }
        const std::string readable = out + ".bmp";  // read it by a name ReadImage knows
        std::rename(out.c_str(), readable.c_str());
        // Comparing the decoded pixels shows that the output holds the same picture whichever
        // header and compression were chosen.
        EXPECT_TRUE(ReadPictureFile(readable) == picture) << c.name;
    }
}

TEST(CliTest, ConvertRefusesWhatItCannotWriteAsItIs) {
    const std::string source = ScratchPath("true.bmp");
    ImageHandle image = MakeTestImage(5, 4, 24, [](int x, int y) { return (uint32_t)(x * 40 + y); }, [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    // The program reads the picture from the file in a process of its own, so the test's copy can
    // go as soon as it is written.
    MemFree(image);
    // The source is 5 by 4 at 24 bits, which none of these targets can hold. With --bw the last
    // case has the right depth but still the wrong size, so it has to be refused with the same
    // message.
    struct Case {
        const char* target;
        const char* options;
        const char* message;
    } cases[] = {
        {"cli-rle.bmp", "--subformat 2", "needs to have the color depth decreased to 256 colors"},
        {"cli-out.gif", "", "needs to have the color depth decreased to 256 colors"},
        {"cli-cis.rle", "", "needs to have a width of 256 and a height of 192, it also must be a black and white image"},
        {"cli-cis-bw.rle", "--bw", "needs to have a width of 256 and a height of 192, it also must be a black and white image"},
    };
    for (const Case& c : cases) {
        const std::string out = ScratchPath(c.target);
        std::remove(out.c_str());
        const Outcome outcome = Cli("convert '" + source + "' '" + out + "' " + c.options);
        EXPECT_EQ(outcome.status, 1) << c.target;
        // Searching backwards from position 0 can match nowhere but at the very start, so this is
        // a test for a prefix.
        EXPECT_EQ(outcome.err.rfind("Thumbkeep: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // The target was removed before the run, so a file found here would be one that the
        // refused conversion left.
        EXPECT_FALSE(FileExists(out)) << c.target;
    }
    // A file that cannot be read: its ERRBOX16 text.
    const Outcome missing = Cli("convert '" + ScratchPath("none.bmp") + "' '" + ScratchPath("x.bmp") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Thumbkeep: " + ScratchPath("none.bmp") + ": Unable to open the file.\n");
    // An existing target is kept unless --yes says otherwise.
    const std::string existing = ScratchPath("existing.bmp");
    // These four bytes are not a bitmap, so finding them again proves that the refused run did not
    // write to the target. Finding a 40-byte header later proves that --yes replaced it.
    WriteFileBytes(existing, {'k', 'e', 'e', 'p'});
    EXPECT_EQ(Cli("convert '" + source + "' '" + existing + "' --subformat 1").status, 1);
    EXPECT_EQ(ReadFileBytes(existing), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Cli("convert '" + source + "' '" + existing + "' --subformat 1 --yes").status, 0);
    EXPECT_EQ(HeaderField(existing, 14), 40u);
}

// Without --subformat a default that cannot hold the image gives way to the
// type's first sub-format that can, and says so; a default that can is kept.
TEST(CliTest, ConvertWithoutSubformatTakesOneThatHoldsTheImage) {
    // BMP's default is run-length encoding, which the format defines for 4 and 8 bits. Those two
    // cases keep it without a note. At 24 bits, and at the 1 bit that --bw leaves, the output
    // falls back to plain rows and the note has to appear.
    struct Case {
        int bits;
        const char* options;
        uint32_t compression;  // of the file written
        uint16_t fileBits;
        bool noted;
    } cases[] = {
        {24, "", BI_RGB, 24, true},
        {24, "--bw", BI_RGB, 1, true},
        {8, "", BI_RLE8, 8, false},
        {4, "", BI_RLE4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.options);
        const std::string source = ScratchPath("hold-source.bmp"), out = ScratchPath("hold-out.bmp");
        std::remove(out.c_str());
        // The multiplier keeps the three channels apart: the largest value, 15 * 0x0F0D0B, is
        // 0xE1C3A5, with no carry from one byte into the next.
        ImageHandle image = MakeTestImage(9, 5, c.bits, [](int x, int y) { return (uint32_t)((x * 3 + y) % 16) * 0x0F0D0B; },
                                          [](int i) { return (uint32_t)i * 0x111111; });
        ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
        const Outcome outcome = Cli("convert '" + source + "' '" + out + "' " + c.options);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(HeaderField(out, 30), c.compression);
        // Offset 28 (14 + 14) is the low byte of the bit count, which is enough for depths up to
        // 24.
        EXPECT_EQ(ReadFileBytes(out)[28], c.fileBits);
        // Comparing two truth values checks both directions: the note must appear where the
        // default gave way and must be absent where it was kept.
        EXPECT_EQ(outcome.err.find("writing sub-format 1 (Windows RGB Encoded)") != std::string::npos, c.noted)
            << outcome.err;
    }
}

// Pixel data that ends early: the picture is written with the missing rows
// black, and a warning says the file was short.
TEST(CliTest, ConvertWarnsOfAFileThatEndsEarly) {
    const std::string whole = ScratchPath("whole.bmp"), cut = ScratchPath("cut.bmp"), out = ScratchPath("cut-out.bmp");
    // The picture is all white, so a row that was filled in as black cannot be mistaken for one
    // that was read.
    ImageHandle image = MakeTestImage(8, 6, 24, [](int x, int y) { return 0xFFFFFFu; }, [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, whole.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    std::vector<uint8_t> bytes = ReadFileBytes(whole);
    // A row is 8 * 3 = 24 bytes and needs no padding. Bitmap rows are stored bottom up, so the end
    // of the file is the top of the picture.
    bytes.resize(bytes.size() - 24 * 2);  // the top two rows
    WriteFileBytes(cut, bytes);
    // The whole file is the control that must give no warning. The cut one has to come last,
    // because the checks after the loop look at what it left in `out`.
    for (const std::string& file : {whole, cut}) {
        std::remove(out.c_str());
        const Outcome outcome = Cli("convert '" + file + "' '" + out + "' --subformat 1");
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err.find("ends before the picture does") != std::string::npos, file == cut) << outcome.err;
    }
    const std::vector<uint8_t> written = ReadFileBytes(out);
    // The headers take 14 + 40 bytes and all six rows are there, 198 bytes in total, although the
    // source had two rows fewer.
    ASSERT_EQ(written.size(), 54u + 24u * 6);
    EXPECT_EQ(written[54], 0xFF);               // the bottom row came
    EXPECT_EQ(written[54 + 24 * 5], 0x00);      // the top one is black
}

TEST(CliTest, InfoOfADirectoryAndThumbnailOverAnExistingFile) {
    const Outcome directory = Cli("info '" + kFixtures + "'");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.out.find(": is a directory"), std::string::npos) << directory.out;

    const std::string existing = ScratchPath("thumb-existing.bmp");
    WriteFileBytes(existing, {'k', 'e', 'e', 'p'});
    // The same command runs twice, so --yes is the one difference between the refusal and the
    // success.
    const std::string make = "thumbnail '" + kFixtures + "win8-odd.bmp' '" + existing + "'";
    const Outcome refused = Cli(make);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Give --yes"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFileBytes(existing), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Cli(make + " --yes").status, 0);
    EXPECT_EQ(HeaderField(existing, 14), 40u);
}

TEST(CliTest, UsageErrorsAndHelp) {
    const std::string in = "'" + kFixtures + "win8-odd.bmp' ";
    // Status 2 marks a command line that makes no sense, as against 1 for a job that failed. The
    // options are wrong in different ways: a type number, a sub-format number, an unknown option,
    // a name that gives no type, and a sub-format that a .gif target does not accept.
    for (const std::string& arguments :
         {std::string(""), std::string("frobnicate"), std::string("info"), "convert " + in,
          "convert " + in + "x.bmp --type 21", "convert " + in + "x.bmp --subformat 3",
          "convert " + in + "x.bmp --bogus", "convert " + in + "x.unknown", "convert " + in + "x.gif --subformat 1"}) {
        const Outcome outcome = Cli(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_FALSE(outcome.err.empty()) << arguments;
    }
    // Help is a success and goes to standard output. It also takes precedence over the missing
    // file names, which would otherwise be a usage error.
    for (const char* arguments : {"--help", "info --help", "convert --help"}) {
        const Outcome outcome = Cli(arguments);
        EXPECT_EQ(outcome.status, 0) << arguments;
        EXPECT_NE(outcome.out.find("Usage: thumbkp-cli"), std::string::npos) << arguments;
    }
}

TEST(CliTest, CtrlCWhileWritingStopsWithNoOutputFile) {
    // A picture large enough that the writer is still in the middle of its
    // bits when Ctrl-C comes right after its temporary file appears.
    const std::string source = ScratchPath("large.bmp");
    // Rows are 9000 bytes, so the file comes to about 27 MB.
    ImageHandle image = MakeTestImage(3000, 3000, 24, [](int x, int y) { return (uint32_t)(x * 977 + y * 131); },
                                      [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    const std::string target = ScratchPath("interrupted.bmp");
    const std::vector<uint8_t> previous = {'k', 'e', 'e', 'p'};
    // The target exists beforehand, so the test can tell an untouched file from one that was
    // deleted or half replaced. This is also why the command needs --yes.
    WriteFileBytes(target, previous);
    const std::string temporary = target + ".~tmp";

    // The program is started directly and not through Cli, which waits for the command to end and
    // puts a shell in between. Here the test needs the child's own process id while it is still
    // running. The list has to end with a null pointer.
    const char* arguments[] = {kCli.c_str(), "convert", source.c_str(), target.c_str(), "--subformat", "1", "--yes", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, kCli.c_str(), nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
    // The loop polls for the temporary file. waitpid with WNOHANG returns 0 while the child runs,
    // so a child that ends early stops the loop instead of leaving it to spin for ever. Such a
    // child has been reaped by then, and the waitpid after the signal fails its assertion.
    struct stat status;
    while (stat(temporary.c_str(), &status) != 0 && waitpid(child, nullptr, WNOHANG) == 0) sched_yield();
    kill(child, SIGINT);
    int exitStatus = 0;
    ASSERT_EQ(waitpid(child, &exitStatus, 0), child);
    // By default SIGINT would end the process by signal and this would be false. The program has
    // to catch it, clean up and exit by itself, with a status that differs from those for success,
    // failure and usage errors.
    ASSERT_TRUE(WIFEXITED(exitStatus));
    EXPECT_EQ(WEXITSTATUS(exitStatus), 100);
    EXPECT_EQ(ReadFileBytes(target), previous) << "the previous file was not kept";
    EXPECT_FALSE(FileExists(temporary)) << "the partly written output was left behind";
    std::remove(target.c_str());
    std::remove(source.c_str());
}

TEST(CliTest, AFileSizeLimitIsReportedAndKeepsThePreviousFile) {
    const std::string source = ScratchPath("limit-source.bmp");
    ImageHandle image = MakeTestImage(300, 300, 24, [](int x, int y) { return (uint32_t)(x * 977 + y * 131); },
                                      [](int) { return 0u; });
    ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    const std::string target = ScratchPath("limit-target.bmp");
    const std::vector<uint8_t> previous = {'k', 'e', 'e', 'p'};
    WriteFileBytes(target, previous);
    // The limit is set inside the shell, so it binds the program started there and not the test
    // process. The output needs 54 + 900 * 300 = 270054 bytes, well over 64 blocks whether the
    // shell counts them as 512 or 1024 bytes. Standard error is merged so that the message shows
    // up in run.out.
    const testsupport::ShellResult run = testsupport::Shell("ulimit -f 64; '" + kCli + "' convert '" + source + "' '" +
                                                            target + "' --subformat 1 --yes 2>&1");
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. Status 1
    // therefore also shows that the program lived on to report the failed write.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("error has occured while trying to write"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(target), previous);
    EXPECT_FALSE(FileExists(target + ".~tmp"));
    std::remove(target.c_str());
    std::remove(source.c_str());
}

}  // namespace
