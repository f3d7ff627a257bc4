// The LZW codec: hand-made code streams through the decoder (what it accepts,
// where it stops, pieces of any size), the encoder's clear point and the last
// bytes of its streams, round trips under the GIF and the TIFF parameters,
// and our GIF streams read by giftopnm.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/posix/testhooks.h"
#include "support/imagefixtures.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/codecs/lzw.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct Code {
    unsigned value;
    unsigned width;
};

// Packs codes at the widths given, the last byte padded with zero bits.
Bytes PackCodes(LzwBitOrder order, const std::vector<Code>& codes) {
    Bytes bytes;
    uint64_t bits = 0;
    unsigned count = 0;
    for (const Code& code : codes) {
        if (order == LzwBitOrder::MostSignificantFirst) {
            bits = (bits << code.width) | code.value;
            count += code.width;
            for (; count >= 8; count -= 8) bytes.push_back((uint8_t)(bits >> (count - 8)));
        } else {
            bits |= (uint64_t)code.value << count;
            count += code.width;
            for (; count >= 8; count -= 8, bits >>= 8) bytes.push_back((uint8_t)bits);
        }
    }
    if (count > 0)
        bytes.push_back(order == LzwBitOrder::MostSignificantFirst ? (uint8_t)(bits << (8 - count)) : (uint8_t)bits);
    return bytes;
}

struct Decoded {
    Bytes pixels;
    LzwStatus status = LzwStatus::NeedInput;  // NeedInput: the stream ran out first
};

// Feeds the stream `pieceBytes` at a time and takes pixels at most
// `outputRoom` at a time.
Decoded DecodeStream(const LzwParameters& parameters, const Bytes& stream, size_t pieceBytes = 1u << 30,
                     size_t outputRoom = 1u << 20) {
    Decoded result;
    LzwDecoder decoder;
    EXPECT_EQ(decoder.Start(parameters), ERR_NONE);
    size_t fed = 0;
    for (;;) {
        const size_t start = result.pixels.size();
        result.pixels.resize(start + outputRoom);
        size_t produced = 99;
        const LzwStatus status = decoder.Decode(result.pixels.data() + start, outputRoom, &produced);
        EXPECT_LE(produced, outputRoom);
        result.pixels.resize(start + produced);
        if (status == LzwStatus::OutputFull) continue;
        if (status == LzwStatus::NeedInput && fed < stream.size()) {
            const size_t piece = std::min(pieceBytes, stream.size() - fed);
            decoder.Feed(stream.data() + fed, piece);
            fed += piece;
            continue;
        }
        result.status = status;
        return result;
    }
}

class CollectingSink : public LzwByteSink {
public:
    ErrorCode PutBytes(const BYTE* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return ERR_NONE;
    }
    Bytes data;
};

// Encodes the pixels in calls of at most `pieceLength` pixels.
Bytes EncodePixels(const LzwParameters& parameters, const Bytes& pixels, size_t pieceLength = 1u << 30) {
    CollectingSink sink;
    LzwEncoder encoder;
    EXPECT_EQ(encoder.Start(parameters, &sink), ERR_NONE);
    for (size_t at = 0; at < pixels.size(); at += pieceLength)
        EXPECT_EQ(encoder.Encode(pixels.data() + at, std::min(pieceLength, pixels.size() - at)), ERR_NONE);
    EXPECT_EQ(encoder.Finish(), ERR_NONE);
    return sink.data;
}

const char* StatusName(LzwStatus status) {
    switch (status) {
    case LzwStatus::OutputFull: return "output full";
    case LzwStatus::NeedInput: return "need input";
    case LzwStatus::End: return "end";
    case LzwStatus::CutShort: return "cut short";
    }
    return "?";
}

// GIF with 2-bit roots: clear 4, end 5, first free code 6, 3-bit codes
// growing to 4 bits when the next free code reaches 8.
constexpr LzwParameters kGif2 = GifLzwParameters(2);
// The same roots the TIFF way: 4 bits already when the next free code is 7.
constexpr LzwParameters kTiff2 = TiffLzwParameters(2);
constexpr LzwParameters kGif8 = GifLzwParameters(8);
constexpr LzwParameters kTiff8 = TiffLzwParameters();

