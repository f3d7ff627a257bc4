// Image printing: one image on one page, 640 image pixels to the page width,
// printed whole by the driver or, on a banding printer, band by band with
// just the part of the image each band needs scaled in chunks.
#include <cstring>

#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/gdiguards.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/view/printgeometry.h"
#include "thumbkp/view/printing.h"

namespace {

// Set by PRINTDIBABORTPROC and cleared only at the start of PrintDib, so an abort noticed at any
// point of a job holds for the rest of it.
bool dibPrintAborted = false;

// The printer's own answers.
class PrinterEscapes : public BandSource {
public:
    int RasterCapabilities(HDC dc) override { return GetDeviceCaps(dc, RASTERCAPS); }
    int NextBand(HDC dc, RECT* band) override {
        return Escape(dc, NEXTBAND, 0, nullptr, reinterpret_cast<LPVOID>(band));
    }
    int BandInfo(HDC dc, const PrinterBandInfo* request, PrinterBandInfo* answer) override {
        return Escape(dc, BANDINFO, sizeof *request, reinterpret_cast<LPCSTR>(request), answer);
    }
};

PrinterEscapes printerEscapes;
// Never null: UseBandSource puts printerEscapes back when it is given null. The pointer owns
// nothing, so a replacement must outlive its use here.
BandSource* bandSource = &printerEscapes;

// The locked image and the document in progress: an abort or error on the
// way out aborts the document.
class DibPrintJob {
public:
    // Locks the image for the whole job. PrintDib checks image() for null before it starts the
    // document.
    DibPrintJob(HDC dc, ImageHandle image) : dc_(dc), lock_(image) {}
    // Runs on each way out of PrintDib once the job exists. ABORTDOC goes out only between
    // Started() and Finished(), so a failure before STARTDOC, or a document that ended well, sends
    // nothing.
    ~DibPrintJob() {
        if (started_) Escape(dc_, ABORTDOC, 0, nullptr, nullptr);
    }
    DibPrintJob(const DibPrintJob&) = delete;
    DibPrintJob& operator=(const DibPrintJob&) = delete;
    const void* image() const { return lock_.get(); }
    void Started() { started_ = true; }
    void Finished() { started_ = false; }

private:
    HDC dc_;
    MemLockGuard lock_;
    bool started_ = false;
};

void SelectPrintPalette(HDC dc, HPALETTE palette) {
    if (!palette) return;
    SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
}

void DrawText(HDC dc, bool withText, const char* text, int x, int y) {
    if (withText && text) TextOutA(dc, x, y, text, (int)std::strlen(text));
}

// Calls the abort procedure directly so that messages are pumped between drawing steps too. The
// answer comes from the flag, not from this call's return value, so an abort taken earlier during
// a driver's call also counts.
bool Aborted(HDC dc) {
    PRINTDIBABORTPROC(dc, 0);
    return dibPrintAborted;
}

// Right and bottom are excluded, so equal edges already mean empty: 0, 0, 0, 0 is the end of the
// page.
bool IsEmpty(const RECT& band) { return band.right <= band.left || band.bottom <= band.top; }

// The bands of a banding printer, each filled with chunks of the image.
ErrorCode PrintBands(HWND progressWindow, HDC dc, DibPrintJob& job, ImageHandle image, HPALETTE palette,
                     const DeviceRectangle& device, const PageMetrics& page, bool withText, const char* text,
                     int textX, int textY) {
    const BITMAPINFOHEADER* header = ImageHeader(job.image());
    const LONG imageWidth = header->biWidth, imageHeight = header->biHeight;
    // The product is taken in 64 bits because it can pass the range of LONG: 50000 x 50000 is
    // 2,500,000,000, above 2,147,483,647.
    const uint64_t total = (uint64_t)device.width * (uint64_t)device.height;
    uint64_t printed = 0;
    bool textBandSkipped = false;
    RECT band = {};
    if (bandSource->NextBand(dc, &band) <= 0) return ERR_PRINT_ESCAPE;
    for (;;) {
        // An empty band means the page is complete. The document is then ended without the
        // NEWFRAME that PrintWholePage needs.
        if (IsEmpty(band)) {
            if (Aborted(dc)) return ERR_ABORTED;
            if (Escape(dc, ENDDOC, 0, nullptr, nullptr) <= 0) return ERR_PRINT_ESCAPE;
            // Only after ENDDOC has succeeded; when it fails, the job's destructor still sends
            // ABORTDOC.
            job.Finished();
            if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 100, 0);
            return ERR_NONE;
        }
        // Asks with graphics TRUE, text FALSE and the whole page as the graphics rectangle. Only
        // the graphics member of the answer is used, to decide whether the image is drawn in this
        // band.
        PrinterBandInfo request = {TRUE, FALSE, {0, 0, page.width, page.height}};
        PrinterBandInfo answer = {};
        bool drawBand = true;
        if (bandSource->BandInfo(dc, &request, &answer) > 0) {
            drawBand = answer.graphics != FALSE;
        } else if (band.left <= 0 && band.top <= 0 && band.right >= page.width && band.bottom >= page.height &&
                   !textBandSkipped) {
            // Without BANDINFO the first whole-page band is the text band.
            textBandSkipped = true;
            // Only the image is left out; the text below is still drawn. With a 2400 x 3200 page,
            // the first band 0, 0, 2400, 3200 comes here, while a second one like it, or a strip
            // 0, 0, 2400, 400, gets the image.
            drawBand = false;
        }
        if (drawBand) {
            BandChunks chunks(device, imageWidth, imageHeight, header->biBitCount,
                              {band.left, band.top, band.right, band.bottom});
            BandChunk chunk;
            while (chunks.Next(&chunk)) {
                if (Aborted(dc)) return ERR_ABORTED;
                // Each chunk is scaled from the original image into a block of its own, so just
                // one scaled chunk is held at a time.
                MemOwner scaled(ResizeImageRect(progressWindow, image, chunk.imageLeft, chunk.imageBottom,
                                                chunk.imageWidth, chunk.imageHeight, chunk.deviceWidth,
                                                chunk.deviceHeight));
                if (!scaled) return ERR_OUT_OF_MEMORY;
                printed += (uint64_t)chunk.deviceWidth * (uint64_t)chunk.deviceHeight;
                if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, ScaledPercent(printed, total), 0);
                SelectPrintPalette(dc, palette);
                // Declared after `scaled`, so it is destroyed first: the block is unlocked before
                // its owner lets it go.
                MemLockGuard lock(scaled.get());
                if (!lock) return ERR_OUT_OF_MEMORY;
                const BITMAPINFOHEADER* part = ImageHeader(lock.get());
                // The source size comes from the scaled part's own header, and its bits start at
                // 0, 0 because the part holds nothing but this chunk.
                StretchDIBits(dc, chunk.deviceLeft, chunk.deviceTop, chunk.deviceWidth, chunk.deviceHeight, 0, 0,
                              part->biWidth, part->biHeight, ImageBits(lock.get()),
                              reinterpret_cast<const BITMAPINFO*>(part), DIB_RGB_COLORS, SRCCOPY);
            }
        }
        if (Aborted(dc)) return ERR_ABORTED;
        // The text is drawn in each band at the same page position, whether or not the band took
        // the image.
        DrawText(dc, withText, text, textX, textY);
        // Ends the current band and fetches the next, so all drawing for a band must come before
        // this call.
        if (bandSource->NextBand(dc, &band) <= 0) return ERR_PRINT_ESCAPE;
    }
}

