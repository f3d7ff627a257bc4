/*
 * Turns a byte buffer into an -lh5- stream in two stages, matching and Huffman coding. CompressLh5
 * walks the input with a MatchFinder and collects literals and matches as Codes; each full block,
 * and the rest at the end, goes to WriteBlock. That counts the symbols, derives code lengths,
 * writes the lengths as tables and then the codes themselves. Only lengths are stored, so
 * CanonicalCodes must number the codes just as the decoder does. All blocks share one BitWriter
 * and follow each other without padding, so they must be written in order and Finish called once,
 * last.
 */
#include "tools/cmp/lh5pack.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace {

constexpr unsigned WINDOW_BYTES = 8192;
constexpr unsigned MIN_MATCH = 3;
constexpr unsigned MAX_MATCH = 256;
// 256 byte values and 254 match lengths: 3 to 256 become symbols 256 to 509.
constexpr unsigned LITERAL_CODES = 510;
// Three symbols for runs of zeros, then 3 to 18 for the lengths 1 to 16.
constexpr unsigned PRE_TREE_CODES = 19;
// Slots 0 to 13: the largest stored distance, 8191, has 13 bits.
constexpr unsigned POSITION_CODES = 14;
constexpr unsigned MAX_CODE_BITS = 16;
constexpr unsigned HASH_BITS = 15;
// Bounds the work for each position in repetitive data, at the price of sometimes missing the
// longest match.
constexpr unsigned CHAIN_LIMIT = 256;
// Codes per block: small enough that the codes follow the data (code and
// tables of an executable differ), large enough that the tables pay off.
constexpr unsigned BLOCK_CODES = 16384;

class BitWriter {
public:
    // Bits go out highest first: Put(3, 5) and then Put(5, 1) give 101 00001, the byte 0xA1.
    // Written bits stay in the buffer above the pending ones, and the cast to a byte cuts them
    // off. `count` must be below 32 for the mask.
    void Put(unsigned count, unsigned value) {
        // Happens for symbols of length 0, which is how the single-code form writes its codes.
        if (count == 0) return;
        buffer_ = (buffer_ << count) | (value & ((1u << count) - 1));
        bits_ += count;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back((uint8_t)(buffer_ >> bits_));
        }
    }
    // Fills the last byte with zero bits and moves the bytes out, so nothing may be written
    // afterwards.
    std::vector<uint8_t> Finish() {
        if (bits_ > 0) Put(8 - bits_, 0);
        return std::move(out_);
    }

private:
    uint64_t buffer_ = 0;
    unsigned bits_ = 0;
    std::vector<uint8_t> out_;
};

// Huffman code lengths for the frequencies, none above `limit`: when the
// tree grows too deep the frequencies are halved (keeping every used symbol)
// and the tree is built again.
void BuildLengths(const std::vector<uint32_t>& frequencies, unsigned limit, std::vector<uint8_t>* lengths) {
    const size_t count = frequencies.size();
    lengths->assign(count, 0);
    std::vector<uint32_t> weights(frequencies);
    for (;;) {
        struct Node {
            uint64_t weight;
            int index;
        };
        // The priority queue keeps its greatest element on top, so the reversed comparison brings
        // out the lightest. Ties go to the lower index, which makes the result the same on every
        // run.
        auto heavier = [](const Node& a, const Node& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.index > b.index;
        };
        std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
        // Indices below `count` are symbols, those from `count` up are joined nodes; -1 marks a
        // node without a parent, in the end the root.
        std::vector<int> parent(count, -1);
        for (size_t symbol = 0; symbol < count; ++symbol)
            if (weights[symbol] > 0) queue.push({weights[symbol], (int)symbol});
        // The lengths are all zero here, and the callers write the symbol with WriteSingle
        // instead.
        if (queue.size() < 2) return;  // the single-code form
        int next = (int)count;
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent.push_back(-1);
            parent[a.index] = next;
            parent[b.index] = next;
            queue.push({a.weight + b.weight, next++});
        }
        unsigned deepest = 0;
        for (size_t symbol = 0; symbol < count; ++symbol) {
            if (weights[symbol] == 0) continue;
            unsigned depth = 0;
            for (int node = parent[symbol]; node != -1; node = parent[node]) ++depth;
            (*lengths)[symbol] = (uint8_t)std::min(depth, 255u);
            // Uses the true depth, not the one clamped to a byte, so the test against the limit
            // holds for very deep trees too.
            deepest = std::max(deepest, depth);
        }
        if (deepest <= limit) return;
        // Halving evens out the weights: 1000 and 3 become 500 and 1. At worst all weights reach
        // 1, where 510 symbols need only 9 levels, so the loop ends.
        for (uint32_t& weight : weights)
            if (weight > 0) weight = std::max<uint32_t>(1, weight / 2);
    }
}

