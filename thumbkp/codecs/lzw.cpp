// The LZW decoder and encoder shared by GIF and TIFF.
#include "thumbkp/codecs/lzw.h"

#include <cstring>

#include "thumbkp/base/memory.h"

namespace {

constexpr unsigned kMaxWidth = 12;
constexpr unsigned kMaxCodes = 1u << kMaxWidth;  // 4096

// The decoder holds up to 64 bits; it takes in bytes while it holds no more
// than this many.
constexpr unsigned kHeldBitsRefill = 56;

// Decoder tables: a string is at most one entry per code plus the pixel a
// code not yet in the table repeats, so 4100 always holds it.
constexpr size_t kDecoderEntries = 4100;
constexpr unsigned kNoCode = 0xFFFF;

// Encoder hash: 5003 slots (a prime) in a table of 5100 entries. Each entry
// holds a string's prefix code and last pixel (its key, 20 bits) above its
// code (12 bits), so one load and one compare test a slot; codes in the table
// are above the end code, so an empty slot is 0.
constexpr size_t kEncoderEntries = 5100;
constexpr unsigned kHashSlots = 5003;
constexpr unsigned kEntryCodeBits = 12;
constexpr uint32_t kEntryCodeMask = (1u << kEntryCodeBits) - 1;
// The probes step 1, 3, 5, ... slots, so the k-th probe lands k squared slots
// past the first; squares modulo a prime take only (5003 + 1) / 2 values, so
// after that many probes every slot the sequence can reach has been seen.
constexpr unsigned kHashProbeLimit = (kHashSlots + 1) / 2;

// Output bytes are handed to the sink once this many have gathered; one pixel
// adds at most two codes (the string's and a clear), four bytes.
constexpr size_t kFlushLength = 256;

bool RootSizeInRange(int rootCodeSize, int lowest) { return rootCodeSize >= lowest && rootCodeSize <= 8; }

// The encoder's table is one entry ahead of the decoder's, so it widens one
// code later: when the next free code reaches 2^width + 1 (2^width with the
// early change).
inline bool EncoderWidens(unsigned nextFree, unsigned width, bool earlyChange) {
    return nextFree >= (1u << width) + (earlyChange ? 0 : 1) && width < kMaxWidth;
}

// Adds a code of `width` bits to the bits held and moves the whole bytes to
// out[*length]; fewer than 8 bits stay held.
inline void PackCode(bool mostSignificantFirst, unsigned code, unsigned width, uint32_t* bits, unsigned* bitCount,
                     BYTE* out, size_t* length) {
    uint32_t held = *bits;
    unsigned count = *bitCount + width;
    size_t at = *length;
    if (mostSignificantFirst) {
        held = (held << width) | code;
        while (count >= 8) {
            count -= 8;
            out[at++] = (BYTE)(held >> count);
        }
        held &= (1u << count) - 1;
    } else {
        held |= (uint32_t)code << *bitCount;
        for (; count >= 8; count -= 8, held >>= 8) out[at++] = (BYTE)held;
    }
    *bits = held;
    *bitCount = count;
    *length = at;
}

}  // namespace

// ---- decoder ----------------------------------------------------------------

ErrorCode LzwDecoder::Start(const LzwParameters& parameters) {
    prefixes_ = nullptr;
    ended_ = true;  // until the tables are there
    if (!RootSizeInRange(parameters.rootCodeSize, 1)) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(tables_.Allocate((DWORD)(kDecoderEntries * (2 * sizeof(WORD) + 2))));
    prefixes_ = reinterpret_cast<WORD*>(tables_.data());
    lengths_ = prefixes_ + kDecoderEntries;
    suffixes_ = reinterpret_cast<BYTE*>(lengths_ + kDecoderEntries);
    stack_ = suffixes_ + kDecoderEntries;
    parameters_ = parameters;
    clearCode_ = 1u << parameters.rootCodeSize;
    for (unsigned pixel = 0; pixel < clearCode_; ++pixel) lengths_[pixel] = 1;
    Restart();
    return ERR_NONE;
}

void LzwDecoder::Restart() {
    ResetTable();
    pending_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    input_ = inputEnd_ = nullptr;
    ended_ = prefixes_ == nullptr;
    endStatus_ = LzwStatus::CutShort;
}

void LzwDecoder::ResetTable() {
    nextFree_ = clearCode_ + 2;
    width_ = (unsigned)parameters_.rootCodeSize + 1;
    oldCode_ = kNoCode;
}

void LzwDecoder::Feed(const BYTE* bytes, size_t count) {
    input_ = bytes;
    inputEnd_ = bytes ? bytes + count : nullptr;
}

