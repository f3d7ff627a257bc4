// A work buffer: a managed handle (thumbkp/base/memory.h) locked for the life
// of the object and released with MemKill when it ends, whatever path ends it.
// Detach hands the block on unlocked instead (an image built in a buffer).
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

class WorkBuffer {
public:
    WorkBuffer() = default;
    ~WorkBuffer() { Release(); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    // A zero-initialised block of `size` bytes, locked; the buffer held before
    // is released first. ERR_OUT_OF_MEMORY when the block cannot be had or
    // locked.
    ErrorCode Allocate(DWORD size);
    void Release();
    // Unlocks the block and hands its handle over; the buffer is empty after.
    HGLOBAL Detach();

    BYTE* data() const { return data_; }
    template <typename T>
    T* as() const { return reinterpret_cast<T*>(data_); }
    DWORD size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    HGLOBAL handle_ = nullptr;
    BYTE* data_ = nullptr;
    DWORD size_ = 0;
};
