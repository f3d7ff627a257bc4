#include "thumbkp/codecs/jpeg/jpeginput.h"

#include <cstring>

ErrorCode JpegInput::Begin() {
    RETURN_IF_FAILED(buffer_.Allocate((DWORD)JPEG_INPUT_BYTES));
    data_ = buffer_.data();
    position_ = JPEG_INPUT_BYTES;
    Refill();
    return ERR_NONE;
}

void JpegInput::Refill() {
    // Past the end every byte of the block just left was handed out.
    if (ended_) zerosBefore_ += JPEG_INPUT_BYTES - valid_;
    size_t got = 0;
    if (!ended_ && source_.Read(data_, JPEG_INPUT_BYTES, &got) != ERR_NONE) got = 0;
    if (got < JPEG_INPUT_BYTES) {
        // A read error counts as the end of the file.
        ended_ = true;
        std::memset(data_ + got, 0, JPEG_INPUT_BYTES - got);
    }
    valid_ = got;
    position_ = 0;
}
