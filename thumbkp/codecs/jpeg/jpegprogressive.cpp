#include "thumbkp/codecs/jpeg/jpegprogressive.h"

#include <cstring>

#include "thumbkp/base/progress.h"
#include "thumbkp/codecs/jpeg/jpegconstants.h"

// ---- the coefficient store --------------------------------------------------------

ErrorCode JpegCoefficients::Allocate(const JpegHeaders& headers) {
    for (int index = 0; index < headers.components; ++index) {
        const JpegComponent& component = headers.component[index];
        const uint64_t wide = component.paddedWidth / 8;
        const uint64_t high = component.paddedHeight / 8;
        const uint64_t bytes = wide * high * jpeg::BLOCK_SIZE * sizeof(int16_t);
        if (bytes == 0 || bytes > 0xFFFFFFFFull) return ERR_BAD_JPEG;
        RETURN_IF_FAILED(buffer_[index].Allocate((DWORD)bytes));
        blocksWide_[index] = (DWORD)wide;
        blocksHigh_[index] = (DWORD)high;
        // Until a scan holds the component: the table in force now.
        std::memcpy(quant_[index], JpegQuantTable(component.quantTable), sizeof quant_[index]);
    }
    return ERR_NONE;
}

int16_t* JpegCoefficients::Block(int component, DWORD row, DWORD column) const {
    if (component < 0 || component >= JPEG_MAX_COMPONENTS || !buffer_[component]) return nullptr;
    if (row >= blocksHigh_[component] || column >= blocksWide_[component]) return nullptr;
    const size_t block = (size_t)row * blocksWide_[component] + column;
    return buffer_[component].as<int16_t>() + block * jpeg::BLOCK_SIZE;
}

void JpegCoefficients::TakeQuantTable(int component, const WORD* quant) {
    if (component < 0 || component >= JPEG_MAX_COMPONENTS || quantTaken_[component]) return;
    std::memcpy(quant_[component], quant, sizeof quant_[component]);
    quantTaken_[component] = true;
}

void JpegCoefficients::Dequantise(int component, DWORD row, DWORD column, int16_t* block, bool* onlyDc) const {
    std::memset(block, 0, jpeg::BLOCK_SIZE * sizeof(int16_t));
    *onlyDc = true;
    const int16_t* source = Block(component, row, column);
    if (!source) return;
    const WORD* quant = quant_[component];
    block[0] = (int16_t)(source[0] * quant[0]);
    for (int k = 1; k < jpeg::BLOCK_SIZE; ++k) {
        if (source[k] == 0) continue;
        const int16_t value = (int16_t)(source[k] * quant[k]);
        block[jpeg::ZIGZAG_TO_NATURAL[k]] = value;
        if (value != 0) *onlyDc = false;
    }
}

// ---- the scans ------------------------------------------------------------------

namespace {

constexpr int MAX_BLOCKS_IN_MCU = 10;
// Every scan costs a pass over its blocks even when its data is a few
// end-of-band runs: more scans than any encoder writes are refused.
constexpr int MAX_SCANS = 500;

// `value` shifted up by `bits`, in 16-bit two's complement.
inline int16_t ShiftUp(int value, int bits) { return (int16_t)(uint16_t)((unsigned)value << bits); }

// One scan: its kind, geometry and the state of its entropy decoding.
struct ProgressiveScan {
    JpegHeaders& headers;
    JpegInput& input;
    JpegBitReader& reader;
    JpegCoefficients& store;
    HWND progressWindow;
    int number = 0;  // scans before this one

    ErrorCode (ProgressiveScan::*decodeBlock)(int slot, int16_t* block) = nullptr;
    DWORD mcusPerRow = 0;
    DWORD mcuRows = 0;
    int16_t lastDc[JPEG_MAX_SCAN_COMPONENTS] = {};
    DWORD endOfBands = 0;  // blocks left in the current run of end-of-band codes
    int16_t discarded[jpeg::BLOCK_SIZE] = {};  // where a block outside the store goes

