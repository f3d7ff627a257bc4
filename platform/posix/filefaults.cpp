// Faults of file writes for the fault sweeps (testhooks.h): a counter of the
// writes of replacement files and the one fault a test has set, if any.
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"

namespace {

struct FileFaults {
    std::mutex lock;
    FileWriteFault fault = FILE_FAULT_NONE;
    // Full writes still to come before the fault strikes; negative means none is pending.
    long successesLeft = -1;
    bool diskFull = false;
    // Running total that setting or clearing a fault does not reset.
    uint64_t writes = 0;
};

FileFaults& TheFaults() {
    static FileFaults faults;
    return faults;
}

}  // namespace

void FileFaultSet(FileWriteFault fault, long successes) {
    FileFaults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    faults.fault = successes < 0 ? FILE_FAULT_NONE : fault;
    faults.successesLeft = successes < 0 ? -1 : successes;
    faults.diskFull = false;
}

void FileFaultClear() { FileFaultSet(FILE_FAULT_NONE, -1); }

uint64_t FileWriteCalls() {
    FileFaults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    return faults.writes;
}

size_t FileFaultAllowedBytes(size_t count) {
    FileFaults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    ++faults.writes;
    if (faults.diskFull) return 0;
    // A rename fault leaves writes whole and does not use up the count.
    if (faults.successesLeft < 0 ||
        (faults.fault != FILE_FAULT_SHORT_WRITE && faults.fault != FILE_FAULT_DISK_FULL))
        return count;
    // With 2 successes the counter goes 2, 1, 0 over two full writes; the third call finds 0,
    // faults and leaves -1, so a short write happens once.
    if (faults.successesLeft-- > 0) return count;
    if (faults.fault == FILE_FAULT_SHORT_WRITE) return count / 2;
    // The counter is now -1, which alone would let the next write through; this flag holds later
    // ones at 0 bytes until FileFaultSet runs again.
    faults.diskFull = true;
    return 0;
}

bool FileFaultFailsFlush() {
    FileFaults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    // Tests the fault set, not diskFull, so this is true even while writes still pass.
    return faults.fault == FILE_FAULT_DISK_FULL;
}

bool FileFaultFailsRename() {
    FileFaults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    return faults.fault == FILE_FAULT_RENAME;
}
