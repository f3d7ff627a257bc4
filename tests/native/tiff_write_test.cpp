// Writing tagged image files: the directory of every kind and compression,
// the layout from the colour data at offset 8 to the directory at an even
// offset, strips of eight rows decoded back to the picture's rows, PackBits
// packets, wide and tall images, the save dispatch, progress, aborts, memory,
// refused arguments and failed writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/codecs/lzw.h"
#include "thumbkp/codecs/packbits.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/tiff.h"
#include "thumbkp/formats/tiffwrite.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using testsupport::FormatTest;

uint16_t Le16(const Bytes& file, size_t at) { return uint16_t(file.at(at) | file.at(at + 1) << 8); }
// Bytes 2C 01 00 00 give 0x012C, which is 300; the cast keeps the shift of the high half unsigned.
uint32_t Le32(const Bytes& file, size_t at) { return Le16(file, at) | uint32_t(Le16(file, at + 2)) << 16; }

struct Entry {
    uint16_t type;
    uint32_t count;
    // Kept as four raw bytes whatever the type; Values() decides whether they are the value itself
    // or point to a table.
    uint32_t value;  // the field: a value or an offset
};

// A written file seen through its one directory.
struct TiffFile {
    Bytes bytes;
    uint32_t directory = 0;
    // The map below sorts by tag and keeps one entry per tag, so the order in the file can only be
    // checked from this list.
    std::vector<uint16_t> tags;  // in file order
    std::map<uint16_t, Entry> entries;

    // Parses the whole directory and checks the file's frame on the way. The checks are EXPECTs
    // because gtest's ASSERTs cannot be used in a constructor; a file too short to parse throws
    // from at().
    explicit TiffFile(const std::string& path) : bytes(ReadFileBytes(path)) {
        // 0x4949 is "II", the mark of little-endian files, which is why Le16 and Le32 suit every
        // field; 42 is the format's fixed number.
        EXPECT_EQ(Le16(bytes, 0), 0x4949);
        EXPECT_EQ(Le16(bytes, 2), 42);
        directory = Le32(bytes, 4);
        const uint16_t count = Le16(bytes, directory);
        for (uint16_t i = 0; i < count; ++i) {
            // An entry is a two-byte tag, a two-byte type, a four-byte count and the four-byte
            // field, hence the reads at 0, 2, 4 and 8.
            const size_t at = directory + 2 + 12u * i;
            tags.push_back(Le16(bytes, at));
            entries[tags.back()] = {Le16(bytes, at + 2), Le32(bytes, at + 4), Le32(bytes, at + 8)};
        }
        EXPECT_EQ(Le32(bytes, directory + 2 + 12u * count), 0u) << "one directory";
        // The directory must be the last thing in the file: a two-byte count, the entries and the
        // four-byte link to a next directory. With 13 entries that is 162 bytes from its start to
        // the end of the file.
        EXPECT_EQ(bytes.size(), directory + 2 + 12u * count + 4);
    }
    bool Has(uint16_t tag) const { return entries.count(tag) != 0; }
    // A missing tag throws here and ends the test, so optional tags are asked for with Has()
    // first.
    uint32_t Value(uint16_t tag) const { return entries.at(tag).value; }
    // Every value of an entry, from its field when they fit there.
    std::vector<uint32_t> Values(uint16_t tag) const {
        const Entry& entry = entries.at(tag);
        // Anything but SHORT is taken as four bytes wide. That does not suit the resolutions,
        // whose fractions take eight, so the tests read those with Le32 at the entry's offset.
        const size_t size = entry.type == TIFF_TYPE_SHORT ? 2 : 4;
        std::vector<uint32_t> values;
        // One strip's LONG offset fits the field and is returned as it stands, while the three
        // SHORTs 8, 8, 8 of an RGB picture take six bytes and are fetched from the offset.
        if (entry.count * size <= 4) {
            values.push_back(entry.value);  // one value: the tests write no two SHORTs in a field
            return values;
        }
        for (uint32_t i = 0; i < entry.count; ++i) {
            const size_t at = entry.value + i * size;
            values.push_back(size == 2 ? Le16(bytes, at) : Le32(bytes, at));
        }
        return values;
    }
    // Tag 273 lists the strips' offsets and 279 their byte counts; both lists have one element per
    // strip, in the same order.
    Bytes Strip(size_t strip) const {
        const uint32_t offset = Values(273).at(strip), count = Values(279).at(strip);
        return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
    }
};

