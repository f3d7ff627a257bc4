// The JPEG decoder's progressive process (SOF2, Huffman coded): the quantised
// coefficients of every block of the frame kept in a store through all the
// scans of the file, each scan adding a band of coefficients (spectral
// selection) or one more bit of them (successive approximation). The image is
// then made from the store as the sequential decoder makes it from one scan
// of all the frame's components.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/jpeg/jpeghuffman.h"
#include "thumbkp/codecs/jpeg/jpeginput.h"
#include "thumbkp/codecs/jpeg/jpegmarkers.h"

class JpegCoefficients {
public:
    // One buffer of 64 coefficients per block for each frame component, as
    // many blocks as its padded width and height hold (the components set up
    // for a scan of all of them). 309 when a buffer's size does not fit in 32
    // bits, 102 when it cannot be had.
    ErrorCode Allocate(const JpegHeaders& headers);

    // The block's coefficients in zig-zag order; 0 outside the component.
    int16_t* Block(int component, DWORD row, DWORD column) const;

    // Keeps the component's quantisation table: the one in force at the
    // first scan that holds the component.
    void TakeQuantTable(int component, const WORD* quant);

    // The block dequantised into natural order, each product cut to 16 bits
    // as the sequential decoder cuts it; *onlyDc says whether every AC
    // coefficient is 0. Zeros for a block outside the component.
    void Dequantise(int component, DWORD row, DWORD column, int16_t* block, bool* onlyDc) const;

private:
    WorkBuffer buffer_[JPEG_MAX_COMPONENTS];
    DWORD blocksWide_[JPEG_MAX_COMPONENTS] = {};
    DWORD blocksHigh_[JPEG_MAX_COMPONENTS] = {};
    WORD quant_[JPEG_MAX_COMPONENTS][64] = {};
    bool quantTaken_[JPEG_MAX_COMPONENTS] = {};
};

// Decodes the scan whose header `headers` holds and every scan after it into
// the store, until EOI. A file that ends early ends the image where its data
// ends: the blocks keep what the scans so far gave them, and an MCU whose bits
// are cut short keeps what it had before. 512 for a scan whose
// band or bits make no sense or for more than 500 scans, 520 for a component listed twice, 513 for more
// than 10 blocks in an MCU, 521 for a marker other than SOS or EOI between
// scans, 100 when the user chose not to go on or aborted. Progress goes from 0
// towards 50 over the scans.
ErrorCode DecodeProgressiveScans(HWND progressWindow, JpegInput& input, JpegBitReader& reader,
                                 JpegHeaders& headers, JpegCoefficients& store);
