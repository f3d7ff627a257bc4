// Tagged image file reading: hand-made files of each pixel kind and
// compression in both byte orders, strips and their offsets, colour tables,
// the bilevel fix-up, CMYK inks, Modified Huffman runs, LZW under the file's
// parameters, the refusals in their order, damaged and cut files, progress,
// aborts and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/testhooks.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/codecs/lzw.h"
#include "thumbkp/codecs/packbits.h"
#include "thumbkp/codecs/tiff/ccitt.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/tiff.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using testsupport::DamageCase;
using testsupport::ExpectDamageCodes;

enum : uint16_t { BYTE_TYPE = 1, SHORT = 3, LONG = 4 };

struct Tag {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};

// A tagged image file built by hand: the header, the strips, the arrays the
// entries point to, then the directory (entries sorted as given).
struct HandMade {
    bool motorola = false;
    std::vector<Tag> tags;
    std::vector<Bytes> strips;
    uint16_t stripOffsetType = LONG;
    uint16_t magic = 42;
    Bytes front;  // bytes right behind the header, at offset 8
    // The strips after the directory, so that the last one ends the file
    // (strips have no end of their own but the file's).
    bool stripsLast = false;

    void Put16(Bytes& file, size_t at, uint32_t value) const {
        if (motorola) {
            file[at] = (uint8_t)(value >> 8), file[at + 1] = (uint8_t)value;
        } else {
            file[at] = (uint8_t)value, file[at + 1] = (uint8_t)(value >> 8);
        }
    }
    void Put32(Bytes& file, size_t at, uint32_t value) const {
        if (motorola) {
            Put16(file, at, value >> 16), Put16(file, at + 2, value & 0xFFFF);
        } else {
            Put16(file, at, value & 0xFFFF), Put16(file, at + 2, value >> 16);
        }
    }
    void PutValue(Bytes& file, size_t at, uint16_t type, uint32_t value) const {
        if (type == BYTE_TYPE) file[at] = (uint8_t)value;
        else if (type == SHORT) Put16(file, at, value);
        else Put32(file, at, value);
    }
    static size_t Size(uint16_t type) { return type == BYTE_TYPE ? 1 : type == SHORT ? 2 : 4; }

