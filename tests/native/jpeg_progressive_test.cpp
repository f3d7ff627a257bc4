// Progressive JPEG files: cjpeg's progression and scan scripts of our own
// (spectral selection alone, successive approximation of DC and AC) read to
// exactly the pixels of the sequential file that jpegtran makes of the same
// coefficients, and within the usual tolerance of djpeg; the other processes
// keep their refusals; damaged scan headers, cut files, progress, abort and
// the corrupt-data question (failed allocations are in jpeg_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/testhooks.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "support/recordingprogress.h"
#include "thumbkp/formats/jpeg.h"
#include "thumbkp/formats/readimage.h"

namespace {

using jpegtest::Bytes;
using jpegtest::CjpegFile;
using jpegtest::JpegtranFile;
using testsupport::ExpectDamageCodes;

// Scan scripts for cjpeg -scans (components: first-last coefficient, Ah, Al).
const char SPECTRAL_ONLY_COLOUR[] =
    "0 1 2: 0-0, 0, 0;\n0: 1-5, 0, 0;\n2: 1-63, 0, 0;\n0: 6-63, 0, 0;\n1: 1-20, 0, 0;\n1: 21-63, 0, 0;\n";
const char APPROXIMATION_COLOUR[] =
    "0: 0-0, 0, 2;\n1: 0-0, 0, 1;\n2: 0-0, 0, 0;\n0: 0-0, 2, 1;\n0: 0-0, 1, 0;\n1: 0-0, 1, 0;\n"
    "0: 1-9, 0, 3;\n0: 10-63, 0, 2;\n0: 1-9, 3, 2;\n0: 1-63, 2, 1;\n0: 1-63, 1, 0;\n"
    "2: 1-63, 0, 1;\n1: 1-63, 0, 0;\n2: 1-63, 1, 0;\n";
const char SPECTRAL_ONLY_GREY[] = "0: 0-0, 0, 0;\n0: 1-2, 0, 0;\n0: 3-63, 0, 0;\n";
const char APPROXIMATION_GREY[] =
    "0: 0-0, 0, 3;\n0: 1-63, 0, 4;\n0: 0-0, 3, 2;\n0: 1-63, 4, 3;\n0: 0-0, 2, 1;\n0: 1-5, 3, 2;\n"
    "0: 6-63, 3, 2;\n0: 1-63, 2, 1;\n0: 0-0, 1, 0;\n0: 1-63, 1, 0;\n";

std::string ScriptOption(const char* script) {
    static int serial = 0;
    const std::string path = ScratchPath("scans-" + std::to_string(++serial) + ".txt");
    WriteFileBytes(path, Bytes(script, script + std::string(script).size()));
    return "-scans '" + path + "'";
}

// Offsets of the SOS segments of the whole file, found by walking segments and
// the entropy-coded data behind each scan header.
std::vector<size_t> ScanStarts(const Bytes& file) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xDA) starts.push_back(at);
    return starts;
}

class JpegProgressiveTest : public testsupport::FormatTest {
protected:
    void SetUp() override {
        if (!HaveProgram("cjpeg") || !HaveProgram("djpeg") || !HaveProgram("jpegtran"))
            GTEST_SKIP() << "cjpeg, djpeg and jpegtran are not installed";
        FormatTest::SetUp();
        colour_ = CjpegFile(jpegtest::TestPicture(40, 24), "-progressive -sample 2x2");
        ASSERT_FALSE(colour_.empty());
    }
    // Reads the bytes as a .jpg file; the picture of the image when one came.
    ErrorCode Read(const Bytes& file, RgbPicture* picture = nullptr, HWND progress = nullptr) {
        return jpegtest::ReadJpegBytes(file, picture, progress);
    }
    RgbPicture Pixels(const Bytes& file, const std::string& what = "") {
        RgbPicture picture;
        EXPECT_EQ(Read(file, &picture), ERR_NONE) << what;
        return picture;
    }
    // The progressive file reads exactly as jpegtran's sequential file of its
    // coefficients and within the tolerance of djpeg.
    void ExpectReadAsSequentialTwin(const Bytes& progressive, bool grey, const std::string& what) {
        ASSERT_FALSE(progressive.empty()) << what;
        ASSERT_NE(jpegtest::FindSegment(progressive, 0xC2), std::string::npos) << what;
        const Bytes sequential = JpegtranFile(progressive, "");
        ASSERT_FALSE(sequential.empty()) << what;
        ASSERT_NE(jpegtest::FindSegment(sequential, 0xC0), std::string::npos) << what;
        const RgbPicture ours = Pixels(progressive, what);
        EXPECT_EQ(ours, Pixels(sequential, what)) << what;
        const std::string path = ScratchPath("twin.jpg");
        WriteFileBytes(path, progressive);
        RgbPicture peer;
        ASSERT_TRUE(jpegtest::DjpegPicture(path, &peer)) << what;
        jpegtest::ExpectAgreement(ours, peer, grey, what);
    }

