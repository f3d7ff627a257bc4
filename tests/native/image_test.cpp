// The image buffer and the read dispatch: ReadType mapping, NormalizeImage's
// cases, DuplicateImage, ImageBuilder, GetRleKind and ReadImage's dispatch.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/testhooks.h"
#include "support/imagefixtures.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// A hand-made image block as a reader might leave it: the header, `tableEntries`
// colour entries and rows of `stride` bytes behind them.
ImageHandle MakeRawImage(LONG width, LONG height, WORD bitCount, DWORD clrUsed, DWORD tableEntries,
                         const std::vector<RGBQUAD>& table, const std::vector<uint8_t>& bits, size_t extra = 0) {
    // `tableEntries` sets the space reserved for colours and `extra` adds slack behind the rows,
    // so a test decides whether the block can grow in place. Example: 32 entries and 24 bytes of
    // rows give 40 + 128 + 24 = 192 bytes. The size of `bits` is not checked against width and
    // height, which lets a test declare more rows than the block holds.
    const size_t size = 40 + 4 * tableEntries + bits.size() + extra;
    ImageHandle image = MemAlloc(MEM_FLAGS, (DWORD)size);
    BYTE* block = static_cast<BYTE*>(MemLock(image));
    BITMAPINFOHEADER* header = ImageHeader(block);
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bitCount;
    header->biSizeImage = 12345;  // NormalizeImage recomputes it
    // Nonzero values here and in biClrImportant let a test tell a field that was carried over from
    // one that was reset: NormalizeImage must clear this one, while ImageBuilder::CreateLike must
    // keep it.
    header->biXPelsPerMeter = 2835;
    // Independent of `tableEntries`: 0 together with 256 reserved entries describes a full 8-bit
    // table, which a BMP header may state as 0.
    header->biClrUsed = clrUsed;
    header->biClrImportant = 3;
    // A table longer than the reserved entries is cut, so it cannot run into the rows. A shorter
    // or empty one leaves the remaining entries as the allocation delivered them.
    if (!table.empty()) std::memcpy(block + 40, table.data(), 4 * std::min<size_t>(table.size(), tableEntries));
    std::memcpy(block + 40 + 4 * tableEntries, bits.data(), bits.size());
    MemUnlock(image);
    // The handle is returned unlocked and belongs to the caller, who either frees it or passes it
    // to NormalizeImage, which takes it over.
    return image;
}

class ImageBufferTest : public ManagedHandleTest {};

// The key is the last three characters, compared without regard to case, and not the text after
// the dot. So "photo.jpeg" is looked up as "peg" and is unknown, "x.tiff" is looked up as "iff"
// and becomes IFF, and "dir.bmp\pic" is a PIC. Names of fewer than three characters are unknown.
TEST(ReadTypeTest, MapsTheLastThreeCharactersOfTheName) {
    struct Case {
        const char* path;
        ReadType type;
    } cases[] = {
        {"C:\\PICS\\A.BMP", READTYPE_BMP}, {"a.bmp", READTYPE_BMP},     {"x.Dib", READTYPE_DIB},
        {"d/e.gif", READTYPE_GIF},         {"photo.jpg", READTYPE_JPG}, {"photo.jpeg", READTYPE_UNKNOWN},
        {"x.jif", READTYPE_JIF},           {"x.rle", READTYPE_RLE},     {"x.wpg", READTYPE_WPG},
        {"x.tif", READTYPE_TIF},           {"x.tiff", READTYPE_IFF},   {"bmp", READTYPE_BMP},
        {"dir.bmp\\pic", READTYPE_PIC}, {"xy", READTYPE_UNKNOWN},   {"", READTYPE_UNKNOWN},
        {"noext_pcx", READTYPE_PCX},  // there is no check for a dot
    };
    for (const Case& c : cases) EXPECT_EQ(GetReadTypeOfPath(c.path), c.type) << c.path;
    // GetReadType takes the three characters themselves. Two characters or a null pointer give the
    // unknown type and no failure.
    EXPECT_EQ(GetReadType("LBM"), READTYPE_LBM);
    EXPECT_EQ(GetReadType("lb"), READTYPE_UNKNOWN);
    EXPECT_EQ(GetReadType(nullptr), READTYPE_UNKNOWN);
}

