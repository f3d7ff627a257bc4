/*
 * Hands out archive bytes from one buffer that a file or a block of memory refills. The bytes
 * between position_ and filled_ are fetched but not yet consumed, so the source stands ahead of
 * the reader by that many, and reads drain them before they refill.
 */
#include "ksetup/cmpinput.h"

#include <algorithm>
#include <cstring>

long CmpFileSource::Read(uint8_t* bytes, size_t size) {
    const size_t count = std::fread(bytes, 1, size, file_);
    // An error after some bytes is held back: those bytes are returned first, and -1 needs a read
    // that gives nothing.
    if (count == 0 && std::ferror(file_)) return -1;
    return (long)count;
}

bool CmpFileSource::Skip(uint64_t bytes) {
    // fseek takes a long; a member's packed size is below 4 GB, so step.
    while (bytes > 0) {
        // A skip of 0x90000000 takes two steps of 0x40000000 and one of 0x10000000, each within a
        // 32-bit long.
        const long step = (long)std::min<uint64_t>(bytes, 0x40000000);
        if (std::fseek(file_, step, SEEK_CUR) != 0) return false;
        bytes -= (uint64_t)step;
    }
    return true;
}

long CmpMemorySource::Read(uint8_t* bytes, size_t size) {
    const size_t count = std::min(size, size_ - position_);
    if (count > 0) std::memcpy(bytes, bytes_ + position_, count);
    position_ += count;
    return (long)count;
}

bool CmpMemorySource::Skip(uint64_t bytes) {
    // Past the end is allowed, as with a file; reading there gives nothing.
    position_ = (size_t)std::min<uint64_t>(size_, position_ + bytes);
    return true;
}

// Overwrites the buffer, so it may be called only when position_ equals filled_. On End or
// ReadError the buffer is left empty.
CmpStatus CmpInput::Refill() {
    const long count = source_->Read(buffer_, BUFFER_BYTES);
    position_ = 0;
    filled_ = count > 0 ? (size_t)count : 0;
    if (count < 0) return CmpStatus::ReadError;
    return count == 0 ? CmpStatus::End : CmpStatus::Ok;
}

CmpStatus CmpInput::ReadByte(uint8_t* byte) {
    if (position_ == filled_) {
        const CmpStatus status = Refill();
        if (status != CmpStatus::Ok) return status;
    }
    *byte = buffer_[position_++];
    return CmpStatus::Ok;
}

CmpStatus CmpInput::ReadExact(uint8_t* bytes, size_t size) {
    while (size > 0) {
        if (position_ == filled_ && Refill() != CmpStatus::Ok) return CmpStatus::ReadError;
        const size_t count = std::min(size, filled_ - position_);
        std::memcpy(bytes, buffer_ + position_, count);
        position_ += count;
        bytes += count;
        size -= count;
    }
    return CmpStatus::Ok;
}

CmpStatus CmpInput::Skip(uint64_t bytes) {
    const size_t buffered = filled_ - position_;
    if (bytes <= buffered) {
        position_ += (size_t)bytes;
        return CmpStatus::Ok;
    }
    // The source has already passed the buffered bytes: with 100 buffered, a skip of 250 moves it
    // by 150.
    bytes -= buffered;
    position_ = filled_ = 0;
    return source_->Skip(bytes) ? CmpStatus::Ok : CmpStatus::ReadError;
}

CmpStatus CmpInput::SkipPacked() {
    const uint32_t left = packedLeft_;
    // Cleared first, so that NextPackedByte gives zeros until the next LimitPacked.
    packedLeft_ = 0;
    return Skip(left);
}

// A failed read counts as the end too.
bool CmpInput::AtEnd() {
    return position_ == filled_ && Refill() != CmpStatus::Ok;
}
