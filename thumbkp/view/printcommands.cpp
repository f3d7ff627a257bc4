// The printing commands of the File menu, as the dispatcher calls them
// (declared for it in thumbkp/shell/printcommands.h). Each returns 0: nothing
// that the main window shows changes.
#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/view/printing.h"

// These commands gather what the printing functions need from the application state and show any
// error code that comes back. The album command passes straight to PrintAlbum, while the image
// command first reads the current entry's file into memory and then prints that with a palette
// made from it. Setup only opens the dialog.
int PrintAlbumCommand(HWND mainWindow) {
    SetOperationText("Printing - ", theAlbum.fileName);
    const ErrorCode result = PrintAlbum(App.statusBar, App.instance, App.displayPalette, theAlbum.fileName);
    if (result != ERR_NONE) ShowErrorCode(result);
    return 0;
}

int PrintImageCommand(HWND mainWindow) {
    ShowHourglass();
    char path[ALBUM_PATH_SIZE];
    CurrentPath(path);
    // current counts from 1, with 0 for no entry, hence the - 1 for the index below.
    if (path[0] == '\0' || theAlbum.current == 0) return 0;
    if (CheckDisk(mainWindow, path, theAlbum.current - 1) != 0) return 0;
    const char* name = path + FileNameOffset(path);
    SetOperationText("Reading - ", name);
    BeginBusy();
    ImageHandle read = nullptr;
    const ErrorCode readResult = ReadImage(path, &read, GetReadTypeOfPath(path), App.statusBar, 3, FALSE);
    EndBusy();
    MemOwner image(read);
    if (readResult != ERR_NONE) ShowErrorCode(readResult);
    // An error alone does not stop the command: a picture that came back with one is still
    // printed.
    if (!image) return 0;

    SetOperationText("Printing - ", name);
    HPALETTE palette = CreateImagePalette(image.get());
    const ErrorCode result = PrintImage(App.statusBar, App.instance, image.get(), palette, name);
    // Ends busy mode if it is still on when PrintImage returns.
    if (IsBusy()) EndBusy();
    if (palette) DeleteObject(palette);
    if (result != ERR_NONE) ShowErrorCode(result);
    return 0;
}

int PrinterSetupCommand(HWND mainWindow) {
    PrinterSetup(mainWindow, App.instance);
    return 0;
}