    Bytes Build() const {
        if (stripsLast) return BuildStripsLast();
        Bytes file(8);
        file[0] = file[1] = motorola ? 'M' : 'I';
        Put16(file, 2, magic);
        file.insert(file.end(), front.begin(), front.end());
        if (file.size() % 2) file.push_back(0);
        std::vector<Tag> all = tags;
        if (!strips.empty()) {
            Tag offsets{273, stripOffsetType, {}};
            for (const Bytes& strip : strips) {
                offsets.values.push_back((uint32_t)file.size());
                file.insert(file.end(), strip.begin(), strip.end());
                if (file.size() % 2) file.push_back(0);
            }
            all.push_back(offsets);
        }
        std::sort(all.begin(), all.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
        std::vector<uint32_t> fields;
        for (const Tag& tag : all) {
            const size_t bytes = Size(tag.type) * tag.values.size();
            if (bytes <= 4) {
                Bytes field(4);
                for (size_t i = 0; i < tag.values.size(); ++i) PutValue(field, i * Size(tag.type), tag.type, tag.values[i]);
                fields.push_back((uint32_t)field[0] | field[1] << 8 | field[2] << 16 | (uint32_t)field[3] << 24);
                continue;
            }
            const size_t at = file.size();
            file.resize(at + bytes + bytes % 2);
            for (size_t i = 0; i < tag.values.size(); ++i) PutValue(file, at + i * Size(tag.type), tag.type, tag.values[i]);
            Bytes field(4);
            Put32(field, 0, (uint32_t)at);
            fields.push_back((uint32_t)field[0] | field[1] << 8 | field[2] << 16 | (uint32_t)field[3] << 24);
        }
        const size_t directory = file.size();
        Put32(file, 4, (uint32_t)directory);
        file.resize(directory + 2 + 12 * all.size() + 4);
        Put16(file, directory, (uint32_t)all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            const size_t at = directory + 2 + 12 * i;
            Put16(file, at, all[i].tag);
            Put16(file, at + 2, all[i].type);
            Put32(file, at + 4, (uint32_t)all[i].values.size());
            for (int b = 0; b < 4; ++b) file[at + 8 + b] = (uint8_t)(fields[i] >> (8 * b));
        }
        return file;
    }
    Bytes BuildStripsLast() const {
        HandMade head = *this;
        head.stripsLast = false;
        head.strips.clear();
        head.tags.push_back({273, stripOffsetType, std::vector<uint32_t>(strips.size(), 0)});
        uint32_t offset = (uint32_t)head.Build().size();
        for (uint32_t& value : head.tags.back().values) value = offset, offset += (uint32_t)strips[&value - head.tags.back().values.data()].size();
        Bytes file = head.Build();
        for (const Bytes& strip : strips) file.insert(file.end(), strip.begin(), strip.end());
        return file;
    }
};

// The tags of a picture: width, length, bits, compression, photometric,
// samples, rows per strip (0: no tag).
std::vector<Tag> Tags(uint32_t width, uint32_t length, std::vector<uint32_t> bits, uint32_t compression,
                      uint32_t photometric, uint32_t rowsPerStrip = 0) {
    std::vector<Tag> tags = {{256, LONG, {width}},
                             {257, SHORT, {length}},
                             {258, SHORT, bits},
                             {259, SHORT, {compression}},
                             {262, SHORT, {photometric}},
                             {277, SHORT, {(uint32_t)bits.size()}}};
    if (rowsPerStrip) tags.push_back({278, LONG, {rowsPerStrip}});
    return tags;
}

// Rows encoded as one LZW strip under the file's parameters.
Bytes Lzw(const Bytes& data) {
    struct Sink : LzwByteSink {
        Bytes bytes;
        ErrorCode PutBytes(const BYTE* b, size_t n) override {
            bytes.insert(bytes.end(), b, b + n);
            return ERR_NONE;
        }
    } sink;
    LzwEncoder encoder;
    EXPECT_EQ(encoder.Start(TiffLzwParameters(), &sink), ERR_NONE);
    EXPECT_EQ(encoder.Encode(data.data(), data.size()), ERR_NONE);
    EXPECT_EQ(encoder.Finish(), ERR_NONE);
    return sink.bytes;
}

// Rows of `rowBytes` PackBits coded one by one.
Bytes PackBits(const Bytes& data, size_t rowBytes) {
    Bytes out(2 * data.size() + 16);
    PackBitsBufferSink sink(out.data(), out.size());
    for (size_t at = 0; at < data.size(); at += rowBytes)
        EXPECT_TRUE(EncodePackBitsRow(data.data() + at, rowBytes, TIFF_PACKBITS_LIMITS, sink));
    out.resize(sink.length());
    return out;
}

// Modified Huffman rows from code strings, each row padded to a whole byte.
Bytes Huffman(const std::vector<std::string>& rows) {
    Bytes out;
    for (const std::string& row : rows) {
        uint8_t byte = 0;
        int used = 0;
        for (char bit : row) {
            if (bit == ' ') continue;
            byte = (uint8_t)(byte << 1 | (bit - '0'));
            if (++used == 8) out.push_back(byte), byte = 0, used = 0;
        }
        if (used) out.push_back((uint8_t)(byte << (8 - used)));
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An RGB picture's rows as the file holds them, and with horizontal
// differencing per sample.
Bytes RgbRows(int width, int height) {
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows.insert(rows.end(), {(uint8_t)(x * 40 + y), (uint8_t)(200 - x * 3 * y), (uint8_t)(x ^ (y * 17))});
    return rows;
}
Bytes Differenced(const Bytes& rows, size_t rowBytes, size_t step) {
    Bytes out = rows;
    for (size_t at = 0; at < rows.size(); at += rowBytes)
        for (size_t i = rowBytes - 1; i >= step; --i) out[at + i] = (uint8_t)(rows[at + i] - rows[at + i - step]);
    return out;
}
RgbPicture PictureOfRows(int width, int height, const Bytes& rgb) { return RgbPicture{width, height, rgb}; }

class TiffReadTest : public testsupport::FormatTest {
protected:
    ImageHandle Read(const HandMade& file, ErrorCode code = ERR_NONE, HWND progress = nullptr) {
        const std::string path = ScratchPath("handmade.tif");
        WriteFileBytes(path, file.Build());
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_TIF, progress, 0, FALSE), code);
        if (code != ERR_NONE) {
            EXPECT_EQ(image, nullptr);
        }
        return image;
    }
    RgbPicture PictureOf(const HandMade& file) {
        ImageHandle image = Read(file);
        RgbPicture picture = ImageToRgb(image);
        if (image) MemFree(image);
        return picture;
    }
};

TEST_F(TiffReadTest, IntelAndMotorolaFilesGiveThePictureTheyHold) {
    const int width = 7, height = 5;
    const Bytes rgb = RgbRows(width, height);
    const Bytes grey = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140};  // 5 x 3
    struct Case {
        const char* what;
        std::vector<Tag> tags;
        std::vector<Bytes> strips;
        RgbPicture expected;
    } cases[] = {
        {"RGB, one strip", Tags(width, height, {8, 8, 8}, 1, 2), {rgb}, PictureOfRows(width, height, rgb)},
        {"RGB LZW, strips of 2 rows", Tags(width, height, {8, 8, 8}, 5, 2, 2),
         {Lzw(Bytes(rgb.begin(), rgb.begin() + 42)), Lzw(Bytes(rgb.begin() + 42, rgb.begin() + 84)),
          Lzw(Bytes(rgb.begin() + 84, rgb.end()))},
         PictureOfRows(width, height, rgb)},
        {"RGB PackBits", Tags(width, height, {8, 8, 8}, 32773, 2), {PackBits(rgb, 21)}, PictureOfRows(width, height, rgb)},
        {"grey, BlackIsZero", Tags(5, 3, {8}, 1, 1), {grey}, {}},
    };
    for (Case& c : cases) {
        if (c.expected.width == 0) {
            c.expected = RgbPicture{5, 3, {}};
            for (uint8_t g : grey) c.expected.rgb.insert(c.expected.rgb.end(), {g, g, g});
        }
        for (bool motorola : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (motorola ? ", Motorola" : ", Intel"));
            HandMade file;
            file.motorola = motorola;
            file.tags = c.tags;
            file.strips = c.strips;
            const RgbPicture picture = PictureOf(file);
            EXPECT_EQ(picture.width, c.expected.width);
            EXPECT_EQ(picture.rgb, c.expected.rgb);
        }
    }
}