// The rows the file should hold, top row first, unpadded, RGB in R, G, B order.
std::vector<Bytes> ExpectedRows(ImageHandle image) {
    MemLockGuard lock(image);
    const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
    // Rounds up to whole bytes without the bitmap's padding: 29 pixels of 4 bits are 116 bits, so
    // 15 bytes, where the bitmap row takes 16. The product is formed in 64 bits so that a wide
    // picture cannot wrap it.
    const DWORD rowBytes = DWORD((uint64_t(header.biWidth) * header.biBitCount + 7) / 8);
    std::vector<Bytes> rows;
    for (LONG y = 0; y < header.biHeight; ++y) {
        // Bitmap rows count from the bottom and the file's from the top, so y = 0 takes row
        // biHeight - 1.
        const BYTE* row = ImageRow(lock.get(), DWORD(header.biHeight - 1 - y));
        Bytes bytes(row, row + rowBytes);
        // A bitmap pixel is stored as B, G, R; exchanging the outer bytes gives the file's order.
        if (header.biBitCount == 24)
            for (DWORD x = 0; x < rowBytes; x += 3) std::swap(bytes[x], bytes[x + 2]);
        rows.push_back(bytes);
    }
    return rows;
}

// A strip decoded into its rows' bytes as one sequence.
Bytes DecodeStrip(const Bytes& strip, uint32_t compression, size_t rowBytes, size_t rows) {
    Bytes out(rowBytes * rows);
    // The strip is returned uncut, so one that is too long or too short fails the caller's
    // comparison.
    if (compression == TIFF_COMPRESSION_NONE) return strip;
    if (compression == TIFF_COMPRESSION_PACKBITS) {
        PackBitsMemorySource source(strip.data(), strip.size());
        // Every row is decoded by a call of its own that goes on where the last one stopped and
        // must yield exactly rowBytes.
        for (size_t row = 0; row < rows; ++row)
            EXPECT_EQ(DecodePackBitsRow(source, out.data() + row * rowBytes, rowBytes, PackBitsControl128::Nothing), rowBytes);
        EXPECT_EQ(source.position(), strip.size()) << "the strip holds its rows and nothing more";
        return out;
    }
    LzwDecoder decoder;
    EXPECT_EQ(decoder.Start(TiffLzwParameters()), ERR_NONE);
    decoder.Feed(strip.data(), strip.size());
    size_t produced = 0;
    // The buffer has exactly the size of the strip's rows, so the decoder stops because it is
    // full, not at the end code. The call for one more byte then has to meet the end code.
    EXPECT_EQ(int(decoder.Decode(out.data(), out.size(), &produced)), int(LzwStatus::OutputFull));
    EXPECT_EQ(produced, out.size());
    BYTE extra;
    EXPECT_EQ(int(decoder.Decode(&extra, 1, &produced)), int(LzwStatus::End)) << "End follows the strip's last pixel";
    return out;
}

// Checks that the file's strips hold the image's rows, eight to a strip.
void ExpectStripsHoldTheRows(const TiffFile& file, ImageHandle image) {
    const std::vector<Bytes> rows = ExpectedRows(image);
    const size_t rowBytes = rows.at(0).size();
    // Rounds up, so 8 rows make one strip, 9 make two and 20 make three.
    const size_t strips = (rows.size() + 7) / 8;
    // An ASSERT only leaves this helper, and the calling test goes on; here it keeps the loop from
    // running over lists of the wrong length.
    ASSERT_EQ(file.entries.at(273).count, strips);
    ASSERT_EQ(file.entries.at(279).count, strips);
    // Holds where the coming strip must start. It grows by each byte count, so a gap or an overlap
    // between strips is caught even when every strip decodes.
    uint32_t next = file.Values(273).at(0);
    for (size_t strip = 0; strip < strips; ++strip) {
        // The last strip may be short: with 20 rows, strip 2 starts at row 16 and holds 4.
        const size_t first = strip * 8, count = std::min<size_t>(8, rows.size() - first);
        EXPECT_EQ(file.Values(273).at(strip), next) << "strips follow each other";
        next += file.Values(279).at(strip);
        Bytes expected;
        for (size_t row = first; row < first + count; ++row) expected.insert(expected.end(), rows[row].begin(), rows[row].end());
        EXPECT_TRUE(DecodeStrip(file.Strip(strip), file.Value(259), rowBytes, count) == expected) << "strip " << strip;
    }
}

