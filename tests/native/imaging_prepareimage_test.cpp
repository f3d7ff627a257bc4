// Bringing an image to what a save type holds: the rule of each type and
// depth with its question, No leaving everything as it was, Yes giving the
// depth and size the writer takes, the page rules of MacPaint and CompuServe
// RLE, ESC in the middle, and the extension a saved name gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/recordingprogress.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Drives the preparation of an image for a save type with a message box handler that records the
// question and gives a preset answer. The rule table is checked first on its own; the later tests
// then send real images through PrepareImageForSaveType, answering No and Yes or aborting through
// a progress window. The caller gets the same image, a new one or null, so the tests compare
// handles before freeing and count live handles to find intermediates left behind. The strings
// below are the exact questions expected, and the last test covers the extension given to a file
// name.
const char Q16[] =
    "This image needs to have the color depth increased to 16 colors before it can be saved to this file type.\n"
    "Should the image be changed?";
const char Q256_UP[] =
    "This image needs to have the color depth increased to 256 colors before it can be saved to this file type.\n"
    "Should the image be changed?";
const char Q16M[] =
    "This image needs to have the color depth increased to 16.7 million colors before it can be saved to this file "
    "type.\nShould the image be changed?";
const char Q256G[] =
    "This image needs to have the color depth increased to 256 colors and greyscaled before it can be saved to this "
    "file type.\nShould the image be changed?";
const char Q2[] =
    "This image needs to have the color depth decreased to 2 colors before it can be saved to this file type.\n"
    "Should the image be changed?";
const char Q256_DOWN[] =
    "This image needs to have the color depth decreased to 256 colors before it can be saved to this file type.\n"
    "Should the image be changed?";
const char QG[] = "This image needs to be greyscaled before it can be saved to this file type.\nShould the image be changed?";
const char QMAC[] =
    "This image needs to have a width of 576 and a height of 720, it also must be a black and white image.\n"
    "Should the image be changed?";
const char QCIS[] =
    "This image needs to have a width of 256 and a height of 192, it also must be a black and white image.\n"
    "Should the image be changed?";

// The questions asked, answered as the test says.
struct Questions {
    // Static because the handler is a plain function pointer with no argument for a test object.
    // The three lists grow in step, so one index describes one question.
    static std::vector<std::string> asked;
    static std::vector<std::string> captions;
    static std::vector<UINT> styles;
    // SetUp clears the lists but not this, so a test has to set its own answer before the first
    // call that may ask.
    static int answer;
    static int Handler(HWND, const char* text, const char* caption, UINT type) {
        // A null text or caption is recorded as empty, because building a std::string from a null
        // pointer is undefined.
        asked.push_back(text ? text : "");
        captions.push_back(caption ? caption : "");
        styles.push_back(type);
        return answer;
    }
};
// The static members need these definitions outside the struct, as they are not declared inline.
std::vector<std::string> Questions::asked;
std::vector<std::string> Questions::captions;
std::vector<UINT> Questions::styles;
int Questions::answer = IDNO;

class PrepareImageTest : public ManagedHandleTest {
protected:
    // The lists outlive a test, so they are emptied before the recording handler goes in;
    // otherwise questions from an earlier test would be counted.
    void SetUp() override {
        ManagedHandleTest::SetUp();
        Questions::asked.clear();
        Questions::captions.clear();
        Questions::styles.clear();
        previous_ = SetMessageBoxHandler(Questions::Handler);
    }
    void TearDown() override {
        // Puts back the handler that was there before, so that tests outside this fixture do not
        // reach the recorder.
        SetMessageBoxHandler(previous_);
        ManagedHandleTest::TearDown();
    }
    MessageBoxHandler previous_ = nullptr;
};

