#include "thumbkp/album/editcommands.h"

#include "thumbkp/album/adding.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/convertimage.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/bitmaptoimage.h"
#include "thumbkp/formats/clipboarddib.h"
#include "thumbkp/formats/metafile.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/resources/resource.h"

namespace {

// Closes the clipboard on every path.
struct ClipboardOpen {
    bool open;
    explicit ClipboardOpen(HWND owner) : open(OpenClipboard(owner) != FALSE) {}
    ~ClipboardOpen() {
        if (open) CloseClipboard();
    }
};

// Cut and Copy: the current image read from its file goes to the clipboard
// as a device-independent bitmap. True when it went there.
bool PutCurrentImageOnClipboard(HWND mainWindow) {
    ShowHourglass();
    ClipboardOpen clipboard(mainWindow);
    if (!clipboard.open) {
        MessageBoxA(mainWindow, "The clipboard is in use, unable to copy.", PROGRAM_CAPTION,
                    MB_OK | MB_SYSTEMMODAL | MB_ICONINFORMATION);
        return false;
    }
    EmptyClipboard();
    if (theAlbum.count == 0 || theAlbum.current == 0) return false;
    char path[ALBUM_PATH_SIZE];
    CurrentPath(path);
    if (CheckDisk(mainWindow, path, theAlbum.current - 1) != 0) return false;
    ImageHandle image = nullptr;
    SetOperationText("Reading - ", path + FileNameOffset(path));
    BeginBusy();
    const ErrorCode read = ReadImage(path, &image, GetReadTypeOfPath(path), App.statusBar, 3, FALSE);
    EndBusy();
    if (read != ERR_NONE) ShowErrorCode(read);
    if (image == nullptr) return false;
    // The clipboard owns the block from now on.
    MemForget(image);
    if (SetClipboardData(CF_DIB, image) == nullptr) {
        GlobalFree(image);
        return false;
    }
    return true;
}

ImageHandle ClipboardDib() {
    HGLOBAL block = GetClipboardData(CF_DIB);
    if (block == nullptr) return nullptr;
    const SIZE_T size = GlobalSize(block);
    const void* bytes = GlobalLock(block);
    if (bytes == nullptr) return nullptr;
    ImageHandle image = nullptr;
    ClipboardDibToImage(nullptr, bytes, size, &image);
    GlobalUnlock(block);
    return image;
}

ImageHandle ClipboardBitmap() {
    HBITMAP bitmap = (HBITMAP)GetClipboardData(CF_BITMAP);
    if (bitmap == nullptr) return nullptr;
    return BitmapToImage(bitmap, (HPALETTE)GetClipboardData(CF_PALETTE));
}

// The largest side a metafile picture's extent may give; beyond it the
// extent is taken as unknown, as are zero and negative extents.
constexpr uint64_t LARGEST_PICTURE_SIDE = 32767;

// A metafile picture's extent in hundredths of a millimetre as pixels (ten
// per 261), or 0 for an unknown size: the import then plays it at 100.
LONG ExtentToPixels(LONG extent) {
    if (extent <= 0) return 0;
    const uint64_t pixels = (uint64_t)extent * 10 / 261;
    return pixels > LARGEST_PICTURE_SIDE ? 0 : (LONG)pixels;
}

// The clipboard's metafile picture as an own copy of its metafile and the
// picture's size in pixels; false when there is none or it cannot be copied.
// The copy lets the clipboard close before the size dialog opens.
bool CopyClipboardMetafile(HMETAFILE* metafile, LONG* width, LONG* height) {
    *metafile = nullptr;
    *width = *height = 0;
    HGLOBAL block = GetClipboardData(CF_METAFILEPICT);
    if (block == nullptr || GlobalSize(block) < sizeof(METAFILEPICT)) return false;
    const METAFILEPICT* picture = static_cast<const METAFILEPICT*>(GlobalLock(block));
    if (picture == nullptr) return false;
    if (picture->hMF) *metafile = CopyMetaFileA(picture->hMF, nullptr);
    *width = ExtentToPixels(picture->xExt);
    *height = ExtentToPixels(picture->yExt);
    GlobalUnlock(block);
    return *metafile != nullptr;
}

int RunMaintenance(HWND mainWindow, void (*loop)(AlbumTask& task)) {
    SetOperationText("");
    BeginBusy();
    AlbumTask task = StatusBarTask(mainWindow);
    loop(task);
    EndBusy();
    return 1;
}

}  // namespace

ImageHandle GetClipboardImage(HWND owner, HINSTANCE instance, const char* name) {
    HMETAFILE copied = nullptr;
    LONG width = 0, height = 0;
    {
        ClipboardOpen clipboard(owner);
        if (!clipboard.open) return nullptr;
        if (ImageHandle image = ClipboardDib()) return image;
        if (ImageHandle image = ClipboardBitmap()) return image;
        if (!CopyClipboardMetafile(&copied, &width, &height)) return nullptr;
    }
    Metafile metafile(copied);
    return MetafileToImage(owner, instance, width, height, metafile.get(), name);
}

int CutImage(HWND mainWindow) {
    if (PutCurrentImageOnClipboard(mainWindow)) SendMessageA(mainWindow, WM_COMMAND, IDM_DELETE_ENTRY, 0);
    return 0;
}

int CopyImage(HWND mainWindow) {
    PutCurrentImageOnClipboard(mainWindow);
    return 0;
}

int PasteImage(HWND mainWindow) {
    ImageHandle image = GetClipboardImage(mainWindow, App.instance, "Unknown");
    if (image == nullptr) {
        MessageBoxA(mainWindow, "Unable to get the image from the clipboard.", PROGRAM_CAPTION,
                    MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    image = NormalizeImage(image);
    if (image == nullptr) return 0;
    MemOwner owner(image);
    if (ConvertImage(mainWindow, image, "new.bmp", true) == 0) return 1;
    MessageBoxA(mainWindow, "The image must be saved in order to add it to the album.", PROGRAM_CAPTION,
                MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int DeleteCurrentEntry(HWND) {
    if (theAlbum.count == 0 || theAlbum.current == 0) return 0;
    const DWORD number = theAlbum.current;
    DeleteEntry(number - 1);
    DropCachedBitmap(number);
    theAlbum.changed = 1;
    if (theAlbum.current > theAlbum.count) theAlbum.current = theAlbum.count;
    return 1;
}

int RemoveOrphanEntries(HWND mainWindow) { return RunMaintenance(mainWindow, RemoveOrphans); }
int UpdateAlbumThumbnails(HWND mainWindow) { return RunMaintenance(mainWindow, UpdateThumbnails); }
