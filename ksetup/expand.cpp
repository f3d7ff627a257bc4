#include "ksetup/expand.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned WINDOW_MASK = Lh5Decoder::WINDOW_BYTES - 1;
constexpr uint16_t LONG_CODE = 0xFFFF;  // look-up entry of a code longer than the table
constexpr unsigned LITERAL_CODES = 510;  // 256 bytes and match lengths 3 to 256
constexpr unsigned PRE_TREE_CODES = 19;
constexpr unsigned POSITION_CODES = 14;
constexpr unsigned MATCH_BASE = 253;  // code c is a match of c - 253 bytes
constexpr unsigned MAX_CODE_BITS = 16;

}  // namespace

CmpStatus Lh5Decoder::Start(CmpInput* input) {
    input_ = input;
    bitBuffer_ = 0;
    bitCount_ = 0;
    blockCodes_ = 0;
    position_ = 0;
    matchLeft_ = 0;
    matchSource_ = 0;
    pieceStart_ = firstBytes_ = secondBytes_ = 0;
    // A stream that refers back before its first byte reads this fill,
    // the same on every run.
    std::memset(window_, 0, sizeof window_);
    literals_.tableBits = 12;
    preTree_.tableBits = 8;
    positions_.tableBits = 8;
    return Fill();
}

// Keeps at least 32 bits in the buffer, so that a code (at most 16 bits) and
// its extra bits can be read without asking again.
CmpStatus Lh5Decoder::Fill() {
    while (bitCount_ < 32) {
        uint8_t byte;
        if (input_->NextPackedByte(&byte) != CmpStatus::Ok) return CmpStatus::ReadError;
        bitBuffer_ = (bitBuffer_ << 8) | byte;
        bitCount_ += 8;
    }
    return CmpStatus::Ok;
}

CmpStatus Lh5Decoder::Drop(unsigned count) {
    bitCount_ -= count;
    return Fill();
}

CmpStatus Lh5Decoder::Bits(unsigned count, unsigned* value) {
    *value = count == 0 ? 0 : (unsigned)(bitBuffer_ >> (bitCount_ - count)) & ((1u << count) - 1);
    return Drop(count);
}

void Lh5Decoder::SingleCode(CodeTable* table, unsigned symbol) {
    // One code of no bits: every look-up gives the symbol.
    std::memset(table->lengths, 0, sizeof table->lengths);
    std::fill(table->table, table->table + (1u << table->tableBits), (uint16_t)symbol);
    std::memset(table->codeCount, 0, sizeof table->codeCount);
}

// Canonical codes from the lengths: shorter codes first, within a length in
// the order of the symbols. The lengths must make a complete code, or a bit
// pattern would decode to nothing.
CmpStatus Lh5Decoder::BuildTable(CodeTable* table) {
    std::memset(table->codeCount, 0, sizeof table->codeCount);
    for (unsigned symbol = 0; symbol < table->symbols; ++symbol) ++table->codeCount[table->lengths[symbol]];
    table->codeCount[0] = 0;
    uint32_t space = 0;
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length)
        space += (uint32_t)table->codeCount[length] << (MAX_CODE_BITS - length);
    if (space != (1u << MAX_CODE_BITS)) return CmpStatus::Corrupt;

    unsigned code = 0;
    unsigned index = 0;
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
        table->firstCode[length] = (uint16_t)code;
        table->firstIndex[length] = (uint16_t)index;
        code = (code + table->codeCount[length]) << 1;
        index += table->codeCount[length];
    }
    uint16_t next[17];
    std::memcpy(next, table->firstIndex, sizeof next);
    for (unsigned symbol = 0; symbol < table->symbols; ++symbol) {
        const unsigned length = table->lengths[symbol];
        if (length != 0) table->sorted[next[length]++] = (uint16_t)symbol;
    }

    const unsigned bits = table->tableBits;
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
        for (unsigned rank = 0; rank < table->codeCount[length]; ++rank) {
            const unsigned symbolCode = table->firstCode[length] + rank;
            if (length <= bits) {
                const unsigned first = symbolCode << (bits - length);
                std::fill(table->table + first, table->table + first + (1u << (bits - length)),
                          table->sorted[table->firstIndex[length] + rank]);
            } else {
                table->table[symbolCode >> (length - bits)] = LONG_CODE;
            }
        }
    }
    return CmpStatus::Ok;
}

CmpStatus Lh5Decoder::Decode(const CodeTable& table, unsigned* symbol) {
    const unsigned peek = Peek16();
    const uint16_t entry = table.table[peek >> (16 - table.tableBits)];
    if (entry != LONG_CODE) {
        *symbol = entry;
        return Drop(table.lengths[entry]);
    }
    for (unsigned length = table.tableBits + 1; length <= MAX_CODE_BITS; ++length) {
        const unsigned code = peek >> (16 - length);
        const unsigned rank = code - table.firstCode[length];
        if (code >= table.firstCode[length] && rank < table.codeCount[length]) {
            *symbol = table.sorted[table.firstIndex[length] + rank];
            return Drop(length);
        }
    }
    return CmpStatus::Corrupt;
}

// Every set of lengths starts with its count; a count of 0 is a single
// code of no bits whose symbol the next `countBits` bits give.
CmpStatus Lh5Decoder::ReadCountOrSingleCode(CodeTable* table, unsigned countBits, unsigned maxSymbols,
                                            unsigned* count) {
    if (Bits(countBits, count) != CmpStatus::Ok) return CmpStatus::ReadError;
    if (*count > maxSymbols) return CmpStatus::Corrupt;
    table->symbols = maxSymbols;
    if (*count != 0) return CmpStatus::Ok;
    unsigned symbol;
    if (Bits(countBits, &symbol) != CmpStatus::Ok) return CmpStatus::ReadError;
    if (symbol >= maxSymbols) return CmpStatus::Corrupt;
    SingleCode(table, symbol);
    return CmpStatus::Ok;
}

