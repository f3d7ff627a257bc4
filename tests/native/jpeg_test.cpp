// JPEG reading: a hand-edited file for each refusal, the first-byte rule,
// files without a JFIF segment, flat grey's colour, the image layout,
// quantisation tables that outlive a call, the inverse DCT against a
// double-precision one, the corrupt-data question, cut files, progress,
// aborts and memory. The files start as cjpeg makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/testhooks.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "support/recordingprogress.h"
#include "thumbkp/codecs/jpeg/jpegidct.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/jpeg.h"
#include "thumbkp/formats/readimage.h"

namespace {

using jpegtest::Bytes;
using jpegtest::CjpegFile;
using jpegtest::FindSegment;
using jpegtest::SegmentBytes;
using jpegtest::SegmentStarts;
using testsupport::DamageCase;
using testsupport::ExpectDamageCodes;

// Takes the file by value, so the caller's bytes stay as they were and a case writes f =
// Inserted(f, ...). Offsets at or behind the insertion point move up by bytes.size(); a case that
// edits and inserts has to allow for that.
Bytes Inserted(Bytes file, size_t at, const Bytes& bytes) {
    file.insert(file.begin() + (long)at, bytes.begin(), bytes.end());
    return file;
}

// Where the entropy-coded data begins.
size_t DataStart(const Bytes& file) { return SegmentStarts(file).back(); }

// Makes a fresh colour file and a fresh grey file for each test. The tests edit copies, so offsets
// found in colour_ or grey_ stay valid through a whole test.
class JpegReadTest : public testsupport::FormatTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and the test body does not run, so a machine
        // without the tools reports a skip instead of failures on empty files.
        if (!HaveProgram("cjpeg") || !HaveProgram("djpeg")) GTEST_SKIP() << "cjpeg and djpeg are not installed";
        FormatTest::SetUp();
        // With 2 x 2 sampling an MCU covers 16 x 16 pixels, so 40 x 24 takes 3 x 2 MCUs, of which
        // the right column and the bottom row are only half inside the picture.
        colour_ = CjpegFile(jpegtest::TestPicture(40, 24), "-quality 75 -sample 2x2");
        grey_ = CjpegFile(jpegtest::TestPicture(40, 24), "-quality 75 -grayscale");
        ASSERT_FALSE(colour_.empty());
        ASSERT_FALSE(grey_.empty());
    }
    // Reads the bytes as a .jpg file; the picture of the image when one came.
    ErrorCode Read(const Bytes& file, RgbPicture* picture = nullptr, HWND progress = nullptr) {
        return jpegtest::ReadJpegBytes(file, picture, progress);
    }
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a
    // failed read the test goes on with whatever picture holds, so a comparison that follows may
    // fail as well.
    RgbPicture Pixels(const Bytes& file) {
        RgbPicture picture;
        EXPECT_EQ(Read(file, &picture), ERR_NONE);
        return picture;
    }

    Bytes colour_;
    Bytes grey_;
};

