/*
 * Draws synthetic pictures, turns them into JPEG files with cjpeg and jpegtran, and measures how
 * far two decodings differ. Files travel as byte vectors, so a test can edit them at offsets found
 * by the segment walk before ReadJpegBytes writes them to disk for ReadImage. A tool that fails
 * shows up as an empty vector or false, which the caller has to check.
 */
#include "support/jpegfiles.h"

#include <cmath>
#include <cstdlib>

#include "thumbkp/formats/readimage.h"

namespace jpegtest {

RgbPicture TestPicture(int width, int height, unsigned seed) {
    RgbPicture picture{width, height, {}};
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps, so a seed gives the same texture on every run; the noise
            // is taken from bits 16 to 19 and lies in -8..7.
            state = state * 1103515245u + 12345u;
            const int noise = (int)((state >> 16) & 15) - 8;
            const bool edge = (x / 9 + y / 7) % 3 == 0;
            const int red = edge ? 220 : x * 255 / (width > 1 ? width - 1 : 1);
            // The mask wraps instead of clamping: in the top row a noise of -3 gives 253, so hard
            // jumps appear near the top and bottom edges.
            const int green = (y * 255 / (height > 1 ? height - 1 : 1) + noise) & 255;
            const int blue = edge ? 30 : (128 + (int)(90 * std::sin(x * 0.3 + y * 0.2)));
            picture.rgb.insert(picture.rgb.end(), {(uint8_t)red, (uint8_t)green, (uint8_t)blue});
        }
    return picture;
}

RgbPicture FlatPicture(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    RgbPicture picture{width, height, {}};
    for (int n = 0; n < width * height; ++n) picture.rgb.insert(picture.rgb.end(), {red, green, blue});
    return picture;
}

Bytes CjpegFile(const RgbPicture& picture, const std::string& options) {
    // Numbers the scratch files so that a later call in this process does not overwrite those of
    // an earlier one.
    static int serial = 0;
    const std::string base = ScratchPath("cjpeg-" + std::to_string(++serial));
    if (!WritePpm(base + ".ppm", picture)) return {};
    if (RunCommand("cjpeg " + options + " -outfile '" + base + ".jpg' '" + base + ".ppm' 2>/dev/null") != 0)
        return {};
    return ReadFileBytes(base + ".jpg");
}

Bytes JpegtranFile(const Bytes& file, const std::string& options) {
    static int serial = 0;
    const std::string base = ScratchPath("jpegtran-" + std::to_string(++serial));
    WriteFileBytes(base + ".in.jpg", file);
    if (RunCommand("jpegtran " + options + " -outfile '" + base + ".out.jpg' '" + base + ".in.jpg' 2>/dev/null") != 0)
        return {};
    return ReadFileBytes(base + ".out.jpg");
}

ErrorCode ReadJpegBytes(const Bytes& file, RgbPicture* picture, HWND progress) {
    const std::string path = ScratchPath("read.jpg");
    WriteFileBytes(path, file);
    ImageHandle image = nullptr;
    const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_JPG, progress, 0, FALSE);
    if (image) {
        if (picture) *picture = ImageToRgb(image);
        MemFree(image);
    }
    EXPECT_EQ(image != nullptr, code == ERR_NONE);
    return code;
}

bool DjpegPicture(const std::string& path, RgbPicture* picture) {
    const std::string out = path + ".djpeg.pnm";
    if (RunCommand("djpeg -dct int -nosmooth -pnm -outfile '" + out + "' '" + path + "' 2>/dev/null") != 0)
        return false;
    return ReadPnm(out, picture);
}

std::vector<size_t> SegmentStarts(const Bytes& file) {
    std::vector<size_t> starts;
    size_t at = 2;  // behind SOI
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        starts.push_back(at);
        // The length counts its own two bytes but not the marker: bytes 00 10 mean 16, so the next
        // segment starts 18 bytes further on.
        const size_t length = (size_t)file[at + 2] << 8 | file[at + 3];
        const bool scan = file[at + 1] == 0xDA;
        at += 2 + length;
        if (scan) {
            starts.push_back(at);
            break;
        }
    }
    return starts;
}

size_t FindSegment(const Bytes& file, uint8_t code) {
    // The last start may be that of the data behind SOS, and an overlong length can put it past
    // the end, hence the bounds check.
    for (size_t at : SegmentStarts(file))
        if (at + 1 < file.size() && file[at] == 0xFF && file[at + 1] == code) return at;
    return std::string::npos;
}

size_t SegmentBytes(const Bytes& file, size_t at) { return 2 + ((size_t)file[at + 2] << 8 | file[at + 3]); }

Agreement Compare(const RgbPicture& ours, const RgbPicture& peer) {
    Agreement agreement;
    double squares = 0;
    size_t off = 0;
    for (size_t index = 0; index < ours.rgb.size() && index < peer.rgb.size(); ++index) {
        const int difference = std::abs((int)ours.rgb[index] - (int)peer.rgb[index]);
        if (difference > agreement.largest) agreement.largest = difference;
        squares += (double)difference * difference;
        off += difference > 1;
    }
    const double samples = ours.rgb.empty() ? 1 : (double)ours.rgb.size();
    // Identical samples would divide by zero, so 99 stands for a perfect match. With every sample
    // off by 1 the mean square is 1 and the result about 48.1 dB, enough for the colour limit of
    // 45 but not for the grey one of 55.
    agreement.psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (squares / samples));
    agreement.offByMore = off / samples;
    return agreement;
}

void ExpectAgreement(const RgbPicture& ours, const RgbPicture& peer, bool grey, const std::string& what) {
    ASSERT_EQ(ours.width, peer.width) << what;
    ASSERT_EQ(ours.height, peer.height) << what;
    const Agreement agreement = Compare(ours, peer);
    EXPECT_LE(agreement.largest, grey ? 1 : 4) << what;
    // Below 64 pixels a few samples sway the averages too much, so only the largest difference is
    // held to a limit.
    if (ours.width * ours.height >= 64) {
        EXPECT_GE(agreement.psnr, grey ? 55.0 : 45.0) << what;
        EXPECT_LE(agreement.offByMore, 0.06) << what;
    }
}

}  // namespace jpegtest
