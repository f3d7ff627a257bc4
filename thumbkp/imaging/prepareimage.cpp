/*
 * Decides what change an image needs before it can be written as a given save type, asks the user,
 * and carries the change out. Save type and sub-format select a row of depth rules, bit depth and
 * greyness select the preparation in it, and that preparation is also the index into the table of
 * questions and steps. ImagePreparationOf adds the size check for the two page formats, and
 * PrepareImageForSaveType runs the steps, handing the image from one to the next in a
 * PreparedImage.
 */
#include "thumbkp/imaging/prepareimage.h"

#include "thumbkp/imaging/savebusy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/imaging/blackandwhite.h"
#include "thumbkp/imaging/canvas.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/increasedepth.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

constexpr const char* PROGRAM_CAPTION = "Thumbkeep";

// What each depth needs for one kind of target; 4- and 8-bit images have a
// column for colour and one for grey.
struct DepthRow {
    // The 1-bit and 24-bit depths have a single column because SavePreparationOf looks at greyness
    // only for 4 and 8 bits.
    SavePreparation oneBit;
    SavePreparation fourBits;
    SavePreparation fourBitsGrey;
    SavePreparation eightBits;
    SavePreparation eightBitsGrey;
    SavePreparation twentyFourBits;
};

// Short names that let the rows below line up as a table.
constexpr SavePreparation AS_IS = PREPARE_AS_IS;
constexpr SavePreparation TO_16 = PREPARE_INCREASE_TO_16_COLORS;
constexpr SavePreparation DOWN_256 = PREPARE_DECREASE_TO_256_COLORS;
constexpr SavePreparation UP_256 = PREPARE_INCREASE_TO_256_COLORS;
constexpr SavePreparation UP_256_GREY = PREPARE_INCREASE_TO_256_GREYS;
constexpr SavePreparation GREY = PREPARE_GREYSCALE;
constexpr SavePreparation TO_16M = PREPARE_INCREASE_TO_16M_COLORS;
constexpr SavePreparation TO_2 = PREPARE_DECREASE_TO_2_COLORS;
constexpr SavePreparation MAC_PAGE = PREPARE_MACPAINT_PAGE;
constexpr SavePreparation CIS_PICTURE = PREPARE_COMPUSERVE_PICTURE;

//                                          1 bit     4 bits    4 grey    8 bits    8 grey    24 bits
constexpr DepthRow ANY_DEPTH            = {AS_IS,    AS_IS,    AS_IS,    AS_IS,    AS_IS,    AS_IS};
constexpr DepthRow WINDOWS_RLE          = {TO_16,    AS_IS,    AS_IS,    AS_IS,    AS_IS,    DOWN_256};
constexpr DepthRow EIGHT_BITS_ONLY      = {UP_256,   UP_256,   UP_256,   AS_IS,    AS_IS,    DOWN_256};   // CUT
constexpr DepthRow UP_TO_EIGHT_BITS     = {AS_IS,    AS_IS,    AS_IS,    AS_IS,    AS_IS,    DOWN_256};   // GIF, IFF, LBM, PIC, WPG
// A 4-bit image goes to 8 bits before it is greyscaled, while 8-bit colour and 24-bit images are
// greyscaled directly.
constexpr DepthRow GREY_LEVELS          = {AS_IS,    UP_256_GREY, UP_256_GREY, GREY, AS_IS,   GREY};       // IMG
// Four-bit colour goes straight to 24 bits, but 1-bit and 4-bit grey images go to 8.
// PrepareImageForSaveType then checks whether the 8-bit result really is grey.
constexpr DepthRow GREY_OR_TRUE_COLOUR  = {UP_256,   TO_16M,   UP_256,   TO_16M,   AS_IS,    AS_IS};      // JIF, JPG
constexpr DepthRow NO_FOUR_BITS         = {AS_IS,    UP_256,   UP_256,   AS_IS,    AS_IS,    AS_IS};      // RAS
constexpr DepthRow EIGHT_OR_24_BITS     = {UP_256,   UP_256,   UP_256,   AS_IS,    AS_IS,    AS_IS};      // TGA
constexpr DepthRow BLACK_AND_WHITE_ONLY = {AS_IS,    TO_2,     TO_2,     TO_2,     TO_2,     TO_2};       // MSP
constexpr DepthRow MACPAINT_PAGE        = {MAC_PAGE, MAC_PAGE, MAC_PAGE, MAC_PAGE, MAC_PAGE, MAC_PAGE};
constexpr DepthRow COMPUSERVE_PICTURE   = {CIS_PICTURE, CIS_PICTURE, CIS_PICTURE, CIS_PICTURE, CIS_PICTURE, CIS_PICTURE};

