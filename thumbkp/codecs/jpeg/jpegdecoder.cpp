/*
 * Decodes a JPEG from a byte source into the bottom-up pixel buffer its target creates. DecodeJpeg
 * reads the headers, settles the reduced size with the target and runs a ScanDecoder, which fills
 * one band of sample rows per component and has StoreBand upsample and convert it before the next
 * band overwrites it. Sequential blocks come straight from the bit reader, while a progressive
 * frame first gathers its scans in a coefficient store and then takes the same path. The `stored`
 * count carries the position in the image from band to band and ends the decode.
 */
#include "thumbkp/codecs/jpeg/jpegdecoder.h"

#include <cstring>

#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/jpeg/jpegcolor.h"
#include "thumbkp/codecs/jpeg/jpegconstants.h"
#include "thumbkp/codecs/jpeg/jpeghuffman.h"
#include "thumbkp/codecs/jpeg/jpegidct.h"
#include "thumbkp/codecs/jpeg/jpegmarkers.h"
#include "thumbkp/codecs/jpeg/jpegprogressive.h"

namespace {

// The JPEG standard's limit for an interleaved MCU; luma at 2x2 with two chroma components at 1x1
// takes 4 + 1 + 1 = 6.
constexpr int MAX_BLOCKS_IN_MCU = 10;

DWORD RoundUp(DWORD value, DWORD multiple) { return (value + multiple - 1) / multiple * multiple; }

// The first scan's geometry and the buffers of its decoding.
struct ScanDecoder {
    JpegHeaders& headers;
    JpegInput& input;
    HWND progressWindow;
    BYTE* bits = nullptr;  // the image's bottom row
    size_t stride = 0;
    bool colour = false;

    int decoded = 0;  // components decoded: the first `decoded` of the frame
    DWORD mcusPerRow = 0;
    DWORD mcuRows = 0;
    WorkBuffer band[JPEG_MAX_COMPONENTS];  // sample rows of one row of MCUs
    WorkBuffer scratch;                     // rows at the image's width
    JpegColorTables* tables = nullptr;
    DWORD stored = 0;  // image rows stored so far
    // A reduced decode: the image is `reduction` times smaller, each block
    // giving side[index] x side[index] samples (8 / reduction, or more for a
    // subsampled component, which then needs less upsampling).
    int reduction = 1;
    DWORD outWidth = 0;
    DWORD outHeight = 0;
    int side[JPEG_MAX_COMPONENTS] = {8, 8, 8};
    size_t bandStride[JPEG_MAX_COMPONENTS] = {};
    // A progressive frame: its blocks come from the store, and the rows'
    // progress starts where that of the scans ended.
    const JpegCoefficients* coefficients = nullptr;
    unsigned progressFrom = 0;

    ScanDecoder(JpegHeaders& h, JpegInput& i, HWND p) : headers(h), input(i), progressWindow(p) {}