// The factors are odd, so within 256 indexes no channel repeats a value, and a swapped channel or
// a shifted index shows up. Index 1 gives 53, 101, 197.
uint32_t Colour(int i) { return uint32_t((i * 53) % 256) << 16 | uint32_t((i * 101) % 256) << 8 | uint32_t((i * 197) % 256); }
// An even ramp from black to white: 16 levels step by 17, so index 1 is 0x111111, and 256 levels
// step by 1.
uint32_t Grey(int levels, int i) { return uint32_t(i * 255 / (levels - 1)) * 0x010101u; }

// Runs and single pixels in every kind.
ImageHandle Picture(int width, int height, int bits, bool grey = false) {
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            // The first 11 pixels share one value, a run for the compressors. After them RGB
            // changes at every pixel, while an index holds for up to three: x = 12 to 14 all give
            // band / 3 = 4.
            const int band = x < 11 ? 0 : x;
            if (bits == 24) return uint32_t(band * 9 % 256) << 16 | uint32_t(y * 7 % 256) << 8 | uint32_t((band ^ y) & 255);
            return uint32_t((band / 3 + y) % (1 << bits));
        },
        [bits, grey](int i) { return grey ? Grey(1 << bits, i) : bits == 1 ? (i ? 0xFFFFFFu : 0u) : Colour(i); });
}

// Copies the whole memory block, header and colour table included, so a comparison before and
// after a write notices a change to any part, not just to the pixels.
Bytes Block(ImageHandle image) {
    MemLockGuard lock(image);
    const BYTE* bytes = lock.as<BYTE>();
    return Bytes(bytes, bytes + GlobalSize(image));
}

class TiffWriteTest : public FormatTest {};

struct KindCase {
    const char* what;
    int bits;
    // Goes both to Picture and to the writer. With 1 bit the grey ramp is black and white anyway,
    // so setting it there changes only the writer's argument.
    int greyscale;
    int compression;
    // Thirteen entries are common to all kinds. Grey adds 290 and 291, a palette adds 320, RGB
    // adds 284, and LZW adds 317 except for bilevel; so 8-bit grey with LZW has 13 + 2 + 1 = 16.
    size_t entries;
    uint32_t photometric;
};

const KindCase kKinds[] = {
    {"bilevel PackBits", 1, 0, TIFF_COMPRESSION_PACKBITS, 13, 1},
    {"bilevel uncompressed", 1, 0, TIFF_COMPRESSION_NONE, 13, 1},
    {"bilevel LZW, no predictor", 1, 0, TIFF_COMPRESSION_LZW, 13, 1},
    {"bilevel, the grey flag ignored", 1, 1, TIFF_COMPRESSION_NONE, 13, 1},
    {"4-bit grey LZW", 4, 1, TIFF_COMPRESSION_LZW, 16, 1},
    {"4-bit grey uncompressed", 4, 1, TIFF_COMPRESSION_NONE, 15, 1},
    {"8-bit grey LZW", 8, 1, TIFF_COMPRESSION_LZW, 16, 1},
    {"8-bit grey PackBits", 8, 1, TIFF_COMPRESSION_PACKBITS, 15, 1},
    {"4-bit palette LZW", 4, 0, TIFF_COMPRESSION_LZW, 15, 3},
    {"8-bit palette LZW", 8, 0, TIFF_COMPRESSION_LZW, 15, 3},
    {"8-bit palette uncompressed", 8, 0, TIFF_COMPRESSION_NONE, 14, 3},
    {"RGB LZW", 24, 0, TIFF_COMPRESSION_LZW, 15, 2},
    {"RGB uncompressed", 24, 0, TIFF_COMPRESSION_NONE, 14, 2},
    {"RGB PackBits, the grey flag ignored", 24, 1, TIFF_COMPRESSION_PACKBITS, 14, 2},
};