TEST_F(TiffReadTest, StripsHoldTheirRowsAndDecodingStopsAtTheLength) {
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 6 grey
    auto greyOf = [](const Bytes& values) {
        Bytes rgb;
        for (uint8_t v : values) rgb.insert(rgb.end(), {v, v, v});
        return rgb;
    };
    // One strip without RowsPerStrip holds every row.
    HandMade one;
    one.tags = Tags(2, 6, {8}, 1, 1);
    one.strips = {rows};
    EXPECT_EQ(PictureOf(one).rgb, greyOf(rows));
    // Strips of 4 rows: the second strip's rows past the length are not read.
    for (uint32_t compression : {1u, 5u, 32773u}) {
        SCOPED_TRACE(compression);
        const Bytes first(rows.begin(), rows.begin() + 8);
        const Bytes second = Concat({Bytes(rows.begin() + 8, rows.end()), Bytes{99, 99, 99, 99}});
        auto code = [&](const Bytes& b) { return compression == 5 ? Lzw(b) : compression == 32773 ? PackBits(b, 2) : b; };
        HandMade strips;
        strips.tags = Tags(2, 6, {8}, compression, 1, 4);
        strips.strips = {code(first), code(second), code(Bytes(8, 77))};
        EXPECT_EQ(PictureOf(strips).rgb, greyOf(rows));
        // SHORT strip offsets: two of them fit the entry's field.
        strips.stripOffsetType = SHORT;
        strips.strips.pop_back();
        EXPECT_EQ(PictureOf(strips).rgb, greyOf(rows));
        strips.motorola = true;
        EXPECT_EQ(PictureOf(strips).rgb, greyOf(rows));
    }
    // Three SHORT offsets are an array of 16-bit values.
    HandMade three;
    three.stripOffsetType = SHORT;
    three.tags = Tags(2, 6, {8}, 1, 1, 2);
    three.strips = {Bytes(rows.begin(), rows.begin() + 4), Bytes(rows.begin() + 4, rows.begin() + 8),
                    Bytes(rows.begin() + 8, rows.end())};
    EXPECT_EQ(PictureOf(three).rgb, greyOf(rows));
}