// White first is the reversed order. Swapping the two entries alone would turn the picture into
// its negative, so each pixel bit must be inverted along with them.
TEST_F(ImageBufferTest, NormalizeSwapsAReversedTwoColourPaletteAndInvertsTheBits) {
    // 10 pixels wide: one whole byte and two bits of the next; padding is junk.
    const std::vector<RGBQUAD> table = {{255, 255, 255, 7}, {0, 0, 0, 9}};
    // Ten bits round up to a stride of 4 bytes, so each row has 10 pixel bits followed by 22 bits
    // of padding.
    const std::vector<uint8_t> bits = {0xA5, 0xBF, 0xEE, 0x11,   // bottom row
                                       0x0F, 0x40, 0x12, 0x34};  // top row
    // NormalizeImage consumes the handle it is given. From here on only the returned handle is
    // used and freed.
    ImageHandle image = NormalizeImage(MakeRawImage(10, 2, 1, 2, 2, table, bits));
    ASSERT_NE(image, nullptr);
    MemLockGuard lock(image);
    const BYTE* block = lock.as<BYTE>();
    const RGBQUAD* colors = ImageColors(block);
    EXPECT_EQ(colors[0].rgbBlue, 0);
    EXPECT_EQ(colors[1].rgbBlue, 255);
    EXPECT_EQ(colors[0].rgbReserved, 0);
    EXPECT_EQ(colors[1].rgbReserved, 0);
    const BYTE* rows = ImageBits(block);
    // Inverting 0xBF gives 0x40, and its upper two bits are the last two pixels. Inverting 0x40
    // gives 0xBF, of which the mask 0xC0 keeps 0x80. The padding bytes become 0 and are not
    // inverted to junk.
    const uint8_t expected[] = {0x5A, 0x40, 0, 0, 0xF0, 0x80, 0, 0};
    EXPECT_EQ(std::memcmp(rows, expected, sizeof expected), 0);
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    // Two rows of 4 bytes replace the 12345 put in by MakeRawImage, and biClrImportant goes from 3
    // to the 2 colours of the table.
    EXPECT_EQ(header.biSizeImage, 8u);
    EXPECT_EQ(header.biClrImportant, 2u);
    EXPECT_EQ(header.biXPelsPerMeter, 0);
    // The guard lives until the end of the test, so its lock is given back by hand before the
    // block is freed.
    lock.Release();
    MemFree(image);
}

// Going from 32 to 256 entries widens the table from 128 to 1024 bytes. The rows therefore move
// from offset 168 to 1064, and the block needs 1088 bytes where it had 192.
TEST_F(ImageBufferTest, NormalizeGrowsAShortEightBitTableAndMovesTheRows) {
    std::vector<RGBQUAD> table;
    for (int i = 0; i < 32; ++i) table.push_back(RGBQUAD{(BYTE)i, (BYTE)(i * 2), (BYTE)(i * 3), 0xEE});
    std::vector<uint8_t> bits;
    // The three padding bytes of each row hold 0x77, so the check at the end shows both that the
    // rows moved intact and that their padding was cleared.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 8; ++x) bits.push_back((uint8_t)(x < 5 ? row * 10 + x : 0x77));  // 5 wide, stride 8
    ImageHandle image = NormalizeImage(MakeRawImage(5, 3, 8, 32, 32, table, bits));
    ASSERT_NE(image, nullptr);
    // A lower bound, since the heap may round a block up to more than was asked for.
    EXPECT_GE(GlobalSize(image), 40u + 1024u + 24u);
    MemLockGuard lock(image);
    const BYTE* block = lock.as<BYTE>();
    EXPECT_EQ(ImageHeader(block)->biClrUsed, 256u);
    const RGBQUAD* colors = ImageColors(block);
    EXPECT_EQ(colors[31].rgbRed, 93);
    EXPECT_EQ(colors[31].rgbReserved, 0);
    // Entries 32 to 37 cover the 24 bytes where the rows lay before the move, so zeros here also
    // prove that no old pixels remain as colours.
    for (int i = 32; i < 256; ++i) {
        EXPECT_EQ(colors[i].rgbBlue | colors[i].rgbGreen | colors[i].rgbRed | colors[i].rgbReserved, 0) << i;
    }
    const BYTE* rows = ImageBits(block);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(rows[row * 8 + x], x < 5 ? row * 10 + x : 0) << row << "," << x;
    lock.Release();
    MemFree(image);
}

