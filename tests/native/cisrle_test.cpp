// CompuServe RLE pictures: both sizes through the writer and the reader, the
// run characters the writer chooses, the bytes the reader passes over, early
// and missing ends, the .rle dispatch, progress, aborts, refusals and memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/posix/testhooks.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/cisrle.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Exercises one-bit, run-coded pictures in their two fixed sizes, 256 by 192 and 128 by 96. A run
// character is the run's length plus 32; runs alternate between black and white, begin with black
// and continue across row ends. The tests predict the written bytes from this rule or build files
// from it. Generated pictures go through WriteCisRle into a scratch file and return through
// ReadImage or ReadCisRle, while hand-made byte strings supply the files the writer would not
// produce. A test that receives an image frees it.
typedef std::vector<uint8_t> Bytes;

// Index 0 is black and index 1 white, the same order the reader gives its images, so raw pixel
// values can be compared as well as colours.
ImageHandle BlackAndWhite(int width, int height, const std::function<uint32_t(int, int)>& value) {
    return MakeTestImage(width, height, 1, value, [](int i) { return i ? 0xFFFFFFu : 0u; });
}

// Blocks 7 wide and 5 high alternate, and the product term breaks them up except in rows divisible
// by 3. Row 0 has plain runs of 7, while pixel (1, 1) gets 0 + 0 + 1 and is white. This mixes long
// and short runs.
uint32_t Pattern(int x, int y) { return (uint32_t)(((x / 7) + (y / 5) + (x * y) % 3) % 2); }

uint32_t PixelAt(ImageHandle image, int x, int y) {
    // Locks and unlocks for every pixel, which is fine for a few dozen but slow for whole
    // pictures.
    MemLockGuard lock(image);
    return PixelValue(lock.get(), x, y);
}

// The letter after escape and G selects the size, H for 256 by 192 and M for 128 by 96; N in the
// same place ends the picture.
Bytes Header(char letter) { return {0x1B, 'G', (uint8_t)letter}; }

Bytes Concatenate(const Bytes& first, const Bytes& second) {
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

class CisRleTest : public ManagedHandleTest {
protected:
    // Through ReadImage, as an .rle file.
    ImageHandle ReadBytes(const Bytes& file, ErrorCode code = ERR_NONE) {
        const std::string path = ScratchPath("made.rle");
        // Each call overwrites the same scratch file, which is no problem because the image is
        // read completely before the call returns.
        WriteFileBytes(path, file);
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_RLE, nullptr, 0, FALSE), code);
        return image;
    }
    Bytes Write(ImageHandle image) {
        const std::string path = ScratchPath("written.rle");
        EXPECT_EQ(WriteCisRle(nullptr, path.c_str(), image), ERR_NONE);
        return ReadFileBytes(path);
    }
};

TEST_F(CisRleTest, BothSizesReadBackToTheSamePixels) {
    struct Case {
        int width, height;
        char letter;
    } cases[] = {{256, 192, 'H'}, {128, 96, 'M'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        ImageHandle image = BlackAndWhite(c.width, c.height, Pattern);
        const std::string path = ScratchPath("round.rle");
        ProgressRecorder progress;
        ASSERT_EQ(WriteCisRle(progress.window(), path.c_str(), image), ERR_NONE);
        EXPECT_EQ(progress.percents().front(), 0);
        EXPECT_EQ(progress.percents().back(), 100);
        EXPECT_EQ(progress.percents().size(), (size_t)c.height + 1);  // the first report, then each row
        EXPECT_EQ(MemLockCount(image), 0);
        const Bytes file = ReadFileBytes(path);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 3), Header(c.letter));
        // The writer puts a bell character, 7, before the end sequence. The reader passes over
        // such control bytes.
        EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{7, 0x1B, 'G', 'N'}));
        ImageHandle back = nullptr;
        // The type comes from the path here, so this also covers the way from the .rle extension
        // to the right reader.
        ASSERT_EQ(ReadImage(path.c_str(), &back, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
        {
            MemLockGuard lock(back);
            const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
            EXPECT_EQ(header.biBitCount, 1);
            EXPECT_EQ(header.biClrUsed, 2u);
            const RGBQUAD* colors = ImageColors(lock.get());
            EXPECT_EQ(colors[0].rgbRed | colors[0].rgbGreen | colors[0].rgbBlue, 0);
            // The AND of the three channels is 255 only if each of them is 255, just as the OR
            // above is 0 only if each is 0.
            EXPECT_EQ(colors[1].rgbRed & colors[1].rgbGreen & colors[1].rgbBlue, 255);
        }
        MemFree(back);
        MemFree(image);
    }
}

