// The PackBits row decoder on a crafted stream. The input: one byte whose low
// bit chooses what control byte 128 means (0: nothing, 1: a run of 129), a
// 16-bit row length (1 to 2048), then the stream. Rows are decoded into blocks
// of exactly their length until the stream is used up; each row that fills is
// encoded again under each writer's limits and must decode to itself.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "thumbkp/codecs/packbits.h"

namespace {

void CheckRoundTrip(const std::vector<BYTE>& row, const PackBitsLimits& limits) {
    std::vector<BYTE> encoded(PackBitsWorstCaseBytes(row.size()));
    PackBitsBufferSink sink(encoded.data(), encoded.size());
    if (!EncodePackBitsRow(row.data(), row.size(), limits, sink)) std::abort();
    PackBitsMemorySource source(encoded.data(), sink.length());
    std::vector<BYTE> decoded(row.size());
    if (DecodePackBitsRow(source, decoded.data(), decoded.size(), PackBitsControl128::Nothing) != row.size())
        std::abort();
    if (source.position() != sink.length() || decoded != row) std::abort();
}

int FuzzPackBits(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto control128 = data[0] & 1 ? PackBitsControl128::RunOf129 : PackBitsControl128::Nothing;
    const size_t rowBytes = 1 + ((data[1] | (data[2] << 8)) % 2048);
    PackBitsMemorySource source(data + 3, size - 3);
    while (source.position() < size - 3) {
        // A block of exactly the row's length, so that the sanitizers see any
        // write past it.
        std::vector<BYTE> row(rowBytes);
        const size_t filled = DecodePackBitsRow(source, row.data(), row.size(), control128);
        if (filled > rowBytes) std::abort();
        if (filled < rowBytes) break;
        for (const PackBitsLimits& limits : {ILBM_PACKBITS_LIMITS, MACPAINT_PACKBITS_LIMITS, TIFF_PACKBITS_LIMITS})
            CheckRoundTrip(row, limits);
    }
    return 0;
}

const FuzzHarnessRegistration registerPackBits{{"packbits", FuzzPackBits}};

}  // namespace
