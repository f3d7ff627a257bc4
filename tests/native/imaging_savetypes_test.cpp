// The save types: finding a type by number and by a file's extension, the
// sub-formats and the remembered defaults they share with the settings
// table, and the writer each type and sub-format calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/imagefixtures.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/cisrle.h"
#include "thumbkp/formats/clp.h"
#include "thumbkp/formats/cut.h"
#include "thumbkp/formats/gif.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/jpegwrite.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/pic.h"
#include "thumbkp/formats/png.h"
#include "thumbkp/formats/ras.h"
#include "thumbkp/formats/tga.h"
#include "thumbkp/formats/tiffwrite.h"
#include "thumbkp/formats/wpg.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

// Checks the chain from a file name to a written file: a path or number finds a save type, the
// type lists its sub-formats and remembered default, the depth or the image decides what must be
// changed before saving, and SaveImageFile picks the writer. Most tests walk a table of cases and
// compare each answer with a literal. The writer test instead builds its expectation by calling
// the format's writer directly through DirectWriter and comparing the two files byte for byte. The
// settings path is shared state, which the test that changes it puts back.
TEST(SaveTypes, TypeOfAPathIsTheExtensionOfItsFileName) {
    struct Case {
        const char* path;
        int number;  // 0: no type
    };
    // Letter case is ignored, the last dot counts, and both kinds of slash end a directory name.
    // The extension has to match in full: "bm" is too short and "jpeg" is not in the list.
    const Case cases[] = {
        {"photo.bmp", SAVE_TYPE_BMP},
        {"PHOTO.TIF", SAVE_TYPE_TIF},
        {"c:\\pictures\\Photo.Gif", SAVE_TYPE_GIF},
        {"/tmp/a.b/photo.rle", SAVE_TYPE_RLE},
        {"photo.tar.wpg", SAVE_TYPE_WPG},
        {"photo.jpeg", 0},
        {"photo.bm", 0},
        {"photo.", 0},
        {"photo", 0},
        // A dot in a directory is not the file's extension.
        {"/tmp/pictures.bmp/photo", 0},
        {"c:\\pictures.bmp\\photo", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const SaveType* type = SaveTypeOfPath(c.path);
        // No type is reported as 0, which is free for this because numbering starts at 1.
        EXPECT_EQ(type ? type->number : 0, c.number) << c.path;
    }
    EXPECT_EQ(SaveTypeOfPath(nullptr), nullptr);
}

TEST(SaveTypes, NumbersOutsideTheListHaveNoType) {
    // Valid numbers run from 1 to SAVE_TYPE_COUNT; both neighbours of that range and a negative
    // number must give null rather than reach outside the list.
    EXPECT_EQ(FindSaveType(0), nullptr);
    EXPECT_EQ(FindSaveType(SAVE_TYPE_COUNT + 1), nullptr);
    EXPECT_EQ(FindSaveType(-1), nullptr);
    ASSERT_NE(FindSaveType(SAVE_TYPE_WPG), nullptr);
    EXPECT_STREQ(FindSaveType(SAVE_TYPE_WPG)->listEntry, "WPG - WordPerfect");
}

TEST(SaveTypes, SubformatTexts) {
    struct Case {
        int number;
        int subformat;
        const char* text;  // nullptr: the type lacks it
    };
    // Sub-formats count from 0, so the entry just past a type's last one is the edge to test: BMP
    // has 0 to 2 and RLE 0 and 1. A type without a real choice, such as GIF, still accepts 0.
    const Case cases[] = {
        {SAVE_TYPE_GIF, 0, "None"},           {SAVE_TYPE_GIF, 1, nullptr},
        {SAVE_TYPE_BMP, 2, "Windows RLE Encoded"}, {SAVE_TYPE_BMP, 3, nullptr},
        {SAVE_TYPE_RLE, 1, "Windows"},        {SAVE_TYPE_RLE, 2, nullptr},
        {SAVE_TYPE_MAC, 0, "No Header"},      {SAVE_TYPE_TIF, -1, nullptr},
    };
    for (const Case& c : cases) {
        // The pointer is used unchecked, so the table may hold listed type numbers only.
        const SaveType& type = *FindSaveType(c.number);
        SCOPED_TRACE(std::string(type.listEntry) + " " + std::to_string(c.subformat));
        // The yes-or-no test and the text lookup must agree: a sub-format is valid exactly when it
        // has a text.
        EXPECT_EQ(IsSaveSubformat(type, c.subformat), c.text != nullptr);
        const char* text = SaveSubformatText(type, c.subformat);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_STREQ(text, c.text);
    }
}

// Each type with a choice remembers it under its extension's name in
// [SaveAsSubType], within the range of its sub-formats, and its default is
// what the program reads when the settings file has none.
TEST(SaveTypes, RememberedSubformatsAreTheSettingsTableKeys) {
    // A settings file in a folder that is not expected to exist, so each read below falls back to
    // the default in the settings table and not to a user's saved choice.
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "thumbkp-savetypes-absent" / "thumbkp.ini";
    // Copied into a string of its own, since the path is replaced on the next line and needed
    // again at the end.
    const std::string previous = SettingsPath();
    SetSettingsPath(missing.string().c_str());
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        SCOPED_TRACE(type.listEntry);
        // A type with nothing to choose has no key to look up; its default is simply 0.
        if (SaveSubformatCount(type) == 0) {
            EXPECT_EQ(DefaultSaveSubformat(type), 0);
            continue;
        }
        const SettingDefinition& definition = SettingDefinitionOf(type.subformatSetting);
        EXPECT_STREQ(definition.section, "SaveAsSubType");
        // Skips the dot: ".bmp" gives "bmp", which the loop turns into "BMP". The letter
        // arithmetic holds for lower-case letters only, so an extension with a digit would need
        // another way.
        std::string key = type.extension + 1;
        for (char& letter : key) letter = char(letter - 'a' + 'A');
        EXPECT_EQ(key, definition.key);
        EXPECT_EQ(definition.minimum, 0);
        // The key's range has to follow the sub-format list: three BMP forms give a maximum of 2.
        // Adding a sub-format without widening the range fails here.
        EXPECT_EQ(definition.maximum, SaveSubformatCount(type) - 1);
        EXPECT_EQ(DefaultSaveSubformat(type), ReadSettingInt(type.subformatSetting));
        // Guards against a default that the type itself would refuse.
        EXPECT_TRUE(IsSaveSubformat(type, DefaultSaveSubformat(type)));
    }
    EXPECT_EQ(DefaultSaveSubformat(*FindSaveType(SAVE_TYPE_TIF)), 0);
    // The defaults are not all the first entry: BMP starts with its RLE form.
    EXPECT_EQ(DefaultSaveSubformat(*FindSaveType(SAVE_TYPE_BMP)), 2);
    // Later tests in the same process read this path too. The checks above are all EXPECT, which
    // carry on after a failure, so this line is still reached.
    SetSettingsPath(previous.c_str());
}