// Canonical codes as the decoder builds them: shorter codes first, within a
// length in the order of the symbols.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    unsigned counts[MAX_CODE_BITS + 1] = {};
    for (uint8_t length : lengths) ++counts[length];
    // Unused symbols have length 0 and must not shift the first code.
    counts[0] = 0;
    unsigned next[MAX_CODE_BITS + 2] = {};
    unsigned code = 0;
    // For the lengths 2, 1, 3, 3 the first codes are 0, 10 and 110 for one, two and three bits, so
    // the symbols get 10, 0, 110 and 111.
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
        next[length] = code;
        code = (code + counts[length]) << 1;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0) codes[symbol] = (uint16_t)next[lengths[symbol]]++;
    return codes;
}

// Returns the last symbol in use, or -1 for none. When `*used` is 1, that is the only one, which
// the single-code form needs.
int UsedSymbol(const std::vector<uint32_t>& frequencies, unsigned* used) {
    int last = -1;
    *used = 0;
    for (size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        if (frequencies[symbol] == 0) continue;
        ++*used;
        last = (int)symbol;
    }
    return last;
}

unsigned PositionSlot(unsigned distance) {
    unsigned slot = 0;
    while (distance >> slot) ++slot;
    return slot;  // 0 for 0, 1 for 1, else the bit length
}

// Lengths written with 3 bits each, 7 and above continuing in unary; after
// the length at `specialIndex` a 2-bit count of following zero lengths.
void WriteBitLengths(BitWriter& out, const std::vector<uint8_t>& lengths, unsigned countBits, int specialIndex) {
    // Zero lengths at the end are not written; the count tells the decoder where the table stops.
    unsigned count = (unsigned)lengths.size();
    while (count > 0 && lengths[count - 1] == 0) --count;
    out.Put(countBits, count);
    for (unsigned index = 0; index < count;) {
        const unsigned length = lengths[index++];
        if (length < 7) {
            out.Put(3, length);
        } else {
            // A length of 9 is written as 111, then 1 1 for the two steps above 7, then 0 to end.
            out.Put(3, 7);
            for (unsigned extra = 7; extra < length; ++extra) out.Put(1, 1);
            out.Put(1, 0);
        }
        // `index` has already moved on, so 3 means after the third length. It is never below 1
        // here, so -1 turns the field off.
        if ((int)index == specialIndex) {
            unsigned zeros = 0;
            while (zeros < 3 && index + zeros < count && lengths[index + zeros] == 0) ++zeros;
            out.Put(2, zeros);
            index += zeros;
        }
    }
}

// The symbol alone tells the two kinds apart, 256 and above being a match: three bytes from ten
// bytes back are {256, 9}.
struct Code {
    uint16_t symbol;    // a byte, or 253 + a match length
    uint16_t distance;  // of a match: bytes back - 1
};

// The literal/length lengths as pre-tree symbols: 0 one zero, 1 3 to 18
// zeros (4 more bits), 2 20 to 531 zeros (9 more bits), n + 2 a length n.
struct PreTreeSymbol {
    uint8_t symbol;
    // The value of the additional bits for symbols 1 and 2; 0 and not written for the others.
    uint16_t extra;
};

std::vector<PreTreeSymbol> LiteralLengthSymbols(const std::vector<uint8_t>& lengths) {
    unsigned count = (unsigned)lengths.size();
    while (count > 0 && lengths[count - 1] == 0) --count;
    std::vector<PreTreeSymbol> symbols;
    for (unsigned index = 0; index < count;) {
        if (lengths[index] != 0) {
            symbols.push_back({(uint8_t)(lengths[index++] + 2), 0});
            continue;
        }
        unsigned run = 0;
        while (index + run < count && lengths[index + run] == 0) ++run;
        index += run;
        // 19 zeros fit neither run symbol, as one ends at 18 and the other starts at 20, so one
        // zero is written singly and 18 remain.
        if (run == 19) {
            symbols.push_back({0, 0});
            run = 18;
        }
        if (run <= 2) {
            while (run-- > 0) symbols.push_back({0, 0});
        } else if (run <= 18) {
            symbols.push_back({1, (uint16_t)(run - 3)});
        } else {
            // At most 511 fits the nine bits; a run within the 510 lengths stays below that.
            symbols.push_back({2, (uint16_t)(run - 20)});
        }
    }
    return symbols;
}