struct StreamCase {
    const char* name;
    LzwParameters parameters;
    std::vector<Code> codes;
    Bytes pixels;
    LzwStatus status;
};

const StreamCase kStreamCases[] = {
    {"first code not a clear", kGif2, {{1, 3}, {2, 3}, {6, 3}, {5, 4}}, {1, 2, 1, 2}, LzwStatus::End},
    {"first code not a clear, TIFF", kTiff8, {{65, 9}, {65, 9}, {258, 9}, {257, 9}}, {65, 65, 65, 65}, LzwStatus::End},
    {"two clears in a row", kGif2, {{4, 3}, {4, 3}, {2, 3}, {3, 3}, {5, 3}}, {2, 3}, LzwStatus::End},
    {"codes not yet in the table", kGif2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, {1, 1, 1, 1, 1, 1},
     LzwStatus::End},
    {"a string of strings, TIFF", kTiff8, {{256, 9}, {65, 9}, {66, 9}, {258, 9}, {260, 9}, {257, 9}},
     {65, 66, 65, 66, 65, 66, 65}, LzwStatus::End},
    {"a code beyond the next free code", kGif2, {{4, 3}, {1, 3}, {7, 3}, {2, 3}}, {1}, LzwStatus::CutShort},
    {"a code beyond the next free code, TIFF", kTiff8, {{256, 9}, {65, 9}, {259, 9}, {66, 9}}, {65},
     LzwStatus::CutShort},
    {"a table code right after a clear", kGif2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}}, {1, 2},
     LzwStatus::CutShort},
    {"the end code right after a clear", kGif2, {{4, 3}, {5, 3}, {1, 3}}, {}, LzwStatus::End},
    {"the end code mid-row, codes after it ignored", kGif2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}, {3, 3}, {3, 3}},
     {1, 2}, LzwStatus::End},
    {"a clear returns to the first width", kGif2,
     {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {4, 4}, {3, 3}, {2, 3}, {5, 3}}, {1, 2, 1, 2, 3, 2}, LzwStatus::End},
    {"the width grows one code early", kTiff2, {{4, 3}, {1, 3}, {2, 3}, {6, 4}, {5, 4}}, {1, 2, 1, 2},
     LzwStatus::End},
    {"the stream stops without an end code", kGif8,
     {{256, 9}, {65, 9}, {66, 9}, {67, 9}, {68, 9}, {69, 9}, {70, 9}, {71, 9}}, {65, 66, 67, 68, 69, 70, 71},
     LzwStatus::NeedInput},
};

TEST(LzwDecoderTest, CodeStreams) {
    for (const StreamCase& test : kStreamCases) {
        const Bytes stream = PackCodes(test.parameters.bitOrder, test.codes);
        const Decoded whole = DecodeStream(test.parameters, stream);
        EXPECT_EQ(whole.pixels, test.pixels) << test.name;
        EXPECT_EQ(StatusName(whole.status), StatusName(test.status)) << test.name;
        // A byte at a time into one pixel of room, and in odd pieces: the bit
        // reader and a string's pending pixels carry over.
        for (const size_t piece : {1, 3}) {
            const Decoded pieces = DecodeStream(test.parameters, stream, piece, piece);
            EXPECT_EQ(pieces.pixels, test.pixels) << test.name << ", pieces of " << piece;
            EXPECT_EQ(StatusName(pieces.status), StatusName(test.status)) << test.name << ", pieces of " << piece;
        }
    }
}

// Pixel codes (i * 7) % 2^root after an optional clear: each code from the
// second on adds an entry, so the table fills after 4096 - first free + 1
// codes; `extra` more pixel codes follow at 12 bits, then the last entry's
// code and the end code.
std::vector<Code> FillingStream(const LzwParameters& parameters, int extra, Bytes* pixels) {
    const unsigned clear = 1u << parameters.rootCodeSize;
    std::vector<Code> codes;
    unsigned next = clear + 2, width = parameters.rootCodeSize + 1;
    const unsigned count = 4096 - next + 1 + extra;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned pixel = (i * 7) % clear;
        codes.push_back({pixel, width});
        pixels->push_back((uint8_t)pixel);
        if (i > 0 && next < 4096) {
            ++next;
            const unsigned threshold = (1u << width) - (parameters.earlyChange ? 1 : 0);
            if (next >= threshold && width < 12) ++width;
        }
    }
    EXPECT_EQ(width, 12u);
    // Entry 4095 was added by the code at 4095 - first free + 1: the pixels of
    // that code and the one before it.
    const size_t last = 4095 - (clear + 2) + 1;
    codes.push_back({4095, 12});
    pixels->push_back((*pixels)[last - 1]);
    pixels->push_back((*pixels)[last]);
    codes.push_back({clear + 1, 12});
    return codes;
}

