// The error message library's one service: shows the text of an ErrorCode in
// a message box with the information icon, owned by the focus window. Codes
// 100, 101, 102 and 3006 show nothing and return code - 102 (100..102) or 0.
// Otherwise the result is the box's (IDOK).
#pragma once

#include "platform/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

WORD WINAPI KELPLIBERRORMESSAGE(LPCSTR caption, WORD code);

#ifdef __cplusplus
}
#endif