TEST(SaveTypes, WindowsRleAndRasterFilesNeedSomeDepthsChanged) {
    struct Case {
        int number;
        int subformat;
        WORD bitCount;
        // What must be done to the picture before the writer can take it; PREPARE_AS_IS means
        // nothing.
        SavePreparation change;
    };
    // Each row is a type, a sub-format, a source depth and the change it needs. Windows RLE exists
    // for 4 and 8 bits only, so 1 bit goes up to 16 colours and 24 bits come down to 256, while 4
    // and 8 pass. The rule depends on the sub-format as well as the type: the plain Windows form
    // of the same BMP or DIB type takes 24 bits unchanged.
    const Case cases[] = {
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 1, PREPARE_INCREASE_TO_16_COLORS},
        {SAVE_TYPE_DIB, BMP_SUBTYPE_WINDOWS_RLE, 24, PREPARE_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 1, PREPARE_INCREASE_TO_16_COLORS},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 24, PREPARE_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 4, PREPARE_AS_IS},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 8, PREPARE_AS_IS},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_OS2, 1, PREPARE_AS_IS},
        {SAVE_TYPE_DIB, BMP_SUBTYPE_WINDOWS, 24, PREPARE_AS_IS},
        {SAVE_TYPE_PCX, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_PCX, 0, 24, PREPARE_AS_IS},
        {SAVE_TYPE_CUT, 0, 1, PREPARE_INCREASE_TO_256_COLORS},
        {SAVE_TYPE_CUT, 0, 4, PREPARE_INCREASE_TO_256_COLORS},
        {SAVE_TYPE_CUT, 0, 8, PREPARE_AS_IS},
        {SAVE_TYPE_CUT, 0, 24, PREPARE_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_PIC, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_PIC, 0, 4, PREPARE_AS_IS},
        {SAVE_TYPE_PIC, 0, 8, PREPARE_AS_IS},
        {SAVE_TYPE_PIC, 0, 24, PREPARE_DECREASE_TO_256_COLORS},
        // A raster file has no 4-bit form; a clipboard file takes every depth.
        {SAVE_TYPE_RAS, 0, 4, PREPARE_INCREASE_TO_256_COLORS},
        {SAVE_TYPE_RAS, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_RAS, 0, 8, PREPARE_AS_IS},
        {SAVE_TYPE_RAS, 0, 24, PREPARE_AS_IS},
        {SAVE_TYPE_CLP, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_CLP, 0, 4, PREPARE_AS_IS},
        {SAVE_TYPE_CLP, 0, 24, PREPARE_AS_IS},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 24, PREPARE_COMPUSERVE_PICTURE},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 8, PREPARE_COMPUSERVE_PICTURE},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 1, PREPARE_COMPUSERVE_PICTURE},  // unless 256 by 192: ImagePreparationOf looks
        {SAVE_TYPE_GIF, 0, 24, PREPARE_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_GIF, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_GIF, 0, 8, PREPARE_AS_IS},
        {SAVE_TYPE_TGA, SAVE_TGA_COMPRESSED, 1, PREPARE_INCREASE_TO_256_COLORS},
        {SAVE_TYPE_TGA, SAVE_TGA_UNCOMPRESSED, 4, PREPARE_INCREASE_TO_256_COLORS},
        {SAVE_TYPE_TGA, SAVE_TGA_COMPRESSED, 8, PREPARE_AS_IS},
        {SAVE_TYPE_TGA, SAVE_TGA_UNCOMPRESSED, 24, PREPARE_AS_IS},
        {SAVE_TYPE_MSP, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_MSP, 0, 4, PREPARE_DECREASE_TO_2_COLORS},
        {SAVE_TYPE_MSP, 0, 24, PREPARE_DECREASE_TO_2_COLORS},
        {SAVE_TYPE_MAC, SAVE_MAC_NO_HEADER, 1, PREPARE_MACPAINT_PAGE},  // unless 576 by 720: ImagePreparationOf looks
        {SAVE_TYPE_MAC, SAVE_MAC_WITH_HEADER, 8, PREPARE_MACPAINT_PAGE},
        {SAVE_TYPE_IMG, 0, 1, PREPARE_AS_IS},
        {SAVE_TYPE_IMG, 0, 4, PREPARE_INCREASE_TO_256_GREYS},
        {SAVE_TYPE_IMG, 0, 8, PREPARE_GREYSCALE},  // not grey
        {SAVE_TYPE_IMG, 0, 24, PREPARE_GREYSCALE},
        {SAVE_TYPE_IFF, SAVE_IFF_COMPRESSED, 24, PREPARE_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_LBM, SAVE_IFF_UNCOMPRESSED, 24, PREPARE_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_IFF, SAVE_IFF_UNCOMPRESSED, 1, PREPARE_AS_IS},
        {SAVE_TYPE_LBM, SAVE_IFF_COMPRESSED, 8, PREPARE_AS_IS},
        {SAVE_TYPE_JPG, 0, 1, PREPARE_INCREASE_TO_256_COLORS},
        {SAVE_TYPE_JIF, 0, 4, PREPARE_INCREASE_TO_16M_COLORS},  // not grey
        {SAVE_TYPE_JPG, 0, 8, PREPARE_INCREASE_TO_16M_COLORS},  // not grey
        {SAVE_TYPE_JIF, 0, 24, PREPARE_AS_IS},
    };
    // The last argument says whether the image is grey, and here it is not. Only depth is known at
    // this level, so types that also depend on size or colours get the answer for a picture that
    // does not fit.
    for (const Case& c : cases)
        EXPECT_EQ(SavePreparationOf(c.number, c.subformat, c.bitCount, false), c.change)
            << c.number << " " << c.subformat << " " << c.bitCount;
}

