// WordPerfect graphics: every depth and subtype through the writer and the
// reader, the writer's bytes and row codes, files built record by record for
// the reader's rules (length forms, colour maps, codes, the colours of 1- and
// 2-bit bitmaps, the default map), the script-made fixtures, damaged and
// truncated files, progress, aborts, memory failures, refusals and failed
// writes, and the save dispatch's WPG rows.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "errbox16/errortext.h"
#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/wpg.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Builds WPG files byte by byte or through WriteWpg, reads them back through ReadImage or ReadWpg,
// and compares pixels, colour tables, raw row bytes, error codes and progress steps. Record puts a
// type and a length before a body; Start, ColorMap and Bitmap supply bodies, and File joins the
// results behind one Header, so a test can damage or leave out a single part. WpgTest writes such
// bytes to a scratch file and copies rows or colours out of the image handle. Whoever receives a
// handle must free it, and locks have to be gone by then. Heap limits, the file size limit and the
// settings path act outside a single call, so the tests undo them before moving on.
typedef std::vector<uint8_t> Bytes;
typedef std::array<uint8_t, 3> Rgb;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/wpg/";

// The three multipliers are odd, so each channel takes 256 different values over entries 0 to 255.
// A pixel decoded to the wrong index therefore shows up as a wrong colour. Entry 5, for example,
// is red 265 % 256 = 9, green 505 % 256 = 249 and blue 985 % 256 = 217.
uint32_t TestPalette(int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; }
uint32_t BlackWhite(int i) { return i ? 0xFFFFFFu : 0u; }

// A picture of `bits` depth; 1-bit pictures are black and white, as the
// reader always makes them.
ImageHandle Picture(int width, int height, int bits) {
    // The square makes neighbouring pixels differ irregularly, and the remainder keeps the index
    // inside the palette: at 4 bits, x = 4 and y = 1 give (1 + 5 + 16) % 16 = 6.
    return MakeTestImage(width, height, bits, [bits](int x, int y) { return (uint32_t)((x / 3 + y * 5 + x * x) % (1 << bits)); },
                         bits == 1 ? BlackWhite : TestPalette);
}

// ---- files built record by record ---------------------------------------------------

enum LengthForm { SHORT_LENGTH, WORD_LENGTH, LONG_LENGTH };

