// The keys of thumbkp.ini that the main window reads and writes, with their
// defaults and range checks.
#pragma once

#include "thumbkp/shell/framegeometry.h"

// [Frame] Left, Top, Right, Bottom (unclamped) and Size ("" when missing).
void ReadFrameSettings(FrameRectangle* frame, char* sizeText, int sizeTextSize);
void WriteFrameSettings(const FrameRectangle& frame, bool maximised);

// [General] File1..File4 into App.recentAlbums, and back.
void ReadRecentAlbums();
void WriteRecentAlbums();
// [Editors] Name1..4 and Prog1..4 into App ("1" counts as empty).
void ReadEditors();
// [ImageSelection] Red, Green, Blue into App (outside 0..255 becomes 0).
void ReadSelectionColor();
// [SaveAsSubType] into App.saveSubTypes, and back.
void ReadSaveSubTypes();
void WriteSaveSubTypes();

// [GeneralSetup] switches: 1 only when the stored value is 1.
bool ReadLoadLast();
bool ReadRemoveOnLoad();
bool ReadUpdateOnLoad();

// [Album] LastAlbum.
void ReadLastAlbum(char* out, int outSize);
void WriteLastAlbum(const char* path);