// A count of 0 announces the single-code form, and the symbol follows in the same width. Its codes
// then take no bits in the block.
void WriteSingle(BitWriter& out, unsigned countBits, unsigned symbol) {
    out.Put(countBits, 0);
    out.Put(countBits, symbol);
}

// The order is fixed by the format: number of codes, pre-tree, literal lengths, position lengths,
// codes. The number has 16 bits, so a block may not hold more than 65535 codes.
void WriteBlock(BitWriter& out, const std::vector<Code>& codes) {
    std::vector<uint32_t> literalFrequencies(LITERAL_CODES, 0);
    std::vector<uint32_t> positionFrequencies(POSITION_CODES, 0);
    for (const Code& code : codes) {
        ++literalFrequencies[code.symbol];
        if (code.symbol >= 256) ++positionFrequencies[PositionSlot(code.distance)];
    }
    out.Put(16, (unsigned)codes.size());

    std::vector<uint8_t> literalLengths;
    BuildLengths(literalFrequencies, MAX_CODE_BITS, &literalLengths);
    unsigned used;
    const int onlyLiteral = UsedSymbol(literalFrequencies, &used);
    const bool singleLiteral = used < 2;
    if (singleLiteral) {
        // The pre-tree is read before the lengths it would code.
        WriteSingle(out, 5, 0);
        WriteSingle(out, 9, (unsigned)std::max(onlyLiteral, 0));
    } else {
        const std::vector<PreTreeSymbol> symbols = LiteralLengthSymbols(literalLengths);
        std::vector<uint32_t> preFrequencies(PRE_TREE_CODES, 0);
        for (const PreTreeSymbol& symbol : symbols) ++preFrequencies[symbol.symbol];
        std::vector<uint8_t> preLengths;
        BuildLengths(preFrequencies, MAX_CODE_BITS, &preLengths);
        unsigned preUsed;
        const int onlyPre = UsedSymbol(preFrequencies, &preUsed);
        // Happens, for example, when a block holds only the bytes 0 and 1 equally often: both
        // lengths are 1, so the pre-tree symbol 3 is the only one. The loop below then writes no
        // bits for it.
        if (preUsed < 2)
            WriteSingle(out, 5, (unsigned)onlyPre);
        else
            WriteBitLengths(out, preLengths, 5, 3);
        const std::vector<uint16_t> preCodes = CanonicalCodes(preLengths);
        unsigned count = LITERAL_CODES;
        while (count > 0 && literalLengths[count - 1] == 0) --count;
        // Must leave out the same trailing zeros as LiteralLengthSymbols, or the decoder would
        // expect more or fewer lengths than follow.
        out.Put(9, count);
        for (const PreTreeSymbol& symbol : symbols) {
            out.Put(preLengths[symbol.symbol], preCodes[symbol.symbol]);
            if (symbol.symbol == 1) out.Put(4, symbol.extra);
            if (symbol.symbol == 2) out.Put(9, symbol.extra);
        }
    }

    std::vector<uint8_t> positionLengths;
    BuildLengths(positionFrequencies, MAX_CODE_BITS, &positionLengths);
    const int onlyPosition = UsedSymbol(positionFrequencies, &used);
    // A block without matches also comes here: UsedSymbol gives -1, and slot 0 is written in its
    // place.
    if (used < 2)
        WriteSingle(out, 4, (unsigned)std::max(onlyPosition, 0));
    else
        WriteBitLengths(out, positionLengths, 4, -1);

    const std::vector<uint16_t> literalCodes = CanonicalCodes(literalLengths);
    const std::vector<uint16_t> positionCodes = CanonicalCodes(positionLengths);
    for (const Code& code : codes) {
        out.Put(literalLengths[code.symbol], literalCodes[code.symbol]);
        if (code.symbol < 256) continue;
        const unsigned slot = PositionSlot(code.distance);
        out.Put(positionLengths[slot], positionCodes[slot]);
        // The slot implies the highest bit, so only the bits below it follow: distance 5 has slot
        // 3 and sends 5 - 4 = 1 in two bits. Slots 0 and 1 already are the distance.
        if (slot > 1) out.Put(slot - 1, code.distance - (1u << (slot - 1)));
    }
}

// Finds earlier matches through chains of positions with the same hash, newest first. The data is
// not copied and must outlive the finder.
class MatchFinder {
public:
    MatchFinder(const uint8_t* data, size_t size) : data_(data), size_(size), head_(1u << HASH_BITS, -1), previous_(WINDOW_BYTES, -1) {}