// A 24-bit image has no use for a colour table. Its 16 entries take 64 bytes, so dropping them
// moves the rows from offset 104 down to 40.
TEST_F(ImageBufferTest, NormalizeDropsTheTableOfATwentyFourBitImage) {
    const std::vector<RGBQUAD> table(16, RGBQUAD{1, 2, 3, 4});
    std::vector<uint8_t> bits;
    for (int i = 0; i < 2 * 8; ++i) bits.push_back((uint8_t)(i % 8 < 6 ? i + 1 : 0xCC));  // 2x2, stride 8
    ImageHandle image = NormalizeImage(MakeRawImage(2, 2, 24, 16, 16, table, bits));
    ASSERT_NE(image, nullptr);
    MemLockGuard lock(image);
    const BYTE* block = lock.as<BYTE>();
    EXPECT_EQ(ImageHeader(block)->biClrUsed, 0u);
    EXPECT_EQ(ImageHeader(block)->biClrImportant, 0u);
    // The offset is written out instead of asking ImageBits, so the test fixes the position of the
    // rows in the block and not just their content.
    const BYTE* rows = block + 40;
    const uint8_t expected[] = {1, 2, 3, 4, 5, 6, 0, 0, 9, 10, 11, 12, 13, 14, 0, 0};
    EXPECT_EQ(std::memcmp(rows, expected, sizeof expected), 0);
    lock.Release();
    MemFree(image);
}

// Padding starts at the first unused bit and not at the next whole byte. Three 1-bit pixels keep
// 0xE0 of 0xFF, and three 4-bit pixels keep the upper half of the second byte, so 0x34 becomes
// 0x30, while a fourth pixel keeps it whole.
TEST_F(ImageBufferTest, NormalizeClearsThePaddingOfEveryDepth) {
    struct Case {
        WORD bits;
        LONG width;
        std::vector<uint8_t> row;       // one row as the reader left it
        std::vector<uint8_t> expected;  // after normalising
    } cases[] = {
        {1, 3, {0xFF, 0xFF, 0xFF, 0xFF}, {0xE0, 0, 0, 0}},
        {4, 3, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x30, 0, 0}},
        {4, 4, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0, 0}},
        {8, 3, {1, 2, 3, 4}, {1, 2, 3, 0}},
        {24, 1, {1, 2, 3, 4}, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        // The palette is already in order, so only the padding changes.
        std::vector<RGBQUAD> table(FullColorCount(c.bits), RGBQUAD{0, 0, 0, 0});
        if (c.bits == 1) table[1] = RGBQUAD{255, 255, 255, 0};
        ImageHandle image = NormalizeImage(MakeRawImage(c.width, 1, c.bits, 0, FullColorCount(c.bits), table, c.row));
        ASSERT_NE(image, nullptr);
        {
            MemLockGuard lock(image);
            EXPECT_EQ(std::vector<uint8_t>(ImageBits(lock.get()), ImageBits(lock.get()) + 4), c.expected)
                << c.bits << " bits, width " << c.width;
        }
        // Normalising again changes nothing.
        std::vector<uint8_t> before(GlobalSize(image));
        {
            MemLockGuard lock(image);
            std::memcpy(before.data(), lock.get(), before.size());
        }
        // The second pass must find nothing to do. The comparison covers the block's full
        // GlobalSize, so header, table and rows must all stay as they were.
        image = NormalizeImage(image);
        ASSERT_NE(image, nullptr);
        {
            MemLockGuard lock(image);
            EXPECT_EQ(std::memcmp(before.data(), lock.get(), before.size()), 0);
        }
        MemFree(image);
    }
}

