// The decoding threads of a scan: work items queued by the program's thread,
// run in any order on a few threads of their own, and waited for one by one
// in the order the scan adds them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

// The most decoding threads a scan runs.
constexpr unsigned mostThreads = 64;

// The number of decoding threads for a [Album] ScanThreads value: 0 (or less)
// one per core, otherwise the value, at most 64.
unsigned ScanThreadCount(int setting);

// One piece of work for the pool. Run is called on a pool thread and uses no
// managed handle of another thread (memory.h: each thread has its own table).
class ScanWork {
public:
    virtual ~ScanWork() = default;
    virtual void Run() = 0;

private:
    friend class ScanPool;
    bool queued_ = false;
    bool finished_ = false;
};

class ScanPool {
public:
    // Starts up to `threads` threads (fewer when the system has no more).
    explicit ScanPool(unsigned threads);
    // Drops the work still queued and waits for the work that runs.
    ~ScanPool();
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    // The threads it runs.
    unsigned Threads() const { return count_; }
    // Queues `work` (not owned: it must outlive its run or be withdrawn).
    void Submit(ScanWork* work);
    // Waits at most `milliseconds` for submitted work; true once it has run.
    bool WaitFor(ScanWork* work, unsigned milliseconds);
    // Takes work out of the queue when it has not started, else waits for it.
    // Afterwards the pool no longer refers to it.
    void Withdraw(ScanWork* work);

private:
    void Serve();
#ifdef _WIN32
    static DWORD WINAPI ServeThread(LPVOID pool);
    HANDLE threads_[mostThreads] = {};
#else
    static void* ServeThread(void* pool);
    pthread_t threads_[mostThreads] = {};
#endif
    unsigned count_ = 0;

    std::mutex lock_;
    std::condition_variable queuedOrStopping_;
    std::condition_variable finished_;
    std::deque<ScanWork*> queue_;
    bool stopping_ = false;
};