TEST_F(TiffReadTest, BilevelImagesHaveBitOneWhite) {
    // 10 x 2: the top row white then black halves, the bottom row alternating.
    const Bytes blackIsZero = {0xF8, 0x00, 0xAA, 0x80};
    const Bytes whiteIsZero = {0x07, 0xC0, 0x55, 0x40};
    const Bytes huffman = Huffman({"1100 0011", "000111 010 000111 010 000111 010 000111 010 000111 010"});
    struct Case {
        const char* what;
        uint32_t compression;
        uint32_t photometric;
        Bytes strip;
    } cases[] = {
        {"uncompressed WhiteIsZero", 1, 0, whiteIsZero},
        {"uncompressed BlackIsZero", 1, 1, blackIsZero},
        {"PackBits WhiteIsZero", 32773, 0, PackBits(whiteIsZero, 2)},
        {"Modified Huffman WhiteIsZero", 2, 0, huffman},
        {"Modified Huffman BlackIsZero", 2, 1, huffman},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMade file;
        file.tags = Tags(10, 2, {1}, c.compression, c.photometric);
        file.strips = {c.strip};
        ImageHandle image = Read(file);
        ASSERT_NE(image, nullptr);
        const imagingtest::ImageView view = imagingtest::View(image);
        const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(view.block.data() + 40);
        EXPECT_EQ(colors[0].rgbBlue, 0);
        EXPECT_EQ(colors[1].rgbBlue, 255);
        const BYTE* bits = view.block.data() + 48;
        // Bottom row first; the unused bits stay 0.
        EXPECT_EQ(bits[0], 0xAA);
        EXPECT_EQ(bits[1], 0x80);
        EXPECT_EQ(bits[4], 0xF8);
        EXPECT_EQ(bits[5], 0x00);
        MemFree(image);
    }
}

