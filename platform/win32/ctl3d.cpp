/*
 * Each call reports success at once, ignoring its arguments and keeping no state.
 */
#include "platform/win32/ctl3d.h"

BOOL Ctl3dRegister(HINSTANCE) { return TRUE; }
BOOL Ctl3dAutoSubclass(HINSTANCE) { return TRUE; }
BOOL Ctl3dUnregister(HINSTANCE) { return TRUE; }
BOOL Ctl3dColorChange() { return TRUE; }
BOOL Ctl3dSubclassDlg(HWND, WORD) { return TRUE; }