TEST(LzwDecoderTest, AFullTableTakesNoEntriesAndTwelveBitCodesGoOn) {
    for (const LzwParameters& parameters : {kGif8, kTiff8, kGif2, kTiff2}) {
        Bytes pixels;
        const Bytes stream = PackCodes(parameters.bitOrder, FillingStream(parameters, 300, &pixels));
        const Decoded decoded = DecodeStream(parameters, stream);
        EXPECT_EQ(decoded.pixels, pixels) << parameters.rootCodeSize << (parameters.earlyChange ? " early" : "");
        EXPECT_EQ(StatusName(decoded.status), StatusName(LzwStatus::End));
    }
}

TEST(LzwCodecTest, RefusesRootSizesItCannotHoldAndFreesItsTables) {
    const int baseline = MemHandlesInUse();
    {
        LzwDecoder decoder;
        EXPECT_EQ(decoder.Start(GifLzwParameters(0)), ERR_BAD_ARGUMENT);
        EXPECT_EQ(decoder.Start(GifLzwParameters(9)), ERR_BAD_ARGUMENT);
        EXPECT_EQ(decoder.Start(GifLzwParameters(1)), ERR_NONE);
        EXPECT_EQ(MemHandlesInUse(), baseline + 1);
        EXPECT_EQ(decoder.Start(kGif8), ERR_NONE);  // a second start keeps one block
        EXPECT_EQ(MemHandlesInUse(), baseline + 1);
        // A refused start leaves nothing to decode with.
        EXPECT_EQ(decoder.Start(GifLzwParameters(9)), ERR_BAD_ARGUMENT);
        decoder.Restart();
        const BYTE stream[] = {0x00, 0x01};
        decoder.Feed(stream, sizeof stream);
        BYTE pixel;
        size_t produced = 1;
        EXPECT_EQ(decoder.Decode(&pixel, 1, &produced), LzwStatus::CutShort);
        EXPECT_EQ(produced, 0u);
        LzwDecoder unstarted;
        EXPECT_EQ(unstarted.Decode(&pixel, 1, &produced), LzwStatus::CutShort);
        LzwEncoder encoder;
        EXPECT_EQ(encoder.Encode(stream, sizeof stream), ERR_BAD_ARGUMENT);
        EXPECT_EQ(encoder.Finish(), ERR_BAD_ARGUMENT);
    }
    EXPECT_EQ(MemHandlesInUse(), baseline);
    HeapFailAfter(0);
    {
        LzwDecoder decoder;
        EXPECT_EQ(decoder.Start(kGif8), ERR_OUT_OF_MEMORY);
        LzwEncoder encoder;
        CollectingSink sink;
        EXPECT_EQ(encoder.Start(kGif8, &sink), ERR_OUT_OF_MEMORY);
    }
    HeapClearLimits();
    EXPECT_EQ(MemHandlesInUse(), baseline);
}

TEST(LzwDecoderTest, RestartBeginsTheNextStrip) {
    LzwDecoder decoder;
    ASSERT_EQ(decoder.Start(kTiff8), ERR_NONE);
    const Bytes first = PackCodes(LzwBitOrder::MostSignificantFirst, {{256, 9}, {65, 9}, {66, 9}, {257, 9}});
    const Bytes second = PackCodes(LzwBitOrder::MostSignificantFirst, {{256, 9}, {67, 9}, {258, 9}, {257, 9}});
    BYTE pixels[8];
    size_t produced = 0;
    decoder.Feed(first.data(), first.size());
    EXPECT_EQ(decoder.Decode(pixels, sizeof pixels, &produced), LzwStatus::End);
    EXPECT_EQ(produced, 2u);
    EXPECT_EQ(decoder.Decode(pixels, sizeof pixels, &produced), LzwStatus::End);  // it stays ended
    EXPECT_EQ(produced, 0u);
    decoder.Restart();
    decoder.Feed(second.data(), second.size());
    EXPECT_EQ(decoder.Decode(pixels, sizeof pixels, &produced), LzwStatus::End);
    // 258 is the new strip's (67, 67), not the old one's (65, 66).
    EXPECT_EQ(Bytes(pixels, pixels + produced), (Bytes{67, 67, 67}));
}