// The whole image at once, scaled by the driver.
ErrorCode PrintWholePage(HWND progressWindow, HDC dc, DibPrintJob& job, HPALETTE palette,
                         const DeviceRectangle& device, bool withText, const char* text, int textX, int textY) {
    // The driver scales the image in a single call that reports nothing back, so the progress
    // moves in fixed steps: 25, 50, 100.
    if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 25, 0);
    if (Aborted(dc)) return ERR_ABORTED;
    SelectPrintPalette(dc, palette);
    const BITMAPINFOHEADER* header = ImageHeader(job.image());
    StretchDIBits(dc, device.left, device.top, device.width, device.height, 0, 0, header->biWidth, header->biHeight,
                  ImageBits(job.image()), reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    DrawText(dc, withText, text, textX, textY);
    if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 50, 0);
    if (Aborted(dc)) return ERR_ABORTED;
    // NEWFRAME finishes the page and has to come before ENDDOC. If either fails, the job is still
    // marked as started and is aborted on return.
    if (Escape(dc, NEWFRAME, 0, nullptr, nullptr) <= 0) return ERR_PRINT_ESCAPE;
    if (Escape(dc, ENDDOC, 0, nullptr, nullptr) <= 0) return ERR_PRINT_ESCAPE;
    job.Finished();
    if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 100, 0);
    return ERR_NONE;
}

}  // namespace

void UseBandSource(BandSource* source) { bandSource = source ? source : &printerEscapes; }

// Reached both from the driver, through SETABORTPROC, and from Aborted(). TRUE lets printing go
// on; any result of PumpMessages other than ERR_NONE sets the flag and returns FALSE, which
// cancels the job.
extern "C" BOOL CALLBACK PRINTDIBABORTPROC(HDC dc, int code) {
    if (PumpMessages() == ERR_NONE) return TRUE;
    dibPrintAborted = true;
    return FALSE;
}