// The row of a type and sub-format; nullptr for a sub-format the type lacks.
const DepthRow* DepthRowOf(int saveType, int subformat) {
    const SaveType* type = FindSaveType(saveType);
    // Checked before the switch, so the cases below can treat "not this sub-format" as the other
    // valid one, as SAVE_TYPE_RLE does.
    if (type == nullptr || !IsSaveSubformat(*type, subformat)) return nullptr;
    switch (saveType) {
    case SAVE_TYPE_BMP:
    case SAVE_TYPE_DIB:
        return subformat == BMP_SUBTYPE_WINDOWS_RLE ? &WINDOWS_RLE : &ANY_DEPTH;
    case SAVE_TYPE_RLE:
        return subformat == SAVE_RLE_WINDOWS ? &WINDOWS_RLE : &COMPUSERVE_PICTURE;
    case SAVE_TYPE_CLP:
    case SAVE_TYPE_PCX:
    case SAVE_TYPE_TIF:
    case SAVE_TYPE_PNG:
        return &ANY_DEPTH;
    case SAVE_TYPE_CUT:
        return &EIGHT_BITS_ONLY;
    case SAVE_TYPE_GIF:
    case SAVE_TYPE_IFF:
    case SAVE_TYPE_LBM:
    case SAVE_TYPE_PIC:
    case SAVE_TYPE_WPG:
        return &UP_TO_EIGHT_BITS;
    case SAVE_TYPE_IMG:
        return &GREY_LEVELS;
    case SAVE_TYPE_JIF:
    case SAVE_TYPE_JPG:
        return &GREY_OR_TRUE_COLOUR;
    case SAVE_TYPE_RAS:
        return &NO_FOUR_BITS;
    case SAVE_TYPE_TGA:
        return &EIGHT_OR_24_BITS;
    case SAVE_TYPE_MSP:
        return &BLACK_AND_WHITE_ONLY;
    case SAVE_TYPE_MAC:
        return &MACPAINT_PAGE;
    default:
        return nullptr;
    }
}

// The question and the steps of each preparation, in SavePreparation order.
struct PreparationSteps {
    const char* question;
    // Steps run in the order of these fields, each on the result of the one before.
    int increaseTo;        // bits, or 0
    bool greyscale;        // after the increase, if any
    bool quantise;         // 24 bits to 8
    bool blackAndWhite;
};

// Indexed by the SavePreparation value, so entries must stay in the order of the enum. The two
// page entries supply only their question: PrepareImageForSaveType handles those preparations on
// separate paths and returns before it reads their flags.
constexpr PreparationSteps preparationSteps[] = {
    {nullptr, 0, false, false, false},
    {"This image needs to have the color depth increased to 16 colors before it can be saved to this file type.\n"
     "Should the image be changed?",
     4, false, false, false},
    {"This image needs to have the color depth decreased to 256 colors before it can be saved to this file type.\n"
     "Should the image be changed?",
     0, false, true, false},
    {"This image needs to have the color depth increased to 256 colors before it can be saved to this file type.\n"
     "Should the image be changed?",
     8, false, false, false},
    {"This image needs to have the color depth increased to 256 colors and greyscaled before it can be saved to "
     "this file type.\nShould the image be changed?",
     8, true, false, false},
    {"This image needs to be greyscaled before it can be saved to this file type.\nShould the image be changed?", 0,
     true, false, false},
    {"This image needs to have the color depth increased to 16.7 million colors before it can be saved to this "
     "file type.\nShould the image be changed?",
     24, false, false, false},
    {"This image needs to have the color depth decreased to 2 colors before it can be saved to this file type.\n"
     "Should the image be changed?",
     0, false, false, true},
    {"This image needs to have a width of 576 and a height of 720, it also must be a black and white image.\n"
     "Should the image be changed?",
     0, false, false, true},
    {"This image needs to have a width of 256 and a height of 192, it also must be a black and white image.\n"
     "Should the image be changed?",
     0, false, false, true},
    {nullptr, 0, false, false, false},
};
// Catches a missing or extra entry, but not two entries in the wrong order.
static_assert(sizeof preparationSteps / sizeof preparationSteps[0] == PREPARE_REFUSED + 1,
              "one entry of steps per preparation");