TEST_F(CisRleTest, TheWriterSplitsLongRunsAndStartsWithTheBackground) {
    // The longest run is 94, written as '~' (126). A longer one is split by an empty run of the
    // other colour, a space: 200 white pixels become 94, 94 and 12 with empty black runs before
    // each. A run of exactly 94 is split too, leaving an empty rest: '~', then an empty white and
    // an empty black run, then '"' for 2 white pixels.
    struct Case {
        const char* what;
        std::function<uint32_t(int, int)> value;
        Bytes start;  // the run characters after the header
    } cases[] = {
        {"a white first pixel", [](int x, int y) { return (uint32_t)(x == 0 && y == 0); }, {' ', '!', '~', ' '}},
        {"200 white pixels", [](int x, int y) { return (uint32_t)(y == 0 && x < 200); },
         {' ', '~', ' ', '~', ' ', 12 + 32, '~', ' '}},
        {"94 black pixels", [](int x, int y) { return (uint32_t)(y == 0 && x >= 94 && x < 96); },
         {'~', ' ', ' ', '"', '~'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHandle image = BlackAndWhite(256, 192, c.value);
        const Bytes file = Write(image);
        // Guards the slice below against reading past the end of a file that is too short.
        ASSERT_GT(file.size(), 3 + c.start.size());
        EXPECT_EQ(Bytes(file.begin() + 3, file.begin() + 3 + (long)c.start.size()), c.start);
        MemFree(image);
    }
    // All black: runs of 94, and the last background run with an empty run behind it.
    ImageHandle black = BlackAndWhite(128, 96, [](int, int) { return 0u; });
    const Bytes file = Write(black);
    MemFree(black);
    // 12288 pixels make 130 full runs and a rest of 68. Each full black run is followed by an
    // empty white one, hence two bytes per run, and the file has 3 + 260 + 2 + 4 = 269 bytes.
    const size_t runs = 128 * 96 / 94, rest = 128 * 96 % 94;
    ASSERT_EQ(file.size(), 3 + 2 * runs + 2 + 4);
    EXPECT_EQ(file[3 + 2 * runs], rest + 32);
    EXPECT_EQ(file[3 + 2 * runs + 1], ' ');
    // All white ends with its last run alone.
    ImageHandle white = BlackAndWhite(128, 96, [](int, int) { return 1u; });
    const Bytes whiteFile = Write(white);
    MemFree(white);
    // Counted from the end, the four closing bytes come first, then the rest of 68 as character
    // 100, and before it the empty black run that separates it from the last full one.
    EXPECT_EQ(whiteFile[whiteFile.size() - 5], rest + 32);
    EXPECT_EQ(whiteFile[whiteFile.size() - 6], ' ');
}

TEST_F(CisRleTest, TheReaderPassesOverControlBytesAndEscapes) {
    // 10 black, 5 white, 3 black, 2 white, with bytes that are no runs between.
    const Bytes runs = Concatenate(Header('M'), {'*', 13, 10, '%', 0x1B, 'X', '#', 0x1B, 'G', 'Q', 3, '"', ' '});
    // The space before the end sequence is an empty black run, so the next run would be white. If
    // the reader went on past the end, the first '!' would turn pixel 20 white, and the loop below
    // checks up to 39.
    ImageHandle image = ReadBytes(Concatenate(runs, {0x1B, 'G', 'N', '!', '!', '!'}));
    ASSERT_NE(image, nullptr);
    const auto expected = [](int x) { return (uint32_t)((x >= 10 && x < 15) || (x >= 18 && x < 20)); };
    for (int x = 0; x < 40; ++x) EXPECT_EQ(PixelAt(image, x, 0), expected(x)) << x;
    MemFree(image);
}

TEST_F(CisRleTest, AnEarlyOrMissingEndLeavesTheRestBlack) {
    ImageHandle source = BlackAndWhite(128, 96, [](int, int) { return 1u; });
    const Bytes file = Write(source);
    MemFree(source);
    // The first 10 runs (5 of them white), then the end sequence or nothing.
    const Bytes head(file.begin(), file.begin() + 3 + 10);
    // The two '~' behind the end sequence would add a black and a white run if they were read.
    // With the empty ending the file just stops, and that is no error.
    for (const Bytes& ending : {Bytes{0x1B, 'G', 'N', '~', '~'}, Bytes{}}) {
        ImageHandle image = ReadBytes(Concatenate(head, ending));
        ASSERT_NE(image, nullptr);
        const int white = 5 * 94;  // every other run is an empty background run
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x) ASSERT_EQ(PixelAt(image, x, y), (uint32_t)(y * 128 + x < white)) << x << "," << y;
        MemFree(image);
    }
}

TEST_F(CisRleTest, TheReaderReportsEachRowItReachesButNotItsStart) {
    ImageHandle source = BlackAndWhite(256, 192, Pattern);
    const std::string path = ScratchPath("progress.rle");
    ASSERT_EQ(WriteCisRle(nullptr, path.c_str(), source), ERR_NONE);
    MemFree(source);
    {
        ProgressRecorder progress;
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadCisRle(progress.window(), path.c_str(), &image), ERR_NONE);
        MemFree(image);
        const std::vector<int> percents = progress.percents();
        ASSERT_EQ(percents.size(), 192u + 1);  // each row as it starts, then 100
        // Row 0 gives no report, so entry i stands for row i + 1. The first value is 0 after the
        // division, and entry 100 is 52.
        EXPECT_EQ(percents[0], 1 * 100 / 192);
        EXPECT_EQ(percents[100], 101 * 100 / 192);
        EXPECT_EQ(percents.back(), 100);
    }
    ProgressRecorder progress;
    progress.AbortAfter(50);
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_RLE, progress.window(), 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(image, nullptr);
}

