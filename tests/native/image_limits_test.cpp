// The limits every read obeys: no image of more pixels than [Image]
// MaxMegapixels, no rows allocated that the file cannot contain, and a read
// that runs out of memory says so once, in its own words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "errbox16/errortext.h"
#include "shared/settingsfile.h"
#include "support/imagefixtures.h"
#include "thumbkp/base/bytes.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

int messageBoxes = 0;
int CountingMessageBox(HWND, const char*, const char*, UINT) {
    ++messageBoxes;
    return IDOK;
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = (uint8_t)value;
    bytes[at + 1] = (uint8_t)(value >> 8);
}
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// A Windows BMP of the given header fields followed by `data`: file header,
// 40-byte information header and a full colour table for 1 to 8 bits.
std::vector<uint8_t> BmpBytes(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                              const std::vector<uint8_t>& data) {
    const uint32_t colors = bits <= 8 ? 1u << bits : 0u;
    const uint32_t offset = 14 + 40 + 4 * colors;
    std::vector<uint8_t> bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, offset + (uint32_t)data.size());
    Put32(bytes, 10, offset);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, (uint32_t)width);
    Put32(bytes, 22, (uint32_t)height);
    Put16(bytes, 26, 1);
    Put16(bytes, 28, bits);
    Put32(bytes, 30, compression);
    Put32(bytes, 34, compression == BI_RGB ? 0 : (uint32_t)data.size());
    for (uint32_t index = 0; index < colors; ++index) {
        const uint8_t level = (uint8_t)(index * 255 / (colors - 1));
        bytes[54 + 4 * index] = bytes[55 + 4 * index] = bytes[56 + 4 * index] = level;
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

class ImageLimits : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        previousHandler_ = SetMessageBoxHandler(CountingMessageBox);
        messageBoxes = 0;
        HeapClearLimits();
        MemFree(MemAlloc(MEM_FLAGS, 16));
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override {
        HeapClearLimits();
        SetMessageBoxHandler(previousHandler_);
        EXPECT_EQ(MemHandlesInUse(), baseline_) << "a managed handle was left behind";
        SettingsFileTest::TearDown();
    }
    void SetLimit(const char* megapixels) {
        WriteFile(std::string("[Image]\r\nMaxMegapixels=") + megapixels + "\r\n");
    }
    std::string Scratch(const std::string& name) const { return (directory_ / name).string(); }
    // Reads `path` and returns the code; the image, if any, is released.
    ErrorCode Read(const std::string& path, LONG* width = nullptr) {
        ImageHandle image = nullptr;
        const ErrorCode code = ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE);
        if (width) *width = image ? HeaderOf(image).biWidth : 0;
        if (image) MemFree(image);
        return code;
    }
    static BITMAPINFOHEADER HeaderOf(ImageHandle image) {
        BITMAPINFOHEADER header = {};
        GetImageHeader(image, &header);
        return header;
    }

private:
    MessageBoxHandler previousHandler_ = nullptr;
    int baseline_ = 0;
};

}  // namespace

void PutBig32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = (uint8_t)(value >> (24 - 8 * k));
}

// Files of a few hundred bytes that declare 15000 x 15000 pictures, within the
// pixel limit, in the formats whose data expands by a known ratio at most.
std::vector<uint8_t> ShortTga() {
    std::vector<uint8_t> bytes(18 + 64, 0x40);
    std::fill(bytes.begin(), bytes.begin() + 18, 0);
    bytes[2] = 3;  // grey, uncompressed
    Put16(bytes, 12, 15000);
    Put16(bytes, 14, 15000);
    bytes[16] = 8;
    return bytes;
}
std::vector<uint8_t> ShortRas() {
    std::vector<uint8_t> bytes(32 + 64, 0x40);
    PutBig32(bytes, 0, 0x59A66A95);
    PutBig32(bytes, 4, 15000);
    PutBig32(bytes, 8, 15000);
    PutBig32(bytes, 12, 24);
    PutBig32(bytes, 16, 15000u * 15000u * 3u);
    PutBig32(bytes, 20, 1);  // standard
    PutBig32(bytes, 24, 0);
    PutBig32(bytes, 28, 0);
    return bytes;
}
std::vector<uint8_t> ShortPcx() {
    std::vector<uint8_t> bytes(128, 0);
    bytes[0] = 10;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = 8;
    Put16(bytes, 8, 14999);
    Put16(bytes, 10, 14999);
    bytes[65] = 1;
    Put16(bytes, 66, 15000);
    Put16(bytes, 68, 1);
    for (int k = 0; k < 32; ++k) bytes.insert(bytes.end(), {0xFF, 0x11});  // runs of 63
    bytes.push_back(12);
    bytes.resize(bytes.size() + 768, 0x80);
    return bytes;
}