TEST_F(JpegReadTest, EachRefusalOfAHandEditedFileHasItsCode) {
    // The offsets point at the 0xFF of a marker: +1 is its code, +2 and +3 the length. In the
    // frame header +4 is the precision, +5 the height, +7 the width, +9 the component count, then
    // three bytes a component: id, sampling factors, quantisation table. The sampling factors of
    // the three components are thus at +11, +14 and +17.
    const size_t sof = FindSegment(colour_, 0xC0);
    const size_t sos = FindSegment(colour_, 0xDA);
    const size_t dht = FindSegment(colour_, 0xC4);
    const size_t dqt = FindSegment(colour_, 0xDB);
    const size_t app0 = FindSegment(colour_, 0xE0);
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(sos, std::string::npos);
    const Bytes sofSegment(colour_.begin() + (long)sof, colour_.begin() + (long)(sof + SegmentBytes(colour_, sof)));
    // Each edit has to start from the undamaged file, since the offsets were taken there and some
    // cases shorten it. Where a case changes a count it also sets the matching length, so that the
    // length check does not answer first: 8 + 3 * 2 = 14 for two frame components, 6 + 2 * 5 = 16
    // for five scan components. The Huffman case sets two of the sixteen counts to 255, and 510
    // alone is above 256.
    ExpectDamageCodes(ReadJpeg, colour_, "damaged.jpg", {
        {"first byte neither 0xFF nor 0xD8", [](Bytes& f) { f[0] = 0x00; }, ERR_BAD_JPEG},
        {"file ends before the frame", [](Bytes& f) { f.resize(2); }, ERR_BAD_JPEG},
        {"file ends before the scan", [=](Bytes& f) { f.resize(sof + SegmentBytes(f, sof)); }, ERR_BAD_JPEG},
        {"DC table number 4", [=](Bytes& f) { f[dht + 4] = 0x04; }, ERR_JPEG_BAD_HUFFMAN_INDEX},
        {"AC table number 4", [=](Bytes& f) { f[dht + 4] = 0x14; }, ERR_JPEG_BAD_HUFFMAN_INDEX},
        {"scan's DC table 4", [=](Bytes& f) { f[sos + 6] = 0x40; }, ERR_JPEG_BAD_HUFFMAN_INDEX},
        {"scan's AC table 5", [=](Bytes& f) { f[sos + 6] = 0x05; }, ERR_JPEG_BAD_HUFFMAN_INDEX},
        {"quantisation table number 4", [=](Bytes& f) { f[dqt + 4] = 0x04; }, ERR_JPEG_BAD_QUANT_INDEX},
        {"frame's quantisation table 4", [=](Bytes& f) { f[sof + 12] = 4; }, ERR_JPEG_BAD_QUANT_INDEX},
        {"restart interval of length 5",
         [](Bytes& f) { f = Inserted(f, 2, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}); }, ERR_JPEG_BAD_RESTART_LENGTH},
        {"Huffman counts above 256", [=](Bytes& f) { f[dht + 19] = 0xFF, f[dht + 20] = 0xFF; }, ERR_JPEG_CORRUPT_HUFFMAN},
        {"height 0", [=](Bytes& f) { f[sof + 5] = f[sof + 6] = 0; }, ERR_JPEG_NO_IMAGE_INFO},
        {"width 0", [=](Bytes& f) { f[sof + 7] = f[sof + 8] = 0; }, ERR_JPEG_NO_IMAGE_INFO},
        {"no components", [=](Bytes& f) { f[sof + 9] = 0; }, ERR_JPEG_NO_IMAGE_INFO},
        {"frame header length", [=](Bytes& f) { ++f[sof + 3]; }, ERR_JPEG_BAD_SOF},
        {"scan header length", [=](Bytes& f) { ++f[sos + 3]; }, ERR_JPEG_TOO_MANY_COMPONENTS},
        {"no scan components", [=](Bytes& f) { f[sos + 4] = 0; }, ERR_JPEG_TOO_MANY_COMPONENTS},
        {"five scan components", [=](Bytes& f) { f[sos + 4] = 5, f[sos + 3] = 16; }, ERR_JPEG_TOO_MANY_COMPONENTS},
        {"unknown component selector", [=](Bytes& f) { f[sos + 5] = 0x77; }, ERR_JPEG_TOO_MANY_COMPONENTS},
        {"TEM among the headers", [](Bytes& f) { f = Inserted(f, 2, {0xFF, 0x01}); }, ERR_JPEG_UNEXPECTED_MARKER},
        {"RST0 among the headers", [](Bytes& f) { f = Inserted(f, 2, {0xFF, 0xD0}); }, ERR_JPEG_UNEXPECTED_MARKER},
        {"EOI before SOS", [=](Bytes& f) { f = Inserted(f, sos, {0xFF, 0xD9}); }, ERR_JPEG_UNEXPECTED_MARKER},
        {"second SOF before SOS", [=](Bytes& f) { f = Inserted(f, sos, sofSegment); }, ERR_JPEG_UNEXPECTED_MARKER},
        {"two components", [=](Bytes& f) { f[sof + 9] = 2, f[sof + 3] = 14; }, ERR_JPEG_UNKNOWN_COLORSPACE},
        {"four components", [=](Bytes& f) { f[sof + 9] = 4, f[sof + 3] = 20; }, ERR_JPEG_UNKNOWN_COLORSPACE},
        {"JFIF 2.0", [=](Bytes& f) { f[app0 + 9] = 2; }, ERR_JPEG_UNKNOWN_JFIF_VERSION},
        {"12-bit samples", [=](Bytes& f) { f[sof + 4] = 12; }, ERR_JPEG_PRECISION},
        {"sampling factor 4", [=](Bytes& f) { f[sof + 11] = 0x41; }, ERR_JPEG_UNSUPPORTED_SAMPLING},
        {"sampling factor 0", [=](Bytes& f) { f[sof + 14] = 0x10; }, ERR_JPEG_UNSUPPORTED_SAMPLING},
        {"SOS before SOF", [](Bytes& f) { f = Inserted(f, 2, {0xFF, 0xDA}); }, ERR_JPEG_UNSUPPORTED_SOF},
        {"lossless SOF3", [=](Bytes& f) { f[sof + 1] = 0xC3; }, ERR_JPEG_UNSUPPORTED_SOF},
        {"EOI first", [](Bytes& f) { f = Inserted(f, 2, {0xFF, 0xD9}); }, ERR_JPEG_UNSUPPORTED_SOF},
        // 65535 x 65535 colour pixels do not fit the 32-bit layout.
        {"frame too large", [=](Bytes& f) { f[sof + 5] = f[sof + 6] = f[sof + 7] = f[sof + 8] = 0xFF; }, ERR_BAD_JPEG},
    });

    // Two scan components of a one-component frame (both naming it).
    const size_t greySos = FindSegment(grey_, 0xDA);
    ExpectDamageCodes(ReadJpeg, grey_, "damaged.jpg", {
        {"more scan components than the frame has",
         [=](Bytes& f) {
             // The erased bytes lie behind greySos, so the offset still serves for the insertion.
             // The new header's length is 6 + 2 * 2 = 10, right for two components, which leaves
             // their number as the thing to refuse.
             f.erase(f.begin() + (long)greySos, f.begin() + (long)(greySos + SegmentBytes(f, greySos)));
             f = Inserted(f, greySos, {0xFF, 0xDA, 0x00, 0x0A, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x3F, 0x00});
         },
         ERR_JPEG_TOO_MANY_COMPONENTS},
    });

    // 3 x 3 luma blocks and two chroma blocks: 11 blocks in an MCU.
    const Bytes single = CjpegFile(jpegtest::TestPicture(40, 24), "-sample 1x1");
    const size_t singleSof = FindSegment(single, 0xC0);
    // Factor 3 is within what the reader takes, as only 4 and 0 are refused above, so it is the
    // sum 9 + 1 + 1 that fails. The JPEG standard allows at most ten blocks in an interleaved MCU.
    ExpectDamageCodes(ReadJpeg, single, "damaged.jpg", {
        {"11 blocks in an MCU", [=](Bytes& f) { f[singleSof + 11] = 0x33; }, ERR_JPEG_SAMPLING_TOO_LARGE},
    });

    const Bytes restarts = CjpegFile(jpegtest::TestPicture(40, 24), "-restart 1B");
    // The search begins in the entropy-coded data, where a data byte 0xFF is followed by a stuffed
    // 0; 0xFF 0xD0 there can only be the marker. In the headers the same two bytes could be part
    // of a table.
    size_t rst = DataStart(restarts);
    while (rst + 1 < restarts.size() && !(restarts[rst] == 0xFF && restarts[rst + 1] == 0xD0)) ++rst;
    // Without any RST0 the loop stops at the last byte; the case below would then edit a byte past
    // the end.
    ASSERT_LT(rst + 1, restarts.size());
    ExpectDamageCodes(ReadJpeg, restarts, "damaged.jpg", {
        {"RST1 where RST0 belongs", [=](Bytes& f) { f[rst + 1] = 0xD1; }, ERR_JPEG_UNEXPECTED_MARKER},
    });

    // 48 wide with Y 3 x 1, Cb 2 x 1, Cr 1 x 1: Cb would take one and a half
    // pixels a sample, found when the first row of MCUs is upsampled (the
    // data, laid out for other factors, may well be corrupt meanwhile).
    const Bytes wide = CjpegFile(jpegtest::TestPicture(48, 16), "-sample 1x1");
    const size_t wideSof = FindSegment(wide, 0xC0);
    // Answers Yes to the corrupt-data question, because No would end the read with ERR_ABORTED
    // before the upsampling finds the fractional factor.
    const MessageBoxHandler previous = SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return IDYES; });
    ExpectDamageCodes(ReadJpeg, wide, "damaged.jpg", {
        {"fractional sampling",
         [=](Bytes& f) { f[wideSof + 11] = 0x31, f[wideSof + 14] = 0x21, f[wideSof + 17] = 0x11; },
         ERR_JPEG_FRACTIONAL_SAMPLING},
    });
    SetMessageBoxHandler(previous);
    // These are real arithmetic-coded files with their own frame markers, unlike the cases above
    // that only change the marker in front of Huffman-coded data.
    EXPECT_EQ(Read(CjpegFile(jpegtest::TestPicture(40, 24), "-arithmetic -progressive")), ERR_JPEG_UNSUPPORTED_SOF);
    EXPECT_EQ(Read(CjpegFile(jpegtest::TestPicture(40, 24), "-arithmetic")), ERR_JPEG_UNSUPPORTED_SOF);
}