// The form asked for is the shortest one allowed; a body too long for it moves up to the next. A
// 300-byte body asked for as SHORT_LENGTH therefore gets the word form, while WORD_LENGTH and
// LONG_LENGTH are kept even for tiny bodies, so that the reader meets each form.
Bytes Record(uint8_t type, const Bytes& body, LengthForm form = SHORT_LENGTH) {
    Bytes record = {type};
    const size_t length = body.size();
    // A length byte of 0xFF announces a longer form, so 254 is the largest length that fits in one
    // byte.
    if (form == SHORT_LENGTH && length < 255) {
        record.push_back((uint8_t)length);
    } else if (form != LONG_LENGTH && length < 0x8000) {
        // The word is stored low byte first and must stay below 0x8000, because its top bit marks
        // the long form. A length of 772 (0x0304) becomes FF 04 03.
        record.insert(record.end(), {0xFF, (uint8_t)length, (uint8_t)(length >> 8)});
    } else {
        // The high word comes first and carries the marker bit, then the low word, each with its
        // low byte first. A length of 52 becomes FF 00 80 34 00.
        const uint32_t high = (uint32_t)(length >> 16) | 0x8000;
        record.insert(record.end(), {0xFF, (uint8_t)high, (uint8_t)(high >> 8), (uint8_t)length, (uint8_t)(length >> 8)});
    }
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

// Writes each value as 16 bits, low byte first, whatever the machine's own byte order: 300 becomes
// 2C 01. Higher bits are dropped.
void AppendWords(Bytes& bytes, std::initializer_list<unsigned> words) {
    for (unsigned word : words) bytes.insert(bytes.end(), {(uint8_t)word, (uint8_t)(word >> 8)});
}

// Sixteen bytes, and the byte at index 4 gives that same 16 as the offset where the records begin.
// DamagedFilesGetTheirErrorCodes changes single bytes here by index: 8 product type, 9 file type,
// 10 and 11 version, 13 encryption.
Bytes Header() { return {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 22, 1, 0, 0, 0, 0, 0}; }
// The version is a parameter so that a test can ask for one the reader refuses. The size that
// follows is 0x1000 by 0x1000, in units of 1/1200 inch.
Bytes Start(uint8_t version = 1) { return Record(0x0F, {version, 0, 0x10, 0, 0x10, 0}); }
const Bytes kEnd = {0x10, 0};
const Bytes kLine = Record(0x05, {0, 0, 0, 0, 100, 0, 50, 0});  // a vector record

// Nothing is clipped or checked here, so a map may start beyond 255 or run past it. With all 256
// entries the body is 4 + 768 = 772 bytes, which forces at least the word form.
Bytes ColorMap(unsigned start, const std::vector<Rgb>& entries, LengthForm form = SHORT_LENGTH) {
    Bytes body;
    AppendWords(body, {start, (unsigned)entries.size()});
    for (const Rgb& entry : entries) body.insert(body.end(), entry.begin(), entry.end());
    return Record(0x0E, body, form);
}

// A bitmap record of type 11 (or 20) whose rows are the given codes.
Bytes Bitmap(unsigned width, unsigned height, unsigned depth, const Bytes& codes, uint8_t type = 0x0B,
             LengthForm form = SHORT_LENGTH) {
    Bytes body;
    // Type 20 has ten more bytes in front of the fields it shares with type 11. At 75 pixels per
    // inch one pixel is 1200 / 75 = 16 units, hence the factor.
    if (type == 0x14) AppendWords(body, {0, 0, 0, width * 16, height * 16});
    AppendWords(body, {width, height, depth, 75, 75});
    body.insert(body.end(), codes.begin(), codes.end());
    return Record(type, body, form);
}

// No End record is added, so callers pass kEnd themselves, and a test for a missing End simply
// leaves it out.
Bytes File(std::initializer_list<Bytes> records) {
    Bytes file = Header();
    for (const Bytes& record : records) file.insert(file.end(), record.begin(), record.end());
    return file;
}

// ReadBytes hands back the error code for tests that expect failures. Read and TopRows expect
// success themselves, and callers of Read own the handle it returns.
class WpgTest : public ManagedHandleTest {
protected:
    // Reads a file with ReadImage (so normalised).
    ErrorCode ReadBytes(const Bytes& file, ImageHandle* image, HWND progress = nullptr) {
        const std::string path = ScratchPath("built.wpg");
        WriteFileBytes(path, file);
        return ReadImage(path.c_str(), image, READTYPE_WPG, progress, 0, FALSE);
    }
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        // A fatal assertion can't be used in a function that returns a value, so a failure is
        // recorded and the test goes on. That is why callers check the handle before using it.
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_WPG, progress, 0, FALSE), ERR_NONE) << path;
        return image;
    }
    // The bytes of the top rows of an image read from `file`, `count` per row.
    std::vector<Bytes> TopRows(const Bytes& file, size_t count) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadBytes(file, &image), ERR_NONE);
        std::vector<Bytes> rows;
        // An empty list differs from the rows a caller expects, so a failed read shows up there
        // too instead of crashing on the lock.
        if (!image) return rows;
        MemLockGuard lock(image);
        const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
        for (LONG y = 0; y < header.biHeight; ++y) {
            // Rows are stored bottom up, so the top row of a three-row image is row 2. Only
            // `count` bytes are copied, which keeps row padding out of the comparison; `count`
            // must not exceed the row's length.
            const BYTE* row = ImageRow(lock.get(), (DWORD)(header.biHeight - 1 - y));
            rows.emplace_back(row, row + count);
        }
        // The guard would otherwise keep its lock until the function returns, after the handle has
        // been freed.
        lock.Release();
        MemFree(image);
        return rows;
    }
    std::vector<RGBQUAD> Colors(ImageHandle image) {
        MemLockGuard lock(image);
        const RGBQUAD* colors = ImageColors(lock.get());
        // The copy outlives the lock, which ends with this function. Its size is biClrUsed, so an
        // index used by a test must lie below that.
        return std::vector<RGBQUAD>(colors, colors + ImageHeader(lock.get())->biClrUsed);
    }
};

// An RGBQUAD stores blue first; this puts the channels in the red, green, blue order of the
// expected values.
Rgb Shown(const RGBQUAD& quad) { return {quad.rgbRed, quad.rgbGreen, quad.rgbBlue}; }

// ---- writer and reader together -------------------------------------------------------

TEST_F(WpgTest, EveryDepthAndSubtypeReadsBackToTheSamePixels) {
    for (int bits : {1, 4, 8}) {
        for (int subtype : {WPG_SUBTYPE_BITMAP_1, WPG_SUBTYPE_BITMAP_2}) {
            // The odd widths leave part of a byte unused at the low depths: 61 pixels at 1 bit
            // fill 7 bytes and 5 bits of an eighth. At 8 bits, 300 pixels need several codes a
            // row, since one run holds at most 127 bytes.
            for (int width : {1, 7, 61, 300}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, subtype " << subtype << ", width " << width);
                ImageHandle image = Picture(width, 5, bits);
                const std::string path = ScratchPath("round.wpg");
                ProgressRecorder progress;
                ASSERT_EQ(WriteWpg(progress.window(), path.c_str(), image, subtype, 75), ERR_NONE);
                // A 0 at the start, then one step for each of the five rows: 1 * 100 / 5 = 20 and
                // so on up to 100.
                EXPECT_EQ(progress.percents(), (std::vector<int>{0, 20, 40, 60, 80, 100}));
                EXPECT_EQ(MemLockCount(image), 0);
                ImageHandle back = Read(path);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
                BITMAPINFOHEADER header;
                GetImageHeader(back, &header);
                // The comparison above is made in RGB, so it would also pass if the image came
                // back at another depth.
                EXPECT_EQ(header.biBitCount, bits);
                MemFree(back);
                MemFree(image);
            }
        }
    }
}

