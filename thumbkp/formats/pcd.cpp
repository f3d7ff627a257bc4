// Photo CD images (.pcd) through the Photo CD access operations.
#include "thumbkp/formats/pcd.h"

#include "platform/photocd/photocd.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/regularfile.h"
#include "thumbkp/formats/imagefile.h"
#ifdef _WIN32
#include "thumbkp/formats/pcdsizedialog.h"
#endif

namespace {

// The running import's progress window and choice, for the callbacks.
HWND importProgressWindow = nullptr;
int importChoice = PCD_CHOICE_BASE;

struct ChoiceSize {
    LONG width, height;  // landscape
};
const ChoiceSize kChoiceSizes[5] = {{192, 128}, {384, 256}, {768, 512}, {1536, 1024}, {3072, 2048}};

// Closes the opened file on every path.
class OpenedPicture {
public:
    ~OpenedPicture() {
        if (handle_) PcdClose(handle_);
    }
    PcdHandle* slot() { return &handle_; }
    PcdHandle get() const { return handle_; }

private:
    PcdHandle handle_ = nullptr;
};

// Asks for the choice: 0 with *choice set, ERR_ABORTED when cancelled. A
// program without the dialog (the command-line tool, the native build)
// reads at Base.
ErrorCode AskChoice(HWND progressWindow, HINSTANCE instance, int* choice) {
    *choice = PCD_CHOICE_BASE;
#ifdef _WIN32
    if (RunPcdSizeDialog(progressWindow, instance, choice) == PCD_DIALOG_CANCELLED) return ERR_ABORTED;
#else
    (void)progressWindow;
    (void)instance;
#endif
    return ERR_NONE;
}

}  // namespace

void PcdChoiceSize(int choice, bool portrait, LONG* width, LONG* height) {
    *width = *height = 0;
    if (choice < 1 || choice > 5) return;
    const ChoiceSize& size = kChoiceSizes[choice - 1];
    *width = portrait ? size.height : size.width;
    *height = portrait ? size.width : size.height;
}

extern "C" long PCDPROGRESS(unsigned done, unsigned total, long) {
    if (!importProgressWindow) return 0;
    return (long)SendMessage(importProgressWindow, SBM_PROGRESS, ProgressPercent(done, total), 0);
}

extern "C" int PCDABORT(long) { return PumpMessages() == ERR_ABORTED ? 1 : 0; }

ErrorCode ReadPcd(HWND progressWindow, const char* path, ImageHandle* image, HINSTANCE instance, int sizeChoice) {
    importProgressWindow = progressWindow;
    importChoice = sizeChoice == PCD_CHOICE_ASK ? PCD_CHOICE_BASE : sizeChoice;
    // No first progress report: the dialog may come first.
    RETURN_IF_FAILED(BeginRead(nullptr, path, image, false));

    // The library opens what it is given: a FIFO would block it.
    if (!IsRegularFile(path)) return IsNonRegularFile(path) ? ERR_NOT_REGULAR_FILE : ERR_OPEN_FILE;
    OpenedPicture picture;
    RETURN_IF_FAILED((ErrorCode)PcdOpen(path, picture.slot()));
    if (progressWindow && sizeChoice == PCD_CHOICE_ASK)
        RETURN_IF_FAILED(AskChoice(progressWindow, instance, &importChoice));

    RETURN_IF_FAILED((ErrorCode)PcdSelectResolution(picture.get(), importChoice));
    RETURN_IF_FAILED((ErrorCode)PcdSetFormat(picture.get(), PCD_FORMAT_DIB24));
    RETURN_IF_FAILED((ErrorCode)PcdSetPlanes(picture.get(), 0, 1, 3));
    int orientation = 0;
    RETURN_IF_FAILED((ErrorCode)PcdGetOrientation(picture.get(), &orientation));
    const bool portrait = orientation == PCD_TURNED_LEFT || orientation == PCD_TURNED_RIGHT;

    LONG width = 0, height = 0;
    PcdChoiceSize(importChoice, portrait, &width, &height);
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(width, height, 24, ERR_OUT_OF_MEMORY));

    if (progressWindow) {
        RETURN_IF_FAILED((ErrorCode)PcdSetProgress(picture.get(), PCDPROGRESS, 0, 0));
        RETURN_IF_FAILED((ErrorCode)PcdSetAbort(picture.get(), PCDABORT, 0, 0));
    }
    const int read = PcdRead(picture.get(), 0, 0, builder.bits(), (long)RowStride(*builder.header()));
    if (read == PCD_ABORTED) return ERR_ABORTED;
    RETURN_IF_FAILED((ErrorCode)read);
    builder.Deliver(image);
    return ERR_NONE;
}