TEST_F(JpegReadTest, GreyAndColourFilesGiveTheirLayouts) {
    for (const Bytes* file : {&grey_, &colour_}) {
        const std::string path = ScratchPath("layout.jpg");
        WriteFileBytes(path, *file);
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &image, READTYPE_JIF, nullptr, 0, FALSE), ERR_NONE);
        const imagingtest::ImageView view = imagingtest::View(image);
        MemFree(image);
        const bool grey = file == &grey_;
        EXPECT_EQ(view.width(), 40u);
        EXPECT_EQ(view.height(), 24u);
        EXPECT_EQ(view.bits(), grey ? 8u : 24u);
        EXPECT_EQ(view.header().biClrUsed, grey ? 256u : 0u);
        EXPECT_EQ(view.header().biXPelsPerMeter, 0);
        EXPECT_EQ(view.header().biYPelsPerMeter, 0);
        // The palette is checked for the grey file alone, the colour image having none. Entry n is
        // the grey n, so a pixel byte is its own grey level.
        for (DWORD level = 0; grey && level < 256; ++level) {
            EXPECT_EQ(view.color(level).rgbRed, level);
            EXPECT_EQ(view.color(level).rgbGreen, level);
            EXPECT_EQ(view.color(level).rgbBlue, level);
        }
    }
}