    void ReduceSides();
    ErrorCode SetUp(int count);
    ErrorCode Decode();
    ErrorCode DecodeInterleaved(JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc);
    ErrorCode DecodeSingle(JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc);
    ErrorCode DecodeInto(JpegBitReader& reader, int index, DWORD blockRow, DWORD blockColumn, int16_t* lastDc,
                         BYTE* out, size_t bandStride);
    ErrorCode StoreBand();
};

// Sets up a scan of the frame's first `count` components.
ErrorCode ScanDecoder::SetUp(int count) {
    JpegHeaders& h = headers;
    if (count == 1) {
        // A lone component is stored block by block whatever its sampling factors, so the padding
        // stops at the next multiple of 8: 17 samples become 24, three blocks.
        JpegComponent& component = h.component[0];
        component.mcuWidth = component.mcuHeight = 1;
        component.paddedWidth = RoundUp(component.trueWidth, 8);
        component.paddedHeight = RoundUp(component.trueHeight, 8);
        mcusPerRow = component.paddedWidth / 8;
        mcuRows = component.paddedHeight / 8;
        decoded = 1;
    } else {
        // The scan's components are taken to be the frame's first ones.
        if (count > h.components) return ERR_JPEG_TOO_MANY_COMPONENTS;
        // Rounded up so that a partial MCU at the edge counts: width 100 with maxH 2 gives 115 /
        // 16 = 7 MCUs, covering 112 pixels.
        mcusPerRow = ((DWORD)h.width + 8 * h.maxH - 1) / (8 * h.maxH);
        mcuRows = ((DWORD)h.height + 8 * h.maxV - 1) / (8 * h.maxV);
        int blocks = 0;
        for (int index = 0; index < count; ++index) {
            JpegComponent& component = h.component[index];
            component.mcuWidth = component.h;
            component.mcuHeight = component.v;
            component.paddedWidth = RoundUp(component.trueWidth, 8 * component.h);
            component.paddedHeight = RoundUp(component.trueHeight, 8 * component.v);
            // DecodeInterleaved writes mcusPerRow * h blocks across a band row sized from
            // paddedWidth; if the two differed, blocks would land in the wrong sample rows or past
            // the band.
            if (component.paddedWidth != mcusPerRow * 8 * component.h) return ERR_JPEG_NO_WIDTH;
            blocks += component.h * component.v;
            if (blocks > MAX_BLOCKS_IN_MCU) return ERR_JPEG_SAMPLING_TOO_LARGE;
        }
        decoded = count;
    }
    ReduceSides();
    for (int index = 0; index < decoded; ++index) {
        const JpegComponent& component = h.component[index];
        bandStride[index] = component.paddedWidth / 8 * side[index];
        // Each pass holds v block rows of the component.
        RETURN_IF_FAILED(band[index].Allocate((DWORD)bandStride[index] * side[index] * (DWORD)component.v));
        DeriveHuffmanTable(h.dc(component.dcTable));
        DeriveHuffmanTable(h.ac(component.acTable));
    }
    return ERR_NONE;
}

// Each block side is 8 / reduction, doubled for a component sampled at half
// the rate or less in both directions while it stays within 8 (its samples
// then stand for fewer pixels).
void ScanDecoder::ReduceSides() {
    // At reduction 4 with chroma halved both ways, luma stays at side 2 and chroma grows to 4,
    // which already matches the reduced image's resolution. With chroma halved across alone,
    // `down` is 1 and nothing grows, since blocks stay square.
    const int reduced = 8 / reduction;
    for (int index = 0; index < decoded; ++index) {
        const JpegComponent& component = headers.component[index];
        int grown = reduced;
        if (headers.maxH % component.h == 0 && headers.maxV % component.v == 0) {
            const int across = headers.maxH / component.h, down = headers.maxV / component.v;
            for (int grow = 2; reduced * grow <= 8 && across % grow == 0 && down % grow == 0; grow *= 2)
                grown = reduced * grow;
        }
        side[index] = grown;
    }
}

ErrorCode ScanDecoder::DecodeInto(JpegBitReader& reader, int index, DWORD blockRow, DWORD blockColumn,
                                  int16_t* lastDc, BYTE* out, size_t bandStride) {
    const JpegComponent& component = headers.component[index];
    int16_t block[jpeg::BLOCK_SIZE];
    bool onlyDc = false;
    if (coefficients) {
        // The block's position matters just on this path; the reader's paths take whatever block
        // comes next in the stream, so callers must ask in stream order.
        coefficients->Dequantise(index, blockRow, blockColumn, block, &onlyDc);
    } else if (side[index] == 1) {
        // One sample a block: the DC coefficient alone.
        RETURN_IF_FAILED(DecodeBlockDc(reader, headers.dc(component.dcTable), headers.ac(component.acTable),
                                       JpegQuantTable(component.quantTable), &lastDc[index], block));
        onlyDc = true;
    } else {
        RETURN_IF_FAILED(DecodeBlock(reader, headers.dc(component.dcTable), headers.ac(component.acTable),
                                     JpegQuantTable(component.quantTable), &lastDc[index], block, &onlyDc));
    }
    InverseDctReducedBlock(block, onlyDc, side[index], out, bandStride);
    return ERR_NONE;
}

// Called before each MCU, so with an interval of 4 the restart is handled ahead of the fifth MCU
// and none is looked for after the scan's last. ProcessRestart must refill toGo, as the decrement
// follows at once.
ErrorCode RestartIfDue(JpegInput& input, JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc,
                       int components) {
    if (restart.interval == 0) return ERR_NONE;
    if (restart.toGo == 0) RETURN_IF_FAILED(ProcessRestart(input, reader, restart, lastDc, components));
    --restart.toGo;
    return ERR_NONE;
}

ErrorCode ScanDecoder::DecodeInterleaved(JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc) {
    for (DWORD row = 0; row < mcuRows && stored < outHeight; ++row) {
        for (DWORD mcu = 0; mcu < mcusPerRow; ++mcu) {
            RETURN_IF_FAILED(RestartIfDue(input, reader, restart, lastDc, decoded));
            // These loops follow the order in which the stream interleaves blocks: component by
            // component, each one's blocks left to right, then top to bottom. Another order would
            // put blocks in the wrong places and mix up the DC predictions.
            for (int index = 0; index < decoded; ++index) {
                const JpegComponent& component = headers.component[index];
                const size_t stride = bandStride[index];
                const size_t blockSide = side[index];
                for (int r = 0; r < component.mcuHeight; ++r)
                    for (int c = 0; c < component.mcuWidth; ++c) {
                        // With side 8 and 2x2 blocks an MCU, block r = 1, c = 1 of MCU 3 starts at
                        // band row 8, column 8 * (3 * 2 + 1) = 56.
                        BYTE* out = band[index].data() + blockSide * r * stride +
                                    blockSide * (mcu * component.mcuWidth + c);
                        RETURN_IF_FAILED(DecodeInto(reader, index, row * component.mcuHeight + r,
                                                    mcu * component.mcuWidth + c, lastDc, out, stride));
                    }
            }
        }
        RETURN_IF_FAILED(StoreBand());
    }
    return ERR_NONE;
}

ErrorCode ScanDecoder::DecodeSingle(JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc) {
    const JpegComponent& component = headers.component[0];
    const size_t stride = bandStride[0];
    const int blockSide = side[0];
    // An MCU is one block here, yet the band still holds v block rows, because StoreBand takes 8 /
    // reduction * maxV image rows from it at a time.
    const int bandRows = blockSide * component.v;
    for (DWORD pass = 0; stored < outHeight; ++pass) {
        for (int blockRow = 0; blockRow < component.v; ++blockRow) {
            BYTE* rowStart = band[0].data() + (size_t)blockSide * blockRow * stride;
            // mcuRows counts block rows and need not be a multiple of v: 20 sample rows make 3
            // block rows, so with v = 2 the second pass has no data for its lower half.
            if ((DWORD)pass * component.v + blockRow >= mcuRows) {
                // Past the last block row: the last decoded sample row again.
                const int last = (blockSide * blockRow + bandRows - 1) % bandRows;
                // `last` is the sample row just above this block row, wrapping to the band's
                // bottom row, left from the pass before, when blockRow is 0: with 16 band rows it
                // is 7 for blockRow 1 and 15 for blockRow 0. With v = 1 a row can be copied onto
                // itself, which memmove allows.
                for (int line = 0; line < blockSide; ++line)
                    std::memmove(rowStart + line * stride, band[0].data() + last * stride, stride);
                continue;
            }
            for (DWORD mcu = 0; mcu < mcusPerRow; ++mcu) {
                RETURN_IF_FAILED(RestartIfDue(input, reader, restart, lastDc, 1));
                RETURN_IF_FAILED(DecodeInto(reader, 0, pass * component.v + blockRow, mcu, lastDc,
                                            rowStart + (size_t)blockSide * mcu, stride));
            }
        }
        RETURN_IF_FAILED(StoreBand());
    }
    return ERR_NONE;
}

// Upsamples and converts the band's rows and stores them, top row first,
// then reports progress.
ErrorCode ScanDecoder::StoreBand() {
    const JpegHeaders& h = headers;
    int vFactor[JPEG_MAX_COMPONENTS] = {};
    int hFactor[JPEG_MAX_COMPONENTS] = {};
    for (int index = 0; index < decoded; ++index) {
        const JpegComponent& component = h.component[index];
        if (h.maxH % component.h != 0 || h.maxV % component.v != 0) return ERR_JPEG_FRACTIONAL_SAMPLING;
        // A component's larger blocks of a reduced decode stand for fewer
        // pixels.
        const int grown = side[index] * reduction / 8;
        // At reduction 4 a chroma block grown to side 4 gives grown = 2, so a component at half
        // the rate ends with factor 2 / 2 = 1 and is not repeated.
        hFactor[index] = h.maxH / component.h / grown;
        vFactor[index] = h.maxV / component.v / grown;
    }
    const DWORD width = outWidth;
    DWORD rows = 8u / reduction * h.maxV;
    // The last band is cut to the image: at height 100 and 16 rows a band, six bands store 96 rows
    // and the seventh 4. Without the cut, the row address below would leave the image.
    if (rows > outHeight - stored) rows = outHeight - stored;
    // Scratch: one row per component, and a row of zeros for the components
    // the scan does not hold.
    BYTE* zeros = scratch.data() + (size_t)JPEG_MAX_COMPONENTS * width;
    // The usual layouts, luma at full size and both chroma components at
    // half the width (and perhaps half the height), convert without
    // repeating the chroma samples.
    const bool halfWidthChroma = colour && decoded == 3 && hFactor[0] == 1 && vFactor[0] == 1 &&
                                 hFactor[1] == 2 && hFactor[2] == 2 && vFactor[1] == vFactor[2] &&
                                 vFactor[1] <= 2;
    for (DWORD y = 0; y < rows;) {
        // Rows lie bottom-up: the first stored row of a 100-row image goes to offset 99 * stride.
        BYTE* target = bits + (size_t)(outHeight - 1 - stored) * stride;
        if (halfWidthChroma) {
            const size_t chromaRow = (size_t)(y / vFactor[1]);
            // With chroma halved downwards, y stays even, so rows y and y + 1 share chroma row y /
            // 2. An odd last row goes alone, with null for the second row.
            const bool twoRows = vFactor[1] == 2 && y + 1 < rows;
            const BYTE* luma = band[0].data() + (size_t)y * bandStride[0];
            ConvertYCbCrHalfWidth(*tables, luma, twoRows ? luma + bandStride[0] : nullptr,
                                  band[1].data() + chromaRow * bandStride[1],
                                  band[2].data() + chromaRow * bandStride[2], target,
                                  twoRows ? target - stride : nullptr, width);
            const DWORD done = twoRows ? 2 : 1;
            y += done;
            stored += done;
            continue;
        }
        // Components beyond `decoded` keep the zeros row, which Allocate cleared and which
        // RepeatSamples never reaches, as it fills the rows before it.
        const BYTE* samples[JPEG_MAX_COMPONENTS] = {zeros, zeros, zeros};
        for (int index = 0; index < decoded; ++index) {
            const BYTE* source = band[index].data() + (size_t)(y / vFactor[index]) * bandStride[index];
            samples[index] = RepeatSamples(source, hFactor[index], scratch.data() + (size_t)index * width, width);
        }
        if (colour)
            ConvertYCbCrRow(*tables, samples[0], samples[1], samples[2], target, width);
        else
            std::memcpy(target, samples[0], width);
        ++y;
        ++stored;
    }
    return ReportPieceProgress(progressWindow, stored, outHeight, progressFrom, 100 - progressFrom);
}

ErrorCode ScanDecoder::Decode() {
    JpegBitReader reader(input);
    JpegRestartState restart;
    int16_t lastDc[JPEG_MAX_SCAN_COMPONENTS] = {};
    if (headers.progressive) {
        // Every scan into the store, then its blocks made into rows as one
        // sequential scan of all the frame's components would make them.
        RETURN_IF_FAILED(SetUp(headers.components));
        JpegCoefficients store;
        RETURN_IF_FAILED(store.Allocate(headers));
        RETURN_IF_FAILED(DecodeProgressiveScans(progressWindow, input, reader, headers, store));
        // The store lives on this stack frame, so the pointer is good just for the decode calls
        // below.
        coefficients = &store;
        progressFrom = 50;
        if (decoded == 1) return DecodeSingle(reader, restart, lastDc);
        return DecodeInterleaved(reader, restart, lastDc);
    }
    RETURN_IF_FAILED(SetUp(headers.scanComponents));
    restart.interval = restart.toGo = headers.restartInterval;
    if (headers.scanComponents == 1) return DecodeSingle(reader, restart, lastDc);
    return DecodeInterleaved(reader, restart, lastDc);
}

ErrorCode ReadHeaders(JpegInput& input, JpegHeaders& headers) {
    // The first byte: 0xFF is taken, 0xD8 left for the marker search to pass.
    const BYTE first = input.Peek();
    if (first == 0xFF)
        input.Next();
    else if (first != jpeg::MARKER_SOI)
        return ERR_BAD_JPEG;
    headers.restartInterval = 0;
    BYTE marker = 0;
    RETURN_IF_FAILED(ReadMarkers(input, headers, &marker));
    if (marker != jpeg::MARKER_SOF0 && marker != jpeg::MARKER_SOF1 && marker != jpeg::MARKER_SOF2)
        return ERR_JPEG_UNSUPPORTED_SOF;
    headers.progressive = marker == jpeg::MARKER_SOF2;
    RETURN_IF_FAILED(ReadFrameHeader(input, headers));
    if (headers.components == 1)
        headers.colorSpace = JPEG_COLOR_GREY;
    else if (headers.components == 3)
        headers.colorSpace = JPEG_COLOR_YCBCR;
    else
        return ERR_JPEG_UNKNOWN_COLORSPACE;
    RETURN_IF_FAILED(ReadMarkers(input, headers, &marker));
    if (marker != jpeg::MARKER_SOS) return ERR_JPEG_UNEXPECTED_MARKER;
    RETURN_IF_FAILED(ReadScanHeader(input, headers));
    for (int index = 0; index < headers.components; ++index) {
        const JpegComponent& component = headers.component[index];
        // Later steps divide by these factors and by their maxima, so zero must be refused before
        // the sizes are worked out.
        if (component.h < 1 || component.h > 3 || component.v < 1 || component.v > 3)
            return ERR_JPEG_UNSUPPORTED_SAMPLING;
        if (component.h > headers.maxH) headers.maxH = component.h;
        if (component.v > headers.maxV) headers.maxV = component.v;
    }
    // A second pass, since the sizes need the largest factors of the whole frame: width 101 at h =
    // 1, maxH = 2 gives 102 / 2 = 51 samples.
    for (int index = 0; index < headers.components; ++index) {
        JpegComponent& component = headers.component[index];
        component.trueWidth = ((DWORD)headers.width * component.h + headers.maxH - 1) / headers.maxH;
        component.trueHeight = ((DWORD)headers.height * component.v + headers.maxV - 1) / headers.maxV;
    }
    return ERR_NONE;
}

}  // namespace

