// Writing JPEG files: the quantisation tables at each quality, the segments in
// their order, the blocks decoded back (neutral grey's chroma of 129, the
// repeated last column and row, ZRL, EOB, stuffing and the padding of ones),
// the forward DCT beside a double-precision one, rounding of the quantiser,
// the save dispatch's choices, progress, aborts, memory and write failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/filesizelimit.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/jpegwritefiles.h"
#include "support/progressrecorder.h"
#include "thumbkp/codecs/jpeg/jpegencfdct.h"
#include "thumbkp/codecs/jpeg/jpegenchuffman.h"
#include "thumbkp/formats/jpegwrite.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using testsupport::DecodeJpegBlocks;
using testsupport::FormatTest;
using testsupport::JpegLayout;
using testsupport::ParseJpegLayout;

// The example tables, row by row.
const int kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40, 57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
// Both tables are in row order, while a DQT body lists its values in zig-zag order, so a lookup
// from a file position has to go through ZigzagWalk first.
const int kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Row-major positions in zig-zag order, walked along the anti-diagonals.
std::vector<int> ZigzagWalk() {
    // Odd diagonals run downwards and even ones upwards: sum 1 gives positions 1 and 8, sum 2
    // gives 16, 9 and 2, so the list starts 0, 1, 8, 16, 9, 2.
    std::vector<int> order;
    for (int sum = 0; sum < 15; ++sum) {
        for (int i = 0; i <= sum; ++i) {
            const int row = sum % 2 ? i : sum - i, column = sum - row;
            // From sum 8 on a diagonal sticks out of the 8 x 8 block at both ends; those cells are
            // dropped, which leaves exactly 64 entries.
            if (row < 8 && column < 8) order.push_back(row * 8 + column);
        }
    }
    return order;
}

// A picture with smooth areas, edges and texture.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            // The mask wraps the sum at 256, which adds sharp jumps to the checkerboard of 60 and
            // the small x * y texture.
            const int grey = (x * 5 + y * 3 + ((x / 6 + y / 4) % 2) * 60 + (x * y) % 7) & 255;
            // At 8 bits this is a palette index; the palette below maps index i to grey level i,
            // so index and sample value are the same number.
            if (bits == 8) return uint32_t(grey);
            return uint32_t((x * 9) & 255) << 16 | uint32_t(grey) << 8 | uint32_t((255 - y * 6) & 255);
        },
        [](int i) { return uint32_t(i) * 0x010101u; });
}

// `value` is a palette index at 8 bits, where index i shows as grey i, and 0xRRGGBB at 24 bits.
ImageHandle Flat(int width, int height, int bits, uint32_t value) {
    return MakeTestImage(width, height, bits, [value](int, int) { return value; }, [](int i) { return uint32_t(i) * 0x010101u; });
}

// Copies the whole memory block, header and palette included, so that comparing two copies shows a
// change anywhere in the image. The guard holds the lock until the copy has been made.
Bytes Block(ImageHandle image) {
    MemLockGuard lock(image);
    const BYTE* bytes = lock.as<BYTE>();
    return Bytes(bytes, bytes + GlobalSize(image));
}

// Each test writes to the single path_, so a later write replaces the earlier file. Write
// therefore returns the parsed layout by value, and tests that compare two files keep the bytes or
// the layout of the first.
class JpegWriteTest : public FormatTest {
protected:
    // Writes `image` and parses the file; the image must come back unchanged.
    JpegLayout Write(ImageHandle image, int quality = 99) {
        // The checks here are EXPECT and not ASSERT because gtest's ASSERT macros need a function
        // returning void. After a failure the caller still gets a layout, possibly an incomplete
        // one.
        const Bytes before = Block(image);
        EXPECT_EQ(WriteJpeg(nullptr, path_.c_str(), image, quality), ERR_NONE);
        EXPECT_EQ(Block(image), before) << "the image is not changed";
        EXPECT_EQ(MemLockCount(image), 0);
        JpegLayout layout = ParseJpegLayout(ReadFileBytes(path_));
        EXPECT_TRUE(layout.ok) << layout.problem;
        EXPECT_EQ(layout.trailing, 0u);
        return layout;
    }
    // Decodes the scan into one vector of 64 coefficients per block, in zig-zag order with the DC
    // value first. A decoding error fails the test here, but the vector is still returned, so
    // callers check its size or use at() before indexing.
    std::vector<std::vector<int>> Blocks(const JpegLayout& layout, int width, int height, bool colour) {
        std::vector<std::vector<int>> blocks;
        std::string problem;
        EXPECT_TRUE(DecodeJpegBlocks(layout, width, height, colour, &blocks, &problem)) << problem;
        return blocks;
    }
    const std::string path_ = ScratchPath("written.jpg");
};

