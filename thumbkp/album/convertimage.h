// Saving an image as a file of a type the user picks: the Save As dialog
// with its sub-format list, the overwrite question, the preparation of the
// image for the type and the writer; and the Convert command on the current
// album entry.
#pragma once

#include "platform/platform.h"
#include "thumbkp/formats/image.h"

// 0 when the file was written, 1 when nothing was (cancelled, declined,
// failed). The image is not freed. With addToAlbum the saved file becomes
// a new album entry.
int ConvertImage(HWND owner, ImageHandle image, const char* initialName, bool addToAlbum);

// Command 400: reads the current entry's file and converts it.
int ConvertCurrentImage(HWND mainWindow);