// Every kind: its entries in tag order, what they say, the caller's image
// unchanged, and 20 rows in three strips that decode to the rows.
TEST_F(TiffWriteTest, EveryKindAndCompressionHasItsDirectoryAndStrips) {
    const std::string path = ScratchPath("kind.tif");
    for (const KindCase& test : kKinds) {
        SCOPED_TRACE(test.what);
        // A width of 29 leaves unused bits at the end of 1-bit and 4-bit rows, and bitmap padding
        // after the 4-bit, 8-bit and 24-bit ones, so padding that slipped into the file would be
        // seen.
        ImageHandle image = Picture(29, 20, test.bits, test.greyscale != 0);
        const Bytes before = Block(image);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, test.compression, test.greyscale, 300), ERR_NONE);
        EXPECT_TRUE(Block(image) == before) << "the caller's image is unchanged";
        EXPECT_EQ(MemLockCount(image), 0);
        const TiffFile file(path);
        EXPECT_EQ(file.tags.size(), test.entries);
        // The TIFF format requires ascending tags, and readers may rely on it.
        EXPECT_TRUE(std::is_sorted(file.tags.begin(), file.tags.end()));
        EXPECT_EQ(file.directory % 2, 0u);
        const bool rgb = test.bits == 24;
        EXPECT_EQ(file.Value(254), 0u);
        EXPECT_EQ(file.Value(256), 29u);
        EXPECT_EQ(file.Value(257), 20u);
        EXPECT_EQ(file.entries.at(256).type, TIFF_TYPE_SHORT);
        const std::vector<uint32_t> samples = rgb ? std::vector<uint32_t>{8, 8, 8} : std::vector<uint32_t>{uint32_t(test.bits)};
        // RGB has three values here, too many for the field, so this also checks that the entry
        // points to a table.
        EXPECT_EQ(file.Values(258), samples);
        EXPECT_EQ(file.Value(259), uint32_t(test.compression));
        EXPECT_EQ(file.Value(262), test.photometric);
        EXPECT_EQ(file.Value(277), rgb ? 3u : 1u);
        EXPECT_EQ(file.Value(278), 8u);
        // The resolutions are fractions, numerator first: 300 over 1, and the unit in tag 296 is
        // the inch.
        EXPECT_EQ(Le32(file.bytes, file.Value(282)), 300u);
        EXPECT_EQ(Le32(file.bytes, file.Value(282) + 4), 1u);
        EXPECT_EQ(Le32(file.bytes, file.Value(283)), 300u);
        EXPECT_EQ(Le32(file.bytes, file.Value(283) + 4), 1u);
        EXPECT_EQ(file.Value(296), 2u);
        EXPECT_EQ(file.Has(284), rgb);
        if (rgb) {
            EXPECT_EQ(file.Value(284), 1u);
        }
        const bool predictor = test.compression == TIFF_COMPRESSION_LZW && test.bits != 1;
        EXPECT_EQ(file.Has(317), predictor);
        if (predictor) {
            // Predictor 1 means that no differences were taken, which is why DecodeStrip can
            // compare LZW output with the rows directly.
            EXPECT_EQ(file.Value(317), 1u);
        }
        const bool grey = test.photometric == 1 && test.bits != 1;
        EXPECT_EQ(file.Has(290), grey);
        EXPECT_EQ(file.Has(291), grey);
        EXPECT_EQ(file.Has(320), test.photometric == 3);
        // Curve and map hold two-byte values, one per level or three per colour. The resolutions
        // thus stand at 8 + 2 * 256 = 520 for 8-bit grey, at 8 + 2 * 768 = 1544 for an 8-bit
        // palette, and at 8 for bilevel and RGB.
        const uint32_t colours = test.bits == 24 ? 0 : 1u << test.bits;
        // The curve or the map stands at offset 8, the resolutions after it.
        EXPECT_EQ(file.Value(282), 8 + 2 * (grey ? colours : test.photometric == 3 ? 3 * colours : 0));
        if (grey) {
            EXPECT_EQ(file.entries.at(291).count, colours);
        }
        if (test.photometric == 3) {
            EXPECT_EQ(file.entries.at(320).count, 3 * colours);
        }
        ExpectStripsHoldTheRows(file, image);
        if (test.compression == TIFF_COMPRESSION_NONE) {
            const uint32_t rowBytes = uint32_t(ExpectedRows(image)[0].size());
            // Uncompressed sizes follow from the rows alone: 20 rows split as 8, 8 and 4, so 4-bit
            // rows of 15 bytes give 120, 120 and 60.
            EXPECT_EQ(file.Values(279), (std::vector<uint32_t>{8 * rowBytes, 8 * rowBytes, 4 * rowBytes}));
        }
        MemFree(image);
    }
}

