// What the JPEG tests share: pictures made into files by cjpeg, a walk over a
// file's segments for hand edits, and the agreement between our pixels and
// djpeg's that the decoder must reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/imagefixtures.h"

namespace jpegtest {

typedef std::vector<uint8_t> Bytes;

// A picture with smooth areas, sharp colour edges and some fine texture.
RgbPicture TestPicture(int width, int height, unsigned seed = 1);
// Every pixel the same colour.
RgbPicture FlatPicture(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

// `picture` made into a JPEG by cjpeg with `options`; the file's bytes (empty
// when cjpeg fails).
Bytes CjpegFile(const RgbPicture& picture, const std::string& options);

// The same coefficients in another file, written by jpegtran with `options`
// ("" for one sequential scan, "-progressive" for cjpeg's progression); empty
// when jpegtran fails.
Bytes JpegtranFile(const Bytes& file, const std::string& options);

// Reads the bytes as a .jpg file with ReadImage (with `progress` as its
// progress window, or none); the picture of the image when one came, which
// is freed. Expects an image exactly when the code is 0.
ErrorCode ReadJpegBytes(const Bytes& file, RgbPicture* picture = nullptr, HWND progress = nullptr);

// djpeg's pixels of a file: the same integer transform and sample repetition.
bool DjpegPicture(const std::string& path, RgbPicture* picture);

// Offset of the 0xFF of the first segment with marker `code` ahead of the
// entropy-coded data (SOS itself may be asked for); npos when there is none.
size_t FindSegment(const Bytes& file, uint8_t code);
// The segment's whole length: its marker, length field and contents.
size_t SegmentBytes(const Bytes& file, size_t at);
// Offsets of every segment start ahead of the entropy-coded data, and the
// first byte of that data.
std::vector<size_t> SegmentStarts(const Bytes& file);

// Largest difference per channel, PSNR and the share of samples more than 1
// apart; and the decoder's tolerance against djpeg (grey files are held
// closer).
struct Agreement {
    int largest = 0;
    double psnr = 0;
    double offByMore = 0;
};
Agreement Compare(const RgbPicture& ours, const RgbPicture& peer);
void ExpectAgreement(const RgbPicture& ours, const RgbPicture& peer, bool grey, const std::string& what);

}  // namespace jpegtest
