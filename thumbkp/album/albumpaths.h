// How image paths are kept in the album.
//
// On Windows a path is kept in lower case and compared ignoring case, as the
// file system does. The native build runs on case-sensitive file systems:
// there a path keeps its case, compares exactly, and is kept in the album in
// the drive-Z form under which Wine shows the same file ("/home/a/B.gif" is
// kept as "z:\home\a\B.gif"), so that albums open in both builds. The native
// build turns such a path back when it opens the file. Album paths are
// Windows-1252 text (see codepage.h): natively the file system's UTF-8 is
// converted both ways, and a path that the code page cannot hold is refused.
#pragma once

#include <cstddef>
#include <string>

// The album form of a file's path; false when it does not fit the 256-byte
// path field or (natively) holds a character that Windows-1252 cannot. A
// relative path is made absolute first.
bool MakeAlbumPath(const char* filePath, char* out, size_t outSize);
// The path under which this build opens the file of an album path. Natively a
// path that does not exist as written is looked up ignoring case, as Windows
// does, so that albums written under Windows (lower case) find their files.
std::string FileSystemPath(const char* albumPath);
// Whether two album paths name the same file.
bool SameAlbumPath(const char* a, const char* b);
// Lower-cases a text in place with the platform's rules.
void LowerCaseText(char* text);
