// JPEG files added to an album through the real Add command (selecting files
// of the JPG type, Select All): each entry has the file's size and depth and
// a thumbnail. The two files are the smallest baseline files, written here
// byte by byte: one 8 x 8 block per component whose codes are all "0" (DC
// difference 0, end of block).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

typedef std::vector<unsigned char> Bytes;

// An 8 x 8 file of one (grey) or three components.
Bytes SmallestJpeg(int components) {
    Bytes file = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    file.insert(file.end(), 64, 1);  // every quantiser 1
    file.insert(file.end(), {0xFF, 0xC0, 0x00, (unsigned char)(8 + 3 * components), 8, 0, 8, 0, 8,
                             (unsigned char)components});
    for (int id = 1; id <= components; ++id) file.insert(file.end(), {(unsigned char)id, 0x11, 0});
    // DC table 0 and AC table 0: one code of length 1, symbol 0.
    for (unsigned char table : {0x00, 0x10}) {
        file.insert(file.end(), {0xFF, 0xC4, 0x00, 0x14, table, 1});
        file.insert(file.end(), 15, 0);
        file.push_back(0);
    }
    file.insert(file.end(), {0xFF, 0xDA, 0x00, (unsigned char)(6 + 2 * components), (unsigned char)components});
    for (int id = 1; id <= components; ++id) file.insert(file.end(), {(unsigned char)id, 0x00});
    file.insert(file.end(), {0x00, 0x3F, 0x00});
    // Two 0 bits a block, the rest of the byte 1 bits.
    file.push_back(components == 1 ? 0x3F : 0x03);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

class JpegAddTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    void Command(UINT command) {
        SendMessageA(shell.window, WM_COMMAND, command, 0);
        PumpAll();
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(JpegAddTest, SelectingJpegFilesAddsThemWithThumbnails) {
    WriteBytes(scratch.dir + "\\grey.jpg", SmallestJpeg(1));
    WriteBytes(scratch.dir + "\\colour.jpg", SmallestJpeg(3));
    EmptyAlbum();
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "jpegs.alb");
    scratch.WriteIni("Image", "Open", scratch.dir.c_str());
    scratch.WriteIni("Image", "Type", "10");  // "JPG - JPEG - JFIF Compliant"
    DialogScript script(SelectAllAnswers());
    Command(IDM_ADD);
    std::vector<std::string> names = AlbumFileNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"colour.jpg", "grey.jpg"}));
    for (DWORD index = 0; index < theAlbum.count; ++index) {
        AlbumEntry entry;
        ASSERT_TRUE(ReadAlbumEntry(index, &entry));
        const bool grey = std::string(entry.path).find("grey.jpg") != std::string::npos;
        EXPECT_EQ(entry.width, 8u);
        EXPECT_EQ(entry.height, 8u);
        EXPECT_EQ(entry.bitsPerPixel, grey ? 8u : 24u);
        static BYTE thumbnail[6440];
        EXPECT_EQ(CopyThumbnail(thumbnail, index), ERR_NONE);
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(thumbnail)->biWidth, 8);
    }
}

}  // namespace
