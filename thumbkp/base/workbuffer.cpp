/*
 * A buffer is either held, with handle, locked pointer and size all set, or empty with all three
 * zero.
 */
#include "thumbkp/base/workbuffer.h"

#include "thumbkp/base/memory.h"

ErrorCode WorkBuffer::Allocate(DWORD size) {
    Release();
    handle_ = MemAlloc(MEM_FLAGS, size);
    if (!handle_) return ERR_OUT_OF_MEMORY;
    data_ = static_cast<BYTE*>(MemLock(handle_));
    if (!data_) {
        // The lock failed, so MemFree drops the block, and clearing the handle keeps Release from
        // killing it again.
        MemFree(handle_);
        handle_ = nullptr;
        return ERR_OUT_OF_MEMORY;
    }
    size_ = size;
    return ERR_NONE;
}

void WorkBuffer::Release() {
    if (handle_) MemKill(handle_);
    handle_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

HGLOBAL WorkBuffer::Detach() {
    HGLOBAL handle = handle_;
    if (handle) MemUnlock(handle);
    handle_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    return handle;
}
