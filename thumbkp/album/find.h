// The three searches of the Find menu. Each takes the match-case and
// whole-word flags, the search text and the number (from 1) of the first image
// to look at, and returns the number of the first matching image at or after
// it, or 0. Without match case the text is lower-cased in place (the
// remembered search text stays in lower case).
#pragma once

#include "platform/platform.h"

constexpr int FIND_TEXT_SIZE = 23;  // at most 22 characters and the terminator

enum : int {
    FIND_NONE = 0,
    FIND_KEYWORD = 1,
    FIND_COMMENT = 2,
    FIND_FILE_NAME = 3,
};

// A keyword matches when it equals the text (whole word) or contains it.
DWORD FindKeyword(bool matchCase, bool wholeWord, char* text, DWORD first);
// The comment contains the text; whole word is not looked at.
DWORD FindComment(bool matchCase, bool wholeWord, char* text, DWORD first);
// The file-name part of the path contains the text; whole word is not looked at.
DWORD FindFileName(bool matchCase, bool wholeWord, char* text, DWORD first);
// One of the three by kind (FIND_KEYWORD, ...); 0 for FIND_NONE.
DWORD FindInAlbum(int kind, bool matchCase, bool wholeWord, char* text, DWORD first);