TEST_F(JpegWriteTest, TheQualityScalesTheExampleTables) {
    const std::vector<int> zigzag = ZigzagWalk();
    // Below 50 the scale is 5000 / quality (10 gives 500), from 50 on it is 200 - 2 x quality (75
    // gives 50). Out-of-range qualities act as the nearest end: 0 and -7 as 1, 150 as 100.
    struct Case {
        int quality;
        int scale;  // percent
    } cases[] = {{99, 2}, {50, 100}, {100, 0}, {75, 50}, {25, 200}, {10, 500}, {1, 5000}, {0, 5000}, {-7, 5000}, {150, 0}};
    // The picture has to be in colour, since a grey file holds only one DQT and the loop looks for
    // two.
    ImageHandle image = Picture(16, 16, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        const JpegLayout layout = Write(image, c.quality);
        for (int table = 0; table < 2; ++table) {
            const testsupport::JpegSegment* dqt = layout.Find(0xDB, size_t(table));
            ASSERT_NE(dqt, nullptr);
            ASSERT_EQ(dqt->body.size(), 65u);
            EXPECT_EQ(dqt->body[0], table) << "8-bit precision, table number";
            for (int k = 0; k < 64; ++k) {
                const int base = (table ? kChrominance : kLuminance)[zigzag[size_t(k)]];
                // Rounded percentage, then held to 1..255 so that it fits a byte and never divides
                // by zero. At scale 2, 16 gives 82 / 100 = 0, raised to 1, and 121 gives 292 / 100
                // = 2; at scale 5000, 16 gives 800, cut to 255.
                int expected = (base * c.scale + 50) / 100;
                expected = expected < 1 ? 1 : expected > 255 ? 255 : expected;
                ASSERT_EQ(dqt->body[size_t(1 + k)], expected) << "table " << table << " position " << k;
            }
        }
    }
    // The save dispatch's quality: nothing but ones and twos, and the example
    // tables themselves at 50.
    const JpegLayout saved = Write(image, JPEG_SAVE_QUALITY);
    // The largest example value is 121, which scales to 2 at quality 99, so no entry can be
    // higher.
    for (int table = 0; table < 2; ++table)
        for (size_t k = 1; k <= 64; ++k) EXPECT_TRUE(saved.Find(0xDB, size_t(table))->body[k] <= 2);
    // body[0] is the table number, so body[3] is zig-zag position 2, which is row 1, column 0. Its
    // value 12 differs from the 10 at row-order position 2, so a table written in row order would
    // fail here.
    EXPECT_EQ(Write(image, 50).Find(0xDB)->body[3], kLuminance[8]);
    MemFree(image);
}

