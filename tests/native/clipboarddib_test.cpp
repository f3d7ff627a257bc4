// Device-independent bitmap blocks from the clipboard: what is taken, what
// is passed over for the next format (wrong header, a compression the depth
// does not have, rows or a stream the block does not hold), the pixels of
// what is taken, and the run-length blocks expanded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/imagefixtures.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/clipboarddib.h"

namespace {

// A block: header, `colors` table entries, then `bitsBytes` bytes of bits
// (rows of the given pattern, or a stream).
std::vector<uint8_t> Block(LONG width, LONG height, WORD bits, DWORD compression, DWORD colorsUsed, DWORD tableEntries,
                           const std::vector<uint8_t>& pixels, DWORD sizeImage) {
    // Nothing is checked here: zero or negative sizes and odd compressions go into the header as
    // given, which is what the refused cases rely on.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = compression;
    header.biSizeImage = sizeImage;
    // This is the count that the header claims, while `tableEntries` is what the block really
    // holds. Keeping them apart lets a case claim a full table (0 at 8 bits stands for 256) and
    // supply 100 entries.
    header.biClrUsed = colorsUsed;
    header.biXPelsPerMeter = 2835;  // as other programs leave them
    header.biYPelsPerMeter = 2835;
    std::vector<uint8_t> block(40 + 4 * tableEntries);
    std::memcpy(block.data(), &header, 40);
    // Entry 2 becomes blue 6, green 10, red 14. The products wrap at 256, and the fourth byte of
    // an entry stays 0.
    for (DWORD i = 0; i < tableEntries; ++i) {
        block[40 + 4 * i] = uint8_t(i * 3);
        block[40 + 4 * i + 1] = uint8_t(i * 5);
        block[40 + 4 * i + 2] = uint8_t(i * 7);
    }
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
}

std::vector<uint8_t> Rows(LONG width, LONG height, WORD bits) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2
    // double words, so 8 bytes.
    const size_t stride = ((size_t)width * bits + 31) / 32 * 4;
    std::vector<uint8_t> rows(stride * (size_t)height);
    // The pattern runs on through the padding and leaves it non-zero at 5 by 3 and 8 bits, so a
    // later test can see that the reader clears it.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + 11);
    return rows;
}

class ClipboardDibTest : public ManagedHandleTest {};

}  // namespace

TEST_F(ClipboardDibTest, TakesWhatItsHeaderClaimsAndPassesOverTheRest) {
    const std::vector<uint8_t> rows8 = Rows(5, 3, 8);
    const std::vector<uint8_t> rows24 = Rows(5, 3, 24);
    const std::vector<uint8_t> rows1 = Rows(9, 4, 1);
    std::vector<uint8_t> shortRows = rows8;
    // This leaves 23 of 24 bytes. The missing one is mere padding of the last row, yet the block
    // has to be refused.
    shortRows.pop_back();
    // An RLE8 stream: two runs of 5 and the end of the picture, row by row.
    const std::vector<uint8_t> rle8 = {5, 1, 0, 0, 5, 2, 0, 0, 5, 3, 0, 1};
    // A pair is a count and a value, 0, 0 ends a row and 0, 1 ends the picture. At 4 bits the
    // value's two halves alternate, so 5, 0x12 gives the pixels 1, 2, 1, 2, 1.
    const std::vector<uint8_t> rle4 = {5, 0x12, 0, 0, 5, 0x34, 0, 0, 5, 0x56, 0, 1};
    // Plain rows may leave the size at 0, since it follows from width, height and depth, but a
    // run-length stream must state its length. The huge height asks for 8 * 0x7FFFFFFF bytes,
    // which does not fit in 32 bits, so a size calculation that wraps could let it through. The
    // last case is one byte short of the 40-byte header.
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool taken;
    } cases[] = {
        {"8 bits, full table, size 0", Block(5, 3, 8, BI_RGB, 0, 256, rows8, 0), true},
        {"8 bits, 16 colours", Block(5, 3, 8, BI_RGB, 16, 16, rows8, (DWORD)rows8.size()), true},
        {"24 bits", Block(5, 3, 24, BI_RGB, 0, 0, rows24, 0), true},
        {"24 bits with a table", Block(5, 3, 24, BI_RGB, 4, 4, rows24, 0), true},
        {"1 bit", Block(9, 4, 1, BI_RGB, 2, 2, rows1, 0), true},
        {"RLE8 at 8 bits", Block(5, 3, 8, BI_RLE8, 0, 256, rle8, (DWORD)rle8.size()), true},
        {"RLE4 at 4 bits", Block(5, 3, 4, BI_RLE4, 0, 16, rle4, (DWORD)rle4.size()), true},
        {"one row byte short", Block(5, 3, 8, BI_RGB, 0, 256, shortRows, 0), false},
        {"table cut short", Block(5, 3, 8, BI_RGB, 0, 100, {}, 0), false},
        {"16 bits", Block(5, 3, 16, BI_RGB, 0, 0, Rows(5, 3, 16), 0), false},
        {"32 bits", Block(5, 3, 32, BI_RGB, 0, 0, Rows(5, 3, 32), 0), false},
        {"bit fields", Block(5, 3, 8, 3, 0, 256, rows8, 0), false},
        {"RLE8 at 4 bits", Block(5, 3, 4, BI_RLE8, 0, 16, rle4, (DWORD)rle4.size()), false},
        {"RLE4 at 8 bits", Block(5, 3, 8, BI_RLE4, 0, 256, rle8, (DWORD)rle8.size()), false},
        {"RLE stream longer than the block", Block(5, 3, 8, BI_RLE8, 0, 256, rle8, 4000), false},
        {"RLE without a size", Block(5, 3, 8, BI_RLE8, 0, 256, rle8, 0), false},
        {"more colours than the depth has", Block(5, 3, 4, BI_RGB, 17, 17, Rows(5, 3, 4), 0), false},
        {"negative height", Block(5, -3, 8, BI_RGB, 0, 256, rows8, 0), false},
        {"zero width", Block(0, 3, 8, BI_RGB, 0, 256, {}, 0), false},
        {"a huge height", Block(5, 0x7FFFFFFF, 8, BI_RGB, 0, 256, rows8, 0), false},
        {"header of 12 bytes", [] {
             // With 64 bytes the block is long enough for a 40-byte header, so the refusal has to
             // come from the size field.
             std::vector<uint8_t> b(64, 0);
             b[0] = 12;
             return b;
         }(), false},
        {"shorter than a header", std::vector<uint8_t>(39, 0), false},
    };
    for (const Case& c : cases) {
        // The handle starts as a non-null dummy, so the null expected after a refusal can come
        // from nowhere but the function itself.
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        const ErrorCode code = ClipboardDibToImage(nullptr, c.block.data(), c.block.size(), &image);
        EXPECT_EQ(code == ERR_NONE, c.taken) << c.what << ": " << code;
        EXPECT_EQ(image != nullptr, c.taken) << c.what;
        if (!c.taken) EXPECT_EQ(code, ERR_INVALID_DIB) << c.what;
        // The caller owns a returned image and has to free it.
        if (image) MemFree(image);
    }
}