TEST_F(JpegReadTest, FlatGreyDecodesWithChromaCentredAtHalfALevel) {
    // Y 100, Cb = Cr = 128, every block's AC 0 at quality 100.
    RgbPicture picture = Pixels(CjpegFile(jpegtest::FlatPicture(19, 11, 100, 100, 100), "-quality 100 -sample 1x1"));
    // Guards the indexing below: three bytes a pixel without padding between rows, 627 bytes for
    // 19 x 11, although neither side is a multiple of 8.
    ASSERT_EQ(picture.rgb.size(), 19u * 11u * 3u);
    for (size_t pixel = 0; pixel < 19 * 11; ++pixel) {
        // Chroma 128 counts as 0.5 above a centre of 127.5. Red is 100 + 1.402 * 0.5 = 100.70,
        // green 100 - (0.344 + 0.714) * 0.5 = 99.47 and blue 100 + 1.772 * 0.5 = 100.89, which
        // round to 101, 99 and 101. A centre of 128 would give 100 in all three.
        EXPECT_EQ(picture.rgb[3 * pixel], 101) << pixel;
        EXPECT_EQ(picture.rgb[3 * pixel + 1], 99) << pixel;
        EXPECT_EQ(picture.rgb[3 * pixel + 2], 101) << pixel;
    }
}

TEST_F(JpegReadTest, StartsAndSegmentsTheReaderDoesNotNeed) {
    const RgbPicture whole = Pixels(colour_);
    // The first 0xFF missing: 0xD8 passes as a byte before the first marker.
    EXPECT_EQ(Pixels(Bytes(colour_.begin() + 1, colour_.end())), whole);
    // No JFIF segment: three components are YCbCr all the same.
    Bytes noApp0 = colour_;
    const size_t app0 = FindSegment(noApp0, 0xE0);
    ASSERT_NE(app0, std::string::npos);
    noApp0.erase(noApp0.begin() + (long)app0, noApp0.begin() + (long)(app0 + SegmentBytes(noApp0, app0)));
    EXPECT_EQ(Pixels(noApp0), whole);
    // A comment and an unknown application segment are skipped.
    const Bytes extra = Inserted(colour_, 2, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xFF, 0xE5, 0x00, 0x02});
    // The added bytes also put a fill byte 0xFF in front of the 0xFF 0xE5 marker, and that
    // segment's length of 2 counts only the length field, so its payload is empty.
    EXPECT_EQ(Pixels(extra), whole);
}