ErrorCode PrintDib(HWND progressWindow, HINSTANCE instance, HDC dc, ImageHandle image, HPALETTE palette,
                   const char* documentName, LONG top, LONG left, LONG width, LONG height, bool withText,
                   const char* text, int textX, int textY) {
    if (!dc || !image) return ERR_BAD_ARGUMENT;
    // Must be cleared before the first message is pumped, or an abort of the previous job would
    // stop this one.
    dibPrintAborted = false;
    if (progressWindow) RETURN_IF_FAILED(ReportProgress(progressWindow, 0));
    else RETURN_IF_FAILED(PumpMessages());

    // Asked of the band source rather than of the DC, so a replacement source also decides between
    // PrintBands and PrintWholePage below.
    const int capabilities = bandSource->RasterCapabilities(dc);
    if (capabilities == 0) return ERR_PRINT_NOT_RASTER;
    const PageMetrics page = {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
                              GetDeviceCaps(dc, LOGPIXELSY)};
    if (page.width < 1 || page.height < 1) return ERR_PRINT_UNSUPPORTED;
    DeviceRectangle device;
    RETURN_IF_FAILED(ToDeviceRectangle(top, left, width, height, page.dpiX, page.dpiY, &device));

    DibPrintJob job(dc, image);
    if (!job.image()) return ERR_BAD_ARGUMENT;
    // The abort procedure has to be installed before STARTDOC.
    if (Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(PRINTDIBABORTPROC), nullptr) <= 0)
        return ERR_PRINT_ESCAPE;
    RECT bounds = {device.left, device.top, device.left + device.width, device.top + device.height};
    // The result is ignored: the bounds are a hint to the driver, and a printer without this
    // escape still prints.
    Escape(dc, SET_BOUNDS, sizeof bounds, reinterpret_cast<LPCSTR>(&bounds), nullptr);
    const char* name = documentName ? documentName : "";
    if (Escape(dc, STARTDOC, (int)std::strlen(name), name, nullptr) <= 0) return ERR_PRINT_ESCAPE;
    // From here on, a return without Finished() aborts the document.
    job.Started();
    if (capabilities & RC_BANDING)
        return PrintBands(progressWindow, dc, job, image, palette, device, page, withText, text, textX, textY);
    return PrintWholePage(progressWindow, dc, job, palette, device, withText, text, textX, textY);
}

ErrorCode PrintImage(HWND progressWindow, HINSTANCE instance, ImageHandle image, HPALETTE palette,
                     const char* fileName) {
    if (!image) return ERR_BAD_ARGUMENT;
    PRINTDLGA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = App.mainWindow;
    dialog.hInstance = instance;
    // The image fills one page, so the choices of selection and page range are disabled.
    // PD_RETURNDC supplies the DC to print on, and PD_USEDEVMODECOPIES leaves copies to the
    // driver, as the page is sent only once.
    dialog.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK |
                   PD_ENABLEPRINTTEMPLATE | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE;
    dialog.lpPrintTemplateName = "PRINT";
    dialog.lpfnPrintHook = PRINTDLGHOOK;
    dialog.lpfnSetupHook = PRINTERSETUPDLGHOOK;
    DWORD error;
    if (!ShowPrintDialog(&dialog, true, &error)) {
        // The dialog can fail and still have left a DC behind, which no guard holds yet.
        if (dialog.hDC) DeleteDC(dialog.hDC);
        return error == 0 ? ERR_ABORTED : ERR_PRINT_DIALOG;
    }
    if (!dialog.hDC) return ERR_PRINT_DC;
    const CreatedDC printer(dialog.hDC);
    HDC dc = printer.get();
    const PageMetrics page = {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
                              GetDeviceCaps(dc, LOGPIXELSY)};
    if (GetDeviceCaps(dc, RASTERCAPS) == 0) return ERR_PRINT_NO_GRAPHICS;
    // Checked before ComputePrintedSize, whose result depends on the page size and the resolution.
    if (page.width == 0 || page.height == 0 || page.dpiX <= 0 || page.dpiY <= 0) return ERR_PRINT_NO_RESOLUTION;
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return ERR_BAD_ARGUMENT;
    const PrintedSize size = ComputePrintedSize(header.biWidth, header.biHeight, page);
    BeginBusy();
    // Printed from the page's top-left corner without text; the file name becomes the document
    // name. No return stands between BeginBusy and EndBusy, so the two stay paired when printing
    // fails.
    const ErrorCode result = PrintDib(progressWindow, instance, dc, image, palette, fileName, 0, 0, size.width,
                                      size.height, false, nullptr, 0, 0);
    EndBusy();
    return result;
}
