// View, Image: reads the current image, adapts it to the display and opens
// the viewer that the general setup chooses.
#include <cstdio>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/view/viewcommands.h"
#include "thumbkp/view/viewerimage.h"

namespace {

constexpr int FIT_TO_SCREEN = 110;

// Reads the image in busy mode and brings it to the display; errors are
// shown here. Returns the image to view, or 0.
ImageHandle ReadImageToView(const char* path, int displayBitsPerPixel) {
    const char* name = path + FileNameOffset(path);
    SetOperationText("Reading - ", name);
    BeginBusy();
    ImageHandle read = nullptr;
    const ErrorCode readResult =
        ReadImage(FileSystemPath(path).c_str(), &read, GetReadTypeOfPath(path), App.statusBar, 0, FALSE);
    ShowErrorCode(readResult);
    // What an abort left is not worth showing.
    if (readResult == ERR_ABORTED && read) {
        MemFree(read);
        read = nullptr;
    }
    if (!read) {
        EndBusy();
        return nullptr;
    }
    if (ImageNeedsReduction(read, displayBitsPerPixel)) {
        char text[OPERATION_TEXT_SIZE];
        std::snprintf(text, sizeof text, "Dithering - %s", name);
        ShowOperationText(text);
    }
    ImageHandle adapted = nullptr;
    const ErrorCode adaptResult = AdaptImageToDisplay(App.statusBar, read, displayBitsPerPixel, &adapted);
    if (adapted != read) MemFree(read);
    EndBusy();
    ShowErrorCode(adaptResult);
    return adapted;
}

}  // namespace

int ViewCurrentImage(HWND mainWindow) {
    ShowHourglass();
    const int displayBitsPerPixel = DisplayBitsPerPixel();
    if (theAlbum.current == 0) return 0;
    char path[ALBUM_PATH_SIZE];
    CurrentPath(path);
    if (!path[0] || CheckDisk(mainWindow, path, theAlbum.current - 1) != 0) return 0;

    ImageHandle image = ReadImageToView(path, displayBitsPerPixel);
    if (!image) return 0;
    const ErrorCode adopted = AdoptViewerImage(image);
    if (adopted != ERR_NONE) {
        ShowErrorCode(adopted);
        return 0;
    }
    const char* className = ReadSettingInt(SETTING_SETUP_VIEW_IMAGE) == FIT_TO_SCREEN ? "FitFullScreen" : "FullScreen";
    HWND viewer = CreateWindowA(className, "", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), mainWindow, nullptr, App.instance, nullptr);
    if (!viewer) {
        ReleaseViewerImage();
        return 0;
    }
    EnableWindow(mainWindow, FALSE);
    ShowWindow(viewer, SW_SHOW);
    InvalidateRect(viewer, nullptr, TRUE);
    UpdateWindow(viewer);
    return 0;
}