TEST_F(JpegReadTest, QuantisationTablesOutliveTheCall) {
    // The same file without its DQT segments uses what the last file defined.
    Bytes withoutDqt = colour_;
    // Searches again from the start after each erasure, since the segments behind the gap have
    // moved; the loop ends when no DQT is left.
    for (size_t at; (at = FindSegment(withoutDqt, 0xDB)) != std::string::npos;)
        withoutDqt.erase(withoutDqt.begin() + (long)at, withoutDqt.begin() + (long)(at + SegmentBytes(withoutDqt, at)));
    // Has to come before the first read of withoutDqt: this read leaves behind the tables that the
    // stripped file then uses.
    const RgbPicture whole = Pixels(colour_);
    EXPECT_EQ(Pixels(withoutDqt), whole);
    const Bytes other = CjpegFile(jpegtest::TestPicture(40, 24, 2), "-quality 20 -sample 2x2");
    // Read only for the tables it leaves. The same coefficients of withoutDqt are then scaled by
    // the steps of quality 20 and give other pixels.
    Pixels(other);
    EXPECT_NE(Pixels(withoutDqt), whole);
    // Puts the first tables back, which shows that the difference came from the tables and not
    // from the stripped file.
    Pixels(colour_);
    EXPECT_EQ(Pixels(withoutDqt), whole);
}

// The corrupt-data question as the user sees it, and the answer given.
struct Question {
    // Static because Ask is installed as a plain function, without an object to carry its state.
    // The values outlive a test, so count and answer are set before the reads that depend on them.
    static int count;
    static int answer;
    static std::string caption;
    static std::string text;
    static UINT type;
    static bool ownerWasFocus;
    static int Ask(HWND owner, const char* message, const char* title, UINT kind) {
        ++count;
        caption = title;
        text = message;
        type = kind;
        // Compared while the question is being asked, as the focus may have changed by the time
        // the test looks.
        ownerWasFocus = owner == GetFocus();
        return answer;
    }
};
int Question::count = 0;
int Question::answer = IDYES;
std::string Question::caption;
std::string Question::text;
UINT Question::type = 0;
bool Question::ownerWasFocus = false;

TEST_F(JpegReadTest, CorruptStreamAsksOnceAndNoEndsTheRead) {
    // Every data byte 0xFF (stuffed): every code runs past 16 bits.
    Bytes corrupt = colour_;
    // Writes pairs and stops short of the last two bytes, so EOI stays. With data at 600 in a file
    // of 610 bytes the last pair goes to 606 and 607; with 611 bytes one old data byte remains at
    // 608. The stuffed 0 keeps each 0xFF from being taken for a marker.
    for (size_t at = DataStart(corrupt); at + 3 < corrupt.size(); at += 2) corrupt[at] = 0xFF, corrupt[at + 1] = 0x00;
    // Only EXPECTs stand between here and the restoring call at the end: a failed ASSERT would
    // return early and leave Ask installed for the tests that follow.
    const MessageBoxHandler previous = SetMessageBoxHandler(Question::Ask);
    Question::count = 0;
    Question::answer = IDNO;
    // Counted just before the read, so that the comparison after the abort shows whether the
    // abandoned decode gave back its handles and heap blocks.
    const int handles = MemHandlesInUse();
    const size_t blocks = HeapLiveBlocks();
    EXPECT_EQ(Read(corrupt), ERR_ABORTED);
    EXPECT_EQ(Question::count, 1);
    EXPECT_EQ(MemHandlesInUse(), handles);
    EXPECT_EQ(HeapLiveBlocks(), blocks);
    EXPECT_EQ(Question::caption, "JPEG File Error");
    EXPECT_EQ(Question::text,
              "This JPEG file is corrupted!\n\nContinuing to decompress this image may cause this application to "
              "crash.\n\nWould you like to continue?");
    EXPECT_EQ(Question::type, (UINT)(MB_YESNO | MB_ICONSTOP));
    EXPECT_TRUE(Question::ownerWasFocus);

    Question::count = 0;
    Question::answer = IDYES;
    RgbPicture picture;
    EXPECT_EQ(Read(corrupt, &picture), ERR_NONE);
    // After one Yes the remaining corrupt blocks of the same file pass without another question.
    EXPECT_EQ(Question::count, 1);
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 24);
    // Asked anew in the next decode.
    EXPECT_EQ(Read(corrupt), ERR_NONE);
    EXPECT_EQ(Question::count, 2);
    SetMessageBoxHandler(previous);
}

