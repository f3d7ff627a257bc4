// The parts of the application state that live in thumbkp.ini: the recent
// albums and the last album, the editors, the selection colour and the save
// sub-types, with their defaults.
#pragma once

#include "thumbkp/base/settings.h"

// [General] File1..File4 into App.recentAlbums, and back.
void ReadRecentAlbums();
void WriteRecentAlbums();
// Recent-album list maintenance (slots from 0): `path` becomes the first
// entry (the fourth drops out when it was not in the list), or leaves the list.
void MoveRecentAlbumToTop(const char* path);
void RemoveRecentAlbum(const char* path);

// [Album] LastAlbum.
void ReadLastAlbum(char* out, int outSize);
void WriteLastAlbum(const char* path);

// [Editors] Name1..4 and Prog1..4 into App ("1" counts as empty).
void ReadEditors();
// [ImageSelection] Red, Green, Blue into App (outside 0..255 becomes 0).
void ReadSelectionColor();
// [SaveAsSubType] into App.saveSubTypes, and back.
void ReadSaveSubTypes();
void WriteSaveSubTypes();
// The remembered sub-format of a [SaveAsSubType] key in App.saveSubTypes;
// nullptr for any other key.
int* RememberedSaveSubType(SettingKey key);