// GoogleTest requires all tests of one suite to share a fixture class, so the tests that need this
// fixture cannot go under the plain SaveTypes name.
class SaveImageFileTest : public ManagedHandleTest {};

// CompuServe RLE takes only 1-bit pictures of its two sizes.
TEST(SaveTypes, CompuServeRleNeedsABlackAndWhitePictureOfItsSize) {
    struct Case {
        int width, height, bitCount;
        SavePreparation change;
    } cases[] = {
        {256, 192, 1, PREPARE_AS_IS},
        {128, 96, 1, PREPARE_AS_IS},
        {256, 96, 1, PREPARE_COMPUSERVE_PICTURE},
        {320, 200, 1, PREPARE_COMPUSERVE_PICTURE},
        {256, 192, 4, PREPARE_COMPUSERVE_PICTURE},
    };
    for (const Case& c : cases) {
        // A checkerboard of indexes 0 and 1, with 0 black and the rest white, so the same formula
        // is valid at 1 and at 4 bits.
        ImageHandle image = MakeTestImage(c.width, c.height, c.bitCount, [](int x, int y) { return uint32_t((x + y) % 2); },
                                          [](int i) { return i ? 0xFFFFFFu : 0u; });
        EXPECT_EQ(ImagePreparationOf(SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, image), c.change)
            << c.width << "x" << c.height << "x" << c.bitCount;
        // Other types look at the depth alone.
        EXPECT_EQ(ImagePreparationOf(SAVE_TYPE_GIF, 0, image),
                  SavePreparationOf(SAVE_TYPE_GIF, 0, (WORD)c.bitCount, false));
        MemFree(image);
    }
}