// Grey: one DQT, one component, two DHT; colour: two DQT, three components
// sampled 2 x 2, 1 x 1, 1 x 1, four DHT; APP0 always the same 16 bytes.
TEST_F(JpegWriteTest, SegmentsComeInTheirOrderWithTheirFields) {
    // Identifier with its zero byte, version 1.1, unit 1 for dots per inch, 96 by 96, and no
    // thumbnail. These are 14 bytes; the segment's own two length bytes make up the 16.
    const Bytes app0 = {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 96, 0, 96, 0, 0};
    struct Case {
        int bits;
        std::vector<uint8_t> markers;
        // Sample precision, height, width, then the component count and three bytes per component:
        // number, sampling factors, quantisation table. Height comes before width, so 11 stands
        // before 21.
        std::vector<uint8_t> frame;  // SOF0's body
        std::vector<uint8_t> huffman;  // class and number of each DHT
        std::vector<uint8_t> scan;
    } cases[] = {
        {8, {0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA}, {8, 0, 11, 0, 21, 1, 1, 0x11, 0}, {0x00, 0x10}, {1, 1, 0x00, 0, 63, 0}},
        {24,
         {0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA},
         {8, 0, 11, 0, 21, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1},
         {0x00, 0x10, 0x01, 0x11},
         {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ImageHandle image = Picture(21, 11, c.bits);
        const JpegLayout layout = Write(image);
        EXPECT_EQ(layout.Markers(), c.markers);
        EXPECT_EQ(layout.Find(0xE0)->body, app0);
        EXPECT_EQ(layout.Find(0xC0)->body, c.frame);
        EXPECT_EQ(layout.Find(0xDA)->body, c.scan);
        for (size_t index = 0; index < c.huffman.size(); ++index) {
            const testsupport::JpegSegment& dht = *layout.Find(0xC4, index);
            // The high half of the byte is the class (0 for DC, 1 for AC) and the low half the
            // table number, so 0x11 is the second AC table.
            const int table = c.huffman[index] & 15, ac = c.huffman[index] >> 4;
            const jpeg::HuffmanSpec& spec = ac ? jpeg::StandardAcTable(table) : jpeg::StandardDcTable(table);
            // One byte for class and number, 16 counts of codes by length, then one value per
            // code.
            ASSERT_EQ(dht.body.size(), 17 + spec.valueCount);
            EXPECT_EQ(dht.body[0], c.huffman[index]);
            size_t codes = 0;
            // The counts must add up to the full tables: 12 DC sizes (0 to 11 bits), and 162 AC
            // symbols, which are 16 runs times 10 sizes plus EOB and ZRL.
            for (int length = 0; length < 16; ++length) codes += dht.body[size_t(1 + length)];
            EXPECT_EQ(codes, ac ? 162u : 12u);
        }
        // The blocks themselves are not needed; the call is made for its check that the scan
        // decodes.
        Blocks(layout, 21, 11, c.bits == 24);
        MemFree(image);
    }
}

// R = G = B = 128 gives Y 127 and Cb = Cr = 129 from the floored table sums:
// DC values of 8 x (sample - 128) at quantisation 1. A grey image's samples
// are its pixel values.
TEST_F(JpegWriteTest, NeutralGreyGivesChromaOf129) {
    ImageHandle colour = Flat(16, 16, 24, 0x808080);
    const std::vector<std::vector<int>> blocks = Blocks(Write(colour), 16, 16, true);
    ASSERT_EQ(blocks.size(), 6u);
    // With 2 x 2 sampling, 16 x 16 pixels are one MCU: four Y blocks, then Cb, then Cr. Y gives 8
    // x (127 - 128) = -8 and the chroma 8 x (129 - 128) = 8.
    const int expectedDc[6] = {-8, -8, -8, -8, 8, 8};
    for (size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(blocks[index][0], expectedDc[index]) << index;
        for (size_t k = 1; k < 64; ++k) EXPECT_EQ(blocks[index][k], 0);
    }
    ImageHandle grey = Flat(8, 8, 8, 128);
    // The level shift turns sample 128 into 0, so even the DC value is zero. A grey image sent
    // through the colour tables would come out as 127 and give -8.
    EXPECT_EQ(Blocks(Write(grey), 8, 8, false).at(0), std::vector<int>(64, 0));
    ImageHandle white = Flat(16, 16, 24, 0xFFFFFF);
    // Y 76 + 149 + 29 = 254; Cb 127 - 84 - 43 + 128 = 128; Cr 127 - 106 - 20 + 128 = 129.
    const std::vector<std::vector<int>> whiteBlocks = Blocks(Write(white), 16, 16, true);
    // Block 0 is the first Y block; 4 and 5 are Cb and Cr, where 128 gives 0 and 129 gives 8.
    EXPECT_EQ(whiteBlocks.at(0)[0], 8 * (254 - 128));
    EXPECT_EQ(whiteBlocks.at(4)[0], 0);
    EXPECT_EQ(whiteBlocks.at(5)[0], 8);
    for (ImageHandle image : {colour, grey, white}) MemFree(image);
}

// A 21 x 11 picture codes exactly as the picture with its last column and
// last row repeated out to whole MCUs.
TEST_F(JpegWriteTest, TheLastColumnAndRowAreRepeated) {
    for (const int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const int side = bits == 24 ? 16 : 8;
        // Rounds up to whole MCUs, which are 16 pixels wide and high in colour but 8 in grey: 21 x
        // 11 becomes 32 x 16 in colour and 24 x 16 in grey.
        const int paddedWidth = (21 + side - 1) / side * side, paddedHeight = (11 + side - 1) / side * side;
        ImageHandle image = Picture(21, 11, bits);
        ImageHandle padded = MakeTestImage(
            paddedWidth, paddedHeight, bits,
            [image](int x, int y) {
                // The lock is taken and given back for each pixel, so none is left on the source
                // when Write later expects its lock count to be 0.
                MemLockGuard lock(image);
                return PixelValue(lock.get(), x < 21 ? x : 20, y < 11 ? y : 10);
            },
            [](int i) { return uint32_t(i) * 0x010101u; });
        // Only the entropy-coded data is compared, because the frame headers differ in width and
        // height.
        const Bytes small = Write(image).data;
        const Bytes large = Write(padded).data;
        EXPECT_EQ(small, large);
        // And the repetition matters: a zero border codes otherwise.
        ImageHandle bordered = MakeTestImage(
            paddedWidth, paddedHeight, bits,
            [image](int x, int y) {
                MemLockGuard lock(image);
                return x < 21 && y < 11 ? PixelValue(lock.get(), x, y) : 0u;
            },
            [](int i) { return uint32_t(i) * 0x010101u; });
        EXPECT_NE(Write(bordered).data, small);
        for (ImageHandle handle : {image, padded, bordered}) MemFree(handle);
    }
}

// Every band of a noisy picture decodes to blocks, with ZRL where runs pass
// 15 zeros; every 0xFF of the data is followed by a stuffed 0x00.
TEST_F(JpegWriteTest, NoisyPicturesDecodeWithStuffingAndPadding) {
    // A fixed seed gives the same noise in every run. 67 x 45 is a multiple of neither 8 nor 16,
    // so partial blocks at the right and bottom edges are covered as well.
    std::mt19937 random(7);
    std::vector<uint32_t> noise(67 * 45);
    for (uint32_t& value : noise) value = random() & 0xFFFFFF;
    for (const int bits : {8, 24}) {
        ImageHandle image = MakeTestImage(
            67, 45, bits, [&noise, bits](int x, int y) { return bits == 8 ? noise[size_t(y * 67 + x)] & 255 : noise[size_t(y * 67 + x)]; },
            [](int i) { return uint32_t(i) * 0x010101u; });
        // Quality 99 keeps nearly all coefficients and makes long codes; 5 scales the tables by
        // 1000 percent, which leaves many zeros and long runs. Only at 99 must a 0xFF turn up in
        // the data.
        for (const int quality : {99, 50, 5}) {
            const JpegLayout layout = Write(image, quality);
            size_t stuffed = 0;
            for (size_t i = 0; i + 1 < layout.data.size(); ++i) stuffed += layout.data[i] == 0xFF;
            if (quality == 99) EXPECT_GT(stuffed, 0u);
            Blocks(layout, 67, 45, bits == 24);
        }
        MemFree(image);
    }
}

// A memory sink for the coder on its own.
class MemorySink final : public jpeg::JpegByteSink {
public:
    // The bytes are kept even when `fail` is set, so the flag changes only the result that the
    // writer gets back.
    ErrorCode WriteBytes(const BYTE* bytes, size_t count) override {
        written.insert(written.end(), bytes, bytes + count);
        return fail ? ERR_WRITE_FILE : ERR_NONE;
    }
    Bytes written;
    bool fail = false;
};

// Codes hand-made blocks straight through the bit writer, without transform or quantiser, so each
// run length and value size is chosen exactly. The decoder then has to return the same blocks and
// count the same ZRL and EOB codes.
TEST_F(JpegWriteTest, BlocksCodeRunsEndsAndMissingCodes) {
    jpeg::HuffmanEncodeTable dc, ac;
    jpeg::DeriveEncodeTable(jpeg::StandardDcTable(0), &dc);
    jpeg::DeriveEncodeTable(jpeg::StandardAcTable(0), &ac);
    std::vector<std::vector<int>> blocks(6, std::vector<int>(64, 0));
    blocks[0][0] = 1023;
    blocks[0][20] = 1;  // a run of 19: ZRL, then run 3
    // DC is coded as the difference from the block before: -1024 - 1023 = -2047, which takes 11
    // bits, the longest size the DC table has a code for.
    blocks[1][0] = -1024;
    blocks[1][63] = -1023;  // a run of 62 up to the last coefficient: three ZRL and no EOB
    blocks[2][0] = -1024;   // a difference of 0, all AC zero: EOB alone
    for (int k = 1; k < 64; ++k) blocks[3][size_t(k)] = k % 2 ? k : -k;  // no run at all
    // Positions 1 to 16 are zero, a run of 16, which is just long enough to need a ZRL.
    blocks[4][17] = 16;
    // Positions 18 to 32 are zero, a run of 15, the longest that fits in a code without a ZRL.
    blocks[4][33] = -16;
    blocks[5][0] = 1016;  // the largest difference: 11 bits
    MemorySink sink;
    jpeg::JpegBitWriter writer;
    ASSERT_EQ(writer.Begin(&sink), ERR_NONE);
    // The DC prediction starts at 0 and is carried from block to block by EncodeBlock. The decoder
    // below keeps its own in the same way; resetting either one between blocks would shift the
    // later DC values.
    int16_t lastDc = 0;
    for (const std::vector<int>& block : blocks) {
        int16_t zigzag[64];
        for (size_t k = 0; k < 64; ++k) zigzag[k] = int16_t(block[k]);
        ASSERT_EQ(writer.EncodeBlock(zigzag, &lastDc, dc, ac), ERR_NONE);
    }
    // EndData completes the last partly filled byte and Flush hands the buffer to the sink, so
    // both must run, in this order, before the sink's bytes are read.
    ASSERT_EQ(writer.EndData(), ERR_NONE);
    ASSERT_EQ(writer.Flush(), ERR_NONE);
    testsupport::JpegBlockDecoder decoder(sink.written);
    int16_t decodedDc = 0;
    std::vector<int> decoded;
    for (size_t index = 0; index < blocks.size(); ++index) {
        ASSERT_TRUE(decoder.Block(0, &decodedDc, &decoded)) << decoder.problem();
        EXPECT_EQ(decoded, blocks[index]) << index;
    }
    EXPECT_TRUE(decoder.problem().empty()) << decoder.problem();
    EXPECT_TRUE(decoder.OnlyPaddingLeft());
    // One ZRL from block 0, three from block 1 and one from block 4.
    EXPECT_EQ(decoder.zeroRuns, 1 + 3 + 1);
    // Blocks 0, 2, 4 and 5 end in zeros. Blocks 1 and 3 have a value at position 63, after which
    // no EOB may follow.
    EXPECT_EQ(decoder.endsOfBlock, 4);

    // Sizes the tables have no code for: an AC value of 11 bits, a DC
    // difference of 12 bits.
    struct Missing {
        int k;
        int value;
    } missing[] = {{5, 1024}, {5, -1500}, {0, 2047 + 1016}, {63, 32767}};
    for (const Missing& m : missing) {
        int16_t zigzag[64] = {};
        zigzag[m.k] = int16_t(m.value);
        // For the DC case the predictor makes the difference 3063 + 1016 = 4079, which needs 12
        // bits; the table ends at 11. For AC the limit is 10 bits, or 1023, so 1024 is the first
        // value refused.
        int16_t previous = m.k == 0 ? -1016 : 0;
        EXPECT_EQ(writer.EncodeBlock(zigzag, &previous, dc, ac), ERR_JPEG_HUFFMAN_MISSING_CODE) << m.value;
    }
}

// Shows when the writer calls its sink: a buffer that is exactly full still waits, and only the
// next byte sends it out.
TEST_F(JpegWriteTest, TheOutputBufferGoesOutWhenFullAndAtTheEnd) {
    MemorySink sink;
    jpeg::JpegBitWriter writer;
    ASSERT_EQ(writer.Begin(&sink), ERR_NONE);
    const Bytes bytes(jpeg::JPEG_OUTPUT_BUFFER_BYTES + 5, 0x55);
    ASSERT_EQ(writer.PutBytes(bytes.data(), jpeg::JPEG_OUTPUT_BUFFER_BYTES), ERR_NONE);
    EXPECT_TRUE(sink.written.empty());
    ASSERT_EQ(writer.PutBytes(bytes.data(), 5), ERR_NONE);
    // Only the full buffer has gone out; the five bytes that forced it stay behind until Flush.
    EXPECT_EQ(sink.written.size(), size_t(jpeg::JPEG_OUTPUT_BUFFER_BYTES));
    ASSERT_EQ(writer.Flush(), ERR_NONE);
    EXPECT_EQ(sink.written, bytes);
    sink.fail = true;
    // PutBytes succeeds although the sink would fail, because the byte only goes into the buffer.
    // The error appears at Flush, so a caller must check that result too.
    ASSERT_EQ(writer.PutBytes(bytes.data(), 1), ERR_NONE);
    EXPECT_EQ(writer.Flush(), ERR_WRITE_FILE);
}

// The integer transform stays within 2 of the exact one, a flat block gives
// its DC alone, and the quantiser rounds halves away from zero.
TEST_F(JpegWriteTest, ForwardDctAndQuantisation) {
    std::mt19937 random(1180);
    int worst = 0;
    double total = 0;
    const int trials = 2000;
    for (int trial = 0; trial < trials; ++trial) {
        int16_t block[64];
        // Even trials use small samples of -8 to 7, where rounding weighs most; odd ones use the
        // full range of -128 to 127.
        const int range = trial % 2 ? 256 : 16;
        for (int16_t& sample : block) sample = int16_t(int(random() % unsigned(range)) - range / 2);
        double exact[64];
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += block[y * 8 + x] * std::cos((2 * x + 1) * v * M_PI / 16) * std::cos((2 * y + 1) * u * M_PI / 16);
                // The scale factors give a flat block of level L a DC of 64 x L / 8 = 8 x L, the
                // same scale as the integer transform.
                exact[u * 8 + v] = sum * (u ? 0.5 : 0.5 * M_SQRT1_2) * (v ? 0.5 : 0.5 * M_SQRT1_2);
            }
        // The transform overwrites the samples in place, so the exact values have to be worked out
        // before this call.
        jpeg::ForwardDct(block);
        for (int i = 0; i < 64; ++i) {
            // Adding 0.4999 before rounding takes the deviation up to the next whole number: 1.2
            // becomes 2 and 2.1 becomes 3, while exactly 2 stays 2. The limit of 2 below therefore
            // holds for the unrounded deviation.
            const int error = int(std::lround(std::fabs(block[i] - exact[i]) + 0.4999));
            worst = std::max(worst, error);
            total += std::fabs(block[i] - exact[i]);
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_LT(total / (64.0 * trials), 0.5);

    for (const int level : {-128, -1, 0, 77, 127}) {
        int16_t block[64];
        for (int16_t& sample : block) sample = int16_t(level);
        jpeg::ForwardDct(block);
        EXPECT_EQ(block[0], 8 * level);
        for (int i = 1; i < 64; ++i) EXPECT_EQ(block[i], 0);
    }

    // The expected values follow from adding half the divisor to the magnitude and truncating: 17
    // / 11 gives (17 + 5) / 11 = 2, 4 / 10 gives (4 + 5) / 10 = 0, and the sign is put back
    // afterwards.
    struct Rounding {
        int value, divisor, expected;
    } cases[] = {{3, 2, 2}, {-3, 2, -2}, {1, 2, 1}, {-1, 2, -1}, {5, 10, 1}, {-5, 10, -1}, {4, 10, 0},
                 {-4, 10, 0}, {14, 11, 1}, {-17, 11, -2}, {-1016, 1, -1016}, {1020, 255, 4}, {-128, 255, -1}};
    for (const Rounding& c : cases) {
        int16_t coefficients[64] = {};
        WORD table[64];
        for (WORD& value : table) value = 1;
        // Coefficients come in row order, while the divisors and the result are in zig-zag order.
        // Position 9 is row-order position 24, so a mix-up of the two orders would read a zero or
        // divide by 1.
        coefficients[jpeg::ZIGZAG_TO_NATURAL[9]] = int16_t(c.value);
        table[9] = WORD(c.divisor);
        int16_t zigzag[64];
        jpeg::QuantizeBlock(coefficients, table, zigzag);
        EXPECT_EQ(zigzag[9], c.expected) << c.value << " / " << c.divisor;
    }
}

// The save dispatch writes .jpg and .jif at quality 99 and asks for the
// depths a JPEG file cannot hold.
TEST_F(JpegWriteTest, SavingWritesQuality99AndNamesTheChangesNeeded) {
    ImageHandle image = Picture(21, 11, 24);
    ASSERT_EQ(WriteJpeg(nullptr, path_.c_str(), image, 99), ERR_NONE);
    const Bytes direct = ReadFileBytes(path_);
    for (const int type : {SAVE_TYPE_JPG, SAVE_TYPE_JIF}) {
        // Without this a save that wrote nothing would still find the file of the previous write,
        // whose bytes are the expected ones.
        std::filesystem::remove(path_);
        ASSERT_TRUE(HasSaveWriter(type, 0));
        EXPECT_FALSE(HasSaveWriter(type, 1));
        ASSERT_EQ(SaveImageFile(nullptr, path_.c_str(), image, type, 0), ERR_NONE);
        EXPECT_EQ(ReadFileBytes(path_), direct);
    }
    MemFree(image);

    // Red, green and blue are equal for every index, even though the levels do not rise in order
    // at 8 bits. At 4 bits they run evenly from 0 to 255.
    const auto grey = [](int i) { return uint32_t(i * 17 % 256) * 0x010101u; };
    // Index 0 is already 0x100000, so even the two-entry palette holds no grey.
    const auto colour = [](int i) { return uint32_t(i) * 0x030201u + 0x100000u; };
    struct Case {
        int bits;
        bool grey;
        SavePreparation change;
    } cases[] = {
        {24, false, PREPARE_AS_IS},
        {8, true, PREPARE_AS_IS},
        {8, false, PREPARE_INCREASE_TO_16M_COLORS},
        {4, true, PREPARE_INCREASE_TO_256_COLORS},
        {4, false, PREPARE_INCREASE_TO_16M_COLORS},
        {1, false, PREPARE_INCREASE_TO_256_COLORS},
    };
    for (const Case& c : cases) {
        ImageHandle picture = MakeTestImage(9, 5, c.bits, [c](int x, int y) { return c.bits == 24 ? uint32_t(x * y * 999) : uint32_t((x + y) % (1 << c.bits)); },
                                            c.grey ? std::function<uint32_t(int)>(grey) : std::function<uint32_t(int)>(colour));
        for (const int type : {SAVE_TYPE_JPG, SAVE_TYPE_JIF})
            EXPECT_EQ(ImagePreparationOf(type, 0, picture), c.change) << c.bits << (c.grey ? " grey" : "");
        MemFree(picture);
    }
    // The same choices made from a bit count and a grey flag, without an image. One bit goes to
    // 256 colours even when the flag is false, unlike 4 and 8 bits.
    EXPECT_EQ(SavePreparationOf(SAVE_TYPE_JPG, 0, 1, false), PREPARE_INCREASE_TO_256_COLORS);
    EXPECT_EQ(SavePreparationOf(SAVE_TYPE_JIF, 0, 4, false), PREPARE_INCREASE_TO_16M_COLORS);
    EXPECT_EQ(SavePreparationOf(SAVE_TYPE_JPG, 0, 8, true), PREPARE_AS_IS);
    EXPECT_EQ(SavePreparationOf(SAVE_TYPE_JPG, 0, 8, false), PREPARE_INCREASE_TO_16M_COLORS);
    EXPECT_EQ(SavePreparationOf(SAVE_TYPE_JIF, 0, 24, false), PREPARE_AS_IS);
    EXPECT_STREQ(SavePreparationQuestion(PREPARE_INCREASE_TO_16M_COLORS),
                 "This image needs to have the color depth increased to 16.7 million colors before it can be saved to "
                 "this file type.\nShould the image be changed?");
    EXPECT_EQ(SavePreparationQuestion(PREPARE_AS_IS), nullptr);
}

// Progress before each band: (rows read + 1) x 100 / height; ESC between
// bands ends the write with 100 and no file.
TEST_F(JpegWriteTest, ReportsEachBandAndStopsOnEscape) {
    // At height 40 the first report is 0, then one comes before each band. Colour bands of 16 rows
    // give 100 / 40 = 2, 1700 / 40 = 42 and 3300 / 40 = 82; grey bands of 8 rows also stop at 900
    // / 40 = 22 and 2500 / 40 = 62.
    struct Case {
        int bits;
        std::vector<int> percents;
    } cases[] = {{24, {0, 2, 42, 82}}, {8, {0, 2, 22, 42, 62, 82}}};
    for (const Case& c : cases) {
        ImageHandle image = Picture(30, 40, c.bits);
        {
            ProgressRecorder progress;
            ASSERT_EQ(WriteJpeg(progress.window(), path_.c_str(), image, 99), ERR_NONE);
            EXPECT_EQ(progress.percents(), c.percents);
        }
        // An aborted write keeps the file of the one that finished.
        const Bytes written = ReadFileBytes(path_);
        // Report 2 is the one before the first band, and the last value stops the write before its
        // final band, so an abort is tried at every band.
        for (int reports = 2; reports <= int(c.percents.size()); ++reports) {
            ProgressRecorder progress;
            progress.AbortAfter(reports);
            EXPECT_EQ(WriteJpeg(progress.window(), path_.c_str(), image, 99), ERR_ABORTED) << reports;
            // No further report may follow the one that was answered with an abort.
            EXPECT_EQ(progress.percents().size(), size_t(reports));
            EXPECT_EQ(ReadFileBytes(path_), written);
            EXPECT_FALSE(FileExists(path_ + ".~tmp"));
        }
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
}

// The Huffman tables, the output buffer and the band: each failure gives 102
// and no file.
TEST_F(JpegWriteTest, AFailedAllocationLeavesNoFile) {
    ImageHandle image = Picture(40, 20, 24);
    std::filesystem::remove(path_);
    long successes = 0;
    // Lets one more allocation succeed on each round until the write goes through, so every
    // allocation fails once and the final count is the number of allocations.
    for (;; ++successes) {
        HeapFailAfter(successes);
        const ErrorCode result = WriteJpeg(nullptr, path_.c_str(), image, 99);
        // The limit is lifted before anything else runs, so that only WriteJpeg meets it.
        HeapClearLimits();
        if (result == ERR_NONE) break;
        EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << successes;
        EXPECT_FALSE(FileExists(path_));
        // Ends the loop should the write never succeed.
        ASSERT_LT(successes, 10);
    }
    EXPECT_EQ(successes, 3);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

// Each refusal must come before the output file is created, and each write that fails later must
// clean up after itself, both at the final path and at the temporary name beside it.
TEST_F(JpegWriteTest, RefusedArgumentsAndFailedWritesLeaveNoFile) {
    std::filesystem::remove(path_);
    ImageHandle image = Picture(200, 200, 24);
    std::vector<ImageHandle> refusedImages;
    // Headers that claim fewer bits than the rows hold: the writer must not
    // take them as grey samples.
    for (int copies = 0; copies < 2; ++copies) refusedImages.push_back(Picture(8, 8, 8));
    {
        MemLockGuard lock(refusedImages[0]);
        ImageHeader(lock.get())->biBitCount = 1;
    }
    {
        MemLockGuard lock(refusedImages[1]);
        ImageHeader(lock.get())->biBitCount = 4;
    }
    ImageHandle sixteen = Picture(4, 4, 24);
    {
        MemLockGuard lock(sixteen);
        ImageHeader(lock.get())->biBitCount = 16;
    }
    // The frame header stores width and height in 16 bits, so 65535 is the largest size that fits
    // and 65536 would wrap to 0.
    ImageHandle wide = Flat(65536, 1, 8, 0);
    ImageHandle tall = Flat(1, 65536, 8, 0);
    ImageHandle widest = Flat(65535, 1, 8, 0);
    ImageHandle truncated = Picture(16, 16, 24);
    {
        MemLockGuard lock(truncated);
        // The block was allocated for 16 rows; a writer that believed the header would read a
        // seventeenth row past its end.
        ImageHeader(lock.get())->biHeight = 17;
    }
    struct Refused {
        const char* what;
        const char* path;
        ImageHandle image;
    } refused[] = {
        {"no path", nullptr, image},
        {"empty path", "", image},
        {"no image", path_.c_str(), nullptr},
        {"1 bit", path_.c_str(), refusedImages[0]},
        {"4 bits", path_.c_str(), refusedImages[1]},
        {"16 bits", path_.c_str(), sixteen},
        {"65536 wide", path_.c_str(), wide},
        {"65536 high", path_.c_str(), tall},
        {"more rows than the block holds", path_.c_str(), truncated},
    };
    std::filesystem::remove(path_);
    for (const Refused& test : refused) {
        EXPECT_EQ(WriteJpeg(nullptr, test.path, test.image, 99), ERR_BAD_ARGUMENT) << test.what;
        EXPECT_FALSE(FileExists(path_)) << test.what;
    }
    // The widest frame there is.
    const JpegLayout widestFile = Write(widest);
    // Bytes 3 and 4 of the frame header are the width, after one byte of precision and two of
    // height; 0xFFFF is 65535.
    EXPECT_EQ(widestFile.Find(0xC0)->body[3], 0xFF);
    EXPECT_EQ(widestFile.Find(0xC0)->body[4], 0xFF);

    const Bytes before = Block(image);
    EXPECT_EQ(WriteJpeg(nullptr, ScratchPath("no/such/dir.jpg").c_str(), image, 99), ERR_CREATE_FILE);
    EXPECT_EQ(Block(image), before);
    std::filesystem::remove(path_);
    // The headers of a colour file come to 623 bytes, so 300 fails inside the Huffman tables and
    // 20000 within the picture data. Noise at quality 99 compresses badly enough for the file to
    // pass the second limit.
    for (const rlim_t limit : {rlim_t(300), rlim_t(20000)}) {
        std::mt19937 random(3);
        ImageHandle noisy = MakeTestImage(300, 200, 24, [&random](int, int) { return uint32_t(random() & 0xFFFFFF); },
                                          [](int) { return 0u; });
        {
            FileSizeLimit sizeLimit(limit);  // the disk fills up in the headers or the data
            EXPECT_EQ(WriteJpeg(nullptr, path_.c_str(), noisy, 99), ERR_WRITE_FILE) << limit;
        }
        EXPECT_FALSE(FileExists(path_));
        EXPECT_FALSE(FileExists(path_ + ".~tmp"));
        MemFree(noisy);
    }
    for (ImageHandle handle : {image, refusedImages[0], refusedImages[1], sixteen, wide, tall, widest, truncated}) {
        // Refused and failed writes must give back their locks as well, on every path tried above.
        EXPECT_EQ(MemLockCount(handle), 0);
        MemFree(handle);
    }
}

}  // namespace