ErrorCode DecodeJpeg(HWND progressWindow, JpegByteSource& source, JpegImageTarget& target) {
    JpegHeaders headers;
    WorkBuffer huffman;
    // headers.huffman points into this buffer, which therefore has to outlive the decode.
    RETURN_IF_FAILED(huffman.Allocate((DWORD)(2 * JPEG_TABLES * sizeof(JpegHuffmanTable))));
    headers.huffman = huffman.as<JpegHuffmanTable>();
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);
    JpegInput input(source);
    RETURN_IF_FAILED(input.Begin());
    RETURN_IF_FAILED(ReadHeaders(input, headers));

    ScanDecoder scan(headers, input, progressWindow);
    WorkBuffer tables;
    RETURN_IF_FAILED(tables.Allocate((DWORD)sizeof(JpegColorTables)));
    scan.tables = tables.as<JpegColorTables>();
    BuildColorTables(*scan.tables);
    // Sized by the full width, which also covers a reduced image's rows: one per component plus
    // the row of zeros.
    RETURN_IF_FAILED(scan.scratch.Allocate((JPEG_MAX_COMPONENTS + 1) * (DWORD)headers.width));
    scan.colour = headers.colorSpace == JPEG_COLOR_YCBCR;
    // The target hears the orientation before it is asked for a reduction or a buffer, so both can
    // depend on it.
    target.NoteOrientation(headers.orientation);
    const int reduction = target.Reduction(headers.width, headers.height);
    // Other answers leave the reduction at 1, since 8 / reduction must be a whole block side.
    if (reduction == 2 || reduction == 4 || reduction == 8) scan.reduction = reduction;
    scan.outWidth = ((DWORD)headers.width + scan.reduction - 1) / scan.reduction;
    scan.outHeight = ((DWORD)headers.height + scan.reduction - 1) / scan.reduction;
    RETURN_IF_FAILED(target.Create(scan.outWidth, scan.outHeight, scan.colour, &scan.bits, &scan.stride));
    return scan.Decode();
}
