// Playing a metafile into a bitmap of the display (window code, Win32 only):
// the metafile import and the clipboard's paste.
#pragma once

#ifdef _WIN32

#include "platform/platform.h"
#include "thumbkp/formats/image.h"

// Deletes a metafile this code made.
class Metafile {
public:
    explicit Metafile(HMETAFILE metafile) : metafile_(metafile) {}
    ~Metafile() {
        if (metafile_) DeleteMetaFile(metafile_);
    }
    Metafile(const Metafile&) = delete;
    Metafile& operator=(const Metafile&) = delete;
    HMETAFILE get() const { return metafile_; }

private:
    HMETAFILE metafile_;
};

// A metafile from its bits in memory (copied), or from a file of a plain
// metafile; 0 when it cannot be made.
HMETAFILE MetafileFromBits(const BYTE* bits, DWORD size);
HMETAFILE MetafileFromFile(const char* path);

// Plays `metafile` into a display-compatible bitmap of width × height filled
// white and returns it as an image (0 when no bitmap can be made, or when a
// 24-bit image of that size would pass the image layout's limit). With an
// owner window the "Meta Picture Import" dialog asks for the size first (the
// name stands for an unknown original size); without one a width or height
// of 0 becomes 100.
ImageHandle MetafileToImage(HWND owner, HINSTANCE instance, LONG width, LONG height, HMETAFILE metafile,
                            const char* name);

#endif