TEST_F(TiffReadTest, ColourTablesFollowThePhotometricAndTheMaps) {
    auto entryAt = [](ImageHandle image, DWORD index) {
        const imagingtest::ImageView view = imagingtest::View(image);
        return reinterpret_cast<const RGBQUAD*>(view.block.data() + 40)[index];
    };
    // 8-bit WhiteIsZero descends; 4-bit ramps reach white (i x 17).
    struct Ramp {
        std::vector<uint32_t> bits;
        uint32_t photometric;
        DWORD index;
        BYTE level;
    } ramps[] = {{{8}, 0, 0, 255}, {{8}, 0, 255, 0}, {{8}, 0, 10, 245}, {{8}, 1, 10, 10},
                 {{4}, 1, 15, 255}, {{4}, 0, 15, 0}, {{4}, 0, 1, 238}, {{4}, 7, 3, 51}};
    for (const Ramp& r : ramps) {
        HandMade file;
        file.tags = Tags(2, 1, r.bits, 1, r.photometric);
        file.strips = {Bytes(2, 0)};
        ImageHandle image = Read(file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(entryAt(image, r.index).rgbGreen, r.level) << r.bits[0] << "/" << r.photometric << "/" << r.index;
        MemFree(image);
    }
    // A palette: of each 16-bit value only its high byte counts, in both orders.
    std::vector<uint32_t> map(3 * 16);
    for (uint32_t i = 0; i < 16; ++i) map[i] = (i * 16) << 8 | 0x77, map[16 + i] = (255 - i) << 8 | 0x11, map[32 + i] = 0x3F00 | i;
    for (bool motorola : {false, true}) {
        HandMade file;
        file.motorola = motorola;
        file.tags = Tags(2, 1, {4}, 1, 3);
        file.tags.push_back({320, SHORT, map});
        file.strips = {Bytes{0x5F}};
        ImageHandle image = Read(file);
        ASSERT_NE(image, nullptr);
        const RGBQUAD five = entryAt(image, 5);
        EXPECT_EQ(five.rgbRed, 80);
        EXPECT_EQ(five.rgbGreen, 250);
        EXPECT_EQ(five.rgbBlue, 0x3F);
        EXPECT_EQ(PixelValue(imagingtest::View(image).block.data(), 1, 0), 15u);
        MemFree(image);
    }
    // A gray response curve in thousandths: value / 1000 x 127.5; a count
    // beyond the table's 16 entries reads 16 of them.
    std::vector<uint32_t> curve(300, 2000);
    curve[1] = 1000;
    HandMade curved;
    curved.tags = Tags(2, 1, {4}, 1, 3);
    curved.tags.push_back({290, SHORT, {3}});
    curved.tags.push_back({291, SHORT, curve});
    curved.strips = {Bytes{0x01}};
    ImageHandle image = Read(curved);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(entryAt(image, 0).rgbRed, 255);
    EXPECT_EQ(entryAt(image, 1).rgbRed, 127);
    MemFree(image);
}

TEST_F(TiffReadTest, PredictorAndInks) {
    const int width = 6, height = 3;
    const Bytes rgb = RgbRows(width, height);
    HandMade predicted;
    predicted.tags = Tags(width, height, {8, 8, 8}, 5, 2);
    predicted.tags.push_back({317, SHORT, {2}});
    predicted.strips = {Lzw(Differenced(rgb, 3 * width, 3))};
    EXPECT_EQ(PictureOf(predicted).rgb, rgb);
    HandMade grey;
    grey.tags = Tags(4, 2, {8}, 5, 1);
    grey.tags.push_back({317, SHORT, {2}});
    grey.strips = {Lzw({10, 5, 5, 250, 7, 1, 1, 1})};
    EXPECT_EQ(PictureOf(grey).rgb, (Bytes{10, 10, 10, 15, 15, 15, 20, 20, 20, 14, 14, 14,
                                          7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10}));
    // CMYK: each colour is (255 - ink) x (255 - K) / 255.
    HandMade inks;
    inks.tags = Tags(3, 1, {8, 8, 8, 8}, 1, 5);
    inks.strips = {Bytes{0, 0, 0, 0, 255, 0, 0, 0, 10, 128, 200, 51}};
    EXPECT_EQ(PictureOf(inks).rgb, (Bytes{255, 255, 255, 0, 255, 255, 196, 101, 44}));
    inks.tags = Tags(3, 1, {8, 8, 8, 8}, 5, 5);
    inks.tags.push_back({317, SHORT, {2}});
    inks.strips = {Lzw(Differenced(Bytes{0, 0, 0, 0, 255, 0, 0, 0, 10, 128, 200, 51}, 12, 4))};
    EXPECT_EQ(PictureOf(inks).rgb, (Bytes{255, 255, 255, 0, 255, 255, 196, 101, 44}));
}

TEST_F(TiffReadTest, ModifiedHuffmanRuns) {
    // A white run of 2700 is two make-up codes (2560, 128) and a terminating 12.
    HandMade wide;
    wide.tags = Tags(2701, 1, {1}, 2, 1);
    wide.strips = {Huffman({"000000011111 10010 001000 010"})};
    ImageHandle image = Read(wide);
    ASSERT_NE(image, nullptr);
    const imagingtest::ImageView view = imagingtest::View(image);
    const BYTE* bits = view.block.data() + 48;
    EXPECT_EQ(bits[0], 0xFF);
    EXPECT_EQ(bits[336], 0xFF);
    EXPECT_EQ(bits[337], 0xF0);  // 2700 = 337 x 8 + 4, then the black pixel
    MemFree(image);
    // Black runs of every terminating length and the row ends on a byte.
    ModifiedHuffmanDecoder decoder;
    ASSERT_EQ(decoder.Start(), ERR_NONE);
    const Bytes rows = Huffman({"00110101 0000110111 0111 0011", "1000 11"});  // 0 white, 0 black, 2 white, 5 black; 3 white, 2 black
    CcittMemorySource source(rows.data(), rows.size());
    BYTE row[1] = {0};
    EXPECT_EQ(decoder.DecodeRow(source, row, 7), CcittRowStatus::Row);
    EXPECT_EQ(row[0], 0xC0);
    row[0] = 0;
    EXPECT_EQ(decoder.DecodeRow(source, row, 5), CcittRowStatus::Row);
    EXPECT_EQ(row[0], 0xE0);
    EXPECT_EQ(decoder.DecodeRow(source, row, 5), CcittRowStatus::Ended);
}

TEST_F(TiffReadTest, LzwStripsUnderTheFileParameters) {
    // A long strip of little repetition: the codes widen at 511, 1023 and
    // 2047 and the encoder clears at 4094, several times over.
    Bytes rows;
    for (int i = 0; i < 64 * 64 * 3; ++i) rows.push_back((uint8_t)((i * 7919u) >> 3 ^ i / 191));
    HandMade file;
    file.tags = Tags(64, 64, {8, 8, 8}, 5, 2);
    file.strips = {Lzw(rows)};
    EXPECT_EQ(PictureOf(file).rgb, rows);
    // A stream that does not begin with Clear begins as after one: 9-bit
    // codes 65, 66, 258 (AB), EOI.
    const Bytes noClear = {0x20, 0x90, 0xA0, 0x40, 0x40, 0x40};
    HandMade bare;
    bare.tags = Tags(4, 1, {8}, 5, 1);
    bare.strips = {noClear};
    EXPECT_EQ(PictureOf(bare).rgb, (Bytes{65, 65, 65, 66, 66, 66, 65, 65, 65, 66, 66, 66}));
}

TEST_F(TiffReadTest, DamagedStripsLeaveTheirRowsBlack) {
    const Bytes rows(4 * 4, 200);
    auto blackBelow = [](int rowsKept) {
        Bytes rgb;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) rgb.insert(rgb.end(), 3, y < rowsKept ? 200 : 0);
        return rgb;
    };
    Bytes cutLzw = Lzw(Bytes(rows.begin(), rows.begin() + 8));
    cutLzw.resize(2);  // Clear and a part of one code
    // 9-bit codes: Clear, then 300 (beyond the next free code 258).
    const Bytes beyond = {0x80, 0x4B, 0x00};
    struct Case {
        const char* what;
        uint32_t compression;
        std::vector<Bytes> strips;
        int rowsKept;
    } cases[] = {
        {"LZW strip cut short", 5, {Lzw(Bytes(rows.begin(), rows.begin() + 8)), cutLzw}, 2},
        {"LZW code beyond the table", 5, {Lzw(Bytes(rows.begin(), rows.begin() + 8)), beyond}, 2},
        {"PackBits strip cut short", 32773, {PackBits(Bytes(8, 200), 4), Bytes{0x83}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMade file;
        file.tags = Tags(4, 4, {8}, c.compression, 1, 2);
        file.strips = c.strips;
        file.stripsLast = true;
        EXPECT_EQ(PictureOf(file).rgb, blackBelow(c.rowsKept));
    }
    // A run past the row's end is cut there; the next row starts with the
    // next control byte.
    HandMade runs;
    runs.tags = Tags(4, 2, {8}, 32773, 1);
    runs.strips = {Bytes{0xF9, 200, 0xFD, 100}};
    Bytes expected(12, 200);
    expected.insert(expected.end(), 12, 100);
    EXPECT_EQ(PictureOf(runs).rgb, expected);
    // An uncompressed strip cut short is a read error.
    HandMade cut;
    cut.tags = Tags(4, 4, {8}, 1, 1);
    cut.strips = {Bytes(15, 1)};
    cut.stripsLast = true;
    Read(cut, ERR_READ_FILE);
    // A strip offset past the end of the file: a compressed strip is empty,
    // an uncompressed one is a short read.
    for (uint32_t compression : {5u, 32773u, 1u}) {
        // The first strip right behind the header, the second 1 MB on.
        HandMade file;
        file.tags = Tags(4, 4, {8}, compression, 1, 2);
        file.front = compression == 5 ? Lzw(Bytes(8, 200)) : compression == 1 ? Bytes(8, 200) : PackBits(Bytes(8, 200), 4);
        file.tags.push_back({273, LONG, {8, 1u << 20}});
        const std::string path = ScratchPath("past.tif");
        WriteFileBytes(path, file.Build());
        ImageHandle image = nullptr;
        const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_TIF, nullptr, 0, FALSE);
        if (compression == 1) {
            EXPECT_EQ(code, ERR_READ_FILE);
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_EQ(code, ERR_NONE) << compression;
        EXPECT_EQ(ImageToRgb(image).rgb, blackBelow(2)) << compression;
        MemFree(image);
    }
}

TEST_F(TiffReadTest, RefusalsComeInTheirOrder) {
    HandMade good;
    good.tags = Tags(4, 2, {8}, 1, 1);
    good.strips = {Bytes(8, 1)};
    auto with = [&](std::function<void(HandMade&)> change) {
        HandMade file = good;
        change(file);
        return file;
    };
    auto set = [](uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        return [=](HandMade& file) {
            for (Tag& t : file.tags)
                if (t.tag == tag) {
                    t = Tag{tag, type, values};
                    return;
                }
            file.tags.push_back({tag, type, values});
        };
    };
    struct Case {
        const char* what;
        HandMade file;
        ErrorCode code;
    } cases[] = {
        {"8, 8, 16 bits", with([&](HandMade& f) { f.tags = Tags(4, 2, {8, 8, 16}, 1, 2); }), ERR_TIFF_PIXEL_FORMAT},
        {"2 bits", with(set(258, SHORT, {2})), ERR_TIFF_PIXEL_FORMAT},
        {"2 samples", with([&](HandMade& f) { f.tags = Tags(4, 2, {8, 8}, 1, 1); }), ERR_TIFF_PIXEL_FORMAT},
        {"4 samples not CMYK", with([&](HandMade& f) { f.tags = Tags(4, 2, {8, 8, 8, 8}, 1, 2); }), ERR_TIFF_PIXEL_FORMAT},
        {"planes before predictor", with([&](HandMade& f) { set(284, SHORT, {2})(f), set(317, SHORT, {3})(f); }), ERR_TIFF_MULTI_PLANE},
        {"predictor with PackBits", with([&](HandMade& f) { set(259, SHORT, {32773})(f), set(317, SHORT, {2})(f); }), ERR_TIFF_PREDICTOR_USE},
        {"predictor with 4 bits", with([&](HandMade& f) { f.tags = Tags(4, 2, {4}, 5, 1), set(317, SHORT, {2})(f); }), ERR_TIFF_PREDICTOR_USE},
        {"predictor 3", with(set(317, SHORT, {3})), ERR_TIFF_UNKNOWN_PREDICTOR},
        {"width 0", with(set(256, SHORT, {0})), ERR_BAD_TIFF},
        {"no strips", with([](HandMade& f) { f.strips.clear(); }), ERR_BAD_TIFF},
        {"compression 7", with(set(259, SHORT, {7})), ERR_TIFF_COMPRESSION},
        {"Modified Huffman of 8 bits", with(set(259, SHORT, {2})), ERR_TIFF_PIXEL_FORMAT},
        {"too large for the layout", with([&](HandMade& f) { f.tags = Tags(40000, 40000, {8, 8, 8}, 1, 2); f.tags[1].type = LONG; }), ERR_BAD_TIFF},
        {"magic 43", with([](HandMade& f) { f.magic = 43; }), ERR_TIFF_UNSUPPORTED},
        {"CCITT run past the row", with([](HandMade& f) {
             f.tags = Tags(4, 1, {1}, 2, 0);
             f.strips = {Huffman({"0111 0011"})};  // 2 white, then 5 black
         }),
         ERR_INVALID_HUFFMAN_CODE},
        {"invalid CCITT code", with([](HandMade& f) {
             f.tags = Tags(4, 1, {1}, 2, 0);
             f.strips = {Huffman({"0000000000000 1"})};
         }),
         ERR_INVALID_HUFFMAN_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read(c.file, c.code);
    }
    const Bytes bytes = good.Build();
    ExpectDamageCodes(ReadTiff, bytes, "damaged.tif",
                      {
                          {"first byte", [](Bytes& b) { b[0] = 'X'; }, ERR_BAD_TIFF},
                          {"one byte", [](Bytes& b) { b.resize(1); }, ERR_READ_FILE},
                          {"header only", [](Bytes& b) { b.resize(8); }, ERR_READ_FILE},
                          {"directory cut", [](Bytes& b) { b.resize(b.size() - 20); }, ERR_READ_FILE},
                      });
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadTiff(nullptr, ScratchPath("missing.tif").c_str(), &image), ERR_OPEN_FILE);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ReadTiff(nullptr, "", &image), ERR_BAD_ARGUMENT);
}

TEST_F(TiffReadTest, ProgressAbortAndMemory) {
    HandMade rowsFile;
    rowsFile.tags = Tags(4, 4, {8}, 1, 1);
    rowsFile.strips = {Bytes(16, 3)};
    HandMade stripsFile = rowsFile;
    stripsFile.tags.push_back({278, LONG, {2}});
    stripsFile.strips = {Bytes(8, 3), Bytes(8, 3)};
    HandMade lzwFile = stripsFile;
    lzwFile.tags = Tags(4, 4, {8}, 5, 1, 2);
    lzwFile.strips = {Lzw(Bytes(8, 3)), Lzw(Bytes(8, 3))};
    HandMade packFile = rowsFile;
    packFile.tags = Tags(4, 4, {8}, 32773, 1);
    packFile.strips = {PackBits(Bytes(16, 3), 4)};
    struct Case {
        const char* what;
        HandMade file;
        std::vector<int> percents;
    } cases[] = {
        {"rows of one strip", rowsFile, {0, 25, 50, 75, 100, 100}},
        {"strips", stripsFile, {0, 25, 75, 100}},
        {"LZW strips and refills", lzwFile, {0, 25, 25, 75, 75, 100}},
        {"PackBits rows", packFile, {0, 25, 50, 75, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressRecorder progress;
        ImageHandle image = Read(c.file, ERR_NONE, progress.window());
        MemFree(image);
        EXPECT_EQ(progress.percents(), c.percents);
        ProgressRecorder aborting;
        aborting.AbortAfter(3);
        Read(c.file, ERR_ABORTED, aborting.window());
        EXPECT_EQ(aborting.percents().size(), 3u);
    }
    // The image, then each decoder's buffers; a WhiteIsZero bilevel image
    // then its inverted copy.
    HandMade bilevelFile;
    bilevelFile.tags = Tags(10, 2, {1}, 32773, 0);
    bilevelFile.strips = {PackBits({0x07, 0xC0, 0x55, 0x40}, 2)};
    const std::string path = ScratchPath("read-memory.tif");
    for (const HandMade& file : {rowsFile, lzwFile, packFile, bilevelFile}) {
        WriteFileBytes(path, file.Build());
        long successes = 0;
        for (;; ++successes) {
            HeapFailAfter(successes);
            ImageHandle image = reinterpret_cast<ImageHandle>(1);
            const ErrorCode code = ReadTiff(nullptr, path.c_str(), &image);
            HeapClearLimits();
            if (code == ERR_NONE) {
                MemFree(image);
                break;
            }
            EXPECT_EQ(code, ERR_OUT_OF_MEMORY) << successes;
            EXPECT_EQ(image, nullptr);
        }
        EXPECT_GE(successes, 1);
    }
}

}  // namespace