struct EndCase {
    const char* name;
    LzwParameters parameters;
    Bytes pixels;
    Bytes stream;
};

const EndCase kEndCases[] = {
    // Clear, 0, 1, end, 0 at 3 bits: the whole byte would hold only two bits
    // of the 1, so the partial byte goes out.
    {"GIF two 1-bit pixels", kGif2, {0, 1}, {0x44, 0x0A}},
    {"GIF one 1-bit pixel", kGif2, {0}, {0x44, 0x01}},
    // The decoder widens to 4 bits before the end code; the whole bytes carry
    // one bit past it, so the last two bits are dropped.
    {"GIF three 1-bit pixels", kGif2, {0, 1, 0}, {0x44, 0x50}},
    // Clear, 65, end, 0 at 9 bits: four whole bytes, four bits dropped.
    {"TIFF one pixel", kTiff8, {65}, {0x80, 0x10, 0x60, 0x20}},
    // The advance after the last code widens the end code to 4 bits.
    {"TIFF end code after the advance", kTiff2, {0, 1}, {0x80, 0xA8}},
    // Clear, six pixels and the end code fill nine bytes exactly: the code 0
    // adds one whole 0 byte and drops its ninth bit.
    {"TIFF end code closing a byte", kTiff8, {65, 66, 67, 68, 69, 70},
     {0x80, 0x10, 0x48, 0x44, 0x32, 0x21, 0x14, 0x8D, 0x01, 0x00}},
};

TEST(LzwEncoderTest, TheLastBytesOfAStream) {
    for (const EndCase& test : kEndCases) {
        EXPECT_EQ(EncodePixels(test.parameters, test.pixels), test.stream) << test.name;
        const Decoded decoded = DecodeStream(test.parameters, test.stream);
        EXPECT_EQ(decoded.pixels, test.pixels) << test.name;
        EXPECT_EQ(StatusName(decoded.status), StatusName(LzwStatus::End)) << test.name;
    }
}

// The codes of a stream as read at the decoder's widths.
std::vector<Code> ListCodes(const LzwParameters& parameters, const Bytes& stream) {
    std::vector<Code> codes;
    const unsigned clear = 1u << parameters.rootCodeSize;
    unsigned next = clear + 2, width = parameters.rootCodeSize + 1;
    bool afterClear = true;
    uint64_t bits = 0;
    unsigned count = 0;
    size_t at = 0;
    for (;;) {
        while (count < width && at < stream.size()) {
            if (parameters.bitOrder == LzwBitOrder::MostSignificantFirst)
                bits = (bits << 8) | stream[at++];
            else
                bits |= (uint64_t)stream[at++] << count;
            count += 8;
        }
        if (count < width) return codes;
        unsigned code;
        if (parameters.bitOrder == LzwBitOrder::MostSignificantFirst) {
            code = (unsigned)(bits >> (count - width)) & ((1u << width) - 1);
        } else {
            code = (unsigned)bits & ((1u << width) - 1);
            bits >>= width;
        }
        count -= width;
        codes.push_back({code, width});
        if (code == clear + 1) return codes;
        if (code == clear) {
            next = clear + 2;
            width = parameters.rootCodeSize + 1;
            afterClear = true;
            continue;
        }
        if (!afterClear && next < 4096) {
            ++next;
            if (next + (parameters.earlyChange ? 1 : 0) >= (1u << width) && width < 12) ++width;
        }
        afterClear = false;
    }
}

Bytes Noise(size_t count, unsigned rootCodeSize, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(count);
    for (uint8_t& pixel : pixels) pixel = (uint8_t)(random() & ((1u << rootCodeSize) - 1));
    return pixels;
}

