#include "thumbkp/codecs/jpeg/jpeghuffman.h"

#include <cstring>

#include "thumbkp/codecs/jpeg/jpegconstants.h"

namespace {

const char CORRUPT_CAPTION[] = "JPEG File Error";
const char CORRUPT_TEXT[] =
    "This JPEG file is corrupted!\n\nContinuing to decompress this image may cause this application to "
    "crash.\n\nWould you like to continue?";

// HUFFVAL[index], or symbol 0 for an index outside the table.
int SymbolAt(const JpegHuffmanTable& table, int32_t index) {
    return (index >= 0 && index < 256) ? table.huffval[index] : 0;
}

}  // namespace

unsigned GetLongBits(JpegBitReader& reader, int size) {
    unsigned value = 0;
    while (size > 0) {
        const int chunk = size > 16 ? 16 : size;
        value = ((value << chunk) | reader.GetBits(chunk)) & 0xFFFFu;
        size -= chunk;
    }
    return value;
}

void DeriveHuffmanTable(JpegHuffmanTable& table) {
    // Code sizes and codes in the order of the symbols. Counts that do not
    // fit their lengths give codes wider than their length; they are kept as
    // they come.
    BYTE sizes[257];
    int32_t codes[257];
    int count = 0;
    for (int length = 1; length <= 16; ++length)
        for (int n = 0; n < table.bits[length] && count < 256; ++n) sizes[count++] = (BYTE)length;
    sizes[count] = 0;
    int32_t code = 0;
    int size = count ? sizes[0] : 0;
    for (int k = 0; k < count;) {
        while (k < count && sizes[k] == size) {
            codes[k++] = code;
            ++code;
        }
        if (k >= count) break;
        do {
            code <<= 1;
            ++size;
        } while (sizes[k] != size);
    }

    int j = 0;
    for (int length = 1; length <= 16; ++length) {
        if (table.bits[length] == 0) {
            table.maxcode[length] = -1;
            continue;
        }
        table.valptr[length] = (WORD)j;
        table.mincode[length] = (WORD)codes[j];
        j += table.bits[length] - 1;
        table.maxcode[length] = codes[j];
        ++j;
    }
    table.maxcode[17] = 0xFFFFF;

    // The look-ahead entries: the search of DECODE over the first bits.
    for (unsigned pattern = 0; pattern < (1u << JPEG_LOOKAHEAD_BITS); ++pattern) {
        table.lookahead[pattern] = 0;
        for (int length = 1; length <= JPEG_LOOKAHEAD_BITS; ++length) {
            const int32_t prefix = (int32_t)(pattern >> (JPEG_LOOKAHEAD_BITS - length));
            if (prefix <= table.maxcode[length]) {
                const int symbol = SymbolAt(table, table.valptr[length] + prefix - table.mincode[length]);
                table.lookahead[pattern] = (WORD)(length << 8 | symbol);
                break;
            }
        }
        // A coefficient whose bits follow its code within the same bits.
        table.fastAc[pattern] = 0;
        const WORD entry = table.lookahead[pattern];
        const int length = entry >> 8;
        const int size = entry & 15;
        if (entry == 0 || size == 0 || length + size > JPEG_LOOKAHEAD_BITS) continue;
        const unsigned bits = (pattern >> (JPEG_LOOKAHEAD_BITS - length - size)) & ((1u << size) - 1u);
        const int value = ExtendDifference(bits, size);
        table.fastAc[pattern] = (int32_t)((uint32_t)value << 16 | (uint32_t)((entry & 0xFF) >> 4) << 4 |
                                          (uint32_t)(length + size));
    }
}

void JpegBitReader::Need(int n) {
    Fill();
    while (count_ < n) {
        // Only at a marker: its 0xFF becomes data and the code behind it is
        // skipped.
        const BYTE value = input_.Next();
        if (value == 0xFF) input_.Next();
        buffer_ = buffer_ << 8 | value;
        count_ += 8;
    }
}

int JpegBitReader::DecodeSlowly(const JpegHuffmanTable& table) {
    int32_t code = (int32_t)GetBits(1);
    int length = 1;
    while (code > table.maxcode[length]) {
        code = code << 1 | (int32_t)GetBits(1);
        ++length;
    }
    if (length <= 16) return SymbolAt(table, table.valptr[length] + code - table.mincode[length]);
    // A code longer than 16 bits: the data is corrupt. The user decides once
    // per decode whether to go on.
    if (!warned_) {
        if (MessageBoxA(GetFocus(), CORRUPT_TEXT, CORRUPT_CAPTION, MB_YESNO | MB_ICONSTOP) != IDYES) return -1;
        warned_ = true;
    }
    return SymbolAt(table, table.valptr[16] + (code & 0xFFFF) - table.mincode[16]);
}