TEST_F(WpgTest, RowsLongerThanThePieceBufferGoThroughIt) {
    // 12000 bytes a row, coded mostly as literals: more than 10240 bytes of
    // code for one row, both ways.
    ImageHandle image = MakeTestImage(12000, 3, 8, [](int x, int y) { return (uint32_t)((x * 7 + x / 5 + y) % 256); },
                                      TestPalette);
    const std::string path = ScratchPath("wide.wpg");
    // The resolution matters here: at 300 the width is 12000 * 100 / 300 * 12 = 48000 units, which
    // fits a 16-bit field. At 75 it would be 192000 and the writer would refuse the picture.
    ASSERT_EQ(WriteWpg(nullptr, path.c_str(), image, WPG_SUBTYPE_BITMAP_2, 300), ERR_NONE);
    // Neighbouring pixels differ by 7 or 8 modulo 256, so there are no runs. A row takes 96
    // literal codes, 95 of 126 bytes and one of 30, which makes 12096 bytes with the counts and
    // puts the file above the raw 36000.
    EXPECT_GT(ReadFileBytes(path).size(), 3u * 12000);
    ImageHandle back = Read(path);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(ImageToRgb(back) == ImageToRgb(image));
    MemFree(back);
    MemFree(image);
}

TEST_F(WpgTest, FileLayoutOfEachSubtype) {
    ImageHandle image = Picture(61, 3, 8);
    for (int subtype : {WPG_SUBTYPE_BITMAP_1, WPG_SUBTYPE_BITMAP_2}) {
        SCOPED_TRACE(subtype);
        const std::string path = ScratchPath("layout.wpg");
        ASSERT_EQ(WriteWpg(nullptr, path.c_str(), image, subtype, 300), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), Header());
        // Start: version 1, flags 0, the size in 1/1200 inch: ceil(61 * 100 / 300) * 12 and 1 * 12.
        EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 24), (Bytes{0x0F, 6, 1, 0, 252, 0, 12, 0}));
        // The colour map: 256 entries from 0, its length 772 in the word form.
        EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 32), (Bytes{0x0E, 0xFF, 0x04, 0x03, 0, 0, 0, 1}));
        // Entries are three bytes each, red first. Entry 5 starts at 32 + 15 = 47 and holds 9,
        // 249, 217.
        EXPECT_EQ(Bytes(file.begin() + 32 + 3 * 5, file.begin() + 32 + 3 * 6),
                  (Bytes{(5 * 53) % 256, (5 * 101) % 256, (5 * 197) % 256}));
        // 16 bytes of header, 8 of Start, 8 for the map's head and fields, then 256 * 3 = 768
        // bytes of colours: the bitmap record starts at 800.
        const size_t bitmap = 32 + 768;
        EXPECT_EQ(file[bitmap], subtype == WPG_SUBTYPE_BITMAP_1 ? 0x0B : 0x14);
        EXPECT_EQ(file[bitmap + 1], 0xFF);
        // The 32-bit length form: the high word with its top bit, then the low word.
        const uint32_t length = (uint32_t)(file[bitmap + 2] | file[bitmap + 3] << 8) << 16 |
                                (uint32_t)(file[bitmap + 4] | file[bitmap + 5] << 8);
        // The writer uses this form even though three rows of 61 bytes would fit the word form, so
        // the record's head is six bytes whatever the picture's size. The offsets below rely on
        // that.
        EXPECT_EQ(length >> 31, 1u);
        // The length covers the fields and the row codes but not the six bytes of the head. Adding
        // the two bytes of the End record must reach the exact end of the file, so nothing may
        // follow it.
        EXPECT_EQ(bitmap + 6 + (length & 0x7FFFFFFF) + 2, file.size());
        Bytes fields;
        // The last two words repeat the picture size already given in the Start record, 252 by 12
        // units.
        if (subtype == WPG_SUBTYPE_BITMAP_2) AppendWords(fields, {0, 0, 0, 252, 12});
        AppendWords(fields, {61, 3, 8, 300, 300});
        EXPECT_EQ(Bytes(file.begin() + bitmap + 6, file.begin() + bitmap + 6 + fields.size()), fields);
        EXPECT_EQ(Bytes(file.end() - 2, file.end()), kEnd);
    }
    MemFree(image);
}