LzwStatus LzwDecoder::Decode(BYTE* output, size_t capacity, size_t* produced) {
    *produced = 0;
    if (ended_) return endStatus_;
    // The state lives in locals while decoding: the pixel stores could alias
    // the members and make every step reload them.
    const bool mostSignificantFirst = parameters_.bitOrder == LzwBitOrder::MostSignificantFirst;
    const unsigned clearCode = clearCode_;
    const unsigned endCode = clearCode + 1;
    const unsigned early = parameters_.earlyChange ? 1 : 0;
    WORD* const prefixes = prefixes_;
    WORD* const lengths = lengths_;
    BYTE* const suffixes = suffixes_;
    BYTE* const stack = stack_;
    unsigned nextFree = nextFree_, width = width_, oldCode = oldCode_;
    BYTE firstPixel = firstPixel_;
    size_t pending = pending_;
    uint64_t bits = bits_;
    unsigned bitCount = bitCount_;
    const BYTE* input = input_;
    const BYTE* const inputEnd = inputEnd_;
    size_t written = 0;
    LzwStatus status;
    for (;;) {
        while (pending > 0 && written < capacity) output[written++] = stack[--pending];
        if (written == capacity) {
            status = LzwStatus::OutputFull;
            break;
        }

        // Bits are taken in as many whole bytes as the holder has room for,
        // so that most codes find theirs there already.
        if (bitCount < width) {
            if (mostSignificantFirst) {
                for (; bitCount <= kHeldBitsRefill && input != inputEnd; bitCount += 8) bits = (bits << 8) | *input++;
            } else {
                for (; bitCount <= kHeldBitsRefill && input != inputEnd; bitCount += 8)
                    bits |= (uint64_t)*input++ << bitCount;
            }
        }
        if (bitCount < width) {
            status = LzwStatus::NeedInput;
            break;
        }
        const uint32_t mask = (1u << width) - 1;
        unsigned code;
        bitCount -= width;
        if (mostSignificantFirst) {
            code = (unsigned)(bits >> bitCount) & mask;
            bits &= ((uint64_t)1 << bitCount) - 1;
        } else {
            code = (unsigned)bits & mask;
            bits >>= width;
        }

        if (code == clearCode) {
            nextFree = clearCode + 2;
            width = (unsigned)parameters_.rootCodeSize + 1;
            oldCode = kNoCode;
            continue;
        }
        if (code == endCode) {
            status = LzwStatus::End;
            break;
        }
        if (oldCode == kNoCode) {
            // Right after a clear only a pixel code can come: there is no
            // string yet to build on.
            if (code >= clearCode) {
                status = LzwStatus::CutShort;
                break;
            }
            stack[pending++] = (BYTE)code;
            oldCode = code;
            firstPixel = (BYTE)code;
            continue;
        }
        if (code > nextFree) {
            status = LzwStatus::CutShort;
            break;
        }
        // A code not yet in the table is the old string followed by its own
        // first pixel.
        const bool unknown = code == nextFree;
        const size_t length = unknown ? (size_t)lengths[oldCode] + 1 : lengths[code];
        unsigned walk = unknown ? oldCode : code;
        if (length <= capacity - written) {
            // The string fits the output: written there from its end back,
            // with no stack between. Every entry's prefix is a smaller code
            // one pixel shorter, so the walk ends at a pixel code exactly at
            // the string's start.
            BYTE* out = output + written + length;
            if (unknown) *--out = firstPixel;
            while (walk > endCode) {
                *--out = suffixes[walk];
                walk = prefixes[walk];
            }
            *--out = (BYTE)walk;
            written += length;
        } else {
            if (unknown) stack[pending++] = firstPixel;
            // The bound only guards the stack.
            while (walk > endCode && pending < kDecoderEntries - 1) {
                stack[pending++] = suffixes[walk];
                walk = prefixes[walk];
            }
            if (walk >= clearCode) {
                pending = 0;
                status = LzwStatus::CutShort;
                break;
            }
            stack[pending++] = (BYTE)walk;
        }
        firstPixel = (BYTE)walk;
        if (nextFree < kMaxCodes) {
            prefixes[nextFree] = (WORD)oldCode;
            lengths[nextFree] = (WORD)(lengths[oldCode] + 1);
            suffixes[nextFree] = firstPixel;
            ++nextFree;
            if (nextFree + early >= (1u << width) && width < kMaxWidth) ++width;
        }
        oldCode = code;
    }
    nextFree_ = nextFree;
    width_ = width;
    oldCode_ = oldCode;
    firstPixel_ = firstPixel;
    pending_ = pending;
    bits_ = bits;
    bitCount_ = bitCount;
    input_ = input;
    if (status == LzwStatus::End || status == LzwStatus::CutShort) {
        ended_ = true;
        endStatus_ = status;
    }
    *produced = written;
    return status;
}

// ---- encoder ----------------------------------------------------------------

ErrorCode LzwEncoder::Start(const LzwParameters& parameters, LzwByteSink* sink) {
    sink_ = nullptr;  // until the tables are there
    if (!sink || !RootSizeInRange(parameters.rootCodeSize, 2)) return ERR_BAD_ARGUMENT;
    if (parameters.clearPoint <= (1u << parameters.rootCodeSize) + 2 || parameters.clearPoint > kMaxCodes)
        return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(tables_.Allocate((DWORD)(kEncoderEntries * sizeof(uint32_t))));
    hash_ = reinterpret_cast<uint32_t*>(tables_.data());
    parameters_ = parameters;
    sink_ = sink;
    clearCode_ = 1u << parameters.rootCodeSize;
    return Restart();
}

