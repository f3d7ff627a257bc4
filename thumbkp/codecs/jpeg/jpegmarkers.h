// The JPEG decoder's headers: the marker reader with the table, restart and
// JFIF segments it handles on its way, the frame header and the scan header.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/jpeg/jpeghuffman.h"
#include "thumbkp/codecs/jpeg/jpeginput.h"

constexpr int JPEG_MAX_COMPONENTS = 3;
constexpr int JPEG_MAX_SCAN_COMPONENTS = 4;
constexpr int JPEG_TABLES = 4;

enum JpegColorSpace { JPEG_COLOR_UNKNOWN, JPEG_COLOR_GREY, JPEG_COLOR_YCBCR };

struct JpegComponent {
    int id = 0;
    int h = 0;  // sampling factors
    int v = 0;
    int quantTable = 0;
    int dcTable = 0;
    int acTable = 0;
    // Samples before upsampling, and rounded up to whole MCUs of the component.
    DWORD trueWidth = 0;
    DWORD trueHeight = 0;
    DWORD paddedWidth = 0;
    DWORD paddedHeight = 0;
    int mcuWidth = 0;  // blocks of the component in one MCU
    int mcuHeight = 0;
};

// What the headers of one file say; made anew for every decode.
struct JpegHeaders {
    WORD width = 0;
    WORD height = 0;
    int components = 0;  // frame components, at most 3 recorded
    JpegColorSpace colorSpace = JPEG_COLOR_UNKNOWN;
    JpegComponent component[JPEG_MAX_COMPONENTS];
    int maxH = 1;
    int maxV = 1;
    int scanComponents = 0;
    int scanList[JPEG_MAX_SCAN_COMPONENTS] = {};  // frame component of each scan component
    // The scan's band of coefficients (zig-zag positions) and the bits it
    // refines: the sequential decoder reads past them, a progressive frame
    // (SOF2) takes its coefficients from many scans by them.
    bool progressive = false;
    int spectralStart = 0;
    int spectralEnd = 63;
    int approxHigh = 0;
    int approxLow = 0;
    WORD restartInterval = 0;
    // The Exif Orientation of the first Exif segment that gives one other
    // than 1 (1 without one).
    int orientation = 1;
    // DC tables 0 to 3, then AC tables 0 to 3 (zero-filled at the start).
    JpegHuffmanTable* huffman = nullptr;
    JpegHuffmanTable& dc(int number) const { return huffman[number]; }
    JpegHuffmanTable& ac(int number) const { return huffman[JPEG_TABLES + number]; }
};

// The four quantisation tables (zig-zag order) of the calling thread. They
// outlive a decode: a file without DQT segments uses what the last file read
// on the same thread left.
WORD* JpegQuantTable(int number);

// Finds the next marker and handles DHT, DQT, DRI, APP0, APP1 and the segments it
// skips, until a frame, scan, SOI or EOI marker, whose code goes to *marker.
// 521 for TEM and RSTn; 508 to 511 and 523 from the segments; 309 when the
// file ends first.
ErrorCode ReadMarkers(JpegInput& input, JpegHeaders& headers, BYTE* marker);

// The frame header behind SOF0, SOF1 or SOF2: 517, 525, 519, 522 in that order,
// then 509 for a quantisation table number above 3.
ErrorCode ReadFrameHeader(JpegInput& input, JpegHeaders& headers);

// The scan header behind SOS: 520 for a wrong length, 0 or more than 4
// components or a selector that names no frame component; 508 for a table
// number above 3. The band and the bits are recorded, not checked.
ErrorCode ReadScanHeader(JpegInput& input, JpegHeaders& headers);
