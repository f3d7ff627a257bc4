// The LZW decoder and encoder shared by GIF and TIFF.
#include "thumbkp/codecs/lzw.h"

#include <cstring>

#include "thumbkp/base/memory.h"

namespace {

constexpr unsigned kMaxWidth = 12;
constexpr unsigned kMaxCodes = 1u << kMaxWidth;  // 4096

// Decoder tables: a string is at most one entry per code plus the pixel a
// code not yet in the table repeats, so 4100 always holds it.
constexpr size_t kDecoderEntries = 4100;
constexpr unsigned kNoCode = 0xFFFF;

// Encoder hash: 5003 slots (a prime) in tables of 5100 entries.
constexpr size_t kEncoderEntries = 5100;
constexpr unsigned kHashSlots = 5003;
// The probes step 1, 3, 5, ... slots, so the k-th probe lands k squared slots
// past the first; squares modulo a prime take only (5003 + 1) / 2 values, so
// after that many probes every slot the sequence can reach has been seen.
constexpr unsigned kHashProbeLimit = (kHashSlots + 1) / 2;

// Output bytes are handed to the sink once this many have gathered; one pixel
// adds at most two codes (the string's and a clear), four bytes.
constexpr size_t kFlushLength = 256;

bool RootSizeInRange(int rootCodeSize, int lowest) { return rootCodeSize >= lowest && rootCodeSize <= 8; }

}  // namespace

ErrorCode LzwTableMemory::Allocate(DWORD size) {
    Release();
    handle_ = MemAlloc(MEM_FLAGS, size);
    if (!handle_) return ERR_OUT_OF_MEMORY;
    bytes_ = static_cast<BYTE*>(MemLock(handle_));
    if (!bytes_) {
        Release();
        return ERR_OUT_OF_MEMORY;
    }
    return ERR_NONE;
}

void LzwTableMemory::Release() {
    if (bytes_) MemUnlock(handle_);
    if (handle_) MemFree(handle_);
    bytes_ = nullptr;
    handle_ = nullptr;
}

// ---- decoder ----------------------------------------------------------------

ErrorCode LzwDecoder::Start(const LzwParameters& parameters) {
    if (!RootSizeInRange(parameters.rootCodeSize, 1)) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(tables_.Allocate((DWORD)(kDecoderEntries * (sizeof(WORD) + 2))));
    prefixes_ = reinterpret_cast<WORD*>(tables_.get());
    suffixes_ = tables_.get() + kDecoderEntries * sizeof(WORD);
    stack_ = suffixes_ + kDecoderEntries;
    parameters_ = parameters;
    clearCode_ = 1u << parameters.rootCodeSize;
    Restart();
    return ERR_NONE;
}

void LzwDecoder::Restart() {
    ResetTable();
    pending_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    input_ = inputEnd_ = nullptr;
    ended_ = false;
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
    const bool mostSignificantFirst = parameters_.bitOrder == LzwBitOrder::MostSignificantFirst;
    const unsigned endCode = clearCode_ + 1;
    const unsigned early = parameters_.earlyChange ? 1 : 0;
    size_t written = 0;
    for (;;) {
        while (pending_ > 0 && written < capacity) output[written++] = stack_[--pending_];
        if (written == capacity) {
            *produced = written;
            return LzwStatus::OutputFull;
        }

        while (bitCount_ < width_) {
            if (input_ == inputEnd_) {
                *produced = written;
                return LzwStatus::NeedInput;
            }
            if (mostSignificantFirst)
                bits_ = (bits_ << 8) | *input_++;
            else
                bits_ |= (uint32_t)*input_++ << bitCount_;
            bitCount_ += 8;
        }
        const uint32_t mask = (1u << width_) - 1;
        unsigned code;
        bitCount_ -= width_;
        if (mostSignificantFirst) {
            code = (bits_ >> bitCount_) & mask;
            bits_ &= (1u << bitCount_) - 1;
        } else {
            code = bits_ & mask;
            bits_ >>= width_;
        }

        if (code == clearCode_) {
            ResetTable();
            continue;
        }
        LzwStatus stop = LzwStatus::End;
        if (code != endCode) {
            stop = LzwStatus::CutShort;
            if (oldCode_ == kNoCode) {
                // Right after a clear only a pixel code can come: there is no
                // string yet to build on.
                if (code < clearCode_) {
                    stack_[pending_++] = (BYTE)code;
                    oldCode_ = code;
                    firstPixel_ = (BYTE)code;
                    continue;
                }
            } else if (code <= nextFree_) {
                unsigned walk = code;
                if (code == nextFree_) {
                    // Not yet in the table: the old string followed by its own
                    // first pixel.
                    stack_[pending_++] = firstPixel_;
                    walk = oldCode_;
                }
                // Every entry's prefix is a smaller code, so the walk ends at a
                // pixel code; the stack bound only guards the table.
                while (walk > endCode && pending_ < kDecoderEntries - 1) {
                    stack_[pending_++] = suffixes_[walk];
                    walk = prefixes_[walk];
                }
                if (walk < clearCode_) {
                    stack_[pending_++] = (BYTE)walk;
                    firstPixel_ = (BYTE)walk;
                    if (nextFree_ < kMaxCodes) {
                        prefixes_[nextFree_] = (WORD)oldCode_;
                        suffixes_[nextFree_] = firstPixel_;
                        ++nextFree_;
                        if (nextFree_ + early >= (1u << width_) && width_ < kMaxWidth) ++width_;
                    }
                    oldCode_ = code;
                    continue;
                }
                pending_ = 0;
            }
        }
        ended_ = true;
        endStatus_ = stop;
        *produced = written;
        return stop;
    }
}