SaveQuestionHandler questionHandler = nullptr;

bool AskToChange(const char* question) {
    const UINT style = MB_ICONQUESTION | MB_YESNO;
    // Only IDYES counts as consent; any other answer, including the 0 that MessageBoxA returns on
    // failure, leaves the image unchanged.
    if (questionHandler != nullptr) return questionHandler(GetFocus(), question, PROGRAM_CAPTION, style) == IDYES;
    return MessageBoxA(GetFocus(), question, PROGRAM_CAPTION, style) == IDYES;
}

void ShowWaitCursor() {
#ifdef _WIN32
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
#endif
}

// The image being prepared: the caller's image until the first change, then
// each step's result, the one before it freed as soon as the next exists.
class PreparedImage {
public:
    // The source is only borrowed. owned_ stays empty until a step yields a different image, and
    // this is how current and Release tell the two apart.
    explicit PreparedImage(ImageHandle source) : source_(source) {}
    ImageHandle current() const { return owned_ ? owned_.get() : source_; }
    // Takes a step's result; false (and the image as it was) for none.
    bool Take(ImageHandle result) {
        if (result == nullptr) return false;
        // A step may return the very image it was given, as IncreaseColorDepth does when the depth
        // already suffices. Resetting owned_ to the handle it already holds, or taking over the
        // caller's source, must not happen then.
        if (result != current()) owned_.Reset(result);
        return true;
    }
    // The new image for the caller, or the source when nothing changed.
    ImageHandle Release() { return owned_ ? owned_.Detach() : source_; }

private:
    ImageHandle source_;
    MemOwner owned_;
};

bool IncreaseDepth(HWND progressWindow, PreparedImage* image, int bits) {
    // Lives until the end of the function, so the busy scope covers the whole conversion.
    SaveBusyScope busy("Increasing Color Depth");
    return image->Take(IncreaseColorDepth(progressWindow, image->current(), bits));
}

bool Greyscale(PreparedImage* image) {
    ShowWaitCursor();
    if (!image->Take(ConvertToGreyscale(image->current()))) return false;
    // Runs on the new image, after Take, to bring its greys into the standard order. Its result is
    // not needed here.
    NormalizeGreyImage(image->current());
    return true;
}

bool Quantise(HWND progressWindow, PreparedImage* image) {
    SaveBusyScope busy("Decreasing Color Depth");
    return image->Take(QuantizeImage(progressWindow, image->current(), 256, 8));
}

bool BlackAndWhite(HWND progressWindow, PreparedImage* image) {
    SaveBusyScope busy("Decreasing Color Depth");
    return image->Take(ReduceToBlackAndWhite(progressWindow, image->current()));
}