// A count byte with its top bit set means a run: the low seven bits are the length and the next
// byte is the value. Without that bit it is the number of literal bytes that follow. So 200 equal
// bytes become FF 41 (127) and C9 41 (73).
TEST_F(WpgTest, RowsAreCodedAsRunsAndLiterals) {
    Bytes distinct(130);
    // The values wrap after 128 entries, but neighbours still differ by 2, so the row holds no run
    // and must be split by the literal limit alone.
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = (uint8_t)(i * 2 + 1);
    struct Case {
        const char* what;
        Bytes row;
        Bytes codes;
    } cases[] = {
        {"a run of 200 is 127 and 73", Bytes(200, 0x41), {0xFF, 0x41, 0xC9, 0x41}},
        {"a run of two", {7, 7}, {0x82, 7}},
        {"literals around a run", {1, 2, 2, 3}, {1, 1, 0x82, 2, 1, 3}},
        {"literals of at most 126", distinct, {}},
    };
    // These codes need the contents of `distinct`, so they are filled in after the table: 126 and
    // the first 126 bytes, then 4 and the remaining four.
    cases[3].codes.push_back(126);
    cases[3].codes.insert(cases[3].codes.end(), distinct.begin(), distinct.begin() + 126);
    cases[3].codes.push_back(4);
    cases[3].codes.insert(cases[3].codes.end(), distinct.begin() + 126, distinct.end());
    for (const Case& c : cases) {
        const Bytes row = c.row;
        ImageHandle image = MakeTestImage((int)row.size(), 1, 8, [&row](int x, int) { return (uint32_t)row[(size_t)x]; },
                                          TestPalette);
        const std::string path = ScratchPath("codes.wpg");
        ASSERT_EQ(WriteWpg(nullptr, path.c_str(), image, WPG_SUBTYPE_BITMAP_1, 75), ERR_NONE) << c.what;
        const Bytes file = ReadFileBytes(path);
        // Behind the 800 bytes up to the record come six bytes of head and the ten bytes of fields
        // of a type 11 record, so the codes start at 816. Type 20 would start them ten bytes
        // later.
        const size_t rows = 32 + 768 + 6 + 10;
        // Image rows are padded to four bytes in memory, but the padding must not be coded: the
        // two-pixel row gives a run of two, not of four or a run and extra zeros.
        EXPECT_EQ(Bytes(file.begin() + rows, file.end() - 2), c.codes) << c.what;
        MemFree(image);
    }
}

// ---- the reader's rules ----------------------------------------------------------------

TEST_F(WpgTest, FixturesReadToThePicturesBesideThem) {
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        // The search goes by the expected pictures, so a WPG file without a PPM beside it, such as
        // vector-only.wpg, is not expected to decode here. The count after the loop keeps an empty
        // folder from passing.
        if (entry.path().extension() != ".ppm") continue;
        std::filesystem::path wpg = entry.path();
        wpg.replace_extension(".wpg");
        SCOPED_TRACE(wpg.filename().string());
        RgbPicture expected;
        ASSERT_TRUE(ReadPnm(entry.path().string(), &expected));
        ImageHandle image = Read(wpg.string());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(ImageToRgb(image) == expected);
        MemFree(image);
        ++fixtures;
    }
    EXPECT_GE(fixtures, 18);  // the script's list
    // The handle starts as a value that is neither null nor real, so the check below proves that a
    // failed read stores null itself.
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage((kFixtures + "vector-only.wpg").c_str(), &image, READTYPE_WPG, nullptr, 0, FALSE),
              ERR_WPG_NO_BITMAP);
    EXPECT_EQ(image, nullptr);
    EXPECT_NE(std::string(ErrorText(ERR_WPG_NO_BITMAP)).find("will only read a WPG file that contains a bitmap"),
              std::string::npos);
}