    ProgressiveScan(JpegHeaders& h, JpegInput& i, JpegBitReader& r, JpegCoefficients& s, HWND p)
        : headers(h), input(i), reader(r), store(s), progressWindow(p) {}

    ErrorCode SetUp();
    ErrorCode Decode();
    ErrorCode DecodeMcu(DWORD row, DWORD mcu);
    int16_t* BlockAt(int component, DWORD row, DWORD column) {
        int16_t* block = store.Block(component, row, column);
        return block ? block : discarded;
    }
    // The MCU's blocks in their order and the scan component of each.
    int McuBlocks(DWORD row, DWORD mcu, int16_t** blocks, int* slots);

    ErrorCode DecodeDcFirst(int slot, int16_t* block);
    ErrorCode DecodeDcRefinement(int slot, int16_t* block);
    ErrorCode DecodeAcFirst(int slot, int16_t* block);
    ErrorCode DecodeAcRefinement(int slot, int16_t* block);
    void RefineCoefficient(int16_t& coefficient);
};

ErrorCode ProgressiveScan::SetUp() {
    JpegHeaders& h = headers;
    const int first = h.spectralStart;
    const int last = h.spectralEnd;
    // DC scans carry coefficient 0 alone, AC scans one band of one component;
    // a refinement adds exactly the next lower bit.
    if (first == 0 ? last != 0 : (last < first || last >= jpeg::BLOCK_SIZE || h.scanComponents != 1))
        return ERR_JPEG_CORRUPT;
    if ((h.approxHigh != 0 && h.approxLow != h.approxHigh - 1) || h.approxLow > 13) return ERR_JPEG_CORRUPT;
    for (int entry = 0; entry < h.scanComponents; ++entry)
        for (int other = 0; other < entry; ++other)
            if (h.scanList[entry] == h.scanList[other]) return ERR_JPEG_TOO_MANY_COMPONENTS;

    if (h.scanComponents == 1) {
        // One component: its blocks one by one, as many as cover its samples.
        const JpegComponent& component = h.component[h.scanList[0]];
        mcusPerRow = (component.trueWidth + 7) / 8;
        mcuRows = (component.trueHeight + 7) / 8;
    } else {
        mcusPerRow = ((DWORD)h.width + 8 * h.maxH - 1) / (8 * h.maxH);
        mcuRows = ((DWORD)h.height + 8 * h.maxV - 1) / (8 * h.maxV);
        int blocks = 0;
        for (int entry = 0; entry < h.scanComponents; ++entry) {
            const JpegComponent& component = h.component[h.scanList[entry]];
            blocks += component.h * component.v;
            if (blocks > MAX_BLOCKS_IN_MCU) return ERR_JPEG_SAMPLING_TOO_LARGE;
        }
    }
    for (int entry = 0; entry < h.scanComponents; ++entry) {
        const int index = h.scanList[entry];
        const JpegComponent& component = h.component[index];
        store.TakeQuantTable(index, JpegQuantTable(component.quantTable));
        if (first == 0 && h.approxHigh == 0) DeriveHuffmanTable(h.dc(component.dcTable));
        if (first != 0) DeriveHuffmanTable(h.ac(component.acTable));
    }
    if (first == 0)
        decodeBlock = h.approxHigh == 0 ? &ProgressiveScan::DecodeDcFirst : &ProgressiveScan::DecodeDcRefinement;
    else
        decodeBlock = h.approxHigh == 0 ? &ProgressiveScan::DecodeAcFirst : &ProgressiveScan::DecodeAcRefinement;
    return ERR_NONE;
}

ErrorCode ProgressiveScan::DecodeDcFirst(int slot, int16_t* block) {
    const JpegComponent& component = headers.component[headers.scanList[slot]];
    const int size = reader.Decode(headers.dc(component.dcTable));
    if (size < 0) return ERR_ABORTED;
    const int16_t difference = size ? ExtendDifference(GetLongBits(reader, size), size) : 0;
    lastDc[slot] = (int16_t)(lastDc[slot] + difference);
    block[0] = ShiftUp(lastDc[slot], headers.approxLow);
    return ERR_NONE;
}

ErrorCode ProgressiveScan::DecodeDcRefinement(int, int16_t* block) {
    if (reader.GetBits(1)) block[0] = (int16_t)(block[0] | (1 << headers.approxLow));
    return ERR_NONE;
}

ErrorCode ProgressiveScan::DecodeAcFirst(int, int16_t* block) {
    if (endOfBands > 0) {
        --endOfBands;
        return ERR_NONE;
    }
    const JpegHuffmanTable& table = headers.ac(headers.component[headers.scanList[0]].acTable);
    for (int k = headers.spectralStart; k <= headers.spectralEnd; ++k) {
        const int rs = reader.Decode(table);
        if (rs < 0) return ERR_ABORTED;
        const int run = rs >> 4;
        const int size = rs & 15;
        if (size != 0) {
            k += run;
            const int16_t value = ExtendDifference(reader.GetBits(size), size);
            // A run past the band (corrupt data) stores nothing.
            if (k > headers.spectralEnd) break;
            block[k] = ShiftUp(value, headers.approxLow);
        } else if (run == 15) {
            k += 15;
        } else {
            // This block and 2^run - 1 + the next run bits after it end here.
            endOfBands = (1u << run) - 1u;
            if (run) endOfBands += reader.GetBits(run);
            break;
        }
    }
    return ERR_NONE;
}

// A coefficient already non-zero takes one correction bit: when it is set and
// the bit is not yet in the coefficient, its magnitude grows by that bit.
inline void ProgressiveScan::RefineCoefficient(int16_t& coefficient) {
    const int bit = 1 << headers.approxLow;
    if (reader.GetBits(1) && (coefficient & bit) == 0)
        coefficient = (int16_t)(coefficient >= 0 ? coefficient + bit : coefficient - bit);
}

ErrorCode ProgressiveScan::DecodeAcRefinement(int, int16_t* block) {
    const int last = headers.spectralEnd;
    const int bit = 1 << headers.approxLow;
    int k = headers.spectralStart;
    if (endOfBands == 0) {
        const JpegHuffmanTable& table = headers.ac(headers.component[headers.scanList[0]].acTable);
        for (; k <= last; ++k) {
            const int rs = reader.Decode(table);
            if (rs < 0) return ERR_ABORTED;
            int run = rs >> 4;
            const int size = rs & 15;
            // A new coefficient is one bit (a size other than 1 is corrupt and
            // taken as 1) whose sign comes next; a run of 15 without one skips
            // 16 zero coefficients.
            int value = 0;
            if (size != 0) {
                value = reader.GetBits(1) ? bit : -bit;
            } else if (run != 15) {
                endOfBands = 1u << run;
                if (run) endOfBands += reader.GetBits(run);
                break;
            }
            // Past `run` zero coefficients, correcting the non-zero ones on the
            // way, to the place of the new one.
            for (; k <= last; ++k) {
                if (block[k] != 0)
                    RefineCoefficient(block[k]);
                else if (--run < 0)
                    break;
            }
            if (value != 0 && k <= last) block[k] = (int16_t)value;
        }
    }
    if (endOfBands > 0) {
        // In a run of end-of-band codes only the non-zero coefficients of the
        // rest of the band take their correction bits.
        for (; k <= last; ++k)
            if (block[k] != 0) RefineCoefficient(block[k]);
        --endOfBands;
    }
    return ERR_NONE;
}

int ProgressiveScan::McuBlocks(DWORD row, DWORD mcu, int16_t** blocks, int* slots) {
    const JpegHeaders& h = headers;
    if (h.scanComponents == 1) {
        blocks[0] = BlockAt(h.scanList[0], row, mcu);
        slots[0] = 0;
        return 1;
    }
    int count = 0;
    for (int slot = 0; slot < h.scanComponents; ++slot) {
        const int index = h.scanList[slot];
        const JpegComponent& component = h.component[index];
        for (int r = 0; r < component.v; ++r)
            for (int c = 0; c < component.h && count < MAX_BLOCKS_IN_MCU; ++c) {
                blocks[count] = BlockAt(index, row * component.v + r, mcu * component.h + c);
                slots[count++] = slot;
            }
    }
    return count;
}

ErrorCode ProgressiveScan::DecodeMcu(DWORD row, DWORD mcu) {
    int16_t* blocks[MAX_BLOCKS_IN_MCU];
    int slots[MAX_BLOCKS_IN_MCU];
    const int count = McuBlocks(row, mcu, blocks, slots);
    // Near the end of the file the MCU is kept as it was unless its bits
    // were all there: an MCU cut short takes nothing from the zeros behind
    // the end.
    int16_t saved[MAX_BLOCKS_IN_MCU][jpeg::BLOCK_SIZE];
    const bool ended = input.Ended();
    if (ended)
        for (int n = 0; n < count; ++n) std::memcpy(saved[n], blocks[n], sizeof saved[n]);
    for (int n = 0; n < count; ++n) RETURN_IF_FAILED((this->*decodeBlock)(slots[n], blocks[n]));
    if (ended && reader.Overrun())
        for (int n = 0; n < count; ++n) std::memcpy(blocks[n], saved[n], sizeof saved[n]);
    return ERR_NONE;
}

ErrorCode ProgressiveScan::Decode() {
    RETURN_IF_FAILED(SetUp());
    reader.Empty();
    JpegRestartState restart;
    restart.interval = restart.toGo = headers.restartInterval;
    // Scan n reports from 50 - 50 / (n + 1) to 50 - 50 / (n + 2): below 50
    // for any number of scans an encoder writes.
    const unsigned from = 50u - 50u / (unsigned)(number + 1);
    const unsigned span = 50u / (unsigned)(number + 1) - 50u / (unsigned)(number + 2);
    for (DWORD row = 0; row < mcuRows; ++row) {
        for (DWORD mcu = 0; mcu < mcusPerRow; ++mcu) {
            // The data has ended: the rest of the scan is missing.
            if (reader.Exhausted()) return ERR_NONE;
            if (restart.interval != 0) {
                if (restart.toGo == 0) {
                    RETURN_IF_FAILED(ProcessRestart(input, reader, restart, lastDc, headers.scanComponents));
                    endOfBands = 0;
                }
                --restart.toGo;
            }
            RETURN_IF_FAILED(DecodeMcu(row, mcu));
        }
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row + 1, mcuRows, from, span));
    }
    return ERR_NONE;
}

}  // namespace

ErrorCode DecodeProgressiveScans(HWND progressWindow, JpegInput& input, JpegBitReader& reader,
                                 JpegHeaders& headers, JpegCoefficients& store) {
    for (int number = 0;; ++number) {
        if (number == MAX_SCANS) return ERR_JPEG_CORRUPT;
        ProgressiveScan scan(headers, input, reader, store, progressWindow);
        scan.number = number;
        RETURN_IF_FAILED(scan.Decode());
        // The tables and the restart interval may change between scans. The
        // end of the file, wherever it comes, ends the image.
        BYTE marker = 0;
        const ErrorCode found = ReadMarkers(input, headers, &marker);
        if (input.AtEnd()) return ERR_NONE;
        RETURN_IF_FAILED(found);
        if (marker == jpeg::MARKER_EOI) return ERR_NONE;
        if (marker != jpeg::MARKER_SOS) return ERR_JPEG_UNEXPECTED_MARKER;
        const ErrorCode header = ReadScanHeader(input, headers);
        if (input.AtEnd()) return ERR_NONE;
        RETURN_IF_FAILED(header);
    }
}
