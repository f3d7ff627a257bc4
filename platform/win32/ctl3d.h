// The 3-D controls calls of old. Win32 draws dialogs and controls in 3-D by
// itself, so these keep the calls in their places and do nothing more.
#pragma once

#include <windows.h>

BOOL Ctl3dRegister(HINSTANCE instance);
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
BOOL Ctl3dUnregister(HINSTANCE instance);
BOOL Ctl3dColorChange();
BOOL Ctl3dSubclassDlg(HWND dialog, WORD types);