// Multiplying by 0x010101 copies the value into the three channels: entry 5 is 0x050505. Entry i
// is grey i, which is already the standard order.
uint32_t GreyPalette(int i) { return uint32_t(i & 0xFF) * 0x010101u; }
// The three channels grow at different rates, so the table is not grey: entry 1 is 0x250B01. Entry
// 0 is black.
uint32_t ColourPalette(int i) { return uint32_t(i * 37 & 0xFF) << 16 | uint32_t(i * 11 & 0xFF) << 8 | uint32_t(i & 0xFF); }
uint32_t BlackWhite(int i) { return i ? 0xFFFFFFu : 0u; }

ImageHandle MakeShaped(int width, int height, int bits, bool grey) {
    // The grey flag has no effect at 24 bits, where there is no table, nor at 1 bit, where the
    // table is black and white in both cases.
    if (bits == 24)
        return MakeTestImage(width, height, 24, [](int x, int y) { return uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x + y) % 256); },
                             [](int) { return 0u; });
    const int colours = 1 << bits;
    // The modulus keeps the index within the table, and stepping by 3 per row makes neighbouring
    // rows differ: at 4 bits, pixel (10, 4) gives 22 % 16 = 6.
    return MakeTestImage(width, height, bits, [colours](int x, int y) { return uint32_t((x + 3 * y) % colours); },
                         bits == 1 ? BlackWhite : grey ? GreyPalette : ColourPalette);
}

BITMAPINFOHEADER HeaderOf(ImageHandle image) {
    // Starts zeroed, so a failed read leads to failed comparisons in the caller and not to
    // leftover values.
    BITMAPINFOHEADER header{};
    EXPECT_EQ(GetImageHeader(image, &header), ERR_NONE);
    return header;
}

}  // namespace

