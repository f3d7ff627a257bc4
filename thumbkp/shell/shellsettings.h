// The keys of thumbkp.ini that only the main window reads and writes, with
// their defaults and range checks (the application state's own keys are in
// thumbkp/base/applicationsettings.h).
#pragma once

#include "thumbkp/shell/framegeometry.h"

// [Frame] Left, Top, Right, Bottom (unclamped) and Size ("" when missing).
void ReadFrameSettings(FrameRectangle* frame, char* sizeText, int sizeTextSize);
void WriteFrameSettings(const FrameRectangle& frame, bool maximised);

// [GeneralSetup] switches: 1 only when the stored value is 1.
bool ReadLoadLast();
bool ReadRemoveOnLoad();
bool ReadUpdateOnLoad();
