/*
 * Turns the marker segments of a JPEG stream into fields of JpegHeaders and into the thread's
 * quantisation tables. ReadMarkers loops over FindMarker, applies table, restart and application
 * segments as they come, and hands frame, scan, start and end codes back to its caller. The caller
 * then calls ReadFrameHeader or ReadScanHeader while the input stands right behind that code. The
 * frame header has to come first, because the scan header looks its selectors up among the
 * recorded frame components.
 */
#include "thumbkp/codecs/jpeg/jpegmarkers.h"

#include <cstring>

#include "thumbkp/codecs/jpeg/jpegconstants.h"
#include "thumbkp/codecs/jpeg/jpegexif.h"

namespace {

// One set per thread: the scan decodes on several threads at once, and each
// decoding keeps the tables its thread's last file left.
thread_local WORD quantTables[JPEG_TABLES][jpeg::BLOCK_SIZE];

// The code of the next marker: the byte behind a run of 0xFF that is not
// 0x00. 309 when the file ends first.
ErrorCode FindMarker(JpegInput& input, BYTE* marker) {
    for (;;) {
        BYTE value = 0;
        do {
            if (input.AtEnd()) return ERR_BAD_JPEG;
            value = input.Next();
        } while (value != 0xFF);
        // Any number of 0xFF bytes may stand before the code: FF FF DB gives DB. FF 00 is a data
        // byte, not a marker, so the outer loop searches on.
        do {
            if (input.AtEnd()) return ERR_BAD_JPEG;
            value = input.Next();
        } while (value == 0xFF);
        if (value != 0) {
            *marker = value;
            return ERR_NONE;
        }
    }
}

ErrorCode DefineHuffmanTables(JpegInput& input, JpegHeaders& headers) {
    // The length counts its own two bytes. A segment of length 31 leaves 29, which is one table of
    // 17 + 12 bytes.
    int32_t remaining = (int32_t)(WORD)(input.NextWord() - 2);
    while (remaining > 0) {
        const BYTE number = input.Next();
        BYTE bits[17] = {};
        int sum = 0;
        for (int length = 1; length <= 16; ++length) {
            bits[length] = input.Next();
            sum += bits[length];
        }
        // Sixteen counts of up to 255 could add up to 4080, so the sum is checked before it
        // indexes the 256 values.
        if (sum > 256) return ERR_JPEG_CORRUPT_HUFFMAN;
        BYTE values[256] = {};
        for (int index = 0; index < sum; ++index) values[index] = input.Next();
        remaining -= 17 + sum;
        // Bit 0x10 selects the AC tables: 0x11 is AC table 1. 0x20 lacks that bit, gives table 32
        // and is refused below.
        const bool isAc = (number & 0x10) != 0;
        const int table = isAc ? number - 16 : number;
        if (table < 0 || table >= JPEG_TABLES) return ERR_JPEG_BAD_HUFFMAN_INDEX;
        JpegHuffmanTable& target = isAc ? headers.ac(table) : headers.dc(table);
        // Only the raw counts and values are stored; a progressive scan derives its decoding table
        // from them in SetUp.
        std::memcpy(target.bits, bits, sizeof bits);
        std::memcpy(target.huffval, values, sizeof values);
    }
    return ERR_NONE;
}

ErrorCode DefineQuantTables(JpegInput& input) {
    int32_t remaining = (int32_t)(WORD)(input.NextWord() - 2);
    while (remaining > 0) {
        const BYTE head = input.Next();
        const int number = head & 15;
        const int precision = head >> 4;
        if (number >= JPEG_TABLES) return ERR_JPEG_BAD_QUANT_INDEX;
        for (int k = 0; k < jpeg::BLOCK_SIZE; ++k)
            quantTables[number][k] = precision == 0 ? input.Next() : input.NextWord();
        // One head byte and 64 single-byte entries; 16-bit entries take 64 bytes more, 129 in all.
        remaining -= 65;
        if (precision != 0) remaining -= 64;
    }
    return ERR_NONE;
}

ErrorCode DefineRestartInterval(JpegInput& input, JpegHeaders& headers) {
    if (input.NextWord() != 4) return ERR_JPEG_BAD_RESTART_LENGTH;
    headers.restartInterval = input.NextWord();
    return ERR_NONE;
}

ErrorCode CheckJfif(JpegInput& input, JpegHeaders& headers) {
    DWORD remaining = (WORD)(input.NextWord() - 2);
    if (remaining >= 14) {
        BYTE identifier[14];
        for (BYTE& value : identifier) value = input.Next();
        remaining -= 14;
        // Five bytes are compared, so the zero that ends the name must match too.
        if (std::memcmp(identifier, "JFIF", 5) == 0) {
            if (identifier[5] != 1) return ERR_JPEG_UNKNOWN_JFIF_VERSION;
            if (headers.colorSpace == JPEG_COLOR_UNKNOWN) headers.colorSpace = JPEG_COLOR_YCBCR;
        }
    }
    // Passes whatever follows the 14 bytes, or the whole payload when it is shorter than that.
    input.Skip(remaining);
    return ERR_NONE;
}

bool IsReturnedMarker(BYTE code) {
    // DHT and DAC lie inside the SOF code range but are no frames. ReadMarkers handles the first
    // and skips the second by its length.
    if (code >= jpeg::MARKER_SOF0 && code <= jpeg::MARKER_SOF15)
        return code != jpeg::MARKER_DHT && code != jpeg::MARKER_DAC;
    return code == jpeg::MARKER_SOI || code == jpeg::MARKER_EOI || code == jpeg::MARKER_SOS;
}

}  // namespace