TEST_F(JpegReadTest, CutFilesEndWithoutHangOrLeak) {
    const Bytes restarts = CjpegFile(jpegtest::TestPicture(40, 24), "-restart 1B -sample 2x1");
    for (const Bytes* file : {(const Bytes*)&colour_, (const Bytes*)&grey_, &restarts}) {
        const size_t data = DataStart(*file);
        // Segment starts cover the headers, and the loop below adds each offset from the data to
        // the full length.
        std::vector<size_t> cuts = SegmentStarts(*file);
        for (size_t at = data; at <= file->size(); ++at) cuts.push_back(at);
        for (size_t cut : cuts) {
            // At a segment start these cut in front of the marker, between 0xFF and its code, and
            // in the middle of the two-byte length.
            for (size_t near : {cut, cut + 1, cut + 3}) {
                if (near > file->size()) continue;
                RgbPicture picture;
                const ErrorCode code = Read(Bytes(file->begin(), file->begin() + (long)near), &picture);
                // The real length near decides, not cut, since cut + 1 and cut + 3 can lie further
                // on than the offset they came from.
                if (near >= data) {
                    // In the data the image completes.
                    EXPECT_EQ(code, ERR_NONE) << near;
                    EXPECT_EQ(picture.width, 40) << near;
                } else {
                    EXPECT_NE(code, ERR_NONE) << near;
                }
            }
        }
    }
}

TEST_F(JpegReadTest, ProgressAfterEachRowOfMcusAndAbort) {
    // 2 x 2 sampling: MCU rows of 16 image rows, the last one of 8.
    const Bytes file = CjpegFile(jpegtest::TestPicture(40, 40), "-sample 2x2");
    {
        testsupport::RecordingProgress progress;
        EXPECT_EQ(Read(file, nullptr, progress.window), ERR_NONE);
        // One report at the start, then the rows done out of 40: 16 make 40 %, 32 make 80 % and
        // the short last row 100 %.
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 40, 80, 100}));
    }
    {
        testsupport::RecordingProgress progress;
        // The third report, 80 %, is the one that aborts. It is recorded itself, and no fourth may
        // follow.
        progress.abortAt = 3;
        EXPECT_EQ(Read(file, nullptr, progress.window), ERR_ABORTED);
        EXPECT_EQ(progress.reports.size(), 3u);
    }
}

TEST_F(JpegReadTest, EveryFailedAllocationGivesOutOfMemoryAndLeavesNothing) {
    // A progressive file allocates its coefficient store besides.
    const Bytes progressive = CjpegFile(jpegtest::TestPicture(40, 24), "-progressive -sample 2x2");
    for (const Bytes* file : {(const Bytes*)&colour_, &progressive}) {
        const std::string path = ScratchPath("memory.jpg");
        WriteFileBytes(path, *file);
        int failures = 0;
        // Raises the number of allocations let through until the read succeeds, so each allocation
        // of the reader gets its turn to fail. The file is written beforehand and stays out of the
        // count.
        for (long n = 0; n < 64; ++n) {
            const int handles = MemHandlesInUse();
            const size_t blocks = HeapLiveBlocks();
            HeapFailAfter(n);
            ImageHandle image = nullptr;
            const ErrorCode code = ReadJpeg(nullptr, path.c_str(), &image);
            // Lifted before anything is checked or freed, so the limit acts on the read alone.
            HeapClearLimits();
            if (code == ERR_NONE) {
                ASSERT_NE(image, nullptr);
                MemFree(image);
                break;
            }
            ++failures;
            EXPECT_EQ(code, ERR_OUT_OF_MEMORY) << n;
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(MemHandlesInUse(), handles);
            EXPECT_EQ(HeapLiveBlocks(), blocks);
        }
        // Proves that the limit reached the reader: if it had no effect, the first pass would
        // succeed and failures would be 0. The progressive file needs more because of its
        // coefficient store.
        EXPECT_GE(failures, file == &progressive ? 8 : 5);
    }
}

// ---- the inverse DCT ------------------------------------------------------------

// The random blocks of the IEEE 1180 accuracy test: its generator, samples in
// [-low, high], transformed forward in double precision, rounded and clipped
// to 12 bits.
class Ieee1180Blocks {
public:
    // low is given as a positive size: (256, 255) means samples from -256 to 255.
    Ieee1180Blocks(long low, long high) : low_(low), high_(high) {}
    void Next(int16_t* coefficients) {
        double samples[64];
        for (double& sample : samples) sample = (double)Random();
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) sum += samples[8 * y + x] * Basis(u, x) * Basis(v, y);
                long value = std::lround(sum);
                // The clipping does take effect: a flat block of 300 has the DC coefficient 64 *
                // 300 * 0.125 = 2400, which becomes 2047.
                value = value < -2048 ? -2048 : value > 2047 ? 2047 : value;
                coefficients[8 * v + u] = (int16_t)value;
            }
    }
    // Scaled so that the transform is orthonormal; the same factors therefore serve forward in
    // Next and for the double-precision inverse in the test.
    static double Basis(int frequency, int position) {
        const double scale = frequency == 0 ? std::sqrt(0.125) : 0.5;
        return scale * std::cos((2 * position + 1) * frequency * M_PI / 16);
    }

