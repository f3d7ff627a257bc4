// ReadImage on a .jpg file of a progressive frame, with a progress window and
// the corrupt-data question always answered Yes, so that damaged scans are
// decoded to their end. The first byte says after how many progress reports
// to abort (0: never): a progressive file reports once per row of MCUs of
// every scan and again per row of MCUs made into pixels. The rest is the file.
#include "fuzz/harness.h"
#include "platform/posix/testhooks.h"

namespace {

int GoOn(HWND, const char*, const char*, UINT) { return IDYES; }

int FuzzJpegProgressive(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const MessageBoxHandler previous = SetMessageBoxHandler(GoOn);
    const int result = ReadImageFuzzInput(data + 1, size - 1, "jpg", FuzzProgressWindow(data[0]));
    SetMessageBoxHandler(previous);
    return result;
}
const FuzzHarnessRegistration registerJpegProgressive{{"jpegprogressive", FuzzJpegProgressive}};
}  // namespace