TEST(LzwEncoderTest, ClearsWhenTheNextFreeCodeReachesTheClearPoint) {
    struct Case {
        LzwParameters parameters;
        size_t firstClear;  // its index among the codes, the opening clear being 0
    } cases[] = {
        // Every code after the opening clear adds an entry: 258 + 3838 = 4096.
        {kGif8, 1 + 3838},
        {kTiff8, 1 + 3836},
    };
    for (const Case& test : cases) {
        const std::vector<Code> codes =
            ListCodes(test.parameters, EncodePixels(test.parameters, Noise(20000, 8, 1)));
        ASSERT_GT(codes.size(), test.firstClear);
        EXPECT_EQ(codes[0].value, 256u);
        size_t first = 1;
        while (first < codes.size() && codes[first].value != 256) ++first;
        EXPECT_EQ(first, test.firstClear) << test.parameters.clearPoint;
        EXPECT_EQ(codes[first].width, 12u);
        EXPECT_EQ(codes[first + 1].width, 9u);
        EXPECT_EQ(codes.back().value, 257u);
    }
}

// Under TIFF's parameters the decoder reads wider codes once its next free
// code reaches 511, 1023 and 2047 (one early); the encoder, one entry ahead,
// widens when its own reaches 512, 1024 and 2048, so the first code of each
// width is the same for both.
TEST(LzwEncoderTest, TiffCodesWidenOneCodeEarly) {
    const std::vector<Code> codes = ListCodes(kTiff8, EncodePixels(kTiff8, Noise(20000, 8, 2)));
    struct Width {
        unsigned width;
        size_t firstCode;  // among the codes, the opening clear being 0
    } widths[] = {{10, 1 + 254}, {11, 1 + 766}, {12, 1 + 1790}};
    for (const Width& test : widths) {
        size_t first = 0;
        while (first < codes.size() && codes[first].width < test.width) ++first;
        EXPECT_EQ(first, test.firstCode) << test.width;
        // The code before it is one bit narrower.
        ASSERT_LT(first, codes.size());
        EXPECT_EQ(codes[first - 1].width, test.width - 1);
    }
    EXPECT_EQ(codes.back().value, 257u);
}

// Long runs of one pixel and runs of growing length of two alternating ones.
Bytes Runs(unsigned rootCodeSize) {
    const uint8_t top = (uint8_t)((1u << rootCodeSize) - 1);
    Bytes pixels(100000, top);
    for (size_t length = 1; length < 400; ++length) pixels.insert(pixels.end(), length, (uint8_t)(length & 1));
    pixels.insert(pixels.end(), 70000, 0);
    return pixels;
}

TEST(LzwCodecTest, RoundTripsOfNoiseAndRuns) {
    for (const bool tiff : {false, true}) {
        for (const int root : {2, 4, 8}) {
            const LzwParameters parameters = tiff ? TiffLzwParameters(root) : GifLzwParameters(root);
            const std::string name = std::string(tiff ? "TIFF" : "GIF") + " root " + std::to_string(root);
            for (const Bytes& pixels : {Noise(60000, root, root), Runs(root)}) {
                const Bytes stream = EncodePixels(parameters, pixels);
                const Decoded whole = DecodeStream(parameters, stream);
                EXPECT_TRUE(whole.pixels == pixels) << name;
                EXPECT_EQ(StatusName(whole.status), StatusName(LzwStatus::End)) << name;
                // Pixels handed over in odd pieces make the same stream; pieces
                // of 254 bytes (sub-blocks) and single bytes the same pixels.
                EXPECT_TRUE(EncodePixels(parameters, pixels, 37) == stream) << name;
                for (const size_t piece : {1, 254}) {
                    const Decoded pieces = DecodeStream(parameters, stream, piece, 61);
                    EXPECT_TRUE(pieces.pixels == pixels) << name << ", pieces of " << piece;
                    EXPECT_EQ(StatusName(pieces.status), StatusName(LzwStatus::End)) << name;
                }
            }
        }
    }
}

