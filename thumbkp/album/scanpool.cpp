#include "thumbkp/album/scanpool.h"

#include <algorithm>
#include <chrono>

#include "thumbkp/base/memory.h"


unsigned ScanThreadCount(int setting) {
    if (setting > 0) return std::min<unsigned>((unsigned)setting, mostThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<unsigned>(cores, 1, mostThreads);
}

// The threads are started through the system's own call, which says when it
// cannot make one (the library's thread object would end the program).
#ifdef _WIN32
DWORD WINAPI ScanPool::ServeThread(LPVOID pool) {
    static_cast<ScanPool*>(pool)->Serve();
    return 0;
}
#else
void* ScanPool::ServeThread(void* pool) {
    static_cast<ScanPool*>(pool)->Serve();
    return nullptr;
}
#endif

ScanPool::ScanPool(unsigned threads) {
    // As many threads as the system gives, up to `threads`.
    if (threads > mostThreads) threads = mostThreads;
    for (unsigned i = 0; i < threads; ++i) {
#ifdef _WIN32
        HANDLE thread = CreateThread(nullptr, 0, ServeThread, this, 0, nullptr);
        if (!thread) break;
#else
        pthread_t thread;
        if (pthread_create(&thread, nullptr, ServeThread, this) != 0) break;
#endif
        threads_[count_++] = thread;
    }
}

ScanPool::~ScanPool() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (ScanWork* work : queue_) work->queued_ = false;
        queue_.clear();
        stopping_ = true;
    }
    queuedOrStopping_.notify_all();
    for (unsigned i = 0; i < count_; ++i) {
#ifdef _WIN32
        WaitForSingleObject(threads_[i], INFINITE);
        CloseHandle(threads_[i]);
#else
        pthread_join(threads_[i], nullptr);
#endif
    }
}

void ScanPool::Submit(ScanWork* work) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        work->queued_ = true;
        work->finished_ = false;
        queue_.push_back(work);
    }
    queuedOrStopping_.notify_one();
}

bool ScanPool::WaitFor(ScanWork* work, unsigned milliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    return finished_.wait_for(guard, std::chrono::milliseconds(milliseconds), [work] { return work->finished_; });
}

void ScanPool::Withdraw(ScanWork* work) {
    std::unique_lock<std::mutex> guard(lock_);
    auto queued = std::find(queue_.begin(), queue_.end(), work);
    if (queued != queue_.end()) {
        queue_.erase(queued);
        work->queued_ = false;
        return;
    }
    // Started (or never submitted): it is done once it is no longer queued
    // and has finished, or was never queued at all.
    finished_.wait(guard, [work] { return !work->queued_ || work->finished_; });
}

void ScanPool::Serve() {
    for (;;) {
        ScanWork* work = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock_);
            queuedOrStopping_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;
            work = queue_.front();
            queue_.pop_front();
        }
        work->Run();
        {
            std::lock_guard<std::mutex> guard(lock_);
            work->finished_ = true;
        }
        finished_.notify_all();
    }
    // Whatever the work left in this thread's own handle table goes with it.
    MemShutdown(0);
}