// The rule table over type, sub-format, depth and grey, with the question of each change.
TEST(SavePreparation, EachTypeAndDepthHasItsRuleAndQuestion) {
    // A null question goes with the two outcomes that ask nothing, keeping the image and refusing
    // the type. The grey flag matters in a few rows: an 8-bit JPG or IMG is kept when grey and
    // changed when not, and a 4-bit JIF goes to 256 colours when grey but to 24 bits when not.
    struct Case {
        int type, subformat, bits;
        bool grey;
        SavePreparation preparation;
        const char* question;
    } cases[] = {
        {SAVE_TYPE_BMP, BMP_SUBTYPE_OS2, 1, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS, 24, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 1, false, PREPARE_INCREASE_TO_16_COLORS, Q16},
        {SAVE_TYPE_DIB, BMP_SUBTYPE_WINDOWS_RLE, 24, false, PREPARE_DECREASE_TO_256_COLORS, Q256_DOWN},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 1, false, PREPARE_INCREASE_TO_16_COLORS, Q16},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 8, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_CLP, 0, 24, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_PCX, 0, 4, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_TIF, SAVE_TIF_UNCOMPRESSED, 24, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_CUT, 0, 1, false, PREPARE_INCREASE_TO_256_COLORS, Q256_UP},
        {SAVE_TYPE_CUT, 0, 4, true, PREPARE_INCREASE_TO_256_COLORS, Q256_UP},
        {SAVE_TYPE_CUT, 0, 24, false, PREPARE_DECREASE_TO_256_COLORS, Q256_DOWN},
        {SAVE_TYPE_GIF, 0, 24, false, PREPARE_DECREASE_TO_256_COLORS, Q256_DOWN},
        {SAVE_TYPE_GIF, 0, 1, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_IFF, SAVE_IFF_COMPRESSED, 24, false, PREPARE_DECREASE_TO_256_COLORS, Q256_DOWN},
        {SAVE_TYPE_LBM, SAVE_IFF_UNCOMPRESSED, 8, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_PIC, 0, 24, false, PREPARE_DECREASE_TO_256_COLORS, Q256_DOWN},
        {SAVE_TYPE_WPG, 1, 24, false, PREPARE_DECREASE_TO_256_COLORS, Q256_DOWN},
        {SAVE_TYPE_IMG, 0, 1, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_IMG, 0, 4, true, PREPARE_INCREASE_TO_256_GREYS, Q256G},
        {SAVE_TYPE_IMG, 0, 8, true, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_IMG, 0, 8, false, PREPARE_GREYSCALE, QG},
        {SAVE_TYPE_IMG, 0, 24, false, PREPARE_GREYSCALE, QG},
        {SAVE_TYPE_JPG, 0, 1, false, PREPARE_INCREASE_TO_256_COLORS, Q256_UP},
        {SAVE_TYPE_JIF, 0, 4, true, PREPARE_INCREASE_TO_256_COLORS, Q256_UP},
        {SAVE_TYPE_JIF, 0, 4, false, PREPARE_INCREASE_TO_16M_COLORS, Q16M},
        {SAVE_TYPE_JPG, 0, 8, true, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_JPG, 0, 8, false, PREPARE_INCREASE_TO_16M_COLORS, Q16M},
        {SAVE_TYPE_JPG, 0, 24, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_RAS, 0, 4, false, PREPARE_INCREASE_TO_256_COLORS, Q256_UP},
        {SAVE_TYPE_RAS, 0, 1, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_TGA, SAVE_TGA_COMPRESSED, 1, false, PREPARE_INCREASE_TO_256_COLORS, Q256_UP},
        {SAVE_TYPE_TGA, SAVE_TGA_UNCOMPRESSED, 24, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_MSP, 0, 1, false, PREPARE_AS_IS, nullptr},
        {SAVE_TYPE_MSP, 0, 8, true, PREPARE_DECREASE_TO_2_COLORS, Q2},
        {SAVE_TYPE_MSP, 0, 24, false, PREPARE_DECREASE_TO_2_COLORS, Q2},
        {SAVE_TYPE_MAC, SAVE_MAC_WITH_HEADER, 24, false, PREPARE_MACPAINT_PAGE, QMAC},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 8, false, PREPARE_COMPUSERVE_PICTURE, QCIS},
        // Sub-formats a type lacks are refused, and ask nothing.
        {SAVE_TYPE_BMP, 3, 8, false, PREPARE_REFUSED, nullptr},
        {SAVE_TYPE_RLE, 2, 8, false, PREPARE_REFUSED, nullptr},
        {SAVE_TYPE_GIF, 1, 8, false, PREPARE_REFUSED, nullptr},
        {0, 0, 8, false, PREPARE_REFUSED, nullptr},
    };
    for (const Case& c : cases) {
        // Only the numbers go in, so the rules can be checked without making an image or showing a
        // box.
        const SavePreparation preparation = SavePreparationOf(c.type, c.subformat, (WORD)c.bits, c.grey);
        EXPECT_EQ(preparation, c.preparation) << c.type << "/" << c.subformat << " " << c.bits << (c.grey ? " grey" : "");
        // The text is looked up from the preparation alone, so rows with the same outcome share
        // one question whatever their type.
        const char* question = SavePreparationQuestion(preparation);
        if (c.question == nullptr)
            EXPECT_EQ(question, nullptr);
        else
            EXPECT_STREQ(question, c.question) << c.type << " " << c.bits;
    }
}

