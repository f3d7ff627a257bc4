/*
 * Builds images in memory, turns them back into plain RGB pictures, and gives tests the file,
 * shell and byte helpers around that. MakeTestImage goes through BuildImage, while ImageToRgb
 * reads each pixel through PixelValue, so both directions share one rule: callers count rows from
 * the top, storage counts them from the bottom. Pictures read by ReadPnm have the same layout as
 * those from ImageToRgb and can be compared directly. The scratch directory name is the only state
 * kept between calls.
 */
#include "support/imagefixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "thumbkp/formats/readimage.h"

namespace testsupport {

// The caller owns the returned handle and frees it; the lock taken here ends when the function
// returns.
ImageHandle BuildImage(LONG width, LONG height, WORD bits, const std::function<RGBQUAD(DWORD index)>& color,
                       const std::function<DWORD(LONG x, LONG y)>& value) {
    ImageHandle image = nullptr;
    if (CreateImage(width, height, bits, ERR_BAD_ARGUMENT, &image) != ERR_NONE) return nullptr;
    MemLockGuard lock(image);
    BYTE* block = lock.as<BYTE>();
    for (DWORD index = 0; index < ImageHeader(block)->biClrUsed; ++index) ImageColors(block)[index] = color(index);
    for (LONG y = 0; y < height; ++y) {
        // Rows are stored bottom first: with height 3, y = 0 is written to stored row 2.
        BYTE* row = ImageRow(block, (DWORD)(height - 1 - y));
        // For 1 and 4 bits WriteRowPixel only ORs bits in, so each pixel may be written just once
        // into a row that starts out zeroed.
        for (LONG x = 0; x < width; ++x) WriteRowPixel(row, (DWORD)x, bits, value(x, y));
    }
    return image;
}

}  // namespace testsupport

ImageHandle MakeTestImage(int width, int height, int bitCount, const std::function<uint32_t(int, int)>& value,
                          const std::function<uint32_t(int)>& palette) {
    return testsupport::BuildImage(
        width, height, (WORD)bitCount,
        [&](DWORD index) {
            // RGBQUAD starts with blue, so the low byte goes first: 0x102030 becomes blue 0x30,
            // green 0x20, red 0x10.
            const uint32_t rgb = palette((int)index);
            return RGBQUAD{(BYTE)rgb, (BYTE)(rgb >> 8), (BYTE)(rgb >> 16), 0};
        },
        [&](LONG x, LONG y) { return (DWORD)value((int)x, (int)y); });
}

// The block must stay locked during the call. For 24 bits the result is the packed colour, not an
// index.
uint32_t PixelValue(const void* block, int x, int y) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    return testsupport::ReadRowPixel(ImageRow(block, (DWORD)(header.biHeight - 1 - y)), (DWORD)x, header.biBitCount);
}

RgbPicture ImageToRgb(ImageHandle image) {
    RgbPicture picture;
    // A null handle gives an empty 0 by 0 picture, which lets ReadImageFileToRgb pass on the
    // result of a failed read.
    if (!image) return picture;
    MemLockGuard lock(image);
    const BYTE* block = lock.as<BYTE>();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    picture.width = header.biWidth;
    picture.height = header.biHeight;
    picture.rgb.resize((size_t)picture.width * picture.height * 3);
    const RGBQUAD* colors = ImageColors(block);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t v = PixelValue(block, x, y);
            uint8_t* out = &picture.rgb[((size_t)y * picture.width + x) * 3];
            // A 24-bit value carries its colour as 0xRRGGBB; at other depths it is an index into
            // the colour table.
            if (header.biBitCount == 24) {
                out[0] = (uint8_t)(v >> 16), out[1] = (uint8_t)(v >> 8), out[2] = (uint8_t)v;
            } else {
                out[0] = colors[v].rgbRed, out[1] = colors[v].rgbGreen, out[2] = colors[v].rgbBlue;
            }
        }
    }
    return picture;
}

RgbPicture ReadImageFileToRgb(const std::string& path) {
    ImageHandle image = nullptr;
    // EXPECT_EQ records a failure but does not return, so the lines below must cope with an image
    // that is still null.
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE) << path;
    // The picture holds its own copy of the colours, so the image can be freed right after.
    RgbPicture picture = ImageToRgb(image);
    if (image) MemFree(image);
    return picture;
}

namespace {

bool ReadPnmToken(FILE* file, long* value) {
    int c = std::fgetc(file);
    // Loops because a comment may be followed by more blanks or another comment before the number
    // starts.
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(file);
        if (c != '#') break;
        while (c != '\n' && c != EOF) c = std::fgetc(file);
    }
    if (c < '0' || c > '9') return false;
    long number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        c = std::fgetc(file);
    }
    *value = number;  // one whitespace byte after the number has been consumed
    return true;
}

}  // namespace

bool ReadPnm(const std::string& path, RgbPicture* picture) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char magic[2];
    long width = 0, height = 0, maximum = 0;
    // The && chain reads width, height and maximum in file order and stops at the first bad one. A
    // maximum of 255 keeps every sample to one byte.
    bool good = std::fread(magic, 1, 2, file) == 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6') &&
                ReadPnmToken(file, &width) && ReadPnmToken(file, &height) && ReadPnmToken(file, &maximum) &&
                maximum == 255;
    if (good) {
        const size_t channels = magic[1] == '6' ? 3 : 1;
        std::vector<uint8_t> data((size_t)width * height * channels);
        // A short raster makes the result false, yet the picture is still filled, with zeros for
        // the bytes not read. A refused header leaves the picture untouched.
        good = std::fread(data.data(), 1, data.size(), file) == data.size();
        picture->width = (int)width;
        picture->height = (int)height;
        picture->rgb.resize((size_t)width * height * 3);
        // A grey P5 sample is copied to all three channels, so 0x40 becomes 40 40 40.
        for (size_t index = 0; index < (size_t)width * height; ++index)
            for (size_t channel = 0; channel < 3; ++channel)
                picture->rgb[index * 3 + channel] = data[index * channels + (channels == 3 ? channel : 0)];
    }
    std::fclose(file);
    return good;
}

bool WritePpm(const std::string& path, const RgbPicture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    const bool good = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), file) == picture.rgb.size();
    // fclose comes first so that the file is closed even after a failed write; its result counts
    // because buffered bytes may only reach the disk here.
    return std::fclose(file) == 0 && good;
}

std::string ScratchPath(const std::string& name) {
    // Set and created on the first call, then reused. The process id keeps test processes running
    // side by side apart, but within one process the same name gives the same path.
    static std::string directory;
    if (directory.empty()) {
        directory = (std::filesystem::temp_directory_path() / ("thumbkp-tests-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(directory);
    }
    return directory + "/" + name;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

bool FileExists(const std::string& path) {
    std::error_code error;
    // The overload with an error code does not throw; a failed query counts as not existing.
    return std::filesystem::exists(path, error);
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    // A command ended by a signal also gives -1. One the shell cannot find gives the shell's own
    // status, 127.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool HaveProgram(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

// Overwrites bytes in place and never grows the vector, so offset + 1 must already be inside it.
void PutLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = (uint8_t)value;
    bytes[offset + 1] = (uint8_t)(value >> 8);
}

void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int index = 0; index < 4; ++index) bytes[offset + index] = (uint8_t)(value >> (8 * index));
}

uint32_t GetLe32(const std::vector<uint8_t>& bytes, size_t offset) {
    // The top byte is widened to unsigned before the shift, since as a promoted int a value of
    // 0x80 or more would reach the sign bit.
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | ((uint32_t)bytes[offset + 3] << 24);
}
