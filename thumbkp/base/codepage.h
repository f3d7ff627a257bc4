// Album text and the text of the system around it.
//
// Album files hold Windows-1252 text (the ANSI code page of Western Windows,
// and Wine's default): paths, titles, keywords and comments. On Windows the
// program's text is that code page already. The native build's file names,
// command line and console are UTF-8, so it converts at its edges, and refuses
// a text with a character that Windows-1252 cannot hold rather than store it
// garbled.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Windows-1252 text from UTF-8; false (and `out` empty) when the text is not
// UTF-8 or holds a character without a Windows-1252 byte. The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, as Windows converts them, so that
// every byte survives a round trip.
bool Utf8ToWindows1252(std::string_view utf8, std::string* out);
// UTF-8 from Windows-1252 text: every byte has its character.
std::string Windows1252ToUtf8(std::string_view text);

// Album text from the text of this build's system (file names, the command
// line): natively converted from UTF-8, on Windows the same bytes. False when
// an album cannot hold it.
bool AlbumTextFromSystem(std::string_view text, std::string* out);
// The text of this build's system (for file names and printing) from album text.
std::string SystemTextFromAlbum(std::string_view text);

// The file-system path of a path in the system's text, and back. The narrow
// text of a std::filesystem::path is not the ANSI code page on Windows, so
// there both go through the wide form and the code page; natively they are the
// path's own bytes. SystemTextOfPath is false for a name that the system's
// text cannot hold (a Windows name outside the ANSI code page).
std::filesystem::path PathFromSystemText(const char* text);
bool SystemTextOfPath(const std::filesystem::path& path, std::string* out);