TEST_F(SaveImageFileTest, TheImageTellsWhatAGemPaintOrMacPaintFileNeeds) {
    // A grey scale in reverse: index 0 is white and index 255 black. It is grey but not in
    // standard order, which is what the last part of this test needs.
    const auto grey = [](int i) -> uint32_t { return uint32_t(255 - i) * 0x010101u; };
    // The three channels differ for every index above 0, so this palette is not grey.
    const auto colour = [](int i) -> uint32_t { return uint32_t(i) * 0x030201u; };
    struct Case {
        int number;
        int width, height, bits;
        // Held as std::function because the two palette lambdas have different types.
        std::function<uint32_t(int)> palette;
        SavePreparation change;
    };
    // For IMG, colours matter at 8 bits but not at 1: the same colour palette asks for a greyscale
    // at 8 and for nothing at 1. For MAC, one column too few or one row too many is enough to need
    // a new page, and so is the right size at the wrong depth.
    const Case cases[] = {
        {SAVE_TYPE_IMG, 9, 5, 8, grey, PREPARE_AS_IS},
        {SAVE_TYPE_IMG, 9, 5, 8, colour, PREPARE_GREYSCALE},
        {SAVE_TYPE_IMG, 9, 5, 4, grey, PREPARE_INCREASE_TO_256_GREYS},
        {SAVE_TYPE_IMG, 9, 5, 1, colour, PREPARE_AS_IS},
        {SAVE_TYPE_MAC, MACPAINT_WIDTH, MACPAINT_HEIGHT, 1, colour, PREPARE_AS_IS},
        {SAVE_TYPE_MAC, MACPAINT_WIDTH, MACPAINT_HEIGHT, 8, colour, PREPARE_MACPAINT_PAGE},
        {SAVE_TYPE_MAC, MACPAINT_WIDTH - 1, MACPAINT_HEIGHT, 1, colour, PREPARE_MACPAINT_PAGE},
        {SAVE_TYPE_MAC, MACPAINT_WIDTH, MACPAINT_HEIGHT + 1, 1, colour, PREPARE_MACPAINT_PAGE},
        {SAVE_TYPE_MSP, 9, 5, 8, grey, PREPARE_DECREASE_TO_2_COLORS},
        {SAVE_TYPE_MSP, 9, 5, 1, colour, PREPARE_AS_IS},
    };
    for (const Case& c : cases) {
        ImageHandle image = MakeTestImage(c.width, c.height, c.bits, [](int x, int y) { return uint32_t(x + y); }, c.palette);
        EXPECT_EQ(ImagePreparationOf(c.number, 0, image), c.change) << c.number << " " << c.width << "x" << c.bits;
        MemFree(image);
    }
    // Without an image there is nothing to examine, and the answer is its own value, not
    // PREPARE_AS_IS.
    EXPECT_EQ(ImagePreparationOf(SAVE_TYPE_IMG, 0, nullptr), PREPARE_REFUSED);

    // An 8-bit grey image is brought to the standard grey order on the way:
    // its index is its grey level, and the picture is kept.
    ImageHandle image = MakeTestImage(9, 5, 8, [](int x, int y) { return uint32_t(x * 5 + y); }, grey);
    // Taken as plain colours before the call, because the call rewrites indexes and palette in
    // place and only the visible picture must stay equal.
    const RgbPicture before = ImageToRgb(image);
    EXPECT_EQ(ImagePreparationOf(SAVE_TYPE_IMG, 0, image), PREPARE_AS_IS);
    EXPECT_TRUE(ImageToRgb(image) == before);
    {
        MemLockGuard lock(image);
        // Pixel (3, 2) was made with index 3 x 5 + 2 = 17, which the reversed palette shows as
        // grey 238. After reordering, the index itself must be 238.
        EXPECT_EQ(PixelValue(lock.get(), 3, 2), 255u - 17u);
    }
    // The guard's own block has ended by now, so the image is unlocked before it is freed.
    MemFree(image);
}