    // Adds position `at` to the chains (positions are added in order).
    void Insert(size_t at) {
        if (at + MIN_MATCH > size_) return;
        const unsigned hash = Hash(at);
        // The slot is shared with the position 8192 bytes earlier, whose link is lost here; by
        // then it is leaving the window.
        previous_[at % WINDOW_BYTES] = head_[hash];
        head_[hash] = (long)at;
    }

    // The longest earlier match for position `at` (before inserting it).
    unsigned Longest(size_t at, unsigned* distance) const {
        // Hashing needs three bytes. This also covers calls at or past the end of the input;
        // `*distance` is left alone then.
        if (at + MIN_MATCH > size_) return 0;
        const unsigned limit = (unsigned)std::min<size_t>(MAX_MATCH, size_ - at);
        unsigned best = 0;
        unsigned chain = CHAIN_LIMIT;
        for (long candidate = head_[Hash(at)]; candidate >= 0 && chain-- > 0;
             candidate = previous_[(size_t)candidate % WINDOW_BYTES]) {
            const size_t back = at - (size_t)candidate;
            // Positions only get older along a chain, so everything after this one is out of reach
            // too.
            if (back > WINDOW_BYTES) break;
            const uint8_t* a = data_ + candidate;
            const uint8_t* b = data_ + at;
            // A candidate that differs at this byte cannot be longer than the best so far. The
            // read stays inside the input, because `best` is below `limit` here.
            if (a[best] != b[best]) continue;
            unsigned length = 0;
            while (length < limit && a[length] == b[length]) ++length;
            // Only a longer match replaces the best, so among equal lengths the nearest wins,
            // which costs fewer distance bits.
            if (length > best) {
                best = length;
                *distance = (unsigned)(back - 1);
                if (length == limit) break;
            }
            // An entry older than the window has been overwritten: stop there.
            const long older = previous_[(size_t)candidate % WINDOW_BYTES];
            if (older >= candidate) break;
        }
        // Different bytes can share a hash, so a candidate may match for fewer than three bytes;
        // such a match has no symbol.
        return best >= MIN_MATCH ? best : 0;
    }

private:
    unsigned Hash(size_t at) const {
        // The top three bits of the first byte fall outside the 15 bits, so 0x01 and 0x21 there
        // give the same hash.
        return ((data_[at] << 10) ^ (data_[at + 1] << 5) ^ data_[at + 2]) & ((1u << HASH_BITS) - 1);
    }

    const uint8_t* data_;
    size_t size_;
    // The newest position for each hash, or -1.
    std::vector<long> head_;
    // For each position modulo the window, the one before it in its chain, or -1.
    std::vector<long> previous_;
};

}  // namespace

std::vector<uint8_t> CompressLh5(const uint8_t* data, size_t size) {
    BitWriter out;
    std::vector<Code> block;
    block.reserve(BLOCK_CODES);
    auto emit = [&](Code code) {
        block.push_back(code);
        if (block.size() == BLOCK_CODES) {
            WriteBlock(out, block);
            block.clear();
        }
    };
    MatchFinder finder(data, size);
    size_t at = 0;
    // One step of lazy matching: a match is taken only when the next
    // position does not start a longer one.
    unsigned distance = 0;
    unsigned length = finder.Longest(at, &distance);
    while (at < size) {
        // Must come before the search at the next position, so that a run of equal bytes can match
        // one byte back.
        finder.Insert(at);
        if (length == 0) {
            emit({data[at], 0});
            ++at;
            length = finder.Longest(at, &distance);
            continue;
        }
        unsigned nextDistance = 0;
        const unsigned next = finder.Longest(at + 1, &nextDistance);
        // With 3 bytes here and 5 at the next position, this byte goes out as a literal and the 5
        // are kept, to be tested against the position after in turn. An equal length does not
        // delay the match.
        if (next > length) {
            emit({data[at], 0});
            ++at;
            length = next;
            distance = nextDistance;
            continue;
        }
        emit({(uint16_t)(length + 253), (uint16_t)distance});
        // The positions inside the match are added too, so later data can refer to them; `at`
        // itself was added above.
        for (size_t step = 1; step < length; ++step) finder.Insert(at + step);
        at += length;
        length = finder.Longest(at, &distance);
    }
    // Nothing is left when the codes filled the last block exactly, or when the input was empty,
    // which gives an empty stream.
    if (!block.empty()) WriteBlock(out, block);
    return out.Finish();
}