// ---- encoder ----------------------------------------------------------------

ErrorCode LzwEncoder::Start(const LzwParameters& parameters, LzwByteSink* sink) {
    if (!sink || !RootSizeInRange(parameters.rootCodeSize, 2)) return ERR_BAD_ARGUMENT;
    if (parameters.clearPoint <= (1u << parameters.rootCodeSize) + 2 || parameters.clearPoint > kMaxCodes)
        return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(tables_.Allocate((DWORD)(kEncoderEntries * (2 * sizeof(WORD) + 1))));
    hashCodes_ = reinterpret_cast<WORD*>(tables_.get());
    hashPrefixes_ = hashCodes_ + kEncoderEntries;
    hashSuffixes_ = reinterpret_cast<BYTE*>(hashPrefixes_ + kEncoderEntries);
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
    // Code 0 is never stored (stored codes start above the end code), so it
    // marks an empty slot.
    std::memset(hashCodes_, 0, kEncoderEntries * sizeof(WORD));
}

void LzwEncoder::PutCode(unsigned code) {
    if (parameters_.bitOrder == LzwBitOrder::MostSignificantFirst) {
        bits_ = (bits_ << width_) | code;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            bitCount_ -= 8;
            output_[length_++] = (BYTE)(bits_ >> bitCount_);
        }
        bits_ &= (1u << bitCount_) - 1;
    } else {
        bits_ |= (uint32_t)code << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            output_[length_++] = (BYTE)bits_;
            bits_ >>= 8;
            bitCount_ -= 8;
        }
    }
}

void LzwEncoder::GrowWidth() {
    const unsigned late = parameters_.earlyChange ? 0 : 1;
    if (nextFree_ >= (1u << width_) + late && width_ < kMaxWidth) ++width_;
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
    const unsigned pixelMask = clearCode_ - 1;
    size_t index = 0;
    if (!havePrefix_ && count > 0) {
        prefix_ = pixels[index++] & pixelMask;
        havePrefix_ = true;
    }
    for (; index < count; ++index) {
        const unsigned pixel = pixels[index] & pixelMask;
        unsigned slot = ((pixel << 5) ^ prefix_) % kHashSlots;
        unsigned step = 1;
        bool found = false;
        bool room = true;
        for (unsigned probes = 0; hashCodes_[slot] != 0; ++probes) {
            if (hashPrefixes_[slot] == prefix_ && hashSuffixes_[slot] == pixel) {
                found = true;
                break;
            }
            if (probes == kHashProbeLimit) {
                room = false;
                break;
            }
            slot = (slot + step) % kHashSlots;
            step += 2;
        }
        if (found) {
            prefix_ = hashCodes_[slot];
            continue;
        }
        PutCode(prefix_);
        // With no slot left in reach the new string still takes its code (the
        // decoder adds it anyway); the encoder just never uses it.
        if (room) {
            hashCodes_[slot] = (WORD)nextFree_;
            hashPrefixes_[slot] = (WORD)prefix_;
            hashSuffixes_[slot] = (BYTE)pixel;
        }
        ++nextFree_;
        if (nextFree_ == parameters_.clearPoint) {
            PutCode(clearCode_);
            ResetTable();
        } else {
            GrowWidth();
        }
        prefix_ = pixel;
        if (length_ >= kFlushLength) RETURN_IF_FAILED(FlushBytes());
    }
    return ERR_NONE;
}

ErrorCode LzwEncoder::Finish() {
    if (!sink_) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(failure_);
    if (havePrefix_) {
        PutCode(prefix_);
        havePrefix_ = false;
        if (parameters_.advanceBeforeEnd) {
            ++nextFree_;
            GrowWidth();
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