TEST_F(CisRleTest, DamagedFilesAndMissingArgumentsGetTheirErrorCodes) {
    const std::string path = ScratchPath("damaged.rle");
    struct Case {
        Bytes file;
        ErrorCode code;
    } cases[] = {
        {{0x1B, 'G'}, ERR_READ_FILE},
        {{0x1B, 'G', 'N', ' '}, ERR_BAD_CIS_RLE},
        {{0x1B, 'X', 'H', ' '}, ERR_BAD_CIS_RLE},
    };
    // Two bytes are too few for the three-byte header, so that is a read error. The other two
    // files have a full header, but N is no size letter and X is not the G that must follow the
    // escape.
    for (const Case& c : cases) {
        WriteFileBytes(path, c.file);
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadCisRle(nullptr, path.c_str(), &image), c.code);
        EXPECT_EQ(image, nullptr);
    }
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadCisRle(nullptr, ScratchPath("absent.rle").c_str(), &image), ERR_OPEN_FILE);
    EXPECT_EQ(ReadCisRle(nullptr, "", &image), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadCisRle(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);

    // The image and the read buffer.
    WriteFileBytes(path, Header('H'));
    for (long successes = 0; successes < 2; ++successes) {
        HeapFailAfter(successes);
        image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadCisRle(nullptr, path.c_str(), &image), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(image, nullptr);
        HeapClearLimits();
    }
}

TEST_F(CisRleTest, TheWriterRefusesOtherImagesAndLeavesNoFileOnFailure) {
    const std::string path = ScratchPath("refused.rle");
    struct Case {
        int width, height, bits;
    } refused[] = {{256, 191, 1}, {128, 192, 1}, {96, 128, 1}, {256, 192, 4}, {128, 96, 8}, {256, 192, 24}};
    // The first three have a height or a width that fits neither size, including 128 by 96 turned
    // on its side; the rest have a valid size but the wrong depth.
    for (const Case& c : refused) {
        ImageHandle image = MakeTestImage(c.width, c.height, c.bits, [](int, int) { return 0u; }, [](int) { return 0u; });
        EXPECT_EQ(WriteCisRle(nullptr, path.c_str(), image), ERR_BAD_ARGUMENT) << c.width << "x" << c.height;
        EXPECT_FALSE(FileExists(path));
        MemFree(image);
    }
    EXPECT_EQ(WriteCisRle(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);

    ImageHandle image = BlackAndWhite(256, 192, Pattern);
    EXPECT_EQ(WriteCisRle(nullptr, "", image), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteCisRle(nullptr, ScratchPath("no/such/dir.rle").c_str(), image), ERR_CREATE_FILE);
    // No allocation succeeds from here on, so the limit has to be lifted before the test goes on.
    HeapFailAfter(0);  // the output buffer
    EXPECT_EQ(WriteCisRle(nullptr, path.c_str(), image), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    EXPECT_FALSE(FileExists(path));
    ProgressRecorder progress;
    progress.AbortAfter(30);
    EXPECT_EQ(WriteCisRle(progress.window(), path.c_str(), image), ERR_ABORTED);
    EXPECT_FALSE(FileExists(path));
    // Failed and aborted writes must release the image just as a successful one does.
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

}  // namespace
