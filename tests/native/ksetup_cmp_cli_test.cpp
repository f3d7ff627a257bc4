// thumbkp-cmp from the shell: packing, listing and expanding archives with
// the installer's checks, texts and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "support/ksetupdata.h"
#include "support/lhafiles.h"
#include "support/shellcommand.h"

namespace {

using testsupport::ReadBytes;
using testsupport::Shell;
using testsupport::WriteBytes;

// Runs the thumbkp-cmp binary through the shell and judges it by exit status, printed text and the
// files it leaves. Each test works in its own scratch directory: inputs are written there, packed
// into an archive, and expanded into an "out" subfolder whose bytes are compared with the inputs.
// The last test then edits the archive's bytes in place, so each damaged archive there derives
// from the one packed before it. Exit 2 is expected for a command the tool refuses outright, 1 for
// an expand that fails.
const std::string kCmp = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cmp";

void SetModified(const std::string& path, time_t when) {
    struct utimbuf times;
    times.actime = times.modtime = when;
    utime(path.c_str(), &times);
}

// A missing file gives -1, which equals none of the stamps used here, so a member that was not
// expanded fails the comparison.
time_t Modified(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
}

TEST(KsetupCmpTool, PackListExpandKeepsBytesAndStamps) {
    const std::string directory = testsupport::ScratchDirectory("cmp-tool");
    struct File {
        const char* name;
        std::vector<uint8_t> bytes;
        time_t stamp;
    };
    // The stamps are compared exactly and all are even seconds, so they would survive even the
    // two-second steps of DOS times. The empty file covers a member without data.
    const File files[] = {
        {"readme.txt", testsupport::SampleText(), 1500000000},
        {"empty.dat", {}, 1600000000},
        {"noise.bin", testsupport::RandomBytes(30000, 3), 1234567890},
    };
    std::string arguments;
    for (const File& file : files) {
        const std::string path = directory + "/" + file.name;
        WriteBytes(path, file.bytes);
        SetModified(path, file.stamp);
        arguments += " '" + path + "'";
    }
    const std::string archive = directory + "/TEST1.CMP";
    ASSERT_EQ(0, Shell(kCmp + " pack '" + archive + "'" + arguments).status);
    const auto list = Shell(kCmp + " list '" + archive + "'");
    ASSERT_EQ(0, list.status);
    // The inputs have lower-case names; the archive holds them in upper case, and expand creates
    // them that way too.
    EXPECT_NE(std::string::npos, list.out.find("README.TXT"));
    EXPECT_NE(std::string::npos, list.out.find("EMPTY.DAT"));
    EXPECT_NE(std::string::npos, list.out.find("NOISE.BIN"));
    // The archive ends with the end byte.
    EXPECT_EQ(0, ReadBytes(archive).back());

    const std::string out = directory + "/out";
    Shell("mkdir -p '" + out + "'");
    ASSERT_EQ(0, Shell(kCmp + " expand '" + archive + "' '" + out + "'").status);
    for (const File& file : files) {
        std::string upper = file.name;
        // toupper is undefined for negative values, hence the cast to unsigned char first.
        for (char& c : upper) c = (char)toupper((unsigned char)c);
        SCOPED_TRACE(upper);
        EXPECT_EQ(file.bytes, ReadBytes(out + "/" + upper));
        EXPECT_EQ(file.stamp, Modified(out + "/" + upper));
    }
}

TEST(KsetupCmpTool, SingleMemberSetupInf) {
    const std::string directory = testsupport::ScratchDirectory("cmp-single");
    const std::string inf = directory + "/setup.inf";
    const std::string text = "[General]\r\nAppName=Thumbkeep\r\n";
    WriteBytes(inf, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string packed = directory + "/packed.inf";
    ASSERT_EQ(0, Shell(kCmp + " pack --single '" + packed + "' '" + inf + "'").status);
    // No end byte: the file ends with the member's data.
    const std::vector<uint8_t> bytes = ReadBytes(packed);
    ASSERT_GT(bytes.size(), 2u);
    // Byte 0 counts the header after its first two bytes, and bytes 2 and 3 hold the packed size,
    // low byte first. A header byte of 27 with size bytes 28 and 0 means 2 + 27 + 28 = 57 bytes;
    // an end byte would make the file one longer.
    EXPECT_EQ(bytes.size(), 2u + bytes[0] + (bytes[2] | bytes[3] << 8));
    Shell("mkdir -p '" + directory + "/out'");
    ASSERT_EQ(0, Shell(kCmp + " expand '" + packed + "' '" + directory + "/out'").status);
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), ReadBytes(directory + "/out/SETUP.INF"));
    // --single takes exactly one file.
    EXPECT_EQ(2, Shell(kCmp + " pack --single '" + packed + "' '" + inf + "' '" + inf + "' 2>/dev/null").status);
}

TEST(KsetupCmpTool, RefusesAndReports) {
    const std::string directory = testsupport::ScratchDirectory("cmp-refuse");
    const std::string longName = directory + "/toolongname.txt";
    WriteBytes(longName, {1, 2, 3});
    // "toolongname" has eleven characters before the dot, where an 8.3 name allows eight.
    EXPECT_EQ(2, Shell(kCmp + " pack '" + directory + "/A.CMP' '" + longName + "' 2>/dev/null").status);
    EXPECT_EQ(2, Shell(kCmp + " unknown 2>/dev/null").status);

    // A wrong CRC: the text on stderr, exit 1, and the file is left.
    const std::string good = directory + "/GOOD.TXT";
    const std::vector<uint8_t> text = testsupport::SampleText();
    WriteBytes(good, text);
    const std::string archive = directory + "/B.CMP";
    ASSERT_EQ(0, Shell(kCmp + " pack '" + archive + "' '" + good + "'").status);
    std::vector<uint8_t> bytes = ReadBytes(archive);
    bytes[2 + 12] ^= 0xFF;  // the CRC's low byte
    // The header checksum is the sum, modulo 256, of the bytes[0] bytes from offset 2. It covers
    // the CRC field just changed, so it is computed again; otherwise expand would stop at the
    // header and never compare the data's CRC.
    unsigned sum = 0;
    for (unsigned index = 0; index < bytes[0]; ++index) sum += bytes[2 + index];
    bytes[1] = (uint8_t)sum;
    WriteBytes(archive, bytes);
    Shell("mkdir -p '" + directory + "/out'");
    const auto run = Shell(kCmp + " expand '" + archive + "' '" + directory + "/out' 2>&1");
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.out.find("There was a CRC error. The files on this disk are corrupt."));
    EXPECT_EQ(text, ReadBytes(directory + "/out/GOOD.TXT"));

    // A header checksum that does not match, and an archive cut short.
    bytes[1] ^= 1;
    // Flipping one bit of the stored sum makes the header itself fail.
    WriteBytes(archive, bytes);
    const auto damaged = Shell(kCmp + " expand '" + archive + "' '" + directory + "/out' 2>&1");
    EXPECT_EQ(1, damaged.status);
    EXPECT_NE(std::string::npos, damaged.out.find("There was a CRC error."));
    // The second flip restores the matching sum, so the header is no longer the fault. The data
    // CRC is still wrong, yet the read error has to be the one reported once half the bytes are
    // gone.
    bytes[1] ^= 1;
    bytes.resize(bytes.size() / 2);
    WriteBytes(archive, bytes);
    const auto cut = Shell(kCmp + " expand '" + archive + "' '" + directory + "/out' 2>&1");
    EXPECT_EQ(1, cut.status);
    EXPECT_NE(std::string::npos, cut.out.find("An error occurred while trying to read from the file."));
}

}  // namespace