TEST_F(TiffWriteTest, GreyCurveAndColourMapAtOffsetEight) {
    const std::string path = ScratchPath("tables.tif");
    ImageHandle grey = Picture(5, 3, 8, true);
    ASSERT_EQ(WriteTiff(nullptr, path.c_str(), grey, TIFF_COMPRESSION_NONE, 1, 300), ERR_NONE);
    {
        const TiffFile file(path);
        EXPECT_EQ(file.entries.at(291).value, 8u);
        // Unit 3 means that the curve counts in thousandths.
        EXPECT_EQ(file.Value(290), 3u);
        const std::vector<uint32_t> curve = file.Values(291);
        ASSERT_EQ(curve.size(), 256u);
        EXPECT_EQ(curve.front(), 2007u);
        EXPECT_EQ(curve.back(), 0u);
        // The curve holds densities, so it falls as the level rises: level 0 gives 255000 / 127 =
        // 2007 after truncation, level 128 gives 1000 and level 255 gives 0.
        for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(curve[k], (255 - k) * 1000 / 127) << k;
    }
    for (const int bits : {4, 8}) {
        ImageHandle colour = Picture(5, 3, bits);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), colour, TIFF_COMPRESSION_LZW, 0, 300), ERR_NONE);
        const TiffFile file(path);
        EXPECT_EQ(file.entries.at(320).value, 8u);
        const std::vector<uint32_t> map = file.Values(320);
        const uint32_t entries = 1u << bits;
        ASSERT_EQ(map.size(), 3 * entries);
        // The map is three planes, all reds, then all greens, then all blues, not triples. Index 1
        // has red 53, stored as 53 * 256 = 13568.
        for (uint32_t k = 0; k < entries; ++k) {
            const uint32_t rgb = Colour(int(k));
            EXPECT_EQ(map[k], (rgb >> 16) << 8) << "red first, the byte in the high half";
            EXPECT_EQ(map[entries + k], ((rgb >> 8) & 255) << 8);
            EXPECT_EQ(map[2 * entries + k], (rgb & 255) << 8);
        }
        MemFree(colour);
    }
    MemFree(grey);
}

// Up to eight rows make one strip whose offset and count stand in the
// entries; the reserved tables still hold them.
TEST_F(TiffWriteTest, OneStripStandsInTheEntries) {
    const std::string path = ScratchPath("one.tif");
    for (const int height : {1, 6, 8}) {
        ImageHandle image = Picture(13, height, 24);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, TIFF_COMPRESSION_NONE, 0, 300), ERR_NONE);
        const TiffFile file(path);
        // Without a curve or a map the resolutions stand at 8, so the tables start at 8 + 16 + 6 =
        // 30. One four-byte offset and one four-byte count follow, which puts the strip at 38.
        const uint32_t tables = file.Value(282) + 16 + 6;  // after the resolutions and 8, 8, 8
        EXPECT_EQ(file.Value(273), tables + 8) << height;
        // A row of 13 RGB pixels is 39 bytes, so 8 rows give 312.
        EXPECT_EQ(file.Value(279), 39u * height);
        EXPECT_EQ(Le32(file.bytes, tables), file.Value(273));
        EXPECT_EQ(Le32(file.bytes, tables + 4), file.Value(279));
        ExpectStripsHoldTheRows(file, image);
        MemFree(image);
    }
}

TEST_F(TiffWriteTest, PackBitsRunsAndLiteralsOfARow) {
    const std::string path = ScratchPath("packets.tif");
    struct Case {
        const char* what;
        int width;
        int bits;
        std::function<uint32_t(int)> value;
        Bytes strip;
    };
    // A literal packet starts with its length less one: 71 announces 72 bytes, and the 27 further
    // on announces the other 28. The format would allow 128 in one packet, so this pins down where
    // the writer splits.
    Bytes literals = {71};
    for (int x = 0; x < 72; ++x) literals.push_back(uint8_t(x));
    literals.push_back(27);
    for (int x = 72; x < 100; ++x) literals.push_back(uint8_t(x));
    // A run's first byte is 257 less its length: 0xB8 is 184 and stands for 73, 0xE6 for 27, 0xFE
    // for 3. In the first case 800 bilevel pixels make the 100 equal bytes.
    const Case cases[] = {
        {"100 equal bytes: a run of 73, one of 27", 800, 1, [](int) { return 0u; }, {0xB8, 0x00, 0xE6, 0x00}},
        {"100 different bytes: literals of 72 and 28", 100, 8, [](int x) { return uint32_t(x); }, literals},
        {"literals before a run", 5, 8, [](int x) { return x < 2 ? uint32_t(x + 1) : 9u; }, {1, 1, 2, 0xFE, 9}},
    };
    for (const Case& test : cases) {
        ImageHandle image = MakeTestImage(test.width, 1, test.bits, [&](int x, int) { return test.value(x); }, Colour);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, TIFF_COMPRESSION_PACKBITS, 0, 300), ERR_NONE);
        EXPECT_EQ(TiffFile(path).Strip(0), test.strip) << test.what;
        MemFree(image);
    }
}