// The pre-tree's and the position code's lengths: a count, then 3 bits per
// length, 7 continuing in unary. After the length at `specialIndex` a 2-bit
// count of zero lengths follows. A count of 0 is a single code given by the
// next `countBits` bits.
CmpStatus Lh5Decoder::ReadBitLengths(CodeTable* table, unsigned countBits, unsigned maxSymbols,
                                     int specialIndex) {
    unsigned count;
    const CmpStatus start = ReadCountOrSingleCode(table, countBits, maxSymbols, &count);
    if (start != CmpStatus::Ok || count == 0) return start;
    std::memset(table->lengths, 0, sizeof table->lengths);
    unsigned index = 0;
    while (index < count) {
        unsigned length;
        if (Bits(3, &length) != CmpStatus::Ok) return CmpStatus::ReadError;
        if (length == 7) {
            for (;;) {
                unsigned bit;
                if (Bits(1, &bit) != CmpStatus::Ok) return CmpStatus::ReadError;
                if (bit == 0) break;
                if (++length > MAX_CODE_BITS) return CmpStatus::Corrupt;
            }
        }
        table->lengths[index++] = (uint8_t)length;
        if ((int)index == specialIndex) {
            unsigned zeros;
            if (Bits(2, &zeros) != CmpStatus::Ok) return CmpStatus::ReadError;
            if (index + zeros > count) return CmpStatus::Corrupt;
            index += zeros;  // already zero
        }
    }
    return BuildTable(table);
}

// The literal/length code's lengths, each coded with the pre-tree: 0 is one
// zero length, 1 is 3 to 18 zeros, 2 is 20 to 531 zeros, n above 2 is a
// length of n - 2.
CmpStatus Lh5Decoder::ReadLiteralLengths() {
    CodeTable* table = &literals_;
    unsigned count;
    const CmpStatus start = ReadCountOrSingleCode(table, 9, LITERAL_CODES, &count);
    if (start != CmpStatus::Ok || count == 0) return start;
    std::memset(table->lengths, 0, sizeof table->lengths);
    unsigned index = 0;
    while (index < count) {
        unsigned code;
        const CmpStatus status = Decode(preTree_, &code);
        if (status != CmpStatus::Ok) return status;
        if (code <= 2) {
            unsigned zeros = 1;
            if (code == 1 || code == 2) {
                const unsigned bits = code == 1 ? 4 : 9;
                if (Bits(bits, &zeros) != CmpStatus::Ok) return CmpStatus::ReadError;
                zeros += code == 1 ? 3 : 20;
            }
            if (index + zeros > count) return CmpStatus::Corrupt;
            index += zeros;
        } else {
            table->lengths[index++] = (uint8_t)(code - 2);  // at most 16: the pre-tree has 19 codes
        }
    }
    return BuildTable(table);
}

CmpStatus Lh5Decoder::StartBlock() {
    unsigned codes;
    if (Bits(16, &codes) != CmpStatus::Ok) return CmpStatus::ReadError;
    // An empty block would be read again and again from the zeros past the
    // packed data.
    if (codes == 0) return CmpStatus::Corrupt;
    blockCodes_ = codes;
    CmpStatus status = ReadBitLengths(&preTree_, 5, PRE_TREE_CODES, 3);
    if (status == CmpStatus::Ok) status = ReadLiteralLengths();
    if (status == CmpStatus::Ok) status = ReadBitLengths(&positions_, 4, POSITION_CODES, -1);
    return status;
}

CmpStatus Lh5Decoder::ExpandBytes(unsigned count) {
    count = std::min(count, WINDOW_BYTES);
    pieceStart_ = position_;
    unsigned produced = 0;
    while (produced < count) {
        if (matchLeft_ > 0) {
            const unsigned copy = std::min(matchLeft_, count - produced);
            // Byte by byte: an overlapping match repeats what it has just written.
            for (unsigned index = 0; index < copy; ++index) {
                window_[position_] = window_[matchSource_];
                position_ = (position_ + 1) & WINDOW_MASK;
                matchSource_ = (matchSource_ + 1) & WINDOW_MASK;
            }
            matchLeft_ -= copy;
            produced += copy;
            continue;
        }
        if (blockCodes_ == 0) {
            const CmpStatus status = StartBlock();
            if (status != CmpStatus::Ok) return status;
        }
        unsigned code;
        CmpStatus status = Decode(literals_, &code);
        if (status != CmpStatus::Ok) return status;
        --blockCodes_;
        if (code < 256) {
            window_[position_] = (uint8_t)code;
            position_ = (position_ + 1) & WINDOW_MASK;
            ++produced;
            continue;
        }
        unsigned slot;
        status = Decode(positions_, &slot);
        if (status != CmpStatus::Ok) return status;
        unsigned distance = slot;
        if (slot > 1) {
            unsigned extra;
            if (Bits(slot - 1, &extra) != CmpStatus::Ok) return CmpStatus::ReadError;
            distance = (1u << (slot - 1)) + extra;
        }
        matchSource_ = (position_ - distance - 1) & WINDOW_MASK;
        matchLeft_ = code - MATCH_BASE;
    }
    firstBytes_ = std::min(count, WINDOW_BYTES - pieceStart_);
    secondBytes_ = count - firstBytes_;
    return CmpStatus::Ok;
}
