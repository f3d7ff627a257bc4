// The command dispatcher: every menu command and accelerator of the main
// window arrives here and goes to its one handler. The result is 1 when the
// album was replaced or changed so that the main window must refresh
// everything, else 0.
#pragma once

#include "platform/platform.h"

int DispatchCommand(HWND mainWindow, UINT command);