// No leaves the image untouched and nothing made; Yes gives the depth the
// writer takes. Every question is a Yes/No question box captioned "Thumbkeep".
TEST_F(PrepareImageTest, NoKeepsTheImageAndYesChangesItsDepth) {
    // The result columns describe the image after Yes. Rows without a question repeat the source's
    // depth, since the image itself comes back.
    struct Case {
        int type, subformat, bits;
        bool grey;
        const char* question;  // nullptr: asks nothing and gives the image itself
        int resultBits;
        bool resultGrey;
    } cases[] = {
        {SAVE_TYPE_GIF, 0, 24, false, Q256_DOWN, 8, false},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 1, false, Q16, 4, true},  // black and white is grey
        {SAVE_TYPE_BMP, BMP_SUBTYPE_OS2, 1, false, nullptr, 1, false},
        {SAVE_TYPE_JPG, 0, 8, true, nullptr, 8, true},
        {SAVE_TYPE_JPG, 0, 8, false, Q16M, 24, false},
        {SAVE_TYPE_JPG, 0, 1, false, Q256_UP, 8, true},
        {SAVE_TYPE_JIF, 0, 4, true, Q256_UP, 8, true},
        {SAVE_TYPE_IMG, 0, 4, false, Q256G, 8, true},
        {SAVE_TYPE_IMG, 0, 24, false, QG, 8, true},
        {SAVE_TYPE_IMG, 0, 8, false, QG, 8, true},
        {SAVE_TYPE_CUT, 0, 1, false, Q256_UP, 8, true},
        {SAVE_TYPE_TGA, SAVE_TGA_COMPRESSED, 4, false, Q256_UP, 8, false},
        {SAVE_TYPE_RAS, 0, 4, false, Q256_UP, 8, false},
        {SAVE_TYPE_MSP, 0, 24, false, Q2, 1, false},
        {SAVE_TYPE_MSP, 0, 4, false, Q2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << "/" << c.subformat << " from " << c.bits << " bits");
        ImageHandle image = MakeShaped(24, 18, c.bits, c.grey);
        ASSERT_NE(image, nullptr);
        const RgbPicture before = ImageToRgb(image);
        // Counted with the source already made, so the expected number after each call includes it
        // and nothing else new.
        const int handles = MemHandlesInUse();

        Questions::asked.clear();
        // No is tried first: the source must come through it unchanged, and the same image is then
        // used for Yes.
        Questions::answer = IDNO;
        ImageHandle declined = PrepareImageForSaveType(nullptr, image, c.type, c.subformat);
        // Where nothing is asked the answer has no effect, and even No gives back the image
        // itself, not null.
        if (c.question == nullptr) {
            EXPECT_EQ(declined, image);
            EXPECT_TRUE(Questions::asked.empty());
        } else {
            EXPECT_EQ(declined, nullptr);
            ASSERT_EQ(Questions::asked.size(), 1u);
            EXPECT_EQ(Questions::asked[0], c.question);
            EXPECT_EQ(Questions::captions[0], "Thumbkeep");
            EXPECT_EQ(Questions::styles[0], UINT(MB_ICONQUESTION | MB_YESNO));
            // Declining must leave no new handle, so nothing may stay allocated from before the
            // question.
            EXPECT_EQ(MemHandlesInUse(), handles);
        }
        EXPECT_EQ(ImageToRgb(image), before);
        EXPECT_EQ(HeaderOf(image).biBitCount, c.bits);

        Questions::answer = IDYES;
        ImageHandle prepared = PrepareImageForSaveType(nullptr, image, c.type, c.subformat);
        ASSERT_NE(prepared, nullptr);
        const BITMAPINFOHEADER header = HeaderOf(prepared);
        EXPECT_EQ(header.biBitCount, c.resultBits);
        EXPECT_EQ(header.biWidth, 24);
        EXPECT_EQ(header.biHeight, 18);
        // NormalizeGreyImage serves as the grey test. It answers 0 at 1 and 24 bits whatever the
        // colours, so those depths are skipped. It may reorder an 8-bit table and its pixels
        // together, which keeps the shown colours and leaves the comparisons below valid.
        if (c.resultBits == 4 || c.resultBits == 8)
            EXPECT_EQ(NormalizeGreyImage(prepared), c.resultGrey ? 1 : 0);
        // Increases keep every pixel's colour.
        if (c.question == Q16 || c.question == Q256_UP || c.question == Q16M)
            EXPECT_EQ(ImageToRgb(prepared), before);
        EXPECT_EQ(ImageToRgb(image), before) << "the source is never changed";
        // Without a change both handles are the same, and freeing here would take the source away
        // before its own release below.
        if (prepared != image) MemFree(prepared);
        // Matters most where two changes follow each other, such as a 4-bit image for IMG, which
        // is both deepened and turned grey.
        EXPECT_EQ(MemHandlesInUse(), handles) << "an intermediate image was left behind";
        MemFree(image);
    }
}

