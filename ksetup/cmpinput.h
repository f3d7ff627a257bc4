// Reading an archive: the file (or, in tests and the fuzzer, a block of
// memory) behind one 10240-byte buffer, and the count of packed bytes of the
// member being expanded, past which the decoder sees zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class CmpStatus {
    Ok,
    End,        // the end byte of an archive
    ReadError,  // the file could not be read, or ended inside a member
    Corrupt,    // a header checksum, a CRC or the compressed data are wrong
    WriteError, // the expanded bytes could not be written
    Aborted,    // the user stopped the copying
};

class CmpSource {
public:
    virtual ~CmpSource() = default;
    // Reads up to `size` bytes; returns the count (0 at the end) or -1.
    virtual long Read(uint8_t* bytes, size_t size) = 0;
    // Moves `bytes` forward from the current position; false on failure.
    virtual bool Skip(uint64_t bytes) = 0;
};

class CmpFileSource : public CmpSource {
public:
    explicit CmpFileSource(FILE* file) : file_(file) {}
    long Read(uint8_t* bytes, size_t size) override;
    bool Skip(uint64_t bytes) override;

private:
    FILE* file_;
};

class CmpMemorySource : public CmpSource {
public:
    CmpMemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    long Read(uint8_t* bytes, size_t size) override;
    bool Skip(uint64_t bytes) override;

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t position_ = 0;
};

class CmpInput {
public:
    static constexpr size_t BUFFER_BYTES = 10240;

    explicit CmpInput(CmpSource* source) : source_(source) {}

    // Exactly `size` bytes, or ReadError.
    CmpStatus ReadExact(uint8_t* bytes, size_t size);
    // One byte; End when the source is at its end.
    CmpStatus ReadByte(uint8_t* byte);
    CmpStatus Skip(uint64_t bytes);
    // True when nothing follows (a single-member file ends so).
    bool AtEnd();

    // The decoder's bytes: at most `packed` of them from here on. Past that
    // the decoder reads zeros; SkipPacked moves to the end of the member.
    void LimitPacked(uint32_t packed) { packedLeft_ = packed; }
    CmpStatus NextPackedByte(uint8_t* byte) {
        if (packedLeft_ == 0) {
            *byte = 0;
            return CmpStatus::Ok;
        }
        if (position_ == filled_ && Refill() != CmpStatus::Ok) return CmpStatus::ReadError;
        --packedLeft_;
        *byte = buffer_[position_++];
        return CmpStatus::Ok;
    }
    CmpStatus SkipPacked();

private:
    CmpStatus Refill();

    CmpSource* source_;
    uint8_t buffer_[BUFFER_BYTES];
    size_t position_ = 0;
    size_t filled_ = 0;
    uint32_t packedLeft_ = 0;
};