namespace {

// The block's 128 bytes zeroed sixteen at a time: a few wide stores, where a
// single memset of the whole may become a slow string instruction.
inline void ClearBlock(int16_t* block) {
    for (int row = 0; row < 8; ++row) std::memset(block + 8 * row, 0, 16);
}

}  // namespace

ErrorCode DecodeBlock(JpegBitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                      const WORD* quant, int16_t* lastDc, int16_t* block, bool* onlyDc) {
    ClearBlock(block);
    *onlyDc = true;
    const int size = reader.Decode(dc);
    if (size < 0) return ERR_ABORTED;
    const int16_t difference = size ? ExtendDifference(GetLongBits(reader, size), size) : 0;
    *lastDc = (int16_t)(*lastDc + difference);
    block[0] = (int16_t)(*lastDc * quant[0]);
    for (int k = 1; k < jpeg::BLOCK_SIZE; ++k) {
        const int32_t fast = reader.DecodeFastAc(ac);
        if (fast != 0) {
            k += (fast >> 4) & 15;
            if (k >= jpeg::BLOCK_SIZE) break;
            block[jpeg::ZIGZAG_TO_NATURAL[k]] = (int16_t)((fast >> 16) * quant[k]);
            *onlyDc = false;
            continue;
        }
        const int rs = reader.Decode(ac);
        if (rs < 0) return ERR_ABORTED;
        const int s = rs & 15;
        const int r = rs >> 4;
        if (s != 0) {
            k += r;
            // A run past the last coefficient ends the block.
            if (k >= jpeg::BLOCK_SIZE) break;
            block[jpeg::ZIGZAG_TO_NATURAL[k]] = (int16_t)(ExtendDifference(reader.GetBits(s), s) * quant[k]);
            *onlyDc = false;
        } else if (r != 15) {
            break;
        } else {
            k += 15;
        }
    }
    return ERR_NONE;
}

bool JpegBitReader::SkipAcCoefficients(const JpegHuffmanTable& table) {
    constexpr unsigned MASK = (1u << JPEG_LOOKAHEAD_BITS) - 1u;
    uint64_t buffer = buffer_;
    int count = count_;
    for (int k = 1; k < jpeg::BLOCK_SIZE; ++k) {
        if (count < 16) {
            count_ = count;
            Fill();
            buffer = buffer_;
            count = count_;
        }
        if (count >= JPEG_LOOKAHEAD_BITS) {
            const unsigned bits = (unsigned)(buffer >> (count - JPEG_LOOKAHEAD_BITS)) & MASK;
            const int32_t fast = table.fastAc[bits];
            if (fast != 0) {
                // The code and the coefficient's bits: the run and the bits used.
                count -= fast & 15;
                k += (fast >> 4) & 15;
                continue;
            }
            // End of block and sixteen zeros, whose codes are short.
            const WORD entry = table.lookahead[bits];
            const int length = entry >> 8;
            if (length != 0 && (entry & 0xFF) == 0) {
                count -= length;
                break;
            }
            if (length != 0 && (entry & 0xFF) == 0xF0) {
                count -= length;
                k += 15;
                continue;
            }
        }
        // Longer codes, and codes whose bits are not all buffered: the
        // reader's own steps.
        count_ = count;
        const int rs = Decode(table);
        if (rs < 0) return false;
        const int s = rs & 15;
        const int r = rs >> 4;
        if (s != 0) {
            k += r;
            if (k < jpeg::BLOCK_SIZE) GetBits(s);
        } else if (r != 15) {
            k = jpeg::BLOCK_SIZE;
        } else {
            k += 15;
        }
        buffer = buffer_;
        count = count_;
    }
    count_ = count;
    return true;
}

ErrorCode DecodeBlockDc(JpegBitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                        const WORD* quant, int16_t* lastDc, int16_t* block) {
    const int size = reader.Decode(dc);
    if (size < 0) return ERR_ABORTED;
    const int16_t difference = size ? ExtendDifference(GetLongBits(reader, size), size) : 0;
    *lastDc = (int16_t)(*lastDc + difference);
    block[0] = (int16_t)(*lastDc * quant[0]);
    return reader.SkipAcCoefficients(ac) ? ERR_NONE : ERR_ABORTED;
}

ErrorCode ProcessRestart(JpegInput& input, JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc,
                         int components) {
    reader.Empty();
    bool found = false;
    BYTE marker = 0;
    while (!found && !input.AtEnd()) {
        if (input.Next() != 0xFF) continue;
        do {
            marker = input.Next();
        } while (marker == 0xFF && !input.AtEnd());
        found = marker != 0 && marker != 0xFF;
    }
    // A file that has ended looks no further: its image completes as it can.
    if (found && marker != jpeg::MARKER_RST0 + restart.next) return ERR_JPEG_UNEXPECTED_MARKER;
    for (int index = 0; index < components; ++index) lastDc[index] = 0;
    restart.toGo = restart.interval;
    restart.next = (restart.next + 1) & 7;
    return ERR_NONE;
}
