// The album program's entry point.
#include "thumbkp/shell/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    return RunThumbkeep(instance, commandLine, showCommand);
}