// Rows longer than 32000 bytes, sides beyond a SHORT written as LONG, and the
// resolution taken as 16-bit signed.
TEST_F(TiffWriteTest, WideAndTallImagesAndTheResolution) {
    const std::string path = ScratchPath("large.tif");
    struct Case {
        int width, height, bits, compression;
        uint16_t widthType, heightType;
    } cases[] = {
        {11000, 2, 24, TIFF_COMPRESSION_NONE, TIFF_TYPE_SHORT, TIFF_TYPE_SHORT},
        {70000, 3, 1, TIFF_COMPRESSION_PACKBITS, TIFF_TYPE_LONG, TIFF_TYPE_SHORT},
        {3, 70000, 8, TIFF_COMPRESSION_LZW, TIFF_TYPE_SHORT, TIFF_TYPE_LONG},
    };
    // The first case has rows of 11000 * 3 = 33000 bytes; the others put one side past 65535, the
    // largest SHORT, and the tall one makes 70000 / 8 = 8750 strips.
    for (const Case& test : cases) {
        ImageHandle image = Picture(test.width, test.height, test.bits);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, test.compression, 0, 300), ERR_NONE);
        const TiffFile file(path);
        EXPECT_EQ(file.Value(256), uint32_t(test.width));
        EXPECT_EQ(file.Value(257), uint32_t(test.height));
        EXPECT_EQ(file.entries.at(256).type, test.widthType) << test.width;
        EXPECT_EQ(file.entries.at(257).type, test.heightType) << test.height;
        ExpectStripsHoldTheRows(file, image);
        MemFree(image);
    }
    ImageHandle image = Picture(3, 2, 8);
    // Only the low 16 bits count, and their sign is extended to the LONG that is written: 0x10064
    // leaves 0x64, which is 100, and -1 becomes 0xFFFFFFFF.
    for (const auto& [resolution, written] : {std::pair<int, uint32_t>{72, 72}, {-1, 0xFFFFFFFFu}, {0x10064, 100}}) {
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, TIFF_COMPRESSION_NONE, 0, resolution), ERR_NONE);
        const TiffFile file(path);
        EXPECT_EQ(Le32(file.bytes, file.Value(282)), written) << resolution;
        EXPECT_EQ(Le32(file.bytes, file.Value(283)), written) << resolution;
    }
    MemFree(image);
}

// The directory starts at an even offset after strips of odd length.
TEST_F(TiffWriteTest, TheDirectoryStartsAtAnEvenOffset) {
    const std::string path = ScratchPath("even.tif");
    // One bilevel row of 8 pixels is one byte and of 16 pixels two, so the strips differ in
    // parity. A strip ending at 33 needs a byte of padding to put the directory at 34.
    for (const int width : {8, 16}) {
        ImageHandle image = Picture(width, 1, 1);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, TIFF_COMPRESSION_NONE, 0, 300), ERR_NONE);
        const TiffFile file(path);
        const uint32_t end = file.Value(273) + file.Value(279);
        EXPECT_EQ(file.directory, end + end % 2) << width;
        EXPECT_EQ(file.directory % 2, 0u);
        MemFree(image);
    }
}

