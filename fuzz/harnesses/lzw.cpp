// The LZW decoder on a crafted stream. The input: a byte of parameters (bit 0:
// most significant bit first; bit 1: the width grows one code early; bits 2
// to 4: root code size - 1; bits 5 to 7: the stream is fed in pieces of
// 1 << (2 * value) bytes), a byte of output room - 1, then the stream. What
// decodes is encoded again with the matching encoder and decoded once more:
// the pixels must come back exactly.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz/harness.h"
#include "thumbkp/codecs/lzw.h"

namespace {

// Decoding stops after this many pixels: a 64 KB stream of long strings can
// expand to a hundred million and more, which only slows the fuzzer down.
constexpr size_t kMaxPixels = 1u << 22;

class VectorSink : public LzwByteSink {
public:
    ErrorCode PutBytes(const BYTE* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return ERR_NONE;
    }
    std::vector<BYTE> data;
};

// Decodes the whole stream; aborts on any broken promise of Decode.
LzwStatus DecodeAll(const LzwParameters& parameters, const BYTE* stream, size_t size, size_t pieceBytes,
                    size_t room, std::vector<BYTE>* pixels) {
    LzwDecoder decoder;
    if (decoder.Start(parameters) != ERR_NONE) std::abort();
    const unsigned limit = 1u << parameters.rootCodeSize;
    size_t fed = 0;
    for (;;) {
        const size_t start = pixels->size();
        if (start >= kMaxPixels) return LzwStatus::OutputFull;
        pixels->resize(start + room);
        size_t produced = room + 1;
        const LzwStatus status = decoder.Decode(pixels->data() + start, room, &produced);
        if (produced > room) std::abort();
        pixels->resize(start + produced);
        for (size_t index = start; index < pixels->size(); ++index)
            if ((*pixels)[index] >= limit) std::abort();
        if (status == LzwStatus::OutputFull) {
            if (produced != room) std::abort();
            continue;
        }
        if (status == LzwStatus::NeedInput && fed < size) {
            const size_t piece = std::min(pieceBytes, size - fed);
            decoder.Feed(stream + fed, piece);
            fed += piece;
            continue;
        }
        if (status == LzwStatus::NeedInput && fed != size) std::abort();
        // A finished decoder stays finished.
        size_t again = 1;
        BYTE spare;
        if (status != LzwStatus::NeedInput && (decoder.Decode(&spare, 1, &again) != status || again != 0))
            std::abort();
        return status;
    }
}

int FuzzLzw(const uint8_t* data, size_t size) {
    PrepareFuzzing();
    if (size < 2) return 0;
    const int root = 1 + ((data[0] >> 2) & 7);
    const bool early = data[0] & 2;
    LzwParameters parameters = early ? TiffLzwParameters(root) : GifLzwParameters(root);
    parameters.bitOrder = (data[0] & 1) ? LzwBitOrder::MostSignificantFirst : LzwBitOrder::LeastSignificantFirst;
    // Read one bit wider, an end code keeps its value only when the extra bit
    // is a high zero bit: most significant bit first it must go out at the
    // decoder's width.
    if (parameters.bitOrder == LzwBitOrder::MostSignificantFirst) parameters.advanceBeforeEnd = true;
    const size_t pieceBytes = (size_t)1 << (2 * (data[0] >> 5));
    const size_t room = 1 + (size_t)data[1];

    const HandleBaseline baseline;
    std::vector<BYTE> pixels;
    const LzwStatus status = DecodeAll(parameters, data + 2, size - 2, pieceBytes, room, &pixels);
    // The encoder takes roots from 2 bits up.
    if (root >= 2 && status != LzwStatus::OutputFull) {
        VectorSink sink;
        LzwEncoder encoder;
        if (encoder.Start(parameters, &sink) != ERR_NONE) std::abort();
        if (encoder.Encode(pixels.data(), pixels.size()) != ERR_NONE || encoder.Finish() != ERR_NONE) std::abort();
        std::vector<BYTE> round;
        if (DecodeAll(parameters, sink.data.data(), sink.data.size(), 254, 4096, &round) != LzwStatus::End)
            std::abort();
        if (round != pixels) std::abort();
    }
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerLzw{{"lzw", FuzzLzw}};

}  // namespace