// HeapFailAfter(n) lets n more allocations succeed and fails the next, so each image is made
// before the limit is set. Neither handle is freed here, because NormalizeImage releases the image
// it was given even when it returns null.
TEST_F(ImageBufferTest, NormalizeReleasesTheImageWhenMemoryFails) {
    const std::vector<RGBQUAD> table(32, RGBQUAD{1, 1, 1, 0});
    // Growing the block fails.
    ImageHandle tight = MakeRawImage(5, 3, 8, 32, 32, table, std::vector<uint8_t>(24), 0);
    HeapFailAfter(0);
    EXPECT_EQ(NormalizeImage(tight), nullptr);
    HeapClearLimits();
    // The block is big enough, but the row buffer cannot be had.
    ImageHandle roomy = MakeRawImage(5, 3, 8, 32, 32, table, std::vector<uint8_t>(24), 1024);
    HeapFailAfter(0);
    EXPECT_EQ(NormalizeImage(roomy), nullptr);
}

// The shapes are 16 bits per pixel, a width of zero and a negative height, which in a BMP header
// means rows stored top first. The handles are kept nowhere, so a refusal has to release the image
// as well.
TEST_F(ImageBufferTest, NormalizeRefusesShapesNoReaderMakes) {
    EXPECT_EQ(NormalizeImage(MakeRawImage(4, 1, 16, 0, 0, {}, std::vector<uint8_t>(8))), nullptr);
    EXPECT_EQ(NormalizeImage(MakeRawImage(0, 1, 8, 0, 256, {}, std::vector<uint8_t>(8))), nullptr);
    EXPECT_EQ(NormalizeImage(MakeRawImage(4, -1, 8, 0, 256, {}, std::vector<uint8_t>(8))), nullptr);
}