// Hostile headers: tiny files that declare huge images are refused before
// their image is allocated, on a heap far too small for the image, with the
// limit's own message and no box of the memory manager.
TEST_F(ImageLimits, TinyFilesDeclaringHugeImagesAreRefusedBeforeAllocation) {
    // 64 bytes: 1 x 1,073,741,811 pixels of 1 bit, 4 GB of padded rows.
    std::vector<uint8_t> tall = BmpBytes(1, 1073741811, 1, BI_RGB, {0x80, 0, 0, 0, 0, 0});
    ASSERT_EQ(tall.size(), 68u);
    tall.resize(64);
    // An RLE8 stream that ends the bitmap at once: 30000 x 30000, 900 MB.
    const std::vector<uint8_t> wide = BmpBytes(30000, 30000, 8, BI_RLE8, {0, 1});
    WriteFileBytes(Scratch("tall.bmp"), tall);
    WriteFileBytes(Scratch("wide.rle"), wide);
    WriteFileBytes(Scratch("wide.bmp"), wide);
    WriteFileBytes(Scratch("short.tga"), ShortTga());
    WriteFileBytes(Scratch("short.ras"), ShortRas());
    WriteFileBytes(Scratch("short.pcx"), ShortPcx());

    struct Case {
        const char* file;
        const char* limit;  // nullptr: the default
        ErrorCode expected;
    };
    const Case cases[] = {
        {"tall.bmp", nullptr, ERR_IMAGE_TOO_LARGE},
        {"wide.rle", nullptr, ERR_IMAGE_TOO_LARGE},
        {"wide.bmp", nullptr, ERR_IMAGE_TOO_LARGE},
        // With the largest limit the size is allowed, but a 64-byte file cannot
        // hold a sixteenth of 4 GB of uncompressed rows.
        {"tall.bmp", "4000", ERR_IMAGE_FILE_TOO_SHORT},
        {"tall.bmp", "1073", ERR_IMAGE_TOO_LARGE},
        // 225 million pixels are allowed, but not from a few hundred bytes.
        {"short.tga", nullptr, ERR_IMAGE_FILE_TOO_SHORT},
        {"short.ras", nullptr, ERR_IMAGE_FILE_TOO_SHORT},
        {"short.pcx", nullptr, ERR_IMAGE_FILE_TOO_SHORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " limit " + (c.limit ? c.limit : "default"));
        if (c.limit)
            SetLimit(c.limit);
        else
            WriteFile("");
        HeapSetCapacity(16u << 20, 16u << 20);
        const uint64_t calls = HeapAllocationCalls();
        EXPECT_EQ(Read(Scratch(c.file)), c.expected);
        EXPECT_LE(HeapAllocationCalls() - calls, 4u) << "only the reader's small buffers";
        HeapClearLimits();
        EXPECT_EQ(messageBoxes, 0);
    }
}

