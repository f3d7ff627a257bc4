// ReadImage on a .jpg file with a progress window. The first byte of the
// input says, in its low seven bits, after how many progress reports to abort
// (0: never), and in its top bit how the corrupt-data question is answered
// (set: Yes, clear: No); the rest is the file.
#include "fuzz/harness.h"
#include "platform/posix/testhooks.h"

namespace {

int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }
int AnswerNo(HWND, const char*, const char*, UINT) { return IDNO; }

int FuzzJpeg(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const MessageBoxHandler previous = SetMessageBoxHandler((data[0] & 0x80) ? AnswerYes : AnswerNo);
    const int result = ReadImageFuzzInput(data + 1, size - 1, "jpg", FuzzProgressWindow(data[0] & 0x7F));
    SetMessageBoxHandler(previous);
    return result;
}
const FuzzHarnessRegistration registerJpeg{{"jpeg", FuzzJpeg}};
}  // namespace