ErrorCode LzwEncoder::Restart() {
    if (!sink_) return ERR_BAD_ARGUMENT;
    failure_ = ERR_NONE;
    bits_ = 0;
    bitCount_ = 0;
    length_ = 0;
    havePrefix_ = false;
    width_ = (unsigned)parameters_.rootCodeSize + 1;
    PutCode(clearCode_);
    ResetTable();
    return ERR_NONE;
}

void LzwEncoder::ResetTable() {
    width_ = (unsigned)parameters_.rootCodeSize + 1;
    nextFree_ = clearCode_ + 2;
    std::memset(hash_, 0, kHashSlots * sizeof(uint32_t));
}

void LzwEncoder::PutCode(unsigned code) {
    PackCode(parameters_.bitOrder == LzwBitOrder::MostSignificantFirst, code, width_, &bits_, &bitCount_, output_,
             &length_);
}

ErrorCode LzwEncoder::FlushBytes() {
    const size_t length = length_;
    length_ = 0;
    if (length > 0 && failure_ == ERR_NONE) failure_ = sink_->PutBytes(output_, length);
    return failure_;
}

ErrorCode LzwEncoder::Encode(const BYTE* pixels, size_t count) {
    if (!sink_) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(failure_);
    if (count == 0) return ERR_NONE;
    const unsigned pixelMask = clearCode_ - 1;
    size_t index = 0;
    if (!havePrefix_) {
        prefix_ = pixels[index++] & pixelMask;
        havePrefix_ = true;
    }
    // The state lives in locals while encoding, as in the decoder.
    const bool mostSignificantFirst = parameters_.bitOrder == LzwBitOrder::MostSignificantFirst;
    uint32_t* const hash = hash_;
    unsigned prefix = prefix_, nextFree = nextFree_, width = width_;
    uint32_t bits = bits_;
    unsigned bitCount = bitCount_;
    size_t length = length_;
    ErrorCode result = ERR_NONE;
    for (; index < count; ++index) {
        const unsigned pixel = pixels[index] & pixelMask;
        const uint32_t key = (uint32_t)prefix << 8 | pixel;
        unsigned slot = ((pixel << 5) ^ prefix) % kHashSlots;
        uint32_t entry = hash[slot];
        bool room = true;
        if (entry != 0 && entry >> kEntryCodeBits != key) {
            unsigned step = 1;
            for (unsigned probes = 0;; ++probes) {
                if (probes == kHashProbeLimit) {
                    room = false;
                    break;
                }
                slot += step;
                while (slot >= kHashSlots) slot -= kHashSlots;
                step += 2;
                entry = hash[slot];
                if (entry == 0 || entry >> kEntryCodeBits == key) break;
            }
        }
        if (room && entry != 0) {
            prefix = entry & kEntryCodeMask;
            continue;
        }
        PackCode(mostSignificantFirst, prefix, width, &bits, &bitCount, output_, &length);
        // With no slot left in reach the new string still takes its code (the
        // decoder adds it anyway); the encoder just never uses it.
        if (room) hash[slot] = key << kEntryCodeBits | nextFree;
        ++nextFree;
        if (nextFree == parameters_.clearPoint) {
            PackCode(mostSignificantFirst, clearCode_, width, &bits, &bitCount, output_, &length);
            ResetTable();
            nextFree = nextFree_;
            width = width_;
        } else if (EncoderWidens(nextFree, width, parameters_.earlyChange)) {
            ++width;
        }
        prefix = pixel;
        if (length >= kFlushLength) {
            length_ = length;
            result = FlushBytes();
            length = length_;
            if (result != ERR_NONE) break;
        }
    }
    prefix_ = prefix;
    nextFree_ = nextFree;
    width_ = width;
    bits_ = bits;
    bitCount_ = bitCount;
    length_ = length;
    return result;
}

ErrorCode LzwEncoder::Finish() {
    if (!sink_) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(failure_);
    if (havePrefix_) {
        PutCode(prefix_);
        havePrefix_ = false;
        if (parameters_.advanceBeforeEnd) {
            ++nextFree_;
            if (EncoderWidens(nextFree_, width_, parameters_.earlyChange)) ++width_;
        }
    }
    PutCode(clearCode_ + 1);
    PutCode(0);
    // The code 0's bits left over reach past the end code's last bit only when
    // they are fewer than the code's width; otherwise the whole bytes stop
    // short of one bit past the end code and the partial byte must go out.
    if (bitCount_ >= width_) {
        output_[length_++] = parameters_.bitOrder == LzwBitOrder::MostSignificantFirst
                                 ? (BYTE)(bits_ << (8 - bitCount_))
                                 : (BYTE)bits_;
    }
    bits_ = 0;
    bitCount_ = 0;
    return FlushBytes();
}
