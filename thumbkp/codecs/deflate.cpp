#include "thumbkp/codecs/deflate.h"

#include <zlib.h>

#include <climits>
#include <new>

#include "thumbkp/base/memory.h"

namespace {

// Each block the library asks for is a managed handle, locked while the
// library holds it; the handle sits in front of the bytes handed out.
constexpr size_t BLOCK_HEADER = 16;

voidpf AllocateLibraryBlock(voidpf opaque, uInt items, uInt size) {
    const uint64_t bytes = (uint64_t)items * size + BLOCK_HEADER;
    if (bytes > 0x7FFFFFFFull) return Z_NULL;
    HGLOBAL handle = MemAlloc(MEM_FLAGS, (DWORD)bytes);
    if (!handle) {
        if (opaque) *static_cast<bool*>(opaque) = true;
        return Z_NULL;
    }
    BYTE* block = static_cast<BYTE*>(MemLock(handle));
    if (!block) {
        MemFree(handle);
        if (opaque) *static_cast<bool*>(opaque) = true;
        return Z_NULL;
    }
    *reinterpret_cast<HGLOBAL*>(block) = handle;
    return block + BLOCK_HEADER;
}

void FreeLibraryBlock(voidpf, voidpf address) {
    if (!address) return;
    BYTE* block = static_cast<BYTE*>(address) - BLOCK_HEADER;
    MemKill(*reinterpret_cast<HGLOBAL*>(block));
}

void PrepareStream(z_stream& stream, bool* outOfMemory) {
    stream = z_stream{};
    stream.zalloc = AllocateLibraryBlock;
    stream.zfree = FreeLibraryBlock;
    stream.opaque = outOfMemory;
}

// The library counts in 32-bit units; longer spans are given a part at a time.
uInt Clamp(size_t count) { return count > UINT_MAX ? UINT_MAX : (uInt)count; }

// The input of a stream: what the library holds, and `left` bytes behind it.
void GiveInput(z_stream& stream, size_t* left, const BYTE* data, size_t count) {
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = Clamp(count);
    *left = count - stream.avail_in;
}

// Hands the library the next part of the input once it has used up its own,
// and the room for output.
void PrepareStep(z_stream& stream, size_t* left, BYTE* out, size_t room) {
    if (stream.avail_in == 0 && *left > 0) {
        stream.avail_in = Clamp(*left);
        *left -= stream.avail_in;
    }
    stream.next_out = out;
    stream.avail_out = Clamp(room);
}

}  // namespace

DWORD UpdateCrc32(DWORD crc, const BYTE* data, size_t count) {
    uLong value = crc;
    while (count > 0) {
        const uInt part = Clamp(count);
        value = crc32(value, data, part);
        data += part;
        count -= part;
    }
    return (DWORD)value;
}

// ---- InflateStream ----------------------------------------------------------------

struct InflateStream::State {
    z_stream stream;
    size_t inputLeft = 0;  // beyond what the stream holds (more than 4 GB given)
};

InflateStream::InflateStream() : state_(new (std::nothrow) State) {}

InflateStream::~InflateStream() {
    if (state_ && begun_) inflateEnd(&state_->stream);
    delete state_;
}

ErrorCode InflateStream::Begin() {
    if (!state_ || begun_) return ERR_OUT_OF_MEMORY;
    PrepareStream(state_->stream, &outOfMemory_);
    if (inflateInit(&state_->stream) != Z_OK) return ERR_OUT_OF_MEMORY;
    begun_ = true;
    return ERR_NONE;
}

void InflateStream::SetInput(const BYTE* data, size_t count) {
    GiveInput(state_->stream, &state_->inputLeft, data, count);
}

size_t InflateStream::InputLeft() const { return state_->stream.avail_in + state_->inputLeft; }

InflateResult InflateStream::Inflate(BYTE* out, size_t room, size_t* produced) {
    *produced = 0;
    z_stream& stream = state_->stream;
    PrepareStep(stream, &state_->inputLeft, out, room);
    const uInt inputBefore = stream.avail_in;
    const int status = inflate(&stream, Z_NO_FLUSH);
    *produced = Clamp(room) - stream.avail_out;
    switch (status) {
    case Z_STREAM_END:
        return InflateResult::Ended;
    case Z_OK:
        return InflateResult::Progress;
    case Z_BUF_ERROR:
        // No progress was possible: with room to spare, the input ran out.
        if (*produced == 0 && stream.avail_in == inputBefore && InputLeft() == 0) return InflateResult::NeedInput;
        return InflateResult::Progress;
    default:
        return InflateResult::Corrupt;  // data, stream or memory errors; a preset dictionary
    }
}

// ---- DeflateStream ----------------------------------------------------------------

struct DeflateStream::State {
    z_stream stream;
    size_t inputLeft = 0;
    bool outOfMemory = false;
};

DeflateStream::DeflateStream() : state_(new (std::nothrow) State) {}

DeflateStream::~DeflateStream() {
    if (state_ && begun_) deflateEnd(&state_->stream);
    delete state_;
}

ErrorCode DeflateStream::Begin(int level) {
    if (!state_ || begun_) return ERR_OUT_OF_MEMORY;
    PrepareStream(state_->stream, &state_->outOfMemory);
    if (deflateInit(&state_->stream, level) != Z_OK) return ERR_OUT_OF_MEMORY;
    begun_ = true;
    return ERR_NONE;
}

void DeflateStream::SetInput(const BYTE* data, size_t count) {
    GiveInput(state_->stream, &state_->inputLeft, data, count);
}

size_t DeflateStream::InputLeft() const { return state_->stream.avail_in + state_->inputLeft; }

bool DeflateStream::Deflate(BYTE* out, size_t room, bool finish, size_t* produced) {
    z_stream& stream = state_->stream;
    PrepareStep(stream, &state_->inputLeft, out, room);
    const int flush = finish && state_->inputLeft == 0 ? Z_FINISH : Z_NO_FLUSH;
    const int status = deflate(&stream, flush);
    *produced = Clamp(room) - stream.avail_out;
    return status == Z_STREAM_END;
}
