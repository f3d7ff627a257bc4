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
    // A progressive frame: its blocks come from the store, and the rows'
    // progress starts where that of the scans ended.
    const JpegCoefficients* coefficients = nullptr;
    unsigned progressFrom = 0;

    ScanDecoder(JpegHeaders& h, JpegInput& i, HWND p) : headers(h), input(i), progressWindow(p) {}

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
        mcusPerRow = ((DWORD)h.width + 8 * h.maxH - 1) / (8 * h.maxH);
        mcuRows = ((DWORD)h.height + 8 * h.maxV - 1) / (8 * h.maxV);
        int blocks = 0;
        for (int index = 0; index < count; ++index) {
            JpegComponent& component = h.component[index];
            component.mcuWidth = component.h;
            component.mcuHeight = component.v;
            component.paddedWidth = RoundUp(component.trueWidth, 8 * component.h);
            component.paddedHeight = RoundUp(component.trueHeight, 8 * component.v);
            if (component.paddedWidth != mcusPerRow * 8 * component.h) return ERR_JPEG_NO_WIDTH;
            blocks += component.h * component.v;
            if (blocks > MAX_BLOCKS_IN_MCU) return ERR_JPEG_SAMPLING_TOO_LARGE;
        }
        decoded = count;
    }
    for (int index = 0; index < decoded; ++index) {
        const JpegComponent& component = h.component[index];
        // Each pass holds v block rows of the component.
        RETURN_IF_FAILED(band[index].Allocate(component.paddedWidth * 8 * (DWORD)component.v));
        DeriveHuffmanTable(h.dc(component.dcTable));
        DeriveHuffmanTable(h.ac(component.acTable));
    }
    return ERR_NONE;
}

ErrorCode ScanDecoder::DecodeInto(JpegBitReader& reader, int index, DWORD blockRow, DWORD blockColumn,
                                  int16_t* lastDc, BYTE* out, size_t bandStride) {
    const JpegComponent& component = headers.component[index];
    int16_t block[jpeg::BLOCK_SIZE];
    bool onlyDc = false;
    if (coefficients)
        coefficients->Dequantise(index, blockRow, blockColumn, block, &onlyDc);
    else
        RETURN_IF_FAILED(DecodeBlock(reader, headers.dc(component.dcTable), headers.ac(component.acTable),
                                     JpegQuantTable(component.quantTable), &lastDc[index], block, &onlyDc));
    if (onlyDc)
        InverseDctDcBlock(block[0], out, bandStride);
    else
        InverseDctBlock(block, out, bandStride);
    return ERR_NONE;
}

ErrorCode RestartIfDue(JpegInput& input, JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc,
                       int components) {
    if (restart.interval == 0) return ERR_NONE;
    if (restart.toGo == 0) RETURN_IF_FAILED(ProcessRestart(input, reader, restart, lastDc, components));
    --restart.toGo;
    return ERR_NONE;
}

ErrorCode ScanDecoder::DecodeInterleaved(JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc) {
    for (DWORD row = 0; row < mcuRows && stored < headers.height; ++row) {
        for (DWORD mcu = 0; mcu < mcusPerRow; ++mcu) {
            RETURN_IF_FAILED(RestartIfDue(input, reader, restart, lastDc, decoded));
            for (int index = 0; index < decoded; ++index) {
                const JpegComponent& component = headers.component[index];
                const size_t bandStride = component.paddedWidth;
                for (int r = 0; r < component.mcuHeight; ++r)
                    for (int c = 0; c < component.mcuWidth; ++c) {
                        BYTE* out = band[index].data() + (size_t)8 * r * bandStride +
                                    (size_t)8 * (mcu * component.mcuWidth + c);
                        RETURN_IF_FAILED(DecodeInto(reader, index, row * component.mcuHeight + r,
                                                    mcu * component.mcuWidth + c, lastDc, out, bandStride));
                    }
            }
        }
        RETURN_IF_FAILED(StoreBand());
    }
    return ERR_NONE;
}

ErrorCode ScanDecoder::DecodeSingle(JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc) {
    const JpegComponent& component = headers.component[0];
    const size_t bandStride = component.paddedWidth;
    const int bandRows = 8 * component.v;
    for (DWORD pass = 0; stored < headers.height; ++pass) {
        for (int blockRow = 0; blockRow < component.v; ++blockRow) {
            BYTE* rowStart = band[0].data() + (size_t)8 * blockRow * bandStride;
            if ((DWORD)pass * component.v + blockRow >= mcuRows) {
                // Past the last block row: the last decoded sample row again.
                const int last = (8 * blockRow + bandRows - 1) % bandRows;
                for (int line = 0; line < 8; ++line)
                    std::memmove(rowStart + line * bandStride, band[0].data() + last * bandStride, bandStride);
                continue;
            }
            for (DWORD mcu = 0; mcu < mcusPerRow; ++mcu) {
                RETURN_IF_FAILED(RestartIfDue(input, reader, restart, lastDc, 1));
                RETURN_IF_FAILED(DecodeInto(reader, 0, pass * component.v + blockRow, mcu, lastDc,
                                            rowStart + (size_t)8 * mcu, bandStride));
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
        hFactor[index] = h.maxH / component.h;
        vFactor[index] = h.maxV / component.v;
    }
    const DWORD width = h.width;
    DWORD rows = 8u * h.maxV;
    if (rows > h.height - stored) rows = h.height - stored;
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
        BYTE* target = bits + (size_t)(h.height - 1 - stored) * stride;
        if (halfWidthChroma) {
            const size_t chromaRow = (size_t)(y / vFactor[1]);
            const bool twoRows = vFactor[1] == 2 && y + 1 < rows;
            const BYTE* luma = band[0].data() + (size_t)y * h.component[0].paddedWidth;
            ConvertYCbCrHalfWidth(*tables, luma, twoRows ? luma + h.component[0].paddedWidth : nullptr,
                                  band[1].data() + chromaRow * h.component[1].paddedWidth,
                                  band[2].data() + chromaRow * h.component[2].paddedWidth, target,
                                  twoRows ? target - stride : nullptr, width);
            const DWORD done = twoRows ? 2 : 1;
            y += done;
            stored += done;
            continue;
        }
        const BYTE* samples[JPEG_MAX_COMPONENTS] = {zeros, zeros, zeros};
        for (int index = 0; index < decoded; ++index) {
            const BYTE* source = band[index].data() + (size_t)(y / vFactor[index]) * h.component[index].paddedWidth;
            samples[index] = RepeatSamples(source, hFactor[index], scratch.data() + (size_t)index * width, width);
        }
        if (colour)
            ConvertYCbCrRow(*tables, samples[0], samples[1], samples[2], target, width);
        else
            std::memcpy(target, samples[0], width);
        ++y;
        ++stored;
    }
    return ReportPieceProgress(progressWindow, stored, h.height, progressFrom, 100 - progressFrom);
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
        if (component.h < 1 || component.h > 3 || component.v < 1 || component.v > 3)
            return ERR_JPEG_UNSUPPORTED_SAMPLING;
        if (component.h > headers.maxH) headers.maxH = component.h;
        if (component.v > headers.maxV) headers.maxV = component.v;
    }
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
    RETURN_IF_FAILED(scan.scratch.Allocate((JPEG_MAX_COMPONENTS + 1) * (DWORD)headers.width));
    scan.colour = headers.colorSpace == JPEG_COLOR_YCBCR;
    RETURN_IF_FAILED(target.Create(headers.width, headers.height, scan.colour, &scan.bits, &scan.stride));
    return scan.Decode();
}
