// Native stand-in for the subset of Win32 that the portable core uses.
//
// Written from what the core needs of each call. Types keep the widths that
// the Windows build has (LONG and DWORD are 32 bits even though long is 64
// here) because file headers are read straight into these structures.
// Only included through platform/platform.h, and only when not on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- basic types -----------------------------------------------------------
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Signed, unlike DWORD, because a bitmap header may give a negative height, which stands for rows
// stored top to bottom.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef int BOOL;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t WPARAM;
// As wide as a pointer, since messages carry addresses in it: CreateWindowExA passes the address
// of its CREATESTRUCTA this way with WM_CREATE.
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef WORD ATOM;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
// A separate struct for each kind of handle makes the compiler reject a menu passed as a window,
// which plain void pointers would let through. A window handle holds a number, not an address, so
// it must never be dereferenced.
struct HWND__ { int unused; };
typedef HWND__* HWND;
struct HINSTANCE__ { int unused; };
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HICON__ { int unused; };
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__ { int unused; };
typedef HBRUSH__* HBRUSH;
struct HMENU__ { int unused; };
typedef HMENU__* HMENU;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define CALLBACK
#define WINAPI
#define MAX_PATH 260

// The argument is widened to pointer size first, so handles and pointers can be passed as well as
// integers. 0x12345678 gives 0x5678.
#define LOWORD(l) ((WORD)(((DWORD_PTR_T)(l)) & 0xffff))
// Takes bits 16 to 31 and drops what lies above them in a 64-bit value. 0x12345678 gives 0x1234.
#define HIWORD(l) ((WORD)((((DWORD_PTR_T)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR_T)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR_T)(w)) >> 8) & 0xff))
// The first argument is the low half: MAKELONG(0x5678, 0x1234) is 0x12345678. The high half
// becomes a DWORD before the shift, so a set top bit does not overflow an int; the result is then
// negative as a LONG.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR_T)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR_T)(b)) & 0xffff))) << 16))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR_T)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR_T)(b)) & 0xff))) << 8))
// Red sits in the lowest byte: RGB(1, 2, 3) is 0x00030201. RGBQUAD starts with blue instead, so a
// COLORREF cannot be copied into a palette entry as it stands.
#define RGB(r, g, b) ((DWORD)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// Cuts to the low 16 bits before shifting: 0x030201 becomes 0x0201, then 2.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
typedef uintptr_t DWORD_PTR_T;
typedef DWORD COLORREF;

// ---- bitmap structures (packed exactly as on disk) -------------------------
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    // At offset 2 only because of the packing. Natural alignment would move it to offset 4 and
    // grow the struct from 14 to 16 bytes, so every later field would be read from the wrong
    // place.
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

// The older header, with unsigned 16-bit sizes. Both headers begin with their own size, 12 here
// and 40 for BITMAPINFOHEADER, so that first DWORD tells a reader which one follows.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero means the full palette for the bit depth, for example 256 entries at 8 bits per pixel.
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

#pragma pack(push, 1)
// Palette entry that goes with BITMAPCOREHEADER. Without the reserved byte, 256 colours take 768
// bytes instead of 1024.
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
#pragma pack(pop)

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of variable length. sizeof(BITMAPINFO) counts one entry, 44 bytes in all,
    // so a header with 256 colours needs 40 + 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L

// These stop the build when a type width or packing changes, before a header could be misread at
// run time.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes on disk");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is 12 bytes");
static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3, "colour entries");

// ---- global heap -----------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_INVALID_HANDLE 0x8000

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Size comes before flags here, the reverse of GlobalAlloc. Both are integers, so swapped
// arguments would compile without an error.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // 0 on success, the handle on failure
SIZE_T GlobalSize(HGLOBAL mem);
SIZE_T GlobalCompact(DWORD minFree);  // largest free block after compaction
UINT GlobalFlags(HGLOBAL mem);        // low byte: lock count

// ---- messages and windows (no drawing) -------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// RegisterClassA uses the name, procedure, instance and window extra bytes; the other fields have
// no effect in this build.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
typedef WNDCLASSA WNDCLASS;

// What WM_CREATE's lParam points to: the arguments of CreateWindowEx.
struct CREATESTRUCTA {
    // The last argument of CreateWindowEx, handed on untouched. The struct around it is a local of
    // that call, so a window procedure must copy what it wants to keep before returning from
    // WM_CREATE.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of the argument order of
    // CreateWindowEx.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTA CREATESTRUCT;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define VK_ESCAPE 0x1B

#define WS_OVERLAPPED 0x00000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
// Reaches the window procedure unchanged in CREATESTRUCT, because no position or size is worked
// out here.
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_MESSAGE ((HWND)(intptr_t)-3)

ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlag);
// Three answers despite the BOOL: 1 for a message, 0 for WM_QUIT, -1 for a failure. A loop that
// tests only for nonzero goes on after -1.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
// Negative, so it cannot clash with the byte offsets into a window's extra bytes, which start at
// 0.
#define GWLP_USERDATA (-21)

#define RegisterClass RegisterClassA
#define UnregisterClass UnregisterClassA
#define CreateWindowEx CreateWindowExA
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExA(0, c, n, s, x, y, w, h, p, m, i, a)
#define CreateWindow CreateWindowA
#define DefWindowProc DefWindowProcA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA

// ---- message boxes ---------------------------------------------------------
#define MB_OK 0x00000000L
// The low four bits choose the buttons and are one number, not separate flags; icon, default
// button and modality are combined on top. MB_YESNO | MB_ICONQUESTION is 0x24, and masking with
// 0xF gives back 4.
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON2 0x00000100L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA
HWND GetFocus();
HWND SetFocus(HWND hwnd);
BOOL MessageBeep(UINT type);

// ---- private-profile settings files ----------------------------------------
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA

// ---- drives ----------------------------------------------------------------
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

UINT GetDriveTypeA(LPCSTR rootPath);
BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
#define GetDriveType GetDriveTypeA
#define GetVolumeInformation GetVolumeInformationA

// ---- strings (ANSI, Windows-1252 case rules for letters A-Z and the Latin-1 range)
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrlenA(LPCSTR s);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxChars);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
LPSTR CharLowerA(LPSTR s);
LPSTR CharUpperA(LPSTR s);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
#define lstrcmpi lstrcmpiA
#define lstrcmp lstrcmpA
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define CharLower CharLowerA
#define CharUpper CharUpperA
#define wsprintf wsprintfA

// ---- time ------------------------------------------------------------------
DWORD GetTickCount();
