// The texts of the error codes, as the error message library shows them.
// The library itself loads them from its string table; this table, made from
// the same list (thumbkp/base/errorlist.inc), serves the native build and the
// command-line tool. IsSilentErrorCode comes with errorcode.h.
#pragma once

#include <cstddef>

#include "thumbkp/base/errorcode.h"

// The longest text a message holds (the library loads into a 512-byte buffer).
#define ERROR_MESSAGE_MAXIMUM 511

// The text of a code, or nullptr for a code without one.
const char* ErrorText(ErrorCode code);

// The message text a box shows for the code: its text, or for a code without
// one "An undefined error has occured. - " and the code; at most 511
// characters and never more than size - 1. Silent codes format like any other
// code; whether to show them is the caller's decision (IsSilentErrorCode).
void FormatErrorMessage(ErrorCode code, char* buffer, size_t size);

// The same for a given text (nullptr: the fallback), so that the cut can be
// seen with texts longer than any of the table.
void FormatErrorText(const char* text, ErrorCode code, char* buffer, size_t size);