// The size that fits into maximumWidth by maximumHeight with the picture's
// proportions, width first; never below one pixel either way.
void FitSize(LONG* width, LONG* height, LONG maximumWidth, LONG maximumHeight) {
    // Images that already fit are not enlarged. The height is computed before the width is
    // overwritten because the formula divides by the old width, and the 64-bit product avoids
    // overflow. For a 256 by 192 page, 640 by 480 becomes 256 by 192.
    if (*width > maximumWidth) {
        *height = (LONG)((int64_t)*height * maximumWidth / *width);
        *width = maximumWidth;
    }
    // Works on the size left by the first step, so both limits hold at the end: 100 by 1000 on a
    // 256 by 192 page skips the first step and becomes 19 by 192.
    if (*height > maximumHeight) {
        *width = (LONG)((int64_t)*width * maximumHeight / *height);
        *height = maximumHeight;
    }
    // Integer division can reach zero for very flat or narrow pictures: 1000 by 1 fitted to a
    // width of 256 gives a height of 256 / 1000 = 0, raised to 1.
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

// Resizes to fit the page and reduces to black and white; the fitted size
// comes back in *width and *height.
bool FitInBlackAndWhite(HWND progressWindow, PreparedImage* image, const BITMAPINFOHEADER& header,
                        LONG pageWidth, LONG pageHeight, LONG* width, LONG* height, ErrorCode* resizeError) {
    *width = header.biWidth;
    *height = header.biHeight;
    FitSize(width, height, pageWidth, pageHeight);
    // Resizing is skipped when the picture already fits, and the caller still receives its size in
    // *width and *height.
    if (*width != header.biWidth || *height != header.biHeight) {
        SaveBusyScope busy("Resizing");
        ImageHandle resized = nullptr;
        const ErrorCode code = ResizeImage(progressWindow, image->current(), &resized, (SHORT)*width, (SHORT)*height);
        if (code != ERR_NONE) {
            // Only a failed resizing is reported here; the other failures leave the ERR_NONE set
            // by PrepareImageForSaveType.
            if (resizeError) *resizeError = code;
            return false;
        }
        if (!image->Take(resized)) return false;
    }
    // The header describes the original image, so a 1-bit original skips this reduction whether or
    // not it was resized.
    if (header.biBitCount != 1 && !BlackAndWhite(progressWindow, image)) return false;
    return true;
}

bool PutOnMacPaintPage(HWND progressWindow, PreparedImage* image, const BITMAPINFOHEADER& header,
                       ErrorCode* resizeError) {
    LONG width = 0, height = 0;
    if (!FitInBlackAndWhite(progressWindow, image, header, MACPAINT_WIDTH, MACPAINT_HEIGHT, &width, &height,
                            resizeError))
        return false;
    // Compares the original size, not the fitted one: a picture scaled down to exactly the page
    // size still passes through PlaceOnMacPaintPage.
    if (header.biWidth == MACPAINT_WIDTH && header.biHeight == MACPAINT_HEIGHT) return true;
    ShowWaitCursor();
    return image->Take(PlaceOnMacPaintPage(image->current()));
}

constexpr LONG COMPUSERVE_WIDTH = 256;
constexpr LONG COMPUSERVE_HEIGHT = 192;

bool MakeCompuServePicture(HWND progressWindow, PreparedImage* image, const BITMAPINFOHEADER& header,
                           ErrorCode* resizeError) {
    LONG width = 0, height = 0;
    if (!FitInBlackAndWhite(progressWindow, image, header, COMPUSERVE_WIDTH, COMPUSERVE_HEIGHT, &width, &height,
                            resizeError))
        return false;
    // Here the fitted size counts, so a 640 by 480 picture that came down to 256 by 192 is
    // complete.
    if (width == COMPUSERVE_WIDTH && height == COMPUSERVE_HEIGHT) return true;
    // The border makes up the missing rows and columns. An 8-bit picture of 128 by 96 is not
    // enlarged, so it lacks 96 rows and 128 columns.
    return image->Take(AddImageBorder(image->current(), 0, COMPUSERVE_HEIGHT - height, COMPUSERVE_WIDTH - width, 0, 0));
}

// Whether the page rules leave this image as it is. CompuServe RLE also
// holds the small 128 by 96 picture, which is kept.
bool FitsPage(SavePreparation preparation, const BITMAPINFOHEADER& header) {
    // Size alone is not enough: an 8-bit picture of the right size must still be reduced to black
    // and white.
    if (header.biBitCount != 1) return false;
    if (preparation == PREPARE_MACPAINT_PAGE)
        return header.biWidth == MACPAINT_WIDTH && header.biHeight == MACPAINT_HEIGHT;
    // Reached for any preparation other than the MacPaint one, so callers must check first that a
    // page rule applies.
    return (header.biWidth == COMPUSERVE_WIDTH && header.biHeight == COMPUSERVE_HEIGHT) ||
           (header.biWidth == 128 && header.biHeight == 96);
}

}  // namespace

SaveQuestionHandler SetSaveQuestionHandler(SaveQuestionHandler handler) {
    const SaveQuestionHandler previous = questionHandler;
    // Passing nullptr brings the message box back. The previous handler is returned so that a
    // caller can restore it.
    questionHandler = handler;
    return previous;
}

