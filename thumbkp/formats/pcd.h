// Photo CD images (.pcd), read through the Photo CD access operations
// (platform/photocd) at one of five resolutions. There is no writer.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Resolution choices: Base/16 to 16 Base; 0 asks the user.
enum : int { PCD_CHOICE_ASK = 0, PCD_CHOICE_THUMBNAIL = 1, PCD_CHOICE_BASE = 3, PCD_CHOICE_LARGEST = 5 };

// Reads the picture into a 24-bit image at `sizeChoice` (1 to 5; 0 asks with
// the "PCD Size" dialog when there is a progress window and the program's
// resources hold the dialog, otherwise means 3), landscape or portrait as the
// file says. 101 for an empty path or no `image`; the library's numbers
// unchanged (201, 3000, 3001, ...); 100 when the dialog is cancelled or ESC
// stops the decode; 102 for the image's memory.
ErrorCode ReadPcd(HWND progressWindow, const char* path, ImageHandle* image, HINSTANCE instance, int sizeChoice);

// Width and height of a choice's picture (0 × 0 outside 1 to 5).
void PcdChoiceSize(int choice, bool portrait, LONG* width, LONG* height);

// The callbacks the decoder calls during a read with a progress window:
// progress sends SBM_PROGRESS done × 100 / total to the running import's
// progress window; abort empties the message queue and answers 1 when a
// WMU_ABORT was waiting (and takes it), else 0.
extern "C" long PCDPROGRESS(unsigned done, unsigned total, long data);
extern "C" int PCDABORT(long data);