    Bytes colour_;
};

TEST_F(JpegProgressiveTest, CjpegProgressionsReadAsTheirSequentialTwins) {
    const struct {
        std::string options;
        bool grey;
    } cases[] = {
        {"-progressive", false},
        {"-progressive -sample 1x1", false},
        {"-progressive -sample 2x1 -quality 95", false},
        {"-progressive -sample 1x2 -quality 50", false},
        {"-progressive -restart 1", false},
        {"-progressive -restart 2B -sample 1x1", false},
        {"-progressive -grayscale", true},
        {"-progressive -grayscale -restart 1B -quality 95", true},
        {"-progressive -optimize -sample 2x2", false},
        {"-sample 2x2 " + ScriptOption(SPECTRAL_ONLY_COLOUR), false},
        {"-sample 1x1 -restart 1 " + ScriptOption(SPECTRAL_ONLY_COLOUR), false},
        {"-sample 2x2 " + ScriptOption(APPROXIMATION_COLOUR), false},
        {"-sample 1x1 -restart 3B " + ScriptOption(APPROXIMATION_COLOUR), false},
        {"-grayscale " + ScriptOption(SPECTRAL_ONLY_GREY), true},
        {"-grayscale " + ScriptOption(APPROXIMATION_GREY), true},
        {"-grayscale -restart 1 " + ScriptOption(APPROXIMATION_GREY), true},
    };
    const int sizes[][2] = {{61, 37}, {1, 1}, {17, 9}, {33, 70}, {160, 96}};
    for (const auto& c : cases)
        for (const auto& size : sizes) {
            const std::string what = c.options + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
            ExpectReadAsSequentialTwin(CjpegFile(jpegtest::TestPicture(size[0], size[1]), c.options), c.grey, what);
        }
}

TEST_F(JpegProgressiveTest, SequentialFilesMadeProgressiveReadTheSame) {
    // jpegtran's progression of a sequential file keeps its coefficients.
    for (const char* options : {"-sample 2x2", "-sample 1x1 -restart 1", "-grayscale", "-sample 2x1 -quality 90"}) {
        const Bytes sequential = CjpegFile(jpegtest::TestPicture(61, 37, 3), options);
        const Bytes progressive = JpegtranFile(sequential, "-progressive");
        ASSERT_NE(jpegtest::FindSegment(progressive, 0xC2), std::string::npos) << options;
        EXPECT_EQ(Pixels(progressive, options), Pixels(sequential, options)) << options;
    }
}

TEST_F(JpegProgressiveTest, OtherProcessesKeepTheirRefusals) {
    // Arithmetic coding, sequential and progressive.
    EXPECT_EQ(Read(CjpegFile(jpegtest::TestPicture(40, 24), "-arithmetic")), ERR_JPEG_UNSUPPORTED_SOF);
    EXPECT_EQ(Read(CjpegFile(jpegtest::TestPicture(40, 24), "-arithmetic -progressive")), ERR_JPEG_UNSUPPORTED_SOF);
    const size_t sof = jpegtest::FindSegment(colour_, 0xC2);
    ExpectDamageCodes(ReadJpeg, colour_, "refused.jpg", {
        {"lossless", [=](Bytes& f) { f[sof + 1] = 0xC3; }, ERR_JPEG_UNSUPPORTED_SOF},
        {"hierarchical progressive", [=](Bytes& f) { f[sof + 1] = 0xC6; }, ERR_JPEG_UNSUPPORTED_SOF},
        {"12-bit samples", [=](Bytes& f) { f[sof + 4] = 12; }, ERR_JPEG_PRECISION},
    });
}