SavePreparation SavePreparationOf(int saveType, int subformat, WORD bitCount, bool grey) {
    const DepthRow* row = DepthRowOf(saveType, subformat);
    // An unknown save type ends here as well as an unsupported sub-format, and a depth outside 1,
    // 4, 8 and 24 is refused by the default case below.
    if (row == nullptr) return PREPARE_REFUSED;
    switch (bitCount) {
    case 1: return row->oneBit;
    case 4: return grey ? row->fourBitsGrey : row->fourBits;
    case 8: return grey ? row->eightBitsGrey : row->eightBits;
    case 24: return row->twentyFourBits;
    default: return PREPARE_REFUSED;
    }
}

const char* SavePreparationQuestion(SavePreparation preparation) {
    // The range check keeps a value outside the enum from indexing past the table.
    if (preparation < PREPARE_AS_IS || preparation > PREPARE_REFUSED) return nullptr;
    return preparationSteps[preparation].question;
}

SavePreparation ImagePreparationOf(int saveType, int subformat, ImageHandle image) {
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return PREPARE_REFUSED;
    // Must come before the lookup, which needs the greyness to choose a column. It may reorder the
    // caller's image in place, even when the answer turns out to be PREPARE_AS_IS.
    const bool grey = NormalizeGreyImage(image) == 1;
    const SavePreparation preparation = SavePreparationOf(saveType, subformat, header.biBitCount, grey);
    const bool pageRule = preparation == PREPARE_MACPAINT_PAGE || preparation == PREPARE_COMPUSERVE_PICTURE;
    // Page rows give the same preparation for every depth, so this is where an image that already
    // meets the rule is let through without a question.
    return pageRule && FitsPage(preparation, header) ? PREPARE_AS_IS : preparation;
}

ImageHandle PrepareImageForSaveType(HWND progressWindow, ImageHandle image, int saveType, int subformat,
                                    ErrorCode* resizeError) {
    // Cleared first, so a return for refusal, a No or a failed depth change is not mistaken for a
    // resizing error.
    if (resizeError) *resizeError = ERR_NONE;
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return nullptr;
    const SavePreparation preparation = ImagePreparationOf(saveType, subformat, image);
    if (preparation == PREPARE_REFUSED) return nullptr;
    if (preparation == PREPARE_AS_IS) return image;
    // Refused and unchanged images have returned by now, so the question is not null.
    const PreparationSteps& steps = preparationSteps[preparation];
    if (!AskToChange(steps.question)) return nullptr;

    PreparedImage prepared(image);
    // The page formats need the original size and depth, so they work from the header read above
    // instead of the step flags.
    if (preparation == PREPARE_MACPAINT_PAGE) {
        if (!PutOnMacPaintPage(progressWindow, &prepared, header, resizeError)) return nullptr;
        return prepared.Release();
    }
    if (preparation == PREPARE_COMPUSERVE_PICTURE) {
        if (!MakeCompuServePicture(progressWindow, &prepared, header, resizeError)) return nullptr;
        return prepared.Release();
    }
    if (steps.increaseTo != 0) {
        if (!IncreaseDepth(progressWindow, &prepared, steps.increaseTo)) return nullptr;
        // JPEG and GEM paint files hold grey levels: a black-and-white or grey
        // image becomes one whose pixel values are its greys.
        const bool jpeg = saveType == SAVE_TYPE_JIF || saveType == SAVE_TYPE_JPG;
        if (jpeg || saveType == SAVE_TYPE_IMG) {
            // Run on the enlarged image because a 1-bit source has only now become 8-bit. Black
            // and white stays at 8 bits for a JPEG, while red and white is not grey and goes on to
            // 24. For SAVE_TYPE_IMG the call only puts the greys in order before the greyscale
            // step.
            const bool grey = NormalizeGreyImage(prepared.current()) == 1;
            // A two-colour picture whose colours are not greys would be
            // written as the grey levels 0 and 1: a JPEG keeps it in colour.
            if (jpeg && !grey && steps.increaseTo == 8 && !IncreaseDepth(progressWindow, &prepared, 24))
                return nullptr;
        }
    }
    // Follows the increase because PREPARE_INCREASE_TO_256_GREYS uses both: 4 bits to 8, then to
    // greys.
    if (steps.greyscale && !Greyscale(&prepared)) return nullptr;
    if (steps.quantise && !Quantise(progressWindow, &prepared)) return nullptr;
    if (steps.blackAndWhite && !BlackAndWhite(progressWindow, &prepared)) return nullptr;
    // Hands ownership of the new image to the caller; the source remains the caller's as before.
    return prepared.Release();
}