// Yes to GIF: the 24-bit photograph is quantised and saved as an interlaced
// version 87a file with 8 bits per pixel; No writes nothing.
TEST_F(PrepareImageTest, TrueColourToGifIsQuantisedAndWrittenInterlaced) {
    ImageHandle image = MakeShaped(40, 30, 24, false);
    const std::string path = ScratchPath("prepared.gif");
    // A file left by an earlier run would make the check after No fail.
    std::remove(path.c_str());
    Questions::answer = IDNO;
    EXPECT_EQ(PrepareImageForSaveType(nullptr, image, SAVE_TYPE_GIF, 0), nullptr);
    // Preparing an image does not write; the file appears only with SaveImageFile below.
    EXPECT_FALSE(FileExists(path));
    Questions::answer = IDYES;
    ImageHandle prepared = PrepareImageForSaveType(nullptr, image, SAVE_TYPE_GIF, 0);
    ASSERT_NE(prepared, nullptr);
    ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), prepared, SAVE_TYPE_GIF, 0), ERR_NONE);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Guards the indexing that follows: 13 bytes of header, a table of 256 * 3 = 768 bytes and a
    // 10-byte image descriptor.
    ASSERT_GT(bytes.size(), 13u + 768u + 10u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // The low three bits hold n for a table of 2^(n + 1) entries, so 7 means 256.
    EXPECT_EQ(bytes[10] & 0x07, 7) << "a 256-entry global colour table";
    // The descriptor is expected straight after the colour table; an extension block in between
    // would move it and fail the next check.
    const size_t descriptor = 13 + 768;
    EXPECT_EQ(bytes[descriptor], 0x2C);
    // The flags follow the separator byte and eight bytes of position and size; 0x40 is the
    // interlace bit.
    EXPECT_NE(bytes[descriptor + 9] & 0x40, 0) << "interlaced";
    // Reading the file back must give the pixels of the prepared image, not of the 24-bit source,
    // because the colours were already reduced. Rows written in the wrong interlace order would
    // show here.
    EXPECT_EQ(ReadPictureFile(path), ImageToRgb(prepared));
    MemFree(prepared);
    MemFree(image);
}