TEST_F(JpegProgressiveTest, DamagedScansHaveTheirCodes) {
    const std::vector<size_t> scans = ScanStarts(colour_);
    ASSERT_GE(scans.size(), 3u);
    // cjpeg's progression: DC of all three components first, then AC bands.
    const size_t dc = scans[0];
    const size_t ac = scans[1];
    ASSERT_EQ(colour_[dc + 4], 3);
    ASSERT_EQ(colour_[ac + 4], 1);
    const size_t dcBand = dc + 5 + 2 * 3;  // Ss, Se, Ah/Al behind the component list
    const size_t acBand = ac + 5 + 2;
    const Bytes sof0 = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
    ExpectDamageCodes(ReadJpeg, colour_, "damaged.jpg", {
        {"DC scan with AC coefficients", [=](Bytes& f) { f[dcBand + 1] = 5; }, ERR_JPEG_CORRUPT},
        {"AC band ending before it starts", [=](Bytes& f) { f[acBand] = 9, f[acBand + 1] = 3; }, ERR_JPEG_CORRUPT},
        {"AC band past 63", [=](Bytes& f) { f[acBand + 1] = 64; }, ERR_JPEG_CORRUPT},
        {"AC scan of two components",
         [=](Bytes& f) { f[dcBand] = 1, f[dcBand + 1] = 63; }, ERR_JPEG_CORRUPT},
        {"refinement of more than one bit", [=](Bytes& f) { f[acBand + 2] = 0x20; }, ERR_JPEG_CORRUPT},
        {"bit 14", [=](Bytes& f) { f[dcBand + 2] = 0x0E; }, ERR_JPEG_CORRUPT},
        {"component listed twice", [=](Bytes& f) { f[dc + 7] = f[dc + 5]; }, ERR_JPEG_TOO_MANY_COMPONENTS},
        {"frame marker between scans",
         [=](Bytes& f) { f.insert(f.begin() + (long)ac, sof0.begin(), sof0.end()); }, ERR_JPEG_UNEXPECTED_MARKER},
        {"restart marker between scans",
         [=](Bytes& f) { f.insert(f.begin() + (long)ac, {0xFF, 0xD0}); }, ERR_JPEG_UNEXPECTED_MARKER},
    });
}

TEST_F(JpegProgressiveTest, AtMostFiveHundredScans) {
    // Copies of the first scan (with the tables before it) in front of EOI:
    // 500 scans decode, 501 do not.
    const std::vector<size_t> scans = ScanStarts(colour_);
    const size_t tables = jpegtest::FindSegment(colour_, 0xC4);
    ASSERT_LT(tables, scans[0]);
    const Bytes scan(colour_.begin() + (long)tables, colour_.begin() + (long)scans[1]);
    for (size_t total : {(size_t)500, (size_t)501}) {
        Bytes file(colour_.begin(), colour_.end() - 2);
        for (size_t n = scans.size(); n < total; ++n) file.insert(file.end(), scan.begin(), scan.end());
        file.insert(file.end(), {0xFF, 0xD9});
        EXPECT_EQ(Read(file), total == 500 ? ERR_NONE : ERR_JPEG_CORRUPT) << total;
    }
}