TEST_F(WpgTest, TheDefaultMapAndTheFixedColours) {
    // Every entry of an 8-bit bitmap without a colour map.
    ImageHandle eight = nullptr;
    ASSERT_EQ(ReadBytes(File({Bitmap(1, 1, 8, {1, 0}), kEnd}), &eight), ERR_NONE);
    const std::vector<RGBQUAD> map = Colors(eight);
    MemFree(eight);
    ASSERT_EQ(map.size(), 256u);
    const struct {
        int entry;
        Rgb color;
    } entries[] = {
        {0, {0, 0, 0}},       {1, {0, 0, 170}},     {6, {170, 85, 0}},     {9, {85, 85, 255}},   {15, {255, 255, 255}},
        {16, {0, 0, 0}},      {23, {97, 97, 97}},   {31, {255, 255, 255}}, {32, {0, 0, 255}},    {33, {65, 0, 255}},
        {40, {255, 0, 0}},    {48, {0, 255, 0}},    {55, {0, 65, 255}},    {56, {125, 125, 255}}, {95, {199, 255, 182}},
        {96, {182, 223, 182}}, {97, {182, 255, 199}}, {104, {0, 0, 113}},  {247, {44, 48, 65}},  {248, {0, 0, 0}},
        {255, {0, 0, 0}},
    };
    for (const auto& e : entries) EXPECT_EQ(Shown(map[(size_t)e.entry]), e.color) << "entry " << e.entry;

    // 2 bits: four pixels a byte become two bytes of 4-bit pixels; black,
    // blue, red and white come first, the rest from the map.
    const std::vector<Rgb> grey(16, Rgb{9, 9, 9});
    ImageHandle two = nullptr;
    // The literal bytes hold two bits a pixel: 0xFF is 3, 3, 3, 3 and 0x1B is 0, 1, 2, 3. Widened
    // to four bits a pixel they become 33 33 and 01 23. The map is one grey throughout, which
    // tells entries taken from it apart from the fixed ones.
    ASSERT_EQ(ReadBytes(File({ColorMap(0, grey), Bitmap(8, 1, 2, {2, 0xFF, 0x1B}), kEnd}), &two), ERR_NONE);
    {
        MemLockGuard lock(two);
        EXPECT_EQ(ImageHeader(lock.get())->biBitCount, 4);
        const BYTE* row = ImageRow(lock.get(), 0);
        EXPECT_EQ(Bytes(row, row + 4), (Bytes{0x33, 0x33, 0x01, 0x23}));
    }
    const std::vector<RGBQUAD> fixed = Colors(two);
    MemFree(two);
    const Rgb first[] = {{0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Shown(fixed[(size_t)i]), first[i]) << i;
    for (int i = 4; i < 16; ++i) EXPECT_EQ(Shown(fixed[(size_t)i]), grey[0]) << i;

    // 1 bit: black and white whatever the map says.
    ImageHandle one = nullptr;
    // The map holds red and green, neither of which is black or white, so any use of it would show
    // in the two colours below.
    ASSERT_EQ(ReadBytes(File({ColorMap(0, {{255, 0, 0}, {0, 255, 0}}), Bitmap(8, 1, 1, {1, 0x0F}), kEnd}), &one),
              ERR_NONE);
    const std::vector<RGBQUAD> bw = Colors(one);
    EXPECT_EQ(Shown(bw[0]), (Rgb{0, 0, 0}));
    EXPECT_EQ(Shown(bw[1]), (Rgb{255, 255, 255}));
    MemFree(one);
}

TEST_F(WpgTest, ColourMapsFillFromTheirStartIndexAndNeverPastTheLastEntry) {
    // Entry k of a map record is (k + 1, k + 2, k + 3).
    auto entries = [](size_t count) {
        std::vector<Rgb> list;
        for (size_t k = 0; k < count; ++k) list.push_back({(uint8_t)(k + 1), (uint8_t)(k + 2), (uint8_t)(k + 3)});
        return list;
    };
    // The record promises two entries but brings five bytes. Entry 2 becomes (50, 60, 70), and
    // entry 3 gets red 80 and green 90 while its blue keeps the default map's 170.
    Bytes fiveBytes;  // from entry 2: one entry and two bytes of the next
    AppendWords(fiveBytes, {2, 2});
    fiveBytes.insert(fiveBytes.end(), {50, 60, 70, 80, 90});
    // Seeing this colour means the record was skipped as a whole: 240 + 17 = 257 passes the 256
    // entries, and not even the sixteen that would fit are stored. Sixteen from 240 end exactly at
    // 256 and are taken.
    const Rgb default240 = {44, 65, 44};  // the default map's
    struct Case {
        const char* what;
        Bytes map;
        int entry;
        Rgb color;
    } cases[] = {
        {"sixteen from 240, the first", ColorMap(240, entries(16)), 240, {1, 2, 3}},
        {"sixteen from 240, the last", ColorMap(240, entries(16)), 255, {16, 17, 18}},
        {"seventeen from 240 pass 255: skipped", ColorMap(240, entries(17)), 240, default240},
        {"from 300: skipped", ColorMap(300, entries(1)), 240, default240},
        {"none from 256", ColorMap(256, {}), 255, {0, 0, 0}},
        {"shorter than its fields: skipped", Record(0x0E, {0, 0}), 1, {0, 0, 170}},
        {"a part of an entry", Record(0x0E, fiveBytes), 3, {80, 90, 170}},
        {"the long length form", ColorMap(240, entries(16), LONG_LENGTH), 241, {2, 3, 4}},
        {"the word length form", ColorMap(240, entries(16), WORD_LENGTH), 242, {3, 4, 5}},
        {"all 256 from 0", ColorMap(0, entries(256)), 200, {201, 202, 203}},
    };
    for (const Case& c : cases) {
        ImageHandle image = nullptr;
        // A map record after the bitmap still counts: colours are taken at the End.
        ASSERT_EQ(ReadBytes(File({Bitmap(1, 1, 8, {1, 0}), c.map, kEnd}), &image), ERR_NONE) << c.what;
        EXPECT_EQ(Shown(Colors(image)[(size_t)c.entry]), c.color) << c.what;
        MemFree(image);
    }
}

TEST_F(WpgTest, RowCodesStayInsideTheirRowsAndTheImage) {
    // A run byte of 0x80 has a length of zero and means a run of 0xFF whose length is in the next
    // byte, so 80 04 fills a row with 255. A zero byte followed by n repeats the previous row n
    // times. An overlong literal still uses up all its bytes: after 6, 1 to 6 the reader goes on
    // at 0x84, not at the dropped 5. An unfinished row is not stored, so its place stays zero.
    struct Case {
        const char* what;
        unsigned height;
        Bytes codes;  // rows of 4 bytes (8 bits, width 4)
        std::vector<Bytes> rows;  // top row first
    } cases[] = {
        {"literal, run and 0xFF run", 2, {2, 1, 2, 0x82, 3, 0x80, 4}, {{1, 2, 3, 3}, {255, 255, 255, 255}}},
        {"a run past the row's end is cut", 2, {0x86, 5, 4, 1, 2, 3, 4}, {{5, 5, 5, 5}, {1, 2, 3, 4}}},
        {"a literal past the row's end is dropped after it", 2, {6, 1, 2, 3, 4, 5, 6, 0x84, 7},
         {{1, 2, 3, 4}, {7, 7, 7, 7}}},
        {"repeat rows", 4, {4, 1, 2, 3, 4, 0, 2, 0x84, 9}, {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {9, 9, 9, 9}}},
        {"a repeat stops at the last row", 2, {4, 1, 2, 3, 4, 0, 200}, {{1, 2, 3, 4}, {1, 2, 3, 4}}},
        {"a repeat before any row repeats nothing", 3, {0, 2, 0x84, 6}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {6, 6, 6, 6}}},
        {"a repeat of none", 1, {0, 0, 0x84, 6}, {{6, 6, 6, 6}}},
        {"a repeat in a row drops that row's start", 3, {0x84, 1, 0x82, 2, 0, 1, 0x84, 3},
         {{1, 1, 1, 1}, {1, 1, 1, 1}, {3, 3, 3, 3}}},
        {"data running out keeps the rows decoded", 3, {0x84, 1, 0x82, 2}, {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"a run's count at the end of the data", 2, {0x84, 1, 0x84}, {{1, 1, 1, 1}, {0, 0, 0, 0}}},
        {"codes after the last row are skipped", 1, {0x84, 1, 0x84, 2, 0x84, 3}, {{1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TopRows(File({Bitmap(4, c.height, 8, c.codes), kEnd}), 4), c.rows) << c.what;
        // Type 20 differs in its placement words alone, so the same codes must give the same rows.
        EXPECT_EQ(TopRows(File({Bitmap(4, c.height, 8, c.codes, 0x14), kEnd}), 4), c.rows) << c.what << " (type 20)";
    }
}

TEST_F(WpgTest, RecordsInEveryLengthFormAndTheLastBitmapCounts) {
    const Bytes codes = {0x84, 1, 0x84, 2};
    const std::vector<Bytes> rows = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    for (LengthForm form : {SHORT_LENGTH, WORD_LENGTH, LONG_LENGTH}) {
        // At 300 bytes the body is too long for one length byte, so the first two rounds both
        // write it in the word form.
        const Bytes vectors = Record(0x08, Bytes(300, 7), form);  // a polygon nobody draws
        EXPECT_EQ(TopRows(File({Start(), Record(0x01, {1, 2}, form), vectors, Bitmap(4, 2, 8, codes, 0x0B, form), kLine,
                                kEnd}),
                          4),
                  rows)
            << form;
    }
    // A later bitmap replaces the earlier one.
    EXPECT_EQ(TopRows(File({Bitmap(8, 3, 8, {0x88, 5}), Bitmap(4, 2, 8, codes, 0x14), kEnd}), 4), rows);
    // Whatever follows the End record is never read.
    Bytes trailing = File({Bitmap(4, 2, 8, codes), kEnd});
    // This is a bitmap record cut off inside its length, which gives ERR_READ_FILE when it is
    // read, as a case in DamagedFilesGetTheirErrorCodes shows. Success therefore proves that
    // reading stopped at the End.
    trailing.insert(trailing.end(), {0x0B, 0xFF});
    EXPECT_EQ(TopRows(trailing, 4), rows);
}

TEST_F(WpgTest, DamagedFilesGetTheirErrorCodes) {
    // Most header cases are copies of this file with one byte changed, so the error can come from
    // that byte alone. The last four bytes are the final row's code and the End record, which is
    // what \"cut in the rows\" removes.
    const Bytes good = File({Start(), Bitmap(4, 2, 8, {0x84, 1, 0x84, 2}), kEnd});
    struct Case {
        const char* what;
        Bytes file;
        ErrorCode code;
    } cases[] = {
        {"short header", Bytes(good.begin(), good.begin() + 10), ERR_READ_FILE},
        {"not 0xFF WPC", [&] { Bytes f = good; f[1] = 'X'; return f; }(), ERR_BAD_WPG},
        {"product type 2", [&] { Bytes f = good; f[8] = 2; return f; }(), ERR_BAD_WPG},
        {"data offset 20", [&] { Bytes f = good; f[4] = 20; return f; }(), ERR_WPG_UNSUPPORTED},
        {"file type 23", [&] { Bytes f = good; f[9] = 23; return f; }(), ERR_WPG_UNSUPPORTED},
        {"version 2.0", [&] { Bytes f = good; f[10] = 2; return f; }(), ERR_WPG_UNSUPPORTED},
        {"version 1.1", [&] { Bytes f = good; f[11] = 1; return f; }(), ERR_WPG_UNSUPPORTED},
        {"encrypted", [&] { Bytes f = good; f[13] = 1; return f; }(), ERR_WPG_UNSUPPORTED},
        {"a Start record of version 2", File({Start(2), Bitmap(4, 2, 8, {}), kEnd}), ERR_WPG_UNSUPPORTED},
        {"a Start record without its version", File({Record(0x0F, {}), Bitmap(4, 2, 8, {}), kEnd}),
         ERR_WPG_UNSUPPORTED},
        {"depth 3", File({Bitmap(4, 2, 3, {}), kEnd}), ERR_BAD_WPG},
        {"depth 24", File({Bitmap(4, 2, 24, {}), kEnd}), ERR_BAD_WPG},
        {"zero width", File({Bitmap(0, 2, 8, {}), kEnd}), ERR_BAD_WPG},
        {"zero height", File({Bitmap(4, 0, 8, {}), kEnd}), ERR_BAD_WPG},
        {"a bitmap record shorter than its fields", File({Record(0x0B, {4, 0, 2, 0, 8, 0}), kEnd}), ERR_BAD_WPG},
        {"a type 20 record shorter than its placement", File({Record(0x14, {0, 0, 0, 0}), kEnd}), ERR_BAD_WPG},
        {"vectors only", File({Start(), kLine, kEnd}), ERR_WPG_NO_BITMAP},
        {"no End record", File({Start(), Bitmap(4, 2, 8, {0x84, 1, 0x84, 2})}), ERR_READ_FILE},
        {"cut in a record's length", [&] { Bytes f = File({Start()}); f.insert(f.end(), {0x0B, 0xFF, 0x10}); return f; }(),
         ERR_READ_FILE},
        {"cut in the rows", Bytes(good.begin(), good.end() - 4), ERR_READ_FILE},
        {"cut in a skipped record", [&] { Bytes f = File({Record(0x08, Bytes(300, 7))}); f.resize(f.size() - 9); return f; }(),
         ERR_READ_FILE},
    };
    for (const Case& c : cases) {
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadBytes(c.file, &image), c.code) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
    }
    ImageHandle image = nullptr;
    // The path and the output pointer are checked apart from the file's contents: the last call
    // names a fixture that exists, so its error must come from the null pointer.
    EXPECT_EQ(ReadWpg(nullptr, ScratchPath("absent.wpg").c_str(), &image), ERR_OPEN_FILE);
    EXPECT_EQ(ReadWpg(nullptr, "", &image), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadWpg(nullptr, (kFixtures + "map0-8-type11.wpg").c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(WpgTest, ReadingReportsEachRowAndStopsOnEscape) {
    // Rows 2 and 3 come from a repeat code: no report of their own.
    const Bytes file = File({Bitmap(4, 5, 8, {0x84, 1, 0, 2, 0x84, 3, 0x84, 4}), kEnd});
    ProgressRecorder progress;
    ImageHandle image = nullptr;
    ASSERT_EQ(ReadBytes(file, &image, progress.window()), ERR_NONE);
    // Five rows make steps of 20. The repeat code fills two of them at once, which is why 60 is
    // missing from the list.
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 20, 40, 80, 100}));
    MemFree(image);

    ImageHandle big = Picture(200, 300, 8);
    const std::string path = ScratchPath("abort.wpg");
    ASSERT_EQ(WriteWpg(nullptr, path.c_str(), big, WPG_SUBTYPE_BITMAP_2, 75), ERR_NONE);
    MemFree(big);
    ProgressRecorder aborting;
    // The picture has 300 rows, so the hundredth report falls well inside the file. Finding
    // exactly 100 reports afterwards shows that the reader made none once it was told to stop.
    aborting.AbortAfter(100);
    image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_WPG, aborting.window(), 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(aborting.percents().size(), 100u);
    // Without a progress window nothing can abort it.
    image = Read(path);
    EXPECT_NE(image, nullptr);
    MemFree(image);
}

TEST_F(WpgTest, ReadingFailsCleanlyWhenMemoryRunsOut) {
    const std::string path = kFixtures + "map0-8-repeat-rows.wpg";
    // The piece buffer, the image and the row buffer.
    for (long successes = 0; successes < 3; ++successes) {
        // Lets `successes` allocations through and fails the next, so each round hits a later one
        // of the three. The limit is lifted at the end of a round so that it can't affect anything
        // else.
        HeapFailAfter(successes);
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadWpg(nullptr, path.c_str(), &image), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(image, nullptr);
        HeapClearLimits();
    }
    // Three allocations are enough for a complete read, which confirms that the loop above has
    // covered each of them.
    HeapFailAfter(3);
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadWpg(nullptr, path.c_str(), &image), ERR_NONE);
    HeapClearLimits();
    MemFree(image);
}

// ---- the writer's refusals and failures ---------------------------------------------------

TEST_F(WpgTest, TheWriterRefusesWhatTheFileCannotDescribeBeforeAnyFileExists) {
    const std::string path = ScratchPath("refused.wpg");
    // A file left from an earlier run would make the FileExists checks below fail for the wrong
    // reason.
    std::filesystem::remove(path);
    ImageHandle rgb = Picture(4, 4, 24);
    ImageHandle eight = Picture(4, 4, 8);
    ImageHandle wide = nullptr;  // 65536 pixels: the width field has 16 bits
    ASSERT_EQ(CreateImage(65536, 1, 1, ERR_BAD_ARGUMENT, &wide), ERR_NONE);
    ImageHandle inches = nullptr;  // 4096 pixels at 75 are 65544/1200 inch
    // The size is rounded up as in the Start record: 4096 * 100 / 75 gives 5462, times 12 is
    // 65544, above the 65535 a 16-bit field holds. At 300 it is 1366 * 12 = 16392, so the same
    // image is accepted at the end.
    ASSERT_EQ(CreateImage(1, 4096, 1, ERR_BAD_ARGUMENT, &inches), ERR_NONE);
    struct Case {
        const char* what;
        ImageHandle image;
        int subtype;
        int resolution;
    } cases[] = {
        {"24 bits", rgb, 0, 75},           {"subtype 2", eight, 2, 75},      {"subtype -1", eight, -1, 75},
        {"resolution 0", eight, 0, 0},     {"resolution 65536", eight, 0, 65536}, {"no image", nullptr, 0, 75},
        {"width 65536", wide, 1, 75},      {"4096 rows at 75", inches, 0, 75},
    };
    for (const Case& c : cases) {
        ProgressRecorder progress;
        EXPECT_EQ(WriteWpg(progress.window(), path.c_str(), c.image, c.subtype, c.resolution), ERR_BAD_ARGUMENT)
            << c.what;
        // The opening 0 is reported even for a refused call, and no row step follows it.
        EXPECT_EQ(progress.percents(), (std::vector<int>{0})) << c.what;
        EXPECT_FALSE(FileExists(path)) << c.what;
        if (c.image) EXPECT_EQ(MemLockCount(c.image), 0) << c.what;
    }
    EXPECT_EQ(WriteWpg(nullptr, "", eight, 0, 75), ERR_BAD_ARGUMENT);
    // At 300 pixels per inch 4096 rows fit.
    EXPECT_EQ(WriteWpg(nullptr, path.c_str(), inches, 0, 300), ERR_NONE);
    for (ImageHandle image : {rgb, eight, wide, inches}) MemFree(image);
}

TEST_F(WpgTest, AFailedOrAbortedWriteLeavesNoFileAndTheImageAsItWas) {
    ImageHandle image = Picture(300, 200, 8);
    const RgbPicture before = ImageToRgb(image);
    const std::string path = ScratchPath("failed.wpg");
    {
        // The colour map ends at byte 800 and the 200 rows take about 303 bytes each, so 20000 is
        // reached among the rows. The limit ends with this block, so the later cases fail for
        // their own reasons.
        FileSizeLimit limit(20000);  // the disk fills up in the middle of the rows
        EXPECT_EQ(WriteWpg(nullptr, path.c_str(), image, WPG_SUBTYPE_BITMAP_1, 75), ERR_WRITE_FILE);
    }
    EXPECT_FALSE(FileExists(path));
    {
        ProgressRecorder progress;
        // With one report a row, 50 reports stop the writer about a quarter of the way through 200
        // rows, when the file already exists and has to be removed.
        progress.AbortAfter(50);
        EXPECT_EQ(WriteWpg(progress.window(), path.c_str(), image, WPG_SUBTYPE_BITMAP_2, 75), ERR_ABORTED);
    }
    EXPECT_FALSE(FileExists(path));
    HeapFailAfter(0);  // the piece buffer
    EXPECT_EQ(WriteWpg(nullptr, path.c_str(), image, WPG_SUBTYPE_BITMAP_1, 75), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(WriteWpg(nullptr, ScratchPath("no/such/dir.wpg").c_str(), image, WPG_SUBTYPE_BITMAP_1, 75),
              ERR_CREATE_FILE);
    // Checked once after all four failures: a lock or a changed pixel left by any of them would
    // show here.
    EXPECT_EQ(MemLockCount(image), 0);
    EXPECT_TRUE(ImageToRgb(image) == before);
    MemFree(image);
}

// ---- the save dispatch -----------------------------------------------------------------

TEST_F(WpgTest, SavingUsesTheSubFormatAndTheSavingResolution) {
    const std::string settings = ScratchPath("wpg-saving.ini");
    // Copied into a string because the path is about to be replaced; it is put back after the loop
    // so that later tests don't use this test's settings.
    const std::string previous = SettingsPath() ? SettingsPath() : "";
    // With no settings file the first round must fall back to the default resolution, which the
    // comparison shows to be 75. The 300 is written only for the second round.
    std::filesystem::remove(settings);
    SetSettingsPath(settings.c_str());
    ImageHandle image = Picture(61, 3, 4);
    const std::string path = ScratchPath("saved.wpg");
    for (int resolution : {75, 300}) {
        if (resolution != 75) ASSERT_TRUE(WriteSettingInt(SETTING_SAVING_WPG, resolution));
        for (int subformat : {0, 1}) {
            ASSERT_TRUE(HasSaveWriter(SAVE_TYPE_WPG, subformat));
            ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_WPG, subformat), ERR_NONE);
            const std::string direct = ScratchPath("direct.wpg");
            ASSERT_EQ(WriteWpg(nullptr, direct.c_str(), image, subformat, resolution), ERR_NONE);
            // The resolution is stored in the bitmap's fields and also sets the picture size, so
            // equal bytes prove that both the setting and the sub-format reached the writer. The
            // sub-format number is passed on as the subtype unchanged.
            EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(direct)) << resolution << "/" << subformat;
        }
    }
    SetSettingsPath(previous.c_str());
    MemFree(image);
    // Not 24 bits; every other depth as it is.
    for (int subformat : {0, 1}) {
        // WriteWpg refuses 24-bit images, so the colours have to be reduced before the writer is
        // called.
        EXPECT_EQ(SavePreparationOf(SAVE_TYPE_WPG, subformat, 24, false), PREPARE_DECREASE_TO_256_COLORS);
        for (WORD bits : {1, 4, 8}) EXPECT_EQ(SavePreparationOf(SAVE_TYPE_WPG, subformat, bits, false), PREPARE_AS_IS);
    }
}

}  // namespace
