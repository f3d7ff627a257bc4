/*
 * Decodes Modified Huffman rows through lookup tables that Start builds from lists of codes
 * written as bit strings. Start has to succeed before DecodeRow is called, since it allocates,
 * clears and fills the white and the black table. DecodeRow then pulls bytes from the caller's
 * source into a 32-bit buffer, looks up one code at a time and paints the white runs into the row.
 * The buffer outlives the call because it may already hold bytes of the next row.
 */
#include "thumbkp/codecs/tiff/ccitt.h"

#include <cstring>

namespace {

// The longest codes in the lists below, some of the black make-up codes, have 13 bits, so a window
// of this size holds any code whole. With a longer code, WINDOW_BITS - length would wrap in
// AddCode.
constexpr unsigned WINDOW_BITS = 13;
constexpr DWORD TABLE_ENTRIES = 1u << WINDOW_BITS;

struct Code {
    const char* bits;
    WORD run;
};

// Terminating codes, run lengths 0 to 63.
const char* const kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
const char* const kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// Make-up codes, run lengths 64 to 1728 in steps of 64.
const char* const kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
// Extended make-up codes of both colours, 1792 to 2560 in steps of 64.
const char* const kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// Enters a code under every window that begins with it, so a lookup need not know the code's
// length beforehand. Black run 2 is "11": value 3 shifted left by 11 gives 6144, and the 2048
// entries from there to 8191 all receive run 2 and length 2. Entry is a template parameter because
// the decoder's type of that name is private.
template <typename Entry>
bool AddCode(Entry* table, const char* bits, WORD run, bool makeUp) {
    const unsigned length = (unsigned)std::strlen(bits);
    unsigned value = 0;
    for (unsigned index = 0; index < length; ++index) value = value << 1 | (unsigned)(bits[index] - '0');
    const unsigned first = value << (WINDOW_BITS - length);
    const unsigned last = first + (1u << (WINDOW_BITS - length));
    for (unsigned index = first; index < last; ++index) {
        // Length 0 marks a free entry, so the table must be zeroed before its first code. An entry
        // already taken means that one code begins with the other.
        if (table[index].length != 0) return false;
        table[index] = Entry{run, (BYTE)length, (BYTE)(makeUp ? 1 : 0)};
    }
    return true;
}

template <typename Entry>
bool BuildTable(Entry* table, const char* const* terminating, const char* const* makeUp) {
    for (WORD run = 0; run < 64; ++run)
        if (!AddCode(table, terminating[run], run, false)) return false;
    for (WORD index = 0; index < 27; ++index)
        if (!AddCode(table, makeUp[index], (WORD)(64 * (index + 1)), true)) return false;
    // Both colours get these codes; the last, index 12, is 1792 + 768 = 2560 pixels.
    for (WORD index = 0; index < 13; ++index)
        if (!AddCode(table, kExtendedMakeUp[index], (WORD)(1792 + 64 * index), true)) return false;
    return true;
}

// Sets bits [from, from + count) of a row to 1.
void SetRun(BYTE* row, DWORD from, DWORD count) {
    DWORD x = from;
    const DWORD end = from + count;
    while (x < end && x % 8 != 0) row[x / 8] |= (BYTE)(0x80u >> (x % 8)), ++x;
    // The loop above stops at a byte boundary or at the end, so eight or more pixels left here
    // start on a whole byte. For pixels 3 to 17 it sets 3 to 7, this step fills byte 1 and the
    // last loop sets 16 and 17.
    if (end - x >= 8) {
        std::memset(row + x / 8, 0xFF, (end - x) / 8);
        x += (end - x) / 8 * 8;
    }
    while (x < end) row[x / 8] |= (BYTE)(0x80u >> (x % 8)), ++x;
}

}  // namespace

ErrorCode ModifiedHuffmanDecoder::Start() {
    // One block holds both tables, the black one 8192 entries after the white one.
    RETURN_IF_FAILED(tables_.Allocate((DWORD)(2 * TABLE_ENTRIES * sizeof(Entry))));
    std::memset(tables_.data(), 0, 2 * TABLE_ENTRIES * sizeof(Entry));
    white_ = reinterpret_cast<Entry*>(tables_.data());
    black_ = white_ + TABLE_ENTRIES;
    Restart();
    if (!BuildTable(white_, kWhiteTerminating, kWhiteMakeUp) || !BuildTable(black_, kBlackTerminating, kBlackMakeUp))
        return ERR_BAD_ARGUMENT;
    return ERR_NONE;
}

CcittRowStatus ModifiedHuffmanDecoder::DecodeRow(CcittByteSource& source, BYTE* row, DWORD width) {
    // The rest of the byte the last row ended in is not used.
    bitCount_ -= bitCount_ % 8;
    // With 21 bits held, 5 are the rest of the old byte and go; the other 16, the next two bytes,
    // stay.
    bits_ &= bitCount_ == 0 ? 0 : (uint32_t)((1ull << bitCount_) - 1);
    DWORD position = 0;
    DWORD run = 0;
    bool white = true;
    while (position < width) {
        BYTE next = 0;
        // Tops up only while another byte fits in the 32 bits. Until the data ends, this leaves at
        // least 25 bits, more than any code needs.
        while (bitCount_ <= 24 && source.NextByte(&next)) {
            bits_ = bits_ << 8 | next;
            bitCount_ += 8;
        }
        if (bitCount_ == 0) return CcittRowStatus::Ended;
        // The window, with zero bits after the data's end.
        const unsigned window = bitCount_ >= WINDOW_BITS ? (bits_ >> (bitCount_ - WINDOW_BITS)) & (TABLE_ENTRIES - 1)
                                                         : (bits_ << (WINDOW_BITS - bitCount_)) & (TABLE_ENTRIES - 1);
        const Entry entry = (white ? white_ : black_)[window];
        // A full window without a code is an error in the data; a window padded with zeros may
        // only be a code cut short.
        if (entry.length == 0) return bitCount_ < WINDOW_BITS ? CcittRowStatus::Ended : CcittRowStatus::Invalid;
        // The match relied on padding: a final "001" in a white run looks like "001000", which is
        // 6 bits long.
        if (entry.length > bitCount_) return CcittRowStatus::Ended;
        bitCount_ -= entry.length;
        bits_ &= bitCount_ == 0 ? 0 : (uint32_t)((1ull << bitCount_) - 1);
        // A white run of 100 arrives as make-up 64 and terminating 36. Even an exact multiple of
        // 64 needs its terminating code, of run 0, before it is painted.
        run += entry.run;
        if (entry.makeUp) {
            // Make-up codes alone never reach past 2^31; the row check below
            // catches a long sum in time.
            if (run > width) return CcittRowStatus::Invalid;
            continue;
        }
        // position is below width here, so the subtraction cannot wrap, and SetRun stays inside
        // the row.
        if (run > width - position) return CcittRowStatus::Invalid;
        if (white) SetRun(row, position, run);
        position += run;
        run = 0;
        // The colour changes after a run of 0 too, which is how a row can begin with black.
        white = !white;
    }
    return CcittRowStatus::Row;
}