// The number is not checked here and must be 0 to 3, which ReadFrameHeader ensures for the
// components it records. A later DQT on this thread overwrites the table, so a caller that needs
// the values longer has to copy them.
WORD* JpegQuantTable(int number) { return quantTables[number]; }

ErrorCode ReadMarkers(JpegInput& input, JpegHeaders& headers, BYTE* marker) {
    for (;;) {
        BYTE code = 0;
        RETURN_IF_FAILED(FindMarker(input, &code));
        // These markers carry no length field, so they cannot be skipped like the segments below.
        if (code == jpeg::MARKER_TEM || (code >= jpeg::MARKER_RST0 && code <= jpeg::MARKER_RST7))
            return ERR_JPEG_UNEXPECTED_MARKER;
        if (IsReturnedMarker(code)) {
            *marker = code;
            return ERR_NONE;
        }
        switch (code) {
        case jpeg::MARKER_DHT: RETURN_IF_FAILED(DefineHuffmanTables(input, headers)); break;
        case jpeg::MARKER_DQT: RETURN_IF_FAILED(DefineQuantTables(input)); break;
        case jpeg::MARKER_DRI: RETURN_IF_FAILED(DefineRestartInterval(input, headers)); break;
        case jpeg::MARKER_APP0: RETURN_IF_FAILED(CheckJfif(input, headers)); break;
        case jpeg::MARKER_APP1: ReadExifSegment(input, &headers.orientation); break;
        default: {
            const WORD length = input.NextWord();
            // The length includes its own two bytes, already read; for 0 or 1 nothing more is
            // skipped.
            if (length >= 2) input.Skip(length - 2u);
        }
        }
    }
}

ErrorCode ReadFrameHeader(JpegInput& input, JpegHeaders& headers) {
    const WORD length = input.NextWord();
    const BYTE precision = input.Next();
    headers.height = input.NextWord();
    headers.width = input.NextWord();
    const int components = input.Next();
    BYTE quant[JPEG_MAX_COMPONENTS] = {};
    // More than three components are read past, never stored.
    for (int index = 0; index < components; ++index) {
        const BYTE id = input.Next();
        const BYTE sampling = input.Next();
        const BYTE table = input.Next();
        // Skipped only after the three reads, so the input stays in step with the component list.
        if (index >= JPEG_MAX_COMPONENTS) continue;
        JpegComponent& component = headers.component[index];
        component.id = id;
        component.h = sampling >> 4;
        component.v = sampling & 15;
        quant[index] = table;
    }
    if (headers.height == 0 || headers.width == 0 || components == 0) return ERR_JPEG_NO_IMAGE_INFO;
    if (precision != 8) return ERR_JPEG_PRECISION;
    // Eight fixed bytes and three per component: 17 for three components.
    if (length != 8 + 3 * components) return ERR_JPEG_BAD_SOF;
    if (components > JPEG_MAX_COMPONENTS) return ERR_JPEG_UNKNOWN_COLORSPACE;
    // Set only once the checks above have passed; ReadScanHeader searches this many entries.
    headers.components = components;
    for (int index = 0; index < components; ++index) {
        // The decoder has four tables.
        if (quant[index] >= JPEG_TABLES) return ERR_JPEG_BAD_QUANT_INDEX;
        headers.component[index].quantTable = quant[index];
    }
    return ERR_NONE;
}

ErrorCode ReadScanHeader(JpegInput& input, JpegHeaders& headers) {
    const WORD length = input.NextWord();
    const int count = input.Next();
    // Two length bytes, the count, three closing bytes and two per component: 12 for three
    // components.
    if (count == 0 || count > JPEG_MAX_SCAN_COMPONENTS || length != 6 + 2 * count)
        return ERR_JPEG_TOO_MANY_COMPONENTS;
    for (int entry = 0; entry < count; ++entry) {
        const BYTE selector = input.Next();
        const BYTE tables = input.Next();
        int match = -1;
        // The first component with the id wins when a frame repeats one.
        for (int index = 0; index < headers.components && match < 0; ++index)
            if (headers.component[index].id == selector) match = index;
        if (match < 0) return ERR_JPEG_TOO_MANY_COMPONENTS;
        // The decoder has four tables of each kind.
        if ((tables >> 4) >= JPEG_TABLES || (tables & 15) >= JPEG_TABLES) return ERR_JPEG_BAD_HUFFMAN_INDEX;
        // Each scan overwrites these numbers, so a component can use other tables in a later scan.
        headers.component[match].dcTable = tables >> 4;
        headers.component[match].acTable = tables & 15;
        headers.scanList[entry] = match;
    }
    headers.spectralStart = input.Next();
    headers.spectralEnd = input.Next();
    const BYTE approximation = input.Next();
    headers.approxHigh = approximation >> 4;
    headers.approxLow = approximation & 15;
    headers.scanComponents = count;
    return ERR_NONE;
}