private:
    long Random() {
        seed_ = seed_ * 1103515245 + 12345;
        // The mask keeps i below 2147483647, so the quotient stays under 1 and the product under
        // low + high + 1. For (5, 5) the truncated x is 0 to 10 and the result -5 to 5.
        const long i = (long)(seed_ & 0x7ffffffe);
        const double x = (double)i / 2147483647.0 * (double)(low_ + high_ + 1);
        return (long)x - low_;
    }
    long low_, high_;
    // Each object starts the sequence anew, so a range gets the same blocks in each run, whatever
    // ran before it.
    unsigned long seed_ = 1;
};

TEST(JpegInverseDct, WithinOneOfDoublePrecisionOnIeee1180Blocks) {
    const long ranges[][2] = {{256, 255}, {5, 5}, {300, 300}};
    for (const auto& range : ranges) {
        Ieee1180Blocks blocks(range[0], range[1]);
        int worst = 0;
        for (int n = 0; n < 10000; ++n) {
            int16_t coefficients[64];
            blocks.Next(coefficients);
            BYTE ours[64];
            InverseDctBlock(coefficients, ours, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    double sum = 0;
                    for (int v = 0; v < 8; ++v)
                        for (int u = 0; u < 8; ++u)
                            sum += coefficients[8 * v + u] * Ieee1180Blocks::Basis(u, x) * Ieee1180Blocks::Basis(v, y);
                    // Rounded first, then shifted by 128 and clipped to a byte, as the decoder's
                    // samples are.
                    long reference = std::lround(sum) + 128;
                    reference = reference < 0 ? 0 : reference > 255 ? 255 : reference;
                    const int difference = std::abs((int)ours[8 * y + x] - (int)reference);
                    if (difference > worst) worst = difference;
                }
        }
        // Checked once a range on the worst of 640000 samples, which keeps a failure to a single
        // line.
        EXPECT_LE(worst, 1) << "samples in [-" << range[0] << ", " << range[1] << "]";
    }
}