TEST_F(ClipboardDibTest, TheImageHasTheBlocksPixelsAndColours) {
    const std::vector<uint8_t> rows = Rows(5, 3, 8);
    // The block has 16 colours but the image is expected to have a full table of 256, so its
    // pixels begin at 40 + 1024 and not where the block has them.
    const std::vector<uint8_t> block = Block(5, 3, 8, BI_RGB, 16, 16, rows, 0);
    ImageHandle image = nullptr;
    ASSERT_EQ(ClipboardDibToImage(nullptr, block.data(), block.size(), &image), ERR_NONE);
    {
        // The inner scope drops the lock before the image is freed.
        MemLockGuard lock(image);
        const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(lock.get());
        EXPECT_EQ(header->biClrUsed, 256u);
        EXPECT_EQ(header->biClrImportant, 256u);
        // The block says 2835 here and 0 for the size of its bits. The image must have the
        // resolution cleared and the real size, 24 bytes, filled in.
        EXPECT_EQ(header->biXPelsPerMeter, 0);
        EXPECT_EQ(header->biSizeImage, rows.size());
        const BYTE* bytes = static_cast<const BYTE*>(lock.get());
        EXPECT_EQ(std::memcmp(bytes + 40, block.data() + 40, 16 * 4), 0);
        // Each row's pixels as the block has them; the padding after them cleared.
        for (size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(std::memcmp(bytes + 40 + 256 * 4 + row * 8, rows.data() + row * 8, 5), 0) << row;
            // The source bytes at these places are not zero, so a plain copy of the rows would
            // fail here.
            EXPECT_EQ(std::memcmp(bytes + 40 + 256 * 4 + row * 8 + 5, "\0\0\0", 3), 0) << row;
        }
    }
    MemFree(image);

    // RLE8: each row one run of its value.
    const std::vector<uint8_t> rle8 = {5, 1, 0, 0, 5, 2, 0, 0, 5, 3, 0, 1};
    const std::vector<uint8_t> rle = Block(5, 3, 8, BI_RLE8, 0, 256, rle8, (DWORD)rle8.size());
    ASSERT_EQ(ClipboardDibToImage(nullptr, rle.data(), rle.size(), &image), ERR_NONE);
    {
        MemLockGuard lock(image);
        EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(lock.get())->biCompression, (DWORD)BI_RGB);
        // The stream starts with the bottom row and y counts from the top: the first run, value 1,
        // is found at y = 2 and the last, value 3, at y = 0.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelValue(lock.get(), x, y), uint32_t(3 - y)) << x << "," << y;
    }
    MemFree(image);
}