// The block has 100 bytes behind its rows and a mark in the very last one. A copy sized from the
// header's dimensions would lose that mark; the copy must cover the whole GlobalSize.
TEST_F(ImageBufferTest, DuplicateCopiesTheWholeBlock) {
    ImageHandle image = MakeRawImage(4, 1, 8, 0, 256, {}, {1, 2, 3, 4}, 100);
    {
        MemLockGuard lock(image);
        lock.as<BYTE>()[GlobalSize(image) - 1] = 0x5A;
    }
    // A value that is neither null nor a real handle, so an output that was never written cannot
    // pass for a result.
    ImageHandle copy = reinterpret_cast<ImageHandle>(1);
    ASSERT_EQ(DuplicateImage(image, &copy), ERR_NONE);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(GlobalSize(copy), GlobalSize(image));
    EXPECT_EQ(MemLockCount(image), 0);
    EXPECT_EQ(MemLockCount(copy), 0);
    {
        MemLockGuard a(image), b(copy);
        EXPECT_EQ(std::memcmp(a.get(), b.get(), GlobalSize(image)), 0);
    }
    MemFree(copy);
    EXPECT_EQ(DuplicateImage(nullptr, &copy), ERR_BAD_ARGUMENT);
    EXPECT_EQ(DuplicateImage(image, nullptr), ERR_BAD_ARGUMENT);
    HeapFailAfter(0);
    // A failed copy leaves the output null, and the source still belongs to the caller, who frees
    // it below.
    EXPECT_EQ(DuplicateImage(image, &copy), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(copy, nullptr);
    HeapClearLimits();
    MemFree(image);
}

// InvertImage complements a copy: bilevel and RGB pixels with their row
// padding left 0, the colour table of other depths with its reserved bytes 0.
TEST_F(ImageBufferTest, InvertImageComplementsACopy) {
    // The reserved bytes are 7 here and 9 in the 16-colour table. A bilevel image has its pixels
    // inverted and its table copied as it is, so the 7 survives; at 4 bits the table is inverted
    // instead and its reserved bytes become 0.
    const std::vector<RGBQUAD> pair = {{0, 0, 0, 7}, {255, 255, 255, 7}};
    std::vector<RGBQUAD> sixteen(16);
    for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = RGBQUAD{(BYTE)(i * 16), (BYTE)i, 200, 9};
    struct Case {
        const char* what;
        ImageHandle image;
        std::vector<RGBQUAD> colors;  // the copy's table
        std::vector<uint8_t> bits;    // the copy's rows
    } cases[] = {
        // 10 pixels a row: the last byte keeps 2 bits, the padding none.
        {"bilevel", MakeRawImage(10, 2, 1, 2, 2, pair, {0xF0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00}), pair,
         {0x0F, 0xC0, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
        // 3 pixels a row: 9 bytes and 3 of padding.
        {"RGB", MakeRawImage(3, 1, 24, 0, 0, {}, {0, 1, 2, 3, 4, 5, 250, 251, 252, 0, 0, 0}), {},
         {255, 254, 253, 252, 251, 250, 5, 4, 3, 0, 0, 0}},
        {"16 colours", MakeRawImage(8, 1, 4, 16, 16, sixteen, {0x01, 0x23, 0x45, 0x67}), {},
         {0x01, 0x23, 0x45, 0x67}},
    };
    // Entry 3, for example, goes from {48, 3, 200, 9} to {207, 252, 55, 0}, while the 4-bit pixels
    // that index it stay unchanged.
    for (size_t i = 0; i < sixteen.size(); ++i)
        cases[2].colors.push_back(RGBQUAD{(BYTE)~(i * 16), (BYTE)~i, 55, 0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const imagingtest::ImageView before = imagingtest::View(c.image);
        ImageHandle inverted = reinterpret_cast<ImageHandle>(1);
        ASSERT_EQ(InvertImage(c.image, &inverted), ERR_NONE);
        ASSERT_NE(inverted, nullptr);
        ASSERT_NE(inverted, c.image);
        EXPECT_EQ(MemLockCount(inverted), 0);
        EXPECT_EQ(imagingtest::View(c.image).block, before.block) << "the image passed in is unchanged";
        const imagingtest::ImageView after = imagingtest::View(inverted);
        // The rows start behind the table the copy is expected to have: at 48 for the bilevel
        // image, 40 for RGB and 104 for 16 colours.
        const size_t bitsAt = 40 + 4 * c.colors.size();
        ASSERT_EQ(after.block.size(), bitsAt + c.bits.size());
        for (size_t k = 0; k < c.colors.size(); ++k) {
            const RGBQUAD* entry = reinterpret_cast<const RGBQUAD*>(after.block.data() + 40) + k;
            EXPECT_EQ(std::memcmp(entry, &c.colors[k], 4), 0) << "entry " << k;
        }
        EXPECT_EQ(std::vector<uint8_t>(after.block.begin() + bitsAt, after.block.end()), c.bits);
        MemFree(inverted);
        MemFree(c.image);
    }
}

// Unlike NormalizeImage, InvertImage never takes over its source: the caller still frees it after
// a refusal or a failed copy. The output is set to null in both cases.
TEST_F(ImageBufferTest, InvertImageRefusalsAndFailedCopies) {
    ImageHandle image = MakeRawImage(8, 1, 1, 2, 2, {}, {0x0F, 0, 0, 0});
    ImageHandle result = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(InvertImage(nullptr, &result), ERR_BAD_ARGUMENT);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(InvertImage(image, nullptr), ERR_BAD_ARGUMENT);
    HeapFailAfter(0);
    result = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(InvertImage(image, &result), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(result, nullptr);
    HeapClearLimits();
    // Rows the block does not hold are not touched.
    ImageHandle tall = MakeRawImage(8, 100, 1, 2, 2, {}, {0x0F, 0, 0, 0});
    // A row of 8 one-bit pixels takes 4 bytes, so 100 rows need 400 where the block holds 4. The
    // declared height must be checked against the block before any row is inverted.
    EXPECT_EQ(InvertImage(tall, &result), ERR_BAD_ARGUMENT);
    EXPECT_EQ(result, nullptr);
    MemFree(tall);
    MemFree(image);
}

// A builder's image in the shape of another keeps that image's header and
// colour table, whatever they are, and takes only the new dimensions.
TEST_F(ImageBufferTest, BuilderLikeAnotherImageKeepsItsHeaderAndTable) {
    // Sixteen entries at 8 bits are fewer than the full 256. CreateLike must take the table at its
    // stored length, or the rows would start at the wrong offset.
    std::vector<RGBQUAD> table(16);
    for (size_t i = 0; i < table.size(); ++i) table[i] = RGBQUAD{(BYTE)i, (BYTE)(2 * i), (BYTE)(3 * i), 0};
    ImageHandle source = MakeRawImage(4, 1, 8, 16, 16, table, {1, 2, 3, 4});
    // CreateLike reads the source through this pointer, so the lock is held until the last call
    // that uses it.
    MemLockGuard lock(source);
    ASSERT_TRUE(lock);
    {
        ImageBuilder builder;
        // The last argument is the code to return when the dimensions are unusable, so that each
        // caller can report its own format. Width 5 gives a stride of 8, hence 40 + 64 + 56 = 160
        // bytes in all.
        ASSERT_EQ(builder.CreateLike(lock.get(), 5, 7, ERR_BAD_BMP), ERR_NONE);
        EXPECT_EQ(builder.bytes(), 40u + 4u * 16u + 8u * 7u);
        const BITMAPINFOHEADER& made = *builder.header();
        EXPECT_EQ(made.biWidth, 5);
        EXPECT_EQ(made.biHeight, 7);
        EXPECT_EQ(made.biSizeImage, 8u * 7u);
        EXPECT_EQ(made.biClrUsed, 16u);
        EXPECT_EQ(made.biClrImportant, 3u);
        EXPECT_EQ(made.biXPelsPerMeter, 2835);
        EXPECT_EQ(std::memcmp(builder.colors(), table.data(), 4 * table.size()), 0);
        EXPECT_EQ(builder.bits(), builder.block() + 40 + 4 * 16);
        // Deliver hands over the image unlocked, and the caller has to free it.
        ImageHandle image = builder.Deliver();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
    ImageBuilder refused;
    // The product of these dimensions is far beyond 32 bits. It must be refused as a bad size with
    // the caller's code, before a wrapped product could lead to a small allocation.
    EXPECT_EQ(refused.CreateLike(lock.get(), 0x7FFFFFFF, 0x7FFFFFFF, ERR_BAD_BMP), ERR_BAD_BMP);
    EXPECT_EQ(refused.CreateLike(lock.get(), 0, 7, ERR_BAD_PCX), ERR_BAD_PCX);
    HeapFailAfter(0);
    // Lack of memory has its own code and ignores the one passed in. The builder holds no block
    // afterwards.
    EXPECT_EQ(refused.CreateLike(lock.get(), 5, 7, ERR_BAD_BMP), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(refused.block(), nullptr);
    HeapClearLimits();
    lock.Release();
    MemFree(source);
}

// Three bytes must be readable even where two decide: "BM" alone is a read error, while any third
// byte after it is accepted. After 0x1B and 'G' the third byte counts, and it must be 'H' or 'M'.
TEST_F(ImageBufferTest, GetRleKindLooksAtTheFirstThreeBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        ErrorCode code;
        BYTE kind;
    } cases[] = {
        {{'B', 'M', 0}, ERR_NONE, RLE_KIND_WINDOWS},
        {{'B', 'M', 'x', 'y'}, ERR_NONE, RLE_KIND_WINDOWS},
        {{0x1B, 'G', 'H', 0}, ERR_NONE, RLE_KIND_COMPUSERVE},
        {{0x1B, 'G', 'M'}, ERR_NONE, RLE_KIND_COMPUSERVE},
        {{0x1B, 'G', 'X'}, ERR_UNKNOWN_FORMAT, 0},
        {{'G', 'I', 'F'}, ERR_UNKNOWN_FORMAT, 0},
        {{'B', 'M'}, ERR_READ_FILE, 0},
    };
    const std::string path = ScratchPath("kind.rle");
    for (const Case& c : cases) {
        WriteFileBytes(path, c.bytes);
        // The start value 99 is no valid kind, so the zeros expected in the failing cases prove
        // that the output is written on failure too.
        BYTE kind = 99;
        EXPECT_EQ(GetRleKind(path.c_str(), &kind), c.code);
        EXPECT_EQ(kind, c.kind);
    }
    BYTE kind = 0;
    EXPECT_EQ(GetRleKind(ScratchPath("absent.rle").c_str(), &kind), ERR_OPEN_FILE);
    EXPECT_EQ(GetRleKind("", &kind), ERR_BAD_ARGUMENT);
    EXPECT_EQ(GetRleKind(path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(ImageBufferTest, ReadImageDispatchesAndNormalises) {
    // A 1-bit bitmap with white first: delivered with black first.
    ImageHandle source = MakeTestImage(9, 2, 1, [](int x, int y) { return (x + y) % 2; },
                                       [](int i) { return i == 0 ? 0xFFFFFFu : 0u; });
    const std::string bmp = ScratchPath("dispatch.bmp");
    const std::string rle = ScratchPath("dispatch.rle");
    ASSERT_EQ(WriteBmp(nullptr, bmp.c_str(), source, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    // Taken as colours and not as indices, because normalising swaps the table and inverts the
    // bits; the RGB picture is what must stay the same.
    const RgbPicture picture = ImageToRgb(source);
    MemFree(source);
    // Under the .rle name the type no longer names one format. The "BM" at the start of the file
    // has to lead ReadImage to the bitmap reader.
    std::rename(bmp.c_str(), rle.c_str());

    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    ASSERT_EQ(ReadImage(rle.c_str(), &image, GetReadTypeOfPath(rle.c_str()), nullptr, 0, FALSE), ERR_NONE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(MemLockCount(image), 0);
    EXPECT_EQ(ImageToRgb(image), picture);
    {
        MemLockGuard lock(image);
        EXPECT_EQ(ImageColors(lock.get())[0].rgbBlue, 0);
    }
    MemFree(image);

    // No reader for the type: no image.
    image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(rle.c_str(), &image, READTYPE_UNKNOWN, nullptr, 0, FALSE), ERR_UNKNOWN_FORMAT);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ReadImage(rle.c_str(), &image, 1, nullptr, 0, FALSE), ERR_UNKNOWN_FORMAT);
    // An .rle file of neither kind.
    WriteFileBytes(rle, {'X', 'Y', 'Z', 0});
    EXPECT_EQ(ReadImage(rle.c_str(), &image, READTYPE_RLE, nullptr, 0, FALSE), ERR_UNKNOWN_FORMAT);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ReadImage(rle.c_str(), nullptr, READTYPE_RLE, nullptr, 0, FALSE), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadImage("", &image, READTYPE_BMP, nullptr, 0, FALSE), ERR_BAD_ARGUMENT);
}

TEST_F(ImageBufferTest, ReadImageReportsOutOfMemoryWhenNormalisingFails) {
    // Whichever allocation fails, the result is the read's own out-of-memory
    // code ("Not enough memory to read this image.") with no image and no
    // handle left behind.
    ImageHandle source = MakeTestImage(3, 3, 8, [](int x, int y) { return x + y; }, [](int i) { return i * 0x10101; });
    const std::string path = ScratchPath("memory.bmp");
    ASSERT_EQ(WriteBmp(nullptr, path.c_str(), source, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(source);
    // Each round fails one allocation later, which moves the failure through the steps of the
    // read. A round whose limit is never reached succeeds, and its image is simply freed.
    for (long successes = 0; successes < 4; ++successes) {
        HeapFailAfter(successes);
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_BMP, nullptr, 0, FALSE);
        // The limit is lifted before the checks, so that it affects nothing but the read.
        HeapClearLimits();
        if (code == ERR_NONE) {
            ASSERT_NE(image, nullptr);
            MemFree(image);
        } else {
            EXPECT_EQ(code, ERR_IMAGE_NO_MEMORY);
            EXPECT_EQ(image, nullptr);
        }
    }
}

}  // namespace