TEST_F(TiffWriteTest, SavingUsesTheSubformatTheGreyTestAndTheSavingResolution) {
    const std::string settings = ScratchPath("tiff-saving.ini");
    // The settings path outlives this test, so it is kept and put back at the end; a null one is
    // kept as an empty string, since std::string cannot be built from null.
    const std::string previous = SettingsPath() ? SettingsPath() : "";
    // A settings file left by an earlier run could hold another resolution, and the first round
    // relies on the default.
    std::filesystem::remove(settings);
    SetSettingsPath(settings.c_str());
    const std::string path = ScratchPath("saved.tif");
    struct Case {
        int bits;
        bool grey;
        int subformat;
        uint32_t compression, photometric;
    } cases[] = {
        {1, false, SAVE_TIF_COMPRESSED, TIFF_COMPRESSION_PACKBITS, 1},
        {1, false, SAVE_TIF_UNCOMPRESSED, TIFF_COMPRESSION_NONE, 1},
        {4, true, SAVE_TIF_COMPRESSED, TIFF_COMPRESSION_LZW, 1},
        {8, true, SAVE_TIF_UNCOMPRESSED, TIFF_COMPRESSION_NONE, 1},
        {8, false, SAVE_TIF_COMPRESSED, TIFF_COMPRESSION_LZW, 3},
        {24, false, SAVE_TIF_COMPRESSED, TIFF_COMPRESSION_LZW, 2},
    };
    // The first round runs with nothing stored and must give the default 300; the second stores
    // 150 and must find it in every file.
    for (const int resolution : {300, 150}) {
        if (resolution != 300) {
            ASSERT_TRUE(WriteSettingInt(SETTING_SAVING_TIFF, resolution));
        }
        for (const Case& test : cases) {
            ImageHandle image = Picture(17, 9, test.bits, test.grey);
            ASSERT_TRUE(HasSaveWriter(SAVE_TYPE_TIF, test.subformat));
            EXPECT_EQ(ImagePreparationOf(SAVE_TYPE_TIF, test.subformat, image), PREPARE_AS_IS);
            // No grey flag is passed here, so the dispatch has to tell grey from colour by the
            // picture itself: the 8-bit ramp must give photometric 1 and the 8-bit colours 3.
            ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_TIF, test.subformat), ERR_NONE);
            const TiffFile file(path);
            EXPECT_EQ(file.Value(259), test.compression) << test.bits;
            EXPECT_EQ(file.Value(262), test.photometric) << test.bits;
            EXPECT_EQ(Le32(file.bytes, file.Value(282)), uint32_t(resolution));
            MemFree(image);
        }
    }
    SetSettingsPath(previous.c_str());
}

TEST_F(TiffWriteTest, ReportsEachStripAndStopsOnEscape) {
    const std::string path = ScratchPath("progress.tif");
    ImageHandle image = Picture(10, 20, 8);
    {
        ProgressRecorder progress;
        ASSERT_EQ(WriteTiff(progress.window(), path.c_str(), image, TIFF_COMPRESSION_LZW, 0, 300), ERR_NONE);
        // Of 20 rows, 8 are 40 percent and 16 are 80; the two zeros come before the first strip is
        // done.
        EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 40, 80, 100}));
    }
    const std::vector<uint8_t> written = ReadFileBytes(path);
    // Two reports stop the write before any strip is reported done, four stop it after the second
    // strip, when there is partial output to discard.
    for (const int reports : {2, 4}) {
        ProgressRecorder progress;
        progress.AbortAfter(reports);
        EXPECT_EQ(WriteTiff(progress.window(), path.c_str(), image, TIFF_COMPRESSION_LZW, 0, 300), ERR_ABORTED);
        EXPECT_EQ(progress.percents().size(), size_t(reports));
        EXPECT_EQ(ReadFileBytes(path), written);  // the file of the finished write, as it was
        // An aborted write must leave no temporary file beside the untouched target.
        EXPECT_FALSE(FileExists(path + ".~tmp"));
    }
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

