// Exif segments for the JPEG tests, written here: a TIFF structure whose first
// directory holds an Orientation tag among a few others, in either byte order,
// and its insertion into a JPEG file as an APP1 segment.
#pragma once

#include <cstdint>
#include <vector>

namespace exiftest {

typedef std::vector<uint8_t> Bytes;

inline void Put16(Bytes& bytes, size_t at, uint16_t value, bool bigEndian) {
    bytes[at + (bigEndian ? 0 : 1)] = (uint8_t)(value >> 8);
    bytes[at + (bigEndian ? 1 : 0)] = (uint8_t)value;
}
inline void Put32(Bytes& bytes, size_t at, uint32_t value, bool bigEndian) {
    Put16(bytes, at + (bigEndian ? 0 : 2), (uint16_t)(value >> 16), bigEndian);
    Put16(bytes, at + (bigEndian ? 2 : 0), (uint16_t)value, bigEndian);
}

// Offsets of the parts of OrientationTiff's structure.
constexpr size_t kDirectoryAt = 8;
constexpr size_t kEntryCount = 4;
constexpr size_t kOrientationEntryAt = kDirectoryAt + 2 + 12;  // the second entry
constexpr size_t kNextDirectoryAt = kDirectoryAt + 2 + 12 * kEntryCount;

// "II" or "MM", 42, the first directory at 8: Make ("Test", at an offset
// behind the directory), Orientation, XResolution (72/1, behind it too) and
// ResolutionUnit, then a next-directory offset of 0.
inline Bytes OrientationTiff(uint16_t orientation, bool bigEndian) {
    const size_t makeAt = kNextDirectoryAt + 4, resolutionAt = makeAt + 6;
    Bytes tiff(resolutionAt + 8, 0);
    tiff[0] = tiff[1] = bigEndian ? 'M' : 'I';
    Put16(tiff, 2, 42, bigEndian);
    Put32(tiff, 4, (uint32_t)kDirectoryAt, bigEndian);
    Put16(tiff, kDirectoryAt, (uint16_t)kEntryCount, bigEndian);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    } entries[kEntryCount] = {
        {0x010F, 2, 5, (uint32_t)makeAt},
        {0x0112, 3, 1, 0},
        {0x011A, 5, 1, (uint32_t)resolutionAt},
        {0x0128, 3, 1, 0},
    };
    for (size_t n = 0; n < kEntryCount; ++n) {
        const size_t at = kDirectoryAt + 2 + 12 * n;
        Put16(tiff, at, entries[n].tag, bigEndian);
        Put16(tiff, at + 2, entries[n].type, bigEndian);
        Put32(tiff, at + 4, entries[n].count, bigEndian);
        if (entries[n].type == 3)
            Put16(tiff, at + 8, n == 1 ? orientation : 2, bigEndian);  // SHORTs sit left in the field
        else
            Put32(tiff, at + 8, entries[n].value, bigEndian);
    }
    const char make[] = "Test";
    for (size_t k = 0; k < sizeof make; ++k) tiff[makeAt + k] = (uint8_t)make[k];
    Put32(tiff, resolutionAt, 72, bigEndian);
    Put32(tiff, resolutionAt + 4, 1, bigEndian);
    return tiff;
}

// `jpeg` with an APP1 segment of "Exif\0\0" and `tiff` (truncated to what a
// segment holds) behind its SOI, or behind its first segment when `afterFirst`
// (the JFIF APP0 of cjpeg's files).
inline Bytes WithExifSegment(const Bytes& jpeg, const Bytes& tiff, bool afterFirst = false) {
    const size_t room = 65533 - 6;
    const size_t kept = tiff.size() < room ? tiff.size() : room;
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.begin() + (ptrdiff_t)kept);
    const size_t length = segment.size() - 2;
    segment[2] = (uint8_t)(length >> 8);
    segment[3] = (uint8_t)length;
    size_t at = 2;
    if (afterFirst && jpeg.size() > 6 && jpeg[2] == 0xFF) at = 4 + ((size_t)jpeg[4] << 8 | jpeg[5]);
    Bytes file(jpeg.begin(), jpeg.begin() + (ptrdiff_t)at);
    file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), jpeg.begin() + (ptrdiff_t)at, jpeg.end());
    return file;
}

}  // namespace exiftest