// The limit counts pixels, width times height, and holds at its value.
TEST_F(ImageLimits, TheLimitIsExactAndFollowsTheSetting) {
    ImageHandle square = MakeTestImage(1000, 1000, 8, [](int x, int y) { return uint32_t((x + y) & 255); },
                                       [](int i) { return uint32_t(i * 0x010101); });
    ImageHandle taller = MakeTestImage(1000, 1001, 8, [](int x, int y) { return uint32_t((x ^ y) & 255); },
                                       [](int i) { return uint32_t(i * 0x010101); });
    ASSERT_TRUE(square && taller);
    ASSERT_EQ(WriteBmp(nullptr, Scratch("square.bmp").c_str(), square, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    ASSERT_EQ(WriteBmp(nullptr, Scratch("taller.bmp").c_str(), taller, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(square);
    MemFree(taller);

    LONG width = 0;
    EXPECT_EQ(Read(Scratch("taller.bmp"), &width), ERR_NONE) << "250 million by default";
    EXPECT_EQ(width, 1000);
    SetLimit("1");
    EXPECT_EQ(Read(Scratch("square.bmp"), &width), ERR_NONE) << "exactly a million";
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(Read(Scratch("taller.bmp"), &width), ERR_IMAGE_TOO_LARGE);
    EXPECT_EQ(width, 0);
    SetLimit("0");  // out of range: the default
    EXPECT_EQ(Read(Scratch("taller.bmp")), ERR_NONE);
    EXPECT_EQ(messageBoxes, 0);
}

// Every reader passes the same check before its image is made: a picture of
// each format saved by our writers is refused under a limit just below it.
TEST_F(ImageLimits, EveryFormatIsRefusedAboveTheLimit) {
    struct Case {
        int saveType;
        int subformat;
        WORD bits;
        const char* name;
    };
    const Case cases[] = {
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS, 8, "a.bmp"},  {SAVE_TYPE_BMP, BMP_SUBTYPE_OS2, 8, "b.bmp"},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 8, "c.rle"},     {SAVE_TYPE_DIB, BMP_SUBTYPE_WINDOWS_RLE, 4, "d.dib"},
        {SAVE_TYPE_CUT, 0, 8, "e.cut"},                    {SAVE_TYPE_GIF, 0, 8, "f.gif"},
        {SAVE_TYPE_IFF, SAVE_IFF_COMPRESSED, 8, "g.iff"},  {SAVE_TYPE_IMG, 0, 1, "h.img"},
        {SAVE_TYPE_JPG, 0, 24, "i.jpg"},                   {SAVE_TYPE_MSP, 0, 1, "j.msp"},
        {SAVE_TYPE_PCX, 0, 8, "k.pcx"},                    {SAVE_TYPE_PIC, 0, 8, "l.pic"},
        {SAVE_TYPE_RAS, 0, 8, "m.ras"},                    {SAVE_TYPE_TGA, SAVE_TGA_COMPRESSED, 8, "n.tga"},
        {SAVE_TYPE_TGA, SAVE_TGA_UNCOMPRESSED, 24, "o.tga"}, {SAVE_TYPE_TIF, 0, 8, "p.tif"},
        {SAVE_TYPE_WPG, 0, 8, "q.wpg"},                    {SAVE_TYPE_CLP, 0, 8, "r.clp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("");
        ImageHandle image = MakeTestImage(1000, 1001, c.bits, [](int x, int y) { return uint32_t((x * 7 + y) & 255); },
                                          [](int i) { return uint32_t(i * 0x010101); });
        ASSERT_TRUE(image);
        const ErrorCode saved = SaveImageFile(nullptr, Scratch(c.name).c_str(), image, c.saveType, c.subformat);
        MemFree(image);
        ASSERT_EQ(saved, ERR_NONE);
        EXPECT_EQ(Read(Scratch(c.name)), ERR_NONE);
        SetLimit("1");
        EXPECT_EQ(Read(Scratch(c.name)), ERR_IMAGE_TOO_LARGE);
    }
    EXPECT_EQ(messageBoxes, 0);
}

// A file that ends early is still shown, its missing rows blank, while it
// holds a sixteenth of its rows or its rows are a megabyte at most; only a
// file shorter than that is refused.
TEST_F(ImageLimits, TruncatedFilesAreShownWhileTheyHoldASixteenthOfTheirRows) {
    // 700 x 700 x 24 bits: 2100 bytes a row, 1.47 MB of rows.
    const size_t stride = 2100;
    const size_t rows = 700;
    struct Case {
        size_t rowsKept;
        ErrorCode expected;
        bool endedEarly;
    };
    const Case cases[] = {
        {700, ERR_NONE, false},
        {350, ERR_NONE, true},
        {44, ERR_NONE, true},   // 44 of 700 rows: more than a sixteenth
        {43, ERR_IMAGE_FILE_TOO_SHORT, false},
        {1, ERR_IMAGE_FILE_TOO_SHORT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowsKept);
        std::vector<uint8_t> data(stride * c.rowsKept, 0x5A);
        WriteFileBytes(Scratch("cut.bmp"), BmpBytes(700, (int32_t)rows, 24, BI_RGB, data));
        EXPECT_EQ(Read(Scratch("cut.bmp")), c.expected);
        EXPECT_EQ(ImageEndedEarly(), c.endedEarly);
    }
    // Small images are shown however little of them is there.
    WriteFileBytes(Scratch("small.bmp"), BmpBytes(400, 400, 24, BI_RGB, std::vector<uint8_t>(1200, 7)));
    EXPECT_EQ(Read(Scratch("small.bmp")), ERR_NONE);
    EXPECT_TRUE(ImageEndedEarly());
}

// The image's block is more than the memory left: one message, the read's
// own, and no box of the memory manager before it.
TEST_F(ImageLimits, AReadWithoutMemoryForItsImageSaysSoOnce) {
    ImageHandle image = MakeTestImage(1000, 1000, 24, [](int x, int y) { return uint32_t(x * 977 + y); },
                                      [](int) { return 0u; });
    ASSERT_TRUE(image);
    ASSERT_EQ(WriteBmp(nullptr, Scratch("photo.bmp").c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    HeapSetCapacity(1u << 20, 1u << 20);
    EXPECT_EQ(Read(Scratch("photo.bmp")), ERR_IMAGE_NO_MEMORY);
    EXPECT_EQ(messageBoxes, 0);
    HeapClearLimits();
    // Outside a read the memory manager still explains a failure itself.
    HeapSetCapacity(1u << 20, 1u << 20);
    EXPECT_EQ(MemAlloc(MEM_FLAGS, 2u << 20), nullptr);
    EXPECT_EQ(messageBoxes, 1);
}

// The texts say what happened and what to do.
TEST(ImageLimitTexts, NameTheLimitAndTheReason) {
    EXPECT_NE(std::string(ErrorText(ERR_IMAGE_TOO_LARGE)).find("[Image] MaxMegapixels"), std::string::npos);
    EXPECT_NE(std::string(ErrorText(ERR_IMAGE_TOO_LARGE)).find("250"), std::string::npos);
    EXPECT_EQ(std::string(ErrorText(ERR_IMAGE_NO_MEMORY)).rfind("Not enough memory to read this image.", 0), 0u);
    EXPECT_FALSE(IsSilentErrorCode(ERR_IMAGE_NO_MEMORY));
}