// The writer call that a type and sub-format stand for; nullptr while the
// format has none.
std::function<ErrorCode(const char*, ImageHandle)> DirectWriter(int number, int subformat) {
    // The fixed arguments in these calls have to equal what SaveImageFile passes when the settings
    // hold their defaults; if such a default changes, the byte comparison fails until the number
    // here follows.
    switch (number) {
    case SAVE_TYPE_BMP:
    case SAVE_TYPE_DIB:
        // Captured by value, because the returned function runs after this call has ended and its
        // parameters are gone.
        return [subformat](const char* path, ImageHandle image) { return WriteBmp(nullptr, path, image, subformat); };
    case SAVE_TYPE_RLE:
        // One type, two unrelated formats: the Windows form goes to the BMP writer with its RLE
        // subtype, and only the other form has a writer of its own.
        if (subformat == SAVE_RLE_COMPUSERVE)
            return [](const char* path, ImageHandle image) { return WriteCisRle(nullptr, path, image); };
        return [](const char* path, ImageHandle image) { return WriteBmp(nullptr, path, image, BMP_SUBTYPE_WINDOWS_RLE); };
    case SAVE_TYPE_GIF:
        return [](const char* path, ImageHandle image) { return WriteGif(nullptr, path, image, 0, 1); };
    case SAVE_TYPE_PCX:
        return [](const char* path, ImageHandle image) {
            // Read when the writer runs, not fixed here, so both sides of the comparison see the
            // same current setting.
            return WritePcx(nullptr, path, image, 5, (WORD)ReadSettingInt(SETTING_SAVING_PCX));
        };
    case SAVE_TYPE_CUT:
        return [](const char* path, ImageHandle image) { return WriteCut(nullptr, path, image); };
    case SAVE_TYPE_PIC:
        return [](const char* path, ImageHandle image) { return WritePic(nullptr, path, image); };
    case SAVE_TYPE_CLP:
        return [](const char* path, ImageHandle image) { return WriteClp(nullptr, path, image); };
    case SAVE_TYPE_RAS:
        return [](const char* path, ImageHandle image) { return WriteRas(nullptr, path, image); };
    case SAVE_TYPE_TGA:
        return [subformat](const char* path, ImageHandle image) {
            BITMAPINFOHEADER header;
            GetImageHeader(image, &header);
            // Only 8 bits is written with a colour map; any other depth, including the 1-bit page,
            // asks for 24-bit pixels.
            return WriteTga(nullptr, path, image, header.biBitCount == 8 ? TGA_PIXELS_MAPPED_8 : TGA_PIXELS_RGB_24,
                            subformat == SAVE_TGA_COMPRESSED);
        };
    case SAVE_TYPE_MAC:
        return [subformat](const char* path, ImageHandle image) {
            // The writer's argument is not the sub-format number, so it is translated: 1 for no
            // header, 0 otherwise.
            return WriteMac(nullptr, path, image, subformat == SAVE_MAC_NO_HEADER ? 1 : 0);
        };
    case SAVE_TYPE_MSP:
        return [](const char* path, ImageHandle image) { return WriteMsp(nullptr, path, image); };
    case SAVE_TYPE_IMG:
        return [](const char* path, ImageHandle image) { return WriteImg(nullptr, path, image); };
    case SAVE_TYPE_IFF:
    case SAVE_TYPE_LBM:
        return [subformat](const char* path, ImageHandle image) {
            return WriteIff(nullptr, path, image, subformat == SAVE_IFF_COMPRESSED);
        };
    case SAVE_TYPE_TIF:  // PackBits or LZW, or none; greys by the grey test; the setting's default resolution
        return [subformat](const char* path, ImageHandle image) {
            BITMAPINFOHEADER header;
            EXPECT_EQ(GetImageHeader(image, &header), ERR_NONE);
            // The sub-format says only whether to compress; the depth picks the method. With
            // compression on, the 1-bit page gets PackBits and the 8-bit image LZW.
            const int compression = subformat == SAVE_TIF_UNCOMPRESSED ? TIFF_COMPRESSION_NONE
                                    : header.biBitCount == 1         ? TIFF_COMPRESSION_PACKBITS
                                                                     : TIFF_COMPRESSION_LZW;
            return WriteTiff(nullptr, path, image, compression, NormalizeGreyImage(image), 300);
        };
    case SAVE_TYPE_JIF:
    case SAVE_TYPE_JPG:
        return [](const char* path, ImageHandle image) { return WriteJpeg(nullptr, path, image, 99); };
    case SAVE_TYPE_WPG:  // the sub-format is the subtype; the resolution is the setting's default
        return [subformat](const char* path, ImageHandle image) { return WriteWpg(nullptr, path, image, subformat, 75); };
    case SAVE_TYPE_PNG:
        return [](const char* path, ImageHandle image) { return WritePng(nullptr, path, image); };
    default:
        // Becomes an empty std::function, which the caller recognises by comparing with nullptr.
        return nullptr;
    }
}

