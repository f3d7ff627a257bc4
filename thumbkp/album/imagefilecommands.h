// The ImageFile menu: Copy, Move, Delete, Rename and Edit Using on the file
// behind the current album entry, and the file copy they share.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

// Copies source to destination (asking before replacing an existing file),
// then for a move deletes the source once its disk is back in the drive.
// 0; 102 out of memory; 201 the source cannot be opened; 200 the destination
// cannot be created; 202 a read error; 203 a write error; 100 when the user
// declined or cancelled, or the destination is the source itself (which is
// refused, keeping the file). A failed or declined copy leaves an existing
// destination as it was.
ErrorCode CopyImageFile(const char* source, const char* destination, bool move);

int CopyImageToDirectory(HWND mainWindow);
int MoveImageToDirectory(HWND mainWindow);
int DeleteImageFile(HWND mainWindow);
int RenameImageFile(HWND mainWindow);
// Editor 1 to 4.
int EditImageUsing(HWND mainWindow, int editor);

// The command line that starts an editor on an image: the program and the
// image path, each in quotes when it holds a blank. False when it does not fit.
bool EditorCommandLine(const char* program, const char* image, char* out, size_t size);
