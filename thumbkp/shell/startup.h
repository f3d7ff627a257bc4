// Start-up of the album program and its message loop.
#pragma once

#include "platform/platform.h"
#include "thumbkp/shell/framegeometry.h"

// Registers the six window classes; false when one fails.
bool RegisterWindowClasses(HINSTANCE instance);
// Ties .alb to the program: WIN.INI [Extensions] and the classes root key.
void AssociateAlbumExtension(HINSTANCE instance);
// The command texts the association writes, for the program at `directory`.
void AlbumAssociationTexts(const char* directory, char* extensionsValue, size_t extensionsSize, char* openCommand,
                           size_t openCommandSize);
// The paths of thumbkp.dat, thumbkp.hlp and thumbkp.ini beside the program.
void BuildProgramPaths(HINSTANCE instance);
// The frame rectangle from the settings, clamped to the screen.
FrameRectangle ReadFrameRectangle();
// Shows the main window and its children (unless the show command is 0).
void ShowMainWindow(int showCommand);
// The command-line album, or the last album when LoadLast is set.
void OpenStartupAlbum(const char* commandLine);
// The accelerators for a message to the main window or one of its children
// (never to a viewer or the slide show); true when it became a command.
bool TranslateMainWindowKeys(MSG* message);
// Runs until WM_QUIT; returns its exit code.
int RunMessageLoop();

// The whole start-up and run of the program; returns the exit code.
int RunThumbkeep(HINSTANCE instance, const char* commandLine, int showCommand);