// Every type and sub-format either writes exactly what its writer writes (or
// refuses what it refuses) or, while the format has no writer, refuses with
// 101 and leaves no file.
TEST_F(SaveImageFileTest, EachSubformatCallsItsWriterOrIsRefused) {
    // The first image is 21 wide, not a multiple of 4, so its rows carry padding. Dividing x by 4
    // gives runs of four equal pixels, which gives the run-length writers something to pack.
    ImageHandle images[] = {
        MakeTestImage(
            21, 9, 8, [](int x, int y) -> uint32_t { return uint32_t((x / 4 + y) % 7); },
            [](int index) -> uint32_t { return uint32_t(index * 0x102030); }),
        // The one page a MacPaint file holds, which every 1-bit writer takes.
        MakeTestImage(
            MACPAINT_WIDTH, MACPAINT_HEIGHT, 1, [](int x, int y) -> uint32_t { return uint32_t((x ^ y) / 7 % 2); },
            [](int index) -> uint32_t { return index ? 0xFFFFFFu : 0u; }),
    };
    // Goes through the whole list instead of a table, so a newly added type is covered at once and
    // fails until DirectWriter knows its writer.
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        // Stops at the first refused number, so sub-formats must be numbered from 0 without gaps.
        for (int subformat = 0; IsSaveSubformat(type, subformat); ++subformat) {
            SCOPED_TRACE(std::string(type.listEntry) + " " + SaveSubformatText(type, subformat));
            const auto direct = DirectWriter(number, subformat);
            // One path for both (a MacBinary header holds the name).
            const std::string path = ScratchPath("saved" + std::string(type.extension));
            // HasSaveWriter must give the same answer as the list in DirectWriter, in both
            // directions.
            EXPECT_EQ(HasSaveWriter(number, subformat), direct != nullptr);
            for (ImageHandle image : images) {
                // A file left by the previous image or sub-format would otherwise pass for this
                // one's output.
                std::filesystem::remove(path);
                if (!direct) {
                    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, number, subformat), ERR_BAD_ARGUMENT);
                    EXPECT_FALSE(FileExists(path));
                    continue;
                }
                // A refusal is a valid outcome: a writer that does not take this depth returns an
                // error, and SaveImageFile must return that same error.
                const ErrorCode expected = direct(path.c_str(), image);
                // Read before the file is removed, since the second save goes to the same path.
                const std::vector<uint8_t> written = expected == ERR_NONE ? ReadFileBytes(path) : std::vector<uint8_t>();
                std::filesystem::remove(path);
                ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), image, number, subformat), expected);
                // A save that was refused must not leave an empty or partial file.
                EXPECT_EQ(FileExists(path), expected == ERR_NONE);
                if (expected == ERR_NONE) {
                    EXPECT_EQ(ReadFileBytes(path), written);
                }
            }
        }
    }
    for (ImageHandle image : images) MemFree(image);
}

TEST_F(SaveImageFileTest, RefusesNoImageAndUnknownTypesOrSubformats) {
    const std::string path = ScratchPath("refused.bmp");
    // Clears any leftover, so the single existence check at the end speaks for all the calls in
    // between.
    std::filesystem::remove(path);
    ImageHandle image = MakeTestImage(
        2, 2, 8, [](int, int) -> uint32_t { return 0; }, [](int) -> uint32_t { return 0; });
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), nullptr, SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_BMP, 3), ERR_BAD_ARGUMENT);
    // The RLE type numbers its own sub-formats, 0 and 1; BMP's number for the RLE form lies
    // outside them, although both lead to the same writer.
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_RLE, BMP_SUBTYPE_WINDOWS_RLE), ERR_BAD_ARGUMENT);
    // The type numbers just below and just above the list are refused before a file is created.
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, 0, 0), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_COUNT + 1, 0), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    MemFree(image);
}
