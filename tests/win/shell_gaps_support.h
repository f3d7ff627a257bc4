// Small pieces shared by the shell's start-up, drop, palette and close tests.
#pragma once

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"

#include <gtest/gtest.h>

namespace shellgaps {

inline std::string Lower(std::string text) {
    for (char& c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

inline std::string WindowTitle(HWND window) {
    char text[300] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Saves an album of `count` fixture images titled `title` as `name` in
// `directory` and leaves no album open; returns its path.
inline std::string SaveFixtureAlbum(const std::string& directory, const std::string& name, int count,
                                    const char* title = "Fixture") {
    MakeFixtureAlbum(directory, count);
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "%s", title);
    const std::string path = directory + "\\" + name;
    if (SaveAlbum(nullptr, path.c_str()) != ERR_NONE) ADD_FAILURE() << "fixture album not saved: " << path;
    EmptyAlbum();
    return path;
}

// The header of a drop handle's block (DROPFILES), followed by the paths.
struct DropHeader {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// A drop handle as the file manager hands it over: a DROPFILES header
// followed by the paths, each ending in a zero, and one more zero.
inline HDROP MakeDropHandle(const std::vector<std::string>& paths) {
    size_t size = sizeof(DropHeader) + 1;
    for (const std::string& path : paths) size += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DropHeader*>(GlobalLock(block));
    header->pFiles = sizeof(DropHeader);
    header->fWide = FALSE;
    char* text = reinterpret_cast<char*>(header + 1);
    for (const std::string& path : paths) {
        std::memcpy(text, path.c_str(), path.size() + 1);
        text += path.size() + 1;
    }
    GlobalUnlock(block);
    return (HDROP)block;
}

}  // namespace shellgaps
