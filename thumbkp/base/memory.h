// The memory manager: every large block of global memory is a managed handle,
// a platform global-memory handle registered in a table of MEM_HANDLE_SLOTS
// slots with its lock count. Allocation failures are explained to the user;
// misuse is reported with a warning box and ignored. Each thread has its own
// table (see memory.cpp): a handle belongs to the thread that allocated it.
#pragma once

#include "platform/platform.h"

// The handle table's size. An album takes one handle per 50 thumbnails, so an
// album of 100,000 images holds 2,000; the rest leaves room for the images,
// buffers and dialogs of the work done on it (about 400,000 images in all).
constexpr int MEM_HANDLE_SLOTS = 8192;

// Every allocation in the program passes these flags; every reallocation GMEM_MOVEABLE.
#define MEM_FLAGS (GMEM_MOVEABLE | GMEM_ZEROINIT)

HGLOBAL MemAlloc(UINT flags, DWORD size);
void* MemLock(HGLOBAL handle);
int MemUnlock(HGLOBAL handle);
void MemFree(HGLOBAL handle);
void MemKill(HGLOBAL handle);
int MemAdopt(HGLOBAL handle);
void MemForget(HGLOBAL handle);
HGLOBAL MemReAlloc(HGLOBAL handle, DWORD size, UINT flags);
void MemShutdown(BYTE report);

// While a guard lives on a thread, an allocation of that thread that fails
// for want of memory returns 0 without the manager's own message: the caller
// reports it once, in words that say what could not be done. Misuse and a
// full table are still reported.
class MemQuietOutOfMemory {
public:
    MemQuietOutOfMemory();
    ~MemQuietOutOfMemory();
    MemQuietOutOfMemory(const MemQuietOutOfMemory&) = delete;
    MemQuietOutOfMemory& operator=(const MemQuietOutOfMemory&) = delete;
};

// For tests and diagnostics: the number of slots in use (0 when there is no
// table), and the recorded lock count of a handle (-1 when it is not registered).
int MemHandlesInUse();
int MemLockCount(HGLOBAL handle);

// Locks a managed handle for the life of the guard.
class MemLockGuard {
public:
    explicit MemLockGuard(HGLOBAL handle) : handle_(handle), pointer_(handle ? MemLock(handle) : nullptr) {}
    ~MemLockGuard() { Release(); }
    MemLockGuard(const MemLockGuard&) = delete;
    MemLockGuard& operator=(const MemLockGuard&) = delete;

    void* get() const { return pointer_; }
    template <typename T>
    T* as() const { return static_cast<T*>(pointer_); }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Unlock now (before the guard ends).
    void Release() {
        if (pointer_) MemUnlock(handle_);
        pointer_ = nullptr;
    }

private:
    HGLOBAL handle_;
    void* pointer_;
};

// Owns a managed handle that is not locked and frees it (MemFree) when the
// guard ends, unless Detach hands it on.
class MemOwner {
public:
    MemOwner() = default;
    explicit MemOwner(HGLOBAL handle) : handle_(handle) {}
    ~MemOwner() { Reset(); }
    MemOwner(const MemOwner&) = delete;
    MemOwner& operator=(const MemOwner&) = delete;
    MemOwner(MemOwner&& other) noexcept : handle_(other.Detach()) {}
    MemOwner& operator=(MemOwner&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Detach();
        }
        return *this;
    }

    HGLOBAL get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HGLOBAL Detach() {
        HGLOBAL handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void Reset(HGLOBAL handle = nullptr) {
        if (handle_) MemFree(handle_);
        handle_ = handle;
    }

private:
    HGLOBAL handle_ = nullptr;
};