// The transform as first written, one row and then one column at a time in
// 32-bit arithmetic that wraps, without shortcuts: the decoder's faster
// forms must give its samples bit for bit.
void ReferenceInverseDct(const int16_t* coefficients, BYTE* out) {
    // Unsigned, because overflow of signed integers is undefined in C++ while unsigned arithmetic
    // wraps modulo 2^32, as this reference needs.
    typedef uint32_t Fixed;
    // One pass over eight values, scaled up by 2^13: c[0] and c[4] are shifted by 13 and the
    // multipliers are fractions times 8192, such as 4433 for about 0.541. Even coefficients go
    // into t10 to t13, odd ones into a, b, cc and d.
    const auto transform = [](const Fixed* c, Fixed* o) {
        Fixed z1 = (c[2] + c[6]) * 4433u;
        const Fixed t2 = z1 - c[6] * 15137u, t3 = z1 + c[2] * 6270u;
        const Fixed t0 = (c[0] + c[4]) << 13, t1 = (c[0] - c[4]) << 13;
        const Fixed t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
        Fixed a = c[7], b = c[5], cc = c[3], d = c[1];
        z1 = a + d;
        Fixed z2 = b + cc, z3 = a + cc, z4 = b + d;
        const Fixed z5 = (z3 + z4) * 9633u;
        a *= 2446u;
        b *= 16819u;
        cc *= 25172u;
        d *= 12299u;
        // 0u - 7373u is -7373 modulo 2^32, so the product is the negative one in wrapping
        // arithmetic.
        z1 *= 0u - 7373u;
        z2 *= 0u - 20995u;
        z3 = z3 * (0u - 16069u) + z5;
        z4 = z4 * (0u - 3196u) + z5;
        a += z1 + z3;
        b += z2 + z4;
        cc += z2 + z3;
        d += z1 + z4;
        // Outputs k and 7 - k share their parts: the even part plus the odd one, and the even part
        // minus it.
        o[0] = t10 + d, o[7] = t10 - d, o[1] = t11 + cc, o[6] = t11 - cc;
        o[2] = t12 + b, o[5] = t12 - b, o[3] = t13 + a, o[4] = t13 - a;
    };
    int32_t workspace[64];
    for (int row = 0; row < 8; ++row) {
        Fixed c[8], o[8];
        for (int k = 0; k < 8; ++k) c[k] = (Fixed)(int32_t)coefficients[8 * row + k];
        transform(c, o);
        // Rounds and drops 11 of the 13 scale bits, leaving two bits of fraction, and then wraps
        // to 16 bits. A DC of 8191 gives 32764, but 8192 gives 32768, which becomes -32768 and in
        // the end a sample of 0 instead of 255. The cast is part of the result the decoder has to
        // match.
        for (int x = 0; x < 8; ++x) workspace[8 * row + x] = (int16_t)((int32_t)(o[x] + 1024u) >> 11);
    }
    for (int column = 0; column < 8; ++column) {
        Fixed c[8], o[8];
        for (int k = 0; k < 8; ++k) c[k] = (Fixed)workspace[8 * k + column];
        transform(c, o);
        for (int y = 0; y < 8; ++y) {
            // 18 is the 13 bits of this pass, the two left by the rows and three for the division
            // by 8; 1 << 17 is half a unit for rounding. A DC of 80 is 320 after the rows and 10
            // here, so the sample is 138.
            const int32_t value = ((int32_t)(o[y] + (1u << 17)) >> 18) + 128;
            out[8 * y + column] = (BYTE)(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
}

TEST(JpegInverseDct, DcOnlyBlocksMatchTheFullTransform) {
    // Covers all 65536 values. The counter is an int because an int16_t could never exceed 32767
    // and the loop would not end.
    for (int dc = -32768; dc <= 32767; ++dc) {
        int16_t coefficients[64] = {};
        coefficients[0] = (int16_t)dc;
        BYTE full[64];
        BYTE reference[64];
        BYTE shortcut[64];
        InverseDctBlock(coefficients, full, 8);
        InverseDctDcBlock((int16_t)dc, shortcut, 8);
        ReferenceInverseDct(coefficients, reference);
        ASSERT_EQ(std::memcmp(full, reference, 64), 0) << dc;
        ASSERT_EQ(std::memcmp(shortcut, reference, 64), 0) << dc;
    }
}

// Blocks with only their first row, their first few rows or columns, a
// corner, scattered or all coefficients set, from small values to the full
// 16-bit range where the arithmetic wraps: the samples of the reference
// transform in each.
TEST(JpegInverseDct, EveryShapeOfBlockMatchesTheReferenceTransform) {
    unsigned long seed = 12345;
    const auto next = [&seed]() {
        // Relies on a 64-bit unsigned long. The upper bits are returned because the low bits of
        // such a generator repeat after short periods, and the remainders taken below depend on
        // low bits.
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        return (unsigned)(seed >> 33);
    };
    const int ranges[] = {4, 64, 1024, 32768};
    for (int n = 0; n < 240000; ++n) {
        // Range and shape step independently: 4 * 6 = 24 combinations with 10000 blocks each.
        // Block 13, for instance, has range 64 and shape 3, the corner, so the number in a failure
        // message tells both.
        const int range = ranges[n % 4];
        const int shape = (n / 4) % 6;
        const int rows = 1 + (int)(next() % 8);
        const int columns = 1 + (int)(next() % 8);
        int16_t coefficients[64] = {};
        for (int k = 0; k < 64; ++k) {
            const int row = k / 8, column = k % 8;
            const bool set = shape == 0   ? row == 0
                             : shape == 1 ? row < rows
                             : shape == 2 ? column < columns
                             : shape == 3 ? row < rows && column < columns
                             : shape == 4 ? next() % 8 == 0
                                          : true;
            // Values run from -range to range - 1, for 32768 the whole of int16_t. A chosen
            // coefficient can still come out as 0, so a shape says where values may stand, not
            // that each place is filled.
            if (set) coefficients[k] = (int16_t)((int)(next() % (2u * range)) - range);
        }
        BYTE ours[64];
        BYTE reference[64];
        InverseDctBlock(coefficients, ours, 8);
        ReferenceInverseDct(coefficients, reference);
        ASSERT_EQ(std::memcmp(ours, reference, 64), 0) << "block " << n;
    }
}

}  // namespace
