#include "thumbkp/codecs/jpeg/jpegexif.h"

#include <cstring>

#include "thumbkp/base/workbuffer.h"

namespace {

constexpr WORD TAG_ORIENTATION = 0x0112;
constexpr WORD TYPE_SHORT = 3;
constexpr size_t TIFF_HEADER_BYTES = 8;
constexpr size_t DIRECTORY_ENTRY_BYTES = 12;
const BYTE EXIF_IDENTIFIER[6] = {'E', 'x', 'i', 'f', 0, 0};

// The TIFF structure's numbers in its own byte order.
struct TiffBytes {
    const BYTE* data;
    size_t size;
    bool bigEndian;

    WORD Word(size_t at) const {
        return bigEndian ? (WORD)(data[at] << 8 | data[at + 1]) : (WORD)(data[at + 1] << 8 | data[at]);
    }
    DWORD Long(size_t at) const {
        const DWORD high = Word(at), low = Word(at + 2);
        return bigEndian ? high << 16 | low : low << 16 | high;
    }
};

}  // namespace

int ExifOrientation(const BYTE* tiff, size_t size) {
    if (!tiff || size < TIFF_HEADER_BYTES) return EXIF_ORIENTATION_UPRIGHT;
    TiffBytes bytes{tiff, size, false};
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bytes.bigEndian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return EXIF_ORIENTATION_UPRIGHT;
    if (bytes.Word(2) != 42) return EXIF_ORIENTATION_UPRIGHT;
    // The first directory: its count, then that many 12-byte entries, all
    // inside the structure (offsets counted from its start, in 64 bits so
    // that no sum wraps).
    const uint64_t directory = bytes.Long(4);
    if (directory < TIFF_HEADER_BYTES || directory + 2 > size) return EXIF_ORIENTATION_UPRIGHT;
    const uint64_t entries = bytes.Word((size_t)directory);
    if (directory + 2 + entries * DIRECTORY_ENTRY_BYTES > size) return EXIF_ORIENTATION_UPRIGHT;
    for (uint64_t index = 0; index < entries; ++index) {
        const size_t entry = (size_t)(directory + 2 + index * DIRECTORY_ENTRY_BYTES);
        if (bytes.Word(entry) != TAG_ORIENTATION) continue;
        // One SHORT, held in the first two bytes of the value field.
        if (bytes.Word(entry + 2) != TYPE_SHORT || bytes.Long(entry + 4) != 1) return EXIF_ORIENTATION_UPRIGHT;
        const WORD value = bytes.Word(entry + 8);
        return value >= 1 && value <= 8 ? value : EXIF_ORIENTATION_UPRIGHT;
    }
    return EXIF_ORIENTATION_UPRIGHT;
}

void ReadExifSegment(JpegInput& input, int* orientation) {
    const WORD length = input.NextWord();
    DWORD remaining = length >= 2 ? length - 2u : 0u;
    if (remaining < sizeof EXIF_IDENTIFIER || *orientation != EXIF_ORIENTATION_UPRIGHT) {
        input.Skip(remaining);
        return;
    }
    BYTE identifier[sizeof EXIF_IDENTIFIER];
    for (BYTE& value : identifier) value = input.Next();
    remaining -= sizeof EXIF_IDENTIFIER;
    WorkBuffer copy;
    if (std::memcmp(identifier, EXIF_IDENTIFIER, sizeof identifier) != 0 || remaining == 0 ||
        copy.Allocate(remaining) != ERR_NONE) {
        input.Skip(remaining);
        return;
    }
    // A file that ends inside the segment leaves zeros in the copy, as the
    // input gives past the end.
    size_t got = 0;
    while (got < remaining && !input.AtEnd()) copy.data()[got++] = input.Next();
    *orientation = ExifOrientation(copy.data(), got);
}
