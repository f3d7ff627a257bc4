// KSETUP.EXE's entry point.
#include "ksetup/win/ksetup.h"

// Hands over to RunSetup and returns its result as exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int show) {
    return RunSetup(instance, previousInstance, commandLine, show);
}