// MacPaint: 640 x 480 colour becomes 576 x 432 in black and white at the top
// of the white 576 x 720 page; a 1-bit page is kept; a larger 1-bit picture is
// resized without a reduction. CompuServe RLE: 320 x 200 becomes 256 x 160
// with 32 rows of index 0 below; the small picture is kept.
TEST_F(PrepareImageTest, PageRulesFitThePictureAndFillTheRest) {
    struct Case {
        int type, subformat, width, height, bits;
        // False only where the source is already 1 bit and of an accepted size. CompuServe RLE has
        // two such sizes, 256 x 192 and 128 x 96, while MacPaint takes just the full page.
        bool asks;
        // The tighter side sets the scale: 300 x 1440 is halved to 150 x 720 by its height. A
        // small picture is not enlarged, so 100 x 80 stays as it is. For 2000 x 3 the scaled
        // height is 3 * 256 / 2000, about 0.4, and is held at 1.
        int fittedWidth, fittedHeight;  // the picture on the page
        int pageWidth, pageHeight;
        // MacPaint pages are filled with index 1 and CompuServe ones with index 0.
        uint32_t fill;                  // index of the page outside the picture
    } cases[] = {
        {SAVE_TYPE_MAC, SAVE_MAC_NO_HEADER, 640, 480, 24, true, 576, 432, 576, 720, 1},
        {SAVE_TYPE_MAC, SAVE_MAC_WITH_HEADER, 300, 1440, 8, true, 150, 720, 576, 720, 1},
        {SAVE_TYPE_MAC, SAVE_MAC_NO_HEADER, 576, 720, 1, false, 576, 720, 576, 720, 1},
        {SAVE_TYPE_MAC, SAVE_MAC_NO_HEADER, 576, 720, 8, true, 576, 720, 576, 720, 1},
        {SAVE_TYPE_MAC, SAVE_MAC_NO_HEADER, 100, 80, 1, true, 100, 80, 576, 720, 1},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 320, 200, 8, true, 256, 160, 256, 192, 0},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 256, 192, 1, false, 256, 192, 256, 192, 0},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 128, 96, 1, false, 128, 96, 128, 96, 0},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 2000, 3, 24, true, 256, 1, 256, 192, 0},  // never below 1
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 100, 50, 1, true, 100, 50, 256, 192, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << ": " << c.width << "x" << c.height << "x" << c.bits);
        ImageHandle image = MakeShaped(c.width, c.height, c.bits, false);
        ASSERT_NE(image, nullptr);
        const int handles = MemHandlesInUse();
        Questions::asked.clear();
        Questions::answer = IDNO;
        ImageHandle declined = PrepareImageForSaveType(nullptr, image, c.type, c.subformat);
        // No gives null only if there was a question; an image that already fits comes back as it
        // is.
        EXPECT_EQ(declined, c.asks ? nullptr : image);
        EXPECT_EQ(Questions::asked.size(), c.asks ? 1u : 0u);
        Questions::answer = IDYES;
        ImageHandle prepared = PrepareImageForSaveType(nullptr, image, c.type, c.subformat);
        ASSERT_NE(prepared, nullptr);
        if (!c.asks) EXPECT_EQ(prepared, image);
        const BITMAPINFOHEADER header = HeaderOf(prepared);
        EXPECT_EQ(header.biBitCount, 1);
        EXPECT_EQ(header.biWidth, c.pageWidth);
        EXPECT_EQ(header.biHeight, c.pageHeight);
        {
            // The inner block ends the lock before the image is freed further down.
            MemLockGuard lock(prepared);
            // Outside the picture: the fill, at the bottom and the right.
            bool filled = true;
            // PixelValue counts rows from the top, so the fill below the picture starts at
            // fittedHeight. For 640 x 480 on the MacPaint page these are rows 432 to 719.
            for (int y = c.fittedHeight; y < c.pageHeight && filled; ++y)
                for (int x = 0; x < c.pageWidth && filled; ++x) filled = PixelValue(lock.get(), x, y) == c.fill;
            // The strip to the right of the picture. When the picture covers the page neither loop
            // runs and the flag stays true.
            for (int y = 0; y < c.fittedHeight && filled; ++y)
                for (int x = c.fittedWidth; x < c.pageWidth && filled; ++x) filled = PixelValue(lock.get(), x, y) == c.fill;
            EXPECT_TRUE(filled);
            // Inside: the picture, which has both colours (where it is more than a line).
            bool both[2] = {c.fittedHeight < 2, c.fittedHeight < 2};
            // Finding both indexes shows that the picture was really placed and not left as one
            // flat area. A single line may hold just one colour, so for a height of 1 both flags
            // start out true.
            for (int y = 0; y < c.fittedHeight; ++y)
                for (int x = 0; x < c.fittedWidth; ++x) both[PixelValue(lock.get(), x, y) & 1] = true;
            EXPECT_TRUE(both[0] && both[1]);
        }
        // The cases that ask nothing return the source, which must be freed once only.
        if (prepared != image) MemFree(prepared);
        EXPECT_EQ(MemHandlesInUse(), handles);
        MemFree(image);
    }
}