TEST(LzwEncoderTest, PixelsWiderThanTheRootAreMaskedAndFailuresOfTheSinkStop) {
    EXPECT_EQ(EncodePixels(kGif2, {0x10, 0xF1}), EncodePixels(kGif2, {0, 1}));
    class FailingSink : public LzwByteSink {
    public:
        ErrorCode PutBytes(const BYTE*, size_t) override {
            ++calls;
            return ERR_WRITE_FILE;
        }
        int calls = 0;
    } sink;
    LzwEncoder encoder;
    ASSERT_EQ(encoder.Start(kGif8, &sink), ERR_NONE);
    const Bytes pixels = Noise(5000, 8, 3);
    EXPECT_EQ(encoder.Encode(pixels.data(), pixels.size()), ERR_WRITE_FILE);
    EXPECT_EQ(encoder.Encode(pixels.data(), pixels.size()), ERR_WRITE_FILE);
    EXPECT_EQ(encoder.Finish(), ERR_WRITE_FILE);
    EXPECT_EQ(sink.calls, 1);
    LzwEncoder refused;
    EXPECT_EQ(refused.Start(GifLzwParameters(1), &sink), ERR_BAD_ARGUMENT);
    EXPECT_EQ(refused.Start(kGif8, nullptr), ERR_BAD_ARGUMENT);
    LzwParameters noRoom = kGif8;
    noRoom.clearPoint = 4097;
    EXPECT_EQ(refused.Start(noRoom, &sink), ERR_BAD_ARGUMENT);
}

// A one-image GIF around our stream: a table of 2^root colours whose red is
// the index, the stream in 254-byte sub-blocks.
Bytes WrapInGif(int width, int height, int root, const Bytes& stream) {
    Bytes file = {'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, (uint8_t)(0x80 | (root - 1) << 4 | (root - 1)), 0, 0};
    PutLe16(file, 6, (uint16_t)width);
    PutLe16(file, 8, (uint16_t)height);
    for (int index = 0; index < (1 << root); ++index)
        file.insert(file.end(), {(uint8_t)index, (uint8_t)(255 - index), 9});
    const size_t descriptor = file.size();
    file.insert(file.end(), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, (uint8_t)root});
    PutLe16(file, descriptor + 5, (uint16_t)width);
    PutLe16(file, descriptor + 7, (uint16_t)height);
    for (size_t at = 0; at < stream.size(); at += 254) {
        const size_t length = std::min<size_t>(254, stream.size() - at);
        file.push_back((uint8_t)length);
        file.insert(file.end(), stream.begin() + at, stream.begin() + at + length);
    }
    file.insert(file.end(), {0, 0x3B});
    return file;
}

TEST(LzwCodecTest, GiftopnmReadsOurGifStreams) {
    if (!HaveProgram("giftopnm")) GTEST_SKIP() << "giftopnm is not installed";
    struct Case {
        int root;
        int width;
        int height;
        bool noise;
    };
    std::vector<Case> cases = {{4, 37, 5, true}, {8, 160, 120, true}, {8, 301, 7, false}};
    // Every short 1- and 4-bit row, where the stream's last byte decides
    // whether the end code arrives whole.
    for (const int root : {2, 4})
        for (int width = 1; width <= 12; ++width) cases.push_back({root, width, 1, width % 2 == 0});
    for (const Case& test : cases) {
        const size_t count = (size_t)test.width * test.height;
        Bytes pixels = Noise(count, test.root == 2 ? 1 : test.root, (unsigned)count);
        if (!test.noise)
            for (size_t index = 0; index < count; ++index) pixels[index] = (uint8_t)(index / 100 % 3);
        const std::string name = "lzw-" + std::to_string(test.root) + "-" + std::to_string(test.width) + "x" +
                                 std::to_string(test.height);
        const std::string gif = ScratchPath(name + ".gif");
        const Bytes stream = EncodePixels(GifLzwParameters(test.root), pixels);
        WriteFileBytes(gif, WrapInGif(test.width, test.height, test.root, stream));
        const std::string ppm = ScratchPath(name + ".ppm"), errors = ScratchPath(name + ".txt");
        ASSERT_EQ(RunCommand("giftopnm '" + gif + "' > '" + ppm + "' 2> '" + errors + "'"), 0) << name;
        const Bytes complaint = ReadFileBytes(errors);
        EXPECT_TRUE(complaint.empty()) << name << ": " << std::string(complaint.begin(), complaint.end());
        RgbPicture picture;
        ASSERT_TRUE(ReadPnm(ppm, &picture)) << name;
        ASSERT_EQ(picture.rgb.size(), count * 3) << name;
        Bytes red(count);
        for (size_t index = 0; index < count; ++index) red[index] = picture.rgb[index * 3];
        EXPECT_TRUE(red == pixels) << name;
    }
}

}  // namespace
