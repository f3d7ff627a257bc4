// Every operation over many small shapes at every depth: the result is a
// normalised image (sizes, table, zero padding) and the source is untouched.
// Run under the sanitizers this also proves that no row is read or written
// past its end.
#include <random>

#include "support/imagefixtures.h"
#include "thumbkp/imaging/blackandwhite.h"
#include "thumbkp/imaging/canvas.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/increasedepth.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/imaging/resize.h"

using namespace imagingtest;

namespace {

// Runs 150 rounds over random small images, cycling through 1, 4, 8 and 24 bits. A round passes
// one source through the resizing, depth, grey and canvas operations that accept its depth and
// size, checks the shape of each result with ExpectNormalised and frees it at once. The source is
// compared with its first view only after the last operation, so a change made by an earlier one
// is still caught.
class ImagingInvariantsTest : public ImagingTest {};

// Returns void because ASSERT_NE needs it; the assertion leaves only this helper and not the test
// that called it.
void ExpectNormalised(ImageHandle image, DWORD width, DWORD height, DWORD bits) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(MemLockCount(image), 0);
    const ImageView view = View(image);
    EXPECT_EQ(view.header().biSize, 40u);
    EXPECT_EQ(view.width(), width);
    EXPECT_EQ(view.height(), height);
    EXPECT_EQ(view.bits(), bits);
    EXPECT_EQ(view.header().biPlanes, 1);
    EXPECT_EQ(view.header().biCompression, 0u);
    const DWORD entries = bits == 24 ? 0 : 1u << bits;
    EXPECT_EQ(view.header().biClrUsed, entries);
    EXPECT_EQ(view.header().biClrImportant, entries);
    EXPECT_EQ(view.header().biSizeImage, view.stride() * height);
    // A lower bound, so a larger block passes. An 8-bit 5 x 3 image needs at least 40 + 1024 + 8 *
    // 3 = 1088 bytes.
    EXPECT_GE(view.block.size(), 40 + 4 * entries + view.stride() * height);
    EXPECT_TRUE(view.paddingIsZero());
}

TEST_F(ImagingInvariantsTest, EveryOperationOverManyShapes) {
    // The fixed seed repeats the same shapes and pixels in each run, so a failing round can be
    // reproduced. Adding or removing a draw shifts the values that follow.
    std::mt19937 random(20240611);
    const std::vector<RGBQUAD> palette = GreyColors(256);
    for (int round = 0; round < 150; ++round) {
        const DWORD bits = std::vector<DWORD>{1, 4, 8, 24}[round % 4];
        const DWORD width = 1 + random() % 37, height = 1 + random() % 9;
        SCOPED_TRACE(testing::Message() << bits << " bits, " << width << "x" << height);
        std::vector<RGBQUAD> colors;
        for (DWORD i = 0; i < (bits == 24 ? 0u : 1u << bits); ++i)
            colors.push_back(Quad(BYTE(random()), BYTE(random()), BYTE(random())));
        ImageHandle source = MakeImage(width, height, bits, colors, [&](DWORD, DWORD) { return DWORD(random()); });
        const ImageView before = View(source);

        const SHORT newWidth = SHORT(1 + random() % 45), newHeight = SHORT(1 + random() % 11);
        ImageHandle resized = nullptr;
        ASSERT_EQ(ResizeImage(nullptr, source, &resized, newWidth, newHeight), ERR_NONE);
        ExpectNormalised(resized, newWidth, newHeight, bits);
        MemFree(resized);

        // Both offsets stay below the image size, so the rectangle up to the right and top edges
        // is at least 1 x 1: width 10 with left 9 leaves 1.
        const LONG left = LONG(random() % width), bottom = LONG(random() % height);
        ImageHandle cut = ResizeImageRect(nullptr, source, left, bottom, LONG(width - left), LONG(height - bottom),
                                          newWidth, newHeight);
        ExpectNormalised(cut, newWidth, newHeight, bits);
        MemFree(cut);

        for (int target : {4, 8, 24}) {
            ImageHandle promoted = IncreaseColorDepth(nullptr, source, target);
            // When the target is not above the source depth the source itself comes back. Freeing
            // it here would take it away from the later operations.
            if (promoted == source) continue;
            ExpectNormalised(promoted, width, height, target);
            MemFree(promoted);
        }
        // 1-bit sources are left out of the reductions.
        if (bits >= 4) {
            ImageHandle reduced = nullptr;
            ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 8, nullptr, DITHER_ORDERED, nullptr), ERR_NONE);
            ExpectNormalised(reduced, width, height, 8);
            MemFree(reduced);
            ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION,
                                       ColorLookupFilePath()),
                      ERR_NONE);
            ExpectNormalised(reduced, width, height, 4);
            MemFree(reduced);
            ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 8, palette.data(), DITHER_ERROR_DIFFUSION, nullptr),
                      ERR_NONE);
            ExpectNormalised(reduced, width, height, 8);
            MemFree(reduced);
            ImageHandle bw = ReduceToBlackAndWhite(nullptr, source);
            ExpectNormalised(bw, width, height, 1);
            MemFree(bw);
        }
        // Quantising is exercised only for 8 and 24 bits and from 3 x 3 pixels up.
        if ((bits == 8 || bits == 24) && width >= 3 && height >= 3) {
            ImageHandle quantized = QuantizeImage(nullptr, source, 256, 8);
            ExpectNormalised(quantized, width, height, 8);
            MemFree(quantized);
        }
        ImageHandle grey = ConvertToGreyscale(source);
        ExpectNormalised(grey, width, height, bits == 24 ? 8 : bits);
        MemFree(grey);
        ImageHandle framed = AddImageBorder(source, 1, 2, 3, 4, 1);
        // Left 4 and right 3 widen the image by 7; top 1 and bottom 2 add 3 rows.
        ExpectNormalised(framed, width + 7, height + 3, bits);
        MemFree(framed);
        if (bits == 1) {
            ImageHandle page = PlaceOnMacPaintPage(source);
            ExpectNormalised(page, 576, 720, 1);
            MemFree(page);
        }

        EXPECT_EQ(View(source).block, before.block);
        MemFree(source);
        // Stops at the first failing round, whose depth and size the trace names, and so avoids
        // repeating one fault up to 150 times.
        if (HasFailure()) break;
    }
}

}  // namespace