// ESC while the colours are quantised (or the picture reduced) gives no
// image and leaves no intermediate behind.
TEST_F(PrepareImageTest, EscapeDuringAChangeGivesNothingAndLeavesNothing) {
    // The rows reach different first steps: quantising for GIF, a reduction for MSP and MAC, and a
    // depth increase for TGA.
    struct Case {
        int type, subformat, bits;
    } cases[] = {
        {SAVE_TYPE_GIF, 0, 24},
        {SAVE_TYPE_MSP, 0, 24},
        {SAVE_TYPE_MAC, 0, 24},
        {SAVE_TYPE_TGA, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageHandle image = MakeShaped(64, 48, c.bits, false);
        const RgbPicture before = ImageToRgb(image);
        // Taken after the source is made, so an unfinished result or a finished intermediate would
        // raise the count.
        const int handles = MemHandlesInUse();
        testsupport::RecordingProgress progress;
        // Aborts at the first report, while the change has hardly begun.
        progress.abortAt = 1;
        // With No the call would return null as well, and the test would pass without reaching the
        // abort.
        Questions::answer = IDYES;
        EXPECT_EQ(PrepareImageForSaveType(progress.window, image, c.type, c.subformat), nullptr);
        // Shows that the change had started and reported, so the null result comes from the abort.
        EXPECT_FALSE(progress.reports.empty());
        EXPECT_EQ(MemHandlesInUse(), handles);
        EXPECT_EQ(ImageToRgb(image), before);
        MemFree(image);
    }
}

// A failed resizing is handed back for the caller to show.
TEST_F(PrepareImageTest, AFailedResizingIsHandedBack) {
    // Already 1 bit and larger than the page, so resizing is the first step to report progress and
    // the abort falls into it.
    ImageHandle image = MakeShaped(640, 480, 1, false);
    testsupport::RecordingProgress progress;
    progress.abortAt = 1;
    Questions::answer = IDYES;
    // Starts as success, so the aborted code can only have been put there by the call.
    ErrorCode resizeError = ERR_NONE;
    EXPECT_EQ(PrepareImageForSaveType(progress.window, image, SAVE_TYPE_MAC, 0, &resizeError), nullptr);
    EXPECT_EQ(resizeError, ERR_ABORTED);
    MemFree(image);
}

// Only a dot in the last path component starts an extension, with both slash and backslash as
// separators: the dot in photos.old is left alone. Of several dots the last one counts, so
// archive.tar.gz becomes archive.tar.jpg.
TEST(SetFileExtension, ReplacesTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char* name;
        int type;
        // Types 0 and SAVE_TYPE_COUNT + 1 lie just outside the valid range and are refused.
        const char* result;  // nullptr: refused, unchanged
    } cases[] = {
        {"photo.bmp", SAVE_TYPE_GIF, "photo.gif"},
        {"PHOTO.GIF", SAVE_TYPE_TIF, "PHOTO.tif"},
        {"sunset", SAVE_TYPE_TIF, "sunset.tif"},
        {"*.GIF", SAVE_TYPE_BMP, "*.bmp"},
        {"c:\\photos.old\\sunset", SAVE_TYPE_TIF, "c:\\photos.old\\sunset.tif"},
        {"c:\\photos.old\\sunset.pcx", SAVE_TYPE_WPG, "c:\\photos.old\\sunset.wpg"},
        {"/home/me/photos.old/sunset", SAVE_TYPE_RLE, "/home/me/photos.old/sunset.rle"},
        {"archive.tar.gz", SAVE_TYPE_JPG, "archive.tar.jpg"},
        {"photo.bmp", 0, nullptr},
        {"photo.bmp", SAVE_TYPE_COUNT + 1, nullptr},
    };
    for (const Case& c : cases) {
        // The name is edited in place, so each literal is first copied into a writable buffer with
        // room to grow.
        char name[260];
        std::snprintf(name, sizeof name, "%s", c.name);
        EXPECT_EQ(SetFileExtension(name, sizeof name, c.type), c.result != nullptr) << c.name;
        // On refusal the buffer must still hold the original name, not one with its extension
        // already cut off.
        EXPECT_STREQ(name, c.result ? c.result : c.name);
    }
    // A result that does not fit leaves the name as it was.
    char small[8] = "abcdefg";
    // The seven letters and the terminator fill the 8 bytes, while "abcdefg.bmp" would need 12.
    EXPECT_FALSE(SetFileExtension(small, sizeof small, SAVE_TYPE_BMP));
    EXPECT_STREQ(small, "abcdefg");
    char exact[10] = "abcde.gif";
    // "abcde.bmp" needs nine characters and the terminator, exactly the 10 bytes there are, so the
    // size limit includes the terminator.
    EXPECT_TRUE(SetFileExtension(exact, sizeof exact, SAVE_TYPE_BMP));
    EXPECT_STREQ(exact, "abcde.bmp");
}
