// Viewer and slide-show benchmark (Win32, run under Wine by bench/viewer.sh):
// the process's CPU time against the wall time of a timed slide show and of
// an open viewer left alone, and the cost of a Page Down in the 1:1 viewer
// against a full repaint of the same large image.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/shell/startup.h"
#include "thumbkp/shell/viewerwindows.h"

namespace {

double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return (double)value.QuadPart / 1e7;
}

// User and kernel time of this process, in seconds.
double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

// The counter has an arbitrary starting point, so only the difference of two calls means anything.
double WallSeconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

// A 24-bit bitmap file of smooth colour, different for each seed.
void WriteBitmap(const std::string& path, int width, int height, int seed) {
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 1022 needs 3066 bytes and gets
    // 3068.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    // A 24-bit bitmap has no palette here, so the pixels follow the two headers directly.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + (DWORD)stride * height;
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height means the rows are stored bottom-up, so y = 0 below is the lowest row of
    // the picture.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = (DWORD)stride * height;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info, sizeof info, 1, out);
    // The vector starts zeroed and the loop writes pixels only, so the padding bytes stay zero.
    std::vector<unsigned char> row((size_t)stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are stored blue, green, red. The casts wrap at 256, so the seed shifts the
            // blue and red ramps without clipping: seed 4 adds 360 to red, which acts as 104.
            row[x * 3] = (unsigned char)(x * 255 / width + seed * 40);
            row[x * 3 + 1] = (unsigned char)(y * 255 / height);
            row[x * 3 + 2] = (unsigned char)((x + y) / 7 + seed * 90);
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
}

// Replaces the album's contents with the given files. The list holds pointers into the strings of
// paths, which therefore have to outlive the AddSelectedFiles call.
void MakeAlbum(const std::vector<std::string>& paths) {
    EmptyAlbum();
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "bench.alb");
    std::vector<const char*> list;
    for (const std::string& path : paths) list.push_back(path.c_str());
    AlbumTask task;
    AddSelectedFiles(task, list.data(), (DWORD)list.size());
    theAlbum.current = 1;
}

// Ends the ten-second wait. A thread timer repeats until killed, so it is removed by the id handed
// to the callback before the quit message is posted.
void CALLBACK StopLoop(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    PostQuitMessage(0);
}

HWND FindViewer() {
    HWND found = FindWindowA("FullScreen", nullptr);
    return found ? found : FindWindowA("FitFullScreen", nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : ".";
    const int pageDowns = argc > 2 ? std::atoi(argv[2]) : 100;
    App = Application{};
    HINSTANCE instance = GetModuleHandleA(nullptr);
    App.instance = instance;
    std::snprintf(App.settingsPath, sizeof App.settingsPath, "%s\\thumbkp.ini", work.c_str());
    SetSettingsPath(App.settingsPath);
    const std::string dat = work + "\\thumbkp.dat";
    SetColorLookupFilePath(dat.c_str());
    if (!RegisterWindowClasses(instance)) return 1;
    const RECT frame = {0, 0, 640, 480};
    if (!CreateMainWindow(instance, frame)) return 1;
    ShowMainWindow(SW_SHOWNORMAL);

    // A timed show of five 1024 x 768 images, two seconds each.
    std::vector<std::string> images;
    for (int i = 0; i < 5; ++i) {
        images.push_back(work + "\\show" + std::to_string(i) + ".bmp");
        WriteBitmap(images.back(), 1024, 768, i);
    }
    MakeAlbum(images);
    WriteSettingInt(SETTING_SLIDESHOW_CHANGE, 2);
    WriteSettingInt(SETTING_SLIDESHOW_SECONDS, 2);
    WriteSettingInt(SETTING_SLIDESHOW_TIMES, 1);
    // Both variables first hold the starting readings and are then overwritten with the
    // differences.
    double cpu = ProcessCpuSeconds(), wall = WallSeconds();
    // The measurement relies on this call returning only when the show is over; five images at two
    // seconds each make about ten seconds of wall time.
    ShowSlideShow(App.mainWindow);
    cpu = ProcessCpuSeconds() - cpu;
    wall = WallSeconds() - wall;
    std::printf("slideshow wall %.2f s cpu %.3f s = %.2f %% of one core\n", wall, cpu, 100.0 * cpu / wall);

    // The 1:1 viewer left open for ten seconds.
    WriteSettingInt(SETTING_SETUP_VIEW_IMAGE, 111);
    ViewCurrentImage(App.mainWindow);
    HWND viewer = FindViewer();
    if (!viewer) return 1;
    cpu = ProcessCpuSeconds();
    wall = WallSeconds();
    // Without a window the timer belongs to this thread, and its callback runs only while messages
    // are dispatched, here by RunMessageLoop.
    SetTimer(nullptr, 0, 10000, StopLoop);
    RunMessageLoop();
    cpu = ProcessCpuSeconds() - cpu;
    wall = WallSeconds() - wall;
    std::printf("open viewer wall %.2f s cpu %.3f s = %.2f %% of one core\n", wall, cpu, 100.0 * cpu / wall);
    // Sent rather than posted, so the viewer has handled the key before MakeAlbum empties the
    // album for the next part.
    SendMessageA(viewer, WM_KEYDOWN, VK_ESCAPE, 1);

    // Page Down on a 6000 x 4000 image against a full repaint of it.
    const std::string large = work + "\\large.bmp";
    WriteBitmap(large, 6000, 4000, 3);
    MakeAlbum({large});
    ViewCurrentImage(App.mainWindow);
    viewer = FindViewer();
    if (!viewer) return 1;
    wall = WallSeconds();
    for (int i = 0; i < pageDowns; ++i) SendMessageA(viewer, WM_KEYDOWN, VK_NEXT, 1);
    // GDI may batch drawing calls; flushing before the clock is read keeps the pending ones inside
    // the measured time. The repaint loop ends the same way.
    GdiFlush();
    const double pageDown = (WallSeconds() - wall) / pageDowns;
    // A fifth as many repaints as Page Downs, but at least one, since the time is divided by this
    // number: 100 gives 20, and 3 gives 1.
    const int repaints = pageDowns / 5 > 0 ? pageDowns / 5 : 1;
    wall = WallSeconds();
    for (int i = 0; i < repaints; ++i) {
        InvalidateRect(viewer, nullptr, TRUE);
        // Paints at once; without it the repeated invalidations would merge into a single later
        // paint.
        UpdateWindow(viewer);
    }
    GdiFlush();
    const double repaint = (WallSeconds() - wall) / repaints;
    RECT client;
    GetClientRect(viewer, &client);
    // The last figure is the share of the client height that a 20-row strip takes, 0.033 for 600
    // rows, as a yardstick for the measured ratio.
    std::printf("page down %.3f ms, full repaint %.3f ms, ratio %.3f (strip/screen rows %.3f)\n", pageDown * 1000,
                repaint * 1000, pageDown / repaint, 20.0 / client.bottom);
    SendMessageA(viewer, WM_KEYDOWN, VK_ESCAPE, 1);
    DestroyWindow(App.mainWindow);
    return 0;
}