// Every allocation that fails gives 102 and no file: the strip tables, the
// piece buffer, the RGB work row, the LZW tables.
TEST_F(TiffWriteTest, AFailedAllocationLeavesNoFile) {
    const std::string path = ScratchPath("failed-allocation.tif");
    std::remove(path.c_str());
    // RGB with LZW is chosen because it needs all four buffers; another kind or compression would
    // leave some of these failures untried.
    ImageHandle image = Picture(30, 20, 24);
    long successes = 0;
    // Each round lets one more allocation succeed than the last, so every one fails once, in
    // order, until the write goes through.
    for (;; ++successes) {
        HeapFailAfter(successes);
        const ErrorCode result = WriteTiff(nullptr, path.c_str(), image, TIFF_COMPRESSION_LZW, 0, 300);
        // The limit is lifted before any check, so that the checks' own allocations cannot fail.
        HeapClearLimits();
        if (result == ERR_NONE) break;
        EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << successes;
        EXPECT_FALSE(FileExists(path));
        // Keeps a write that never succeeds from looping forever.
        ASSERT_LT(successes, 10);
    }
    // The count pins the number of allocations in a write; a buffer added to or dropped from the
    // writer changes it.
    EXPECT_EQ(successes, 4);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

TEST_F(TiffWriteTest, RefusedArgumentsAndFailedWritesLeaveNoFile) {
    const std::string path = ScratchPath("refused.tif");
    ImageHandle image = Picture(200, 200, 24);
    ImageHandle sixteen = Picture(4, 4, 24);
    {
        MemLockGuard lock(sixteen);
        // Only the header is altered, while the block stays as it was made for 24 bits. The inner
        // scope gives up the lock before the write, as the lock counts at the end require.
        ImageHeader(lock.get())->biBitCount = 16;
    }
    ImageHandle shortTable = Picture(4, 4, 8);
    {
        MemLockGuard lock(shortTable);
        // An 8-bit picture can use 256 indexes, so a table declared with 16 entries leaves most of
        // them without a colour.
        ImageHeader(lock.get())->biClrUsed = 16;
    }
    struct Refused {
        const char* what;
        const char* path;
        ImageHandle image;
        int compression;
    } refused[] = {
        {"no path", nullptr, image, TIFF_COMPRESSION_NONE},
        {"empty path", "", image, TIFF_COMPRESSION_NONE},
        {"no image", path.c_str(), nullptr, TIFF_COMPRESSION_NONE},
        {"compression 2", path.c_str(), image, 2},
        {"compression 7", path.c_str(), image, 7},
        {"16 bits", path.c_str(), sixteen, TIFF_COMPRESSION_NONE},
        {"a table shorter than the depth", path.c_str(), shortTable, TIFF_COMPRESSION_NONE},
    };
    for (const Refused& test : refused) {
        EXPECT_EQ(WriteTiff(nullptr, test.path, test.image, test.compression, 0, 300), ERR_BAD_ARGUMENT) << test.what;
        EXPECT_FALSE(FileExists(path)) << test.what;
    }
    // A path that cannot be created is a different error from a bad argument: the arguments are
    // fine, the folder is missing.
    EXPECT_EQ(WriteTiff(nullptr, ScratchPath("no/such/dir.tif").c_str(), image, TIFF_COMPRESSION_NONE, 0, 300),
              ERR_CREATE_FILE);
    for (const int compression : {TIFF_COMPRESSION_NONE, TIFF_COMPRESSION_LZW}) {
        // Uncompressed, the strips take 200 * 200 * 3 = 120000 bytes. The LZW pass depends on the
        // picture staying above the limit when compressed; a plainer one could fit, and the write
        // would succeed.
        FileSizeLimit limit(50000);  // the disk fills up in the middle of the strips
        EXPECT_EQ(WriteTiff(nullptr, path.c_str(), image, compression, 0, 300), ERR_WRITE_FILE) << compression;
        EXPECT_FALSE(FileExists(path));
    }
    for (ImageHandle handle : {image, sixteen, shortTable}) {
        // Every refusal and failure above must have given back its locks, including those on the
        // two altered pictures.
        EXPECT_EQ(MemLockCount(handle), 0);
        MemFree(handle);
    }
}

// Every kind in every compression reads back to the picture it was written from.
TEST_F(TiffWriteTest, EveryKindReadsBack) {
    const std::string path = ScratchPath("roundtrip.tif");
    for (const KindCase& test : kKinds) {
        ImageHandle image = Picture(29, 20, test.bits, test.greyscale != 0);
        ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, test.compression, test.greyscale, 300), ERR_NONE) << test.what;
        ImageHandle read = nullptr;
        ASSERT_EQ(ReadTiff(nullptr, path.c_str(), &read), ERR_NONE) << test.what;
        // Comparing as RGB asks for the same colours only, so the reader is free to return another
        // depth or table than the picture had.
        EXPECT_TRUE(ImageToRgb(read) == ImageToRgb(image)) << test.what;
        MemFree(read);
        MemFree(image);
    }
}

}  // namespace
