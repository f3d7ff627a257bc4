// The installer's archive reader: member headers and the -lh5- decoder. The
// input: a byte of parameters (bit 0: a raw stream instead of an archive;
// bits 1 and 2: pieces of 8192, 1, 7 or 4093 bytes), then for a raw stream
// its expanded size (16 bits, little-endian) and the stream, else the archive.
// Whatever a raw stream decodes to is packed again by our compressor and must
// come back exactly.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "ksetup/cmpmember.h"
#include "ksetup/expand.h"
#include "ksetup/expandmember.h"
#include "tools/cmp/lh5pack.h"

namespace {

// Expansion stops after this many bytes: a header may declare 4 GB.
constexpr size_t kMaxBytes = 1u << 21;

class CountingSink : public CmpPieceSink {
public:
    bool Write(const uint8_t* bytes, unsigned count) override {
        if (count == 0 || count > Lh5Decoder::WINDOW_BYTES) std::abort();
        total += count;
        return total <= kMaxBytes;
    }
    size_t total = 0;
};

CmpStatus DecodeRaw(const uint8_t* stream, size_t size, size_t expanded, unsigned piece, std::vector<uint8_t>* out) {
    CmpMemorySource source(stream, size);
    CmpInput input(&source);
    input.LimitPacked((uint32_t)size);
    static Lh5Decoder decoder;
    CmpStatus status = decoder.Start(&input);
    while (status == CmpStatus::Ok && out->size() < expanded) {
        const unsigned count = (unsigned)std::min<size_t>(piece, expanded - out->size());
        status = decoder.ExpandBytes(count);
        if (status != CmpStatus::Ok) break;
        if (decoder.FirstPieceBytes() + decoder.SecondPieceBytes() != count) std::abort();
        out->insert(out->end(), decoder.FirstPiece(), decoder.FirstPiece() + decoder.FirstPieceBytes());
        out->insert(out->end(), decoder.SecondPiece(), decoder.SecondPiece() + decoder.SecondPieceBytes());
    }
    return status;
}

int FuzzCmp(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const unsigned pieces[4] = {8192, 1, 7, 4093};
    const unsigned piece = pieces[(data[0] >> 1) & 3];
    if (data[0] & 1) {
        if (size < 3) return 0;
        const size_t expanded = data[1] | (data[2] << 8);
        std::vector<uint8_t> out;
        if (DecodeRaw(data + 3, size - 3, expanded, piece, &out) != CmpStatus::Ok) return 0;
        const std::vector<uint8_t> packed = CompressLh5(out.data(), out.size());
        std::vector<uint8_t> again;
        if (DecodeRaw(packed.data(), packed.size(), out.size(), 8192, &again) != CmpStatus::Ok) std::abort();
        if (again != out) std::abort();
        return 0;
    }
    CmpMemorySource source(data + 1, size - 1);
    CmpInput input(&source);
    static Lh5Decoder decoder;
    for (int members = 0; members < 64; ++members) {
        CmpMember member;
        const CmpStatus status = ReadCmpMember(input, true, &member);
        if (status != CmpStatus::Ok) break;
        if (!IsPlainFileName(member.name, std::strlen(member.name))) std::abort();
        CountingSink sink;
        const CmpStatus expanded = ExpandMember(input, member, decoder, sink);
        if (expanded == CmpStatus::Ok && sink.total != member.expandedSize) std::abort();
        if (expanded != CmpStatus::Ok) break;
    }
    return 0;
}

const FuzzHarnessRegistration registerCmp{{"cmp", FuzzCmp}};

}  // namespace