TEST_F(JpegProgressiveTest, CutFilesCompleteTheirImage) {
    const Bytes greyFile = CjpegFile(jpegtest::TestPicture(40, 24), "-progressive -grayscale -restart 1");
    for (const Bytes* file : {(const Bytes*)&colour_, &greyFile}) {
        const std::vector<size_t> scans = ScanStarts(*file);
        const size_t data = jpegtest::SegmentStarts(*file).back();
        const RgbPicture whole = Pixels(*file);
        // Cut in a later scan, a grey picture is never further from the whole
        // than its first scan alone: every coefficient that came is the
        // file's, and an MCU cut short takes nothing from the missing data.
        // (In colour the errors of luma and chroma may cancel in a pixel.)
        const bool grey = file == &greyFile;
        const Bytes firstScan(file->begin(), file->begin() + (long)scans[1]);
        const double firstScanPsnr = jpegtest::Compare(Pixels(firstScan), whole).psnr;
        for (size_t cut = 2; cut < file->size(); ++cut) {
            RgbPicture picture;
            const ErrorCode code = Read(Bytes(file->begin(), file->begin() + (long)cut), &picture);
            // Before the first scan header there is no image; inside it
            // the missing bytes are zeros like any others.
            if (cut <= scans[0]) {
                EXPECT_NE(code, ERR_NONE) << cut;
            }
            if (cut < data) continue;
            ASSERT_EQ(code, ERR_NONE) << cut;
            EXPECT_EQ(picture.width, 40) << cut;
            EXPECT_EQ(picture.height, 24) << cut;
            if (grey && cut >= scans[1]) {
                EXPECT_GE(jpegtest::Compare(picture, whole).psnr, firstScanPsnr - 0.01) << cut;
            }
        }
        // Cut in front of a scan: the scans before it, as if the file ended
        // there with EOI.
        for (size_t at : scans) {
            if (at < data) continue;
            Bytes ended(file->begin(), file->begin() + (long)at);
            const RgbPicture cut = Pixels(ended);
            ended.insert(ended.end(), {0xFF, 0xD9});
            EXPECT_EQ(cut, Pixels(ended)) << at;
        }
        // Only the missing EOI: the whole image.
        EXPECT_EQ(Pixels(Bytes(file->begin(), file->end() - 2)), whole);
    }
}

TEST_F(JpegProgressiveTest, ProgressOverScansThenRowsAndAbort) {
    const Bytes file = CjpegFile(jpegtest::TestPicture(40, 40), "-progressive -sample 2x2");
    testsupport::RecordingProgress progress;
    EXPECT_EQ(Read(file, nullptr, progress.window), ERR_NONE);
    ASSERT_GE(progress.reports.size(), 10u);
    EXPECT_EQ(progress.reports.front(), 0u);
    // The rows made into pixels: 16 of 40 at a time, from 50 on.
    const std::vector<WPARAM> rows(progress.reports.end() - 3, progress.reports.end());
    EXPECT_EQ(rows, (std::vector<WPARAM>{70, 90, 100}));
    for (size_t n = 1; n < progress.reports.size(); ++n) {
        EXPECT_GE(progress.reports[n], progress.reports[n - 1]) << n;
        if (n + 3 < progress.reports.size()) {
            EXPECT_LT(progress.reports[n], 50u) << n;
        }
    }
    for (size_t abortAt : {(size_t)2, (size_t)7, progress.reports.size() - 1}) {
        testsupport::RecordingProgress aborted;
        aborted.abortAt = abortAt;
        EXPECT_EQ(Read(file, nullptr, aborted.window), ERR_ABORTED) << abortAt;
        EXPECT_EQ(aborted.reports.size(), abortAt);
    }
}

int questions = 0;
int answer = IDNO;
int Ask(HWND, const char*, const char*, UINT) {
    ++questions;
    return answer;
}

TEST_F(JpegProgressiveTest, CorruptScansAskOnceForTheWholeFile) {
    // Every data byte of every scan 0xFF (stuffed): every code runs past 16 bits.
    Bytes corrupt = colour_;
    const std::vector<size_t> scans = ScanStarts(corrupt);
    for (size_t s = 0; s < scans.size(); ++s) {
        const size_t from = scans[s] + 2 + ((size_t)corrupt[scans[s] + 2] << 8 | corrupt[scans[s] + 3]);
        size_t to = from;
        while (to + 1 < corrupt.size() && !(corrupt[to] == 0xFF && corrupt[to + 1] != 0)) ++to;
        for (size_t at = from; at + 1 < to; at += 2) corrupt[at] = 0xFF, corrupt[at + 1] = 0x00;
    }
    const MessageBoxHandler previous = SetMessageBoxHandler(Ask);
    questions = 0;
    answer = IDNO;
    EXPECT_EQ(Read(corrupt), ERR_ABORTED);
    EXPECT_EQ(questions, 1);
    questions = 0;
    answer = IDYES;
    RgbPicture picture;
    EXPECT_EQ(Read(corrupt, &picture), ERR_NONE);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(picture.width, 40);
    SetMessageBoxHandler(previous);
}

}  // namespace
