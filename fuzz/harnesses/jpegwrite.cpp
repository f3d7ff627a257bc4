// WriteJpeg on images made from the input. The input: a byte whose bit 0
// chooses colour (24 bits) or grey (8 bits) and whose other bits are the
// quality (0 to 127, so that the clamp runs too), a byte saying after how
// many progress reports to abort (0: never), the width - 1 and height - 1 as
// 16-bit values (reduced so that a picture stays small), then the pixels,
// repeated as far as the picture needs them. Every file written must parse as
// SOI, APP0, DQT, SOF0 of the picture's size, DHT and SOS, data that decodes
// to exactly the picture's blocks with stuffing and a padding of ones, and
// EOI; an abort leaves no file; the image never changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "tests/native/support/jpegwritefiles.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/jpegwrite.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

void CheckFile(const std::vector<uint8_t>& file, LONG width, LONG height, bool colour) {
    const testsupport::JpegLayout layout = testsupport::ParseJpegLayout(file);
    Check(layout.ok && layout.trailing == 0);
    const std::vector<uint8_t> expected = colour
                                              ? std::vector<uint8_t>{0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}
                                              : std::vector<uint8_t>{0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA};
    Check(layout.Markers() == expected);
    const std::vector<uint8_t>& frame = layout.Find(0xC0)->body;
    Check(frame.size() == size_t(6 + 3 * (colour ? 3 : 1)));
    Check((frame[1] << 8 | frame[2]) == height && (frame[3] << 8 | frame[4]) == width);
    for (size_t table = 0; table < (colour ? 2u : 1u); ++table) {
        const std::vector<uint8_t>& dqt = layout.Find(0xDB, table)->body;
        Check(dqt.size() == 65 && dqt[0] == table);
        for (size_t k = 1; k < 65; ++k) Check(dqt[k] >= 1);
    }
    std::vector<std::vector<int>> blocks;
    std::string problem;
    Check(testsupport::DecodeJpegBlocks(layout, int(width), int(height), colour, &blocks, &problem));
}

int FuzzJpegWrite(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const bool colour = data[0] & 1;
    const int quality = data[0] >> 1;
    const int abortAfter = data[1];
    // Wide pictures are short and tall ones narrow: at most 2048 x 64 or 64 x 2048.
    LONG width = 1 + LONG((data[2] << 8 | data[3]) % 2048);
    LONG height = 1 + LONG((data[4] << 8 | data[5]) % 2048);
    if (width > 64 && height > 64) height = 1 + height % 64;
    const uint8_t* pixels = data + 6;
    const size_t pixelBytes = size - 6;

    const HandleBaseline baseline;
    ImageHandle image = nullptr;
    if (CreateImage(width, height, colour ? 24 : 8, ERR_BAD_ARGUMENT, &image) != ERR_NONE) return 0;
    std::vector<uint8_t> before;
    {
        MemLockGuard lock(image);
        BYTE* block = lock.as<BYTE>();
        const BITMAPINFOHEADER& header = *ImageHeader(block);
        for (DWORD entry = 0; entry < header.biClrUsed; ++entry)
            ImageColors(block)[entry] = RGBQUAD{BYTE(entry), BYTE(entry), BYTE(entry), 0};
        const DWORD rowBytes = DWORD(width) * (colour ? 3 : 1);
        size_t next = 0;
        for (LONG row = 0; row < height; ++row) {
            BYTE* target = ImageRow(block, DWORD(row));
            for (DWORD x = 0; x < rowBytes; ++x) {
                target[x] = pixelBytes ? pixels[next] : 0;
                if (pixelBytes && ++next == pixelBytes) next = 0;
            }
        }
        before.assign(block, block + GlobalSize(image));
    }

    std::string path = WriteFuzzFile(data, 0, "jpg");
    std::remove(path.c_str());
    const ErrorCode result = WriteJpeg(FuzzProgressWindow(abortAfter), path.c_str(), image, quality);
    const std::vector<uint8_t> file = ReadWhole(path);
    if (result == ERR_NONE) {
        CheckFile(file, width, height, colour);
    } else {
        // Only the user's abort or the bounded heap may stop it, and never
        // with a file left behind.
        Check(result == ERR_ABORTED || result == ERR_OUT_OF_MEMORY);
        std::FILE* left = std::fopen(path.c_str(), "rb");
        Check(left == nullptr);
    }
    std::remove(path.c_str());
    {
        MemLockGuard lock(image);
        Check(std::memcmp(lock.get(), before.data(), before.size()) == 0);
    }
    Check(MemLockCount(image) == 0);
    MemFree(image);
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerJpegWrite{{"jpegwrite", FuzzJpegWrite}};

}  // namespace
