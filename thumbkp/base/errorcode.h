// ErrorCode: the 16-bit result of every operation; 0 is success. The names,
// numbers and texts of the codes are one list, errorlist.inc.
#pragma once

#include <cstdint>

typedef uint16_t ErrorCode;

enum : ErrorCode {
    ERR_NONE = 0,
#define ERROR_SHOWN(name, code, text) name = code,
#define ERROR_SILENT(name, code) name = code,
#include "thumbkp/base/errorlist.inc"
#undef ERROR_SHOWN
#undef ERROR_SILENT
};

// Codes that the error message library never shows (the user's abort, a bad
// argument, out of memory that the memory manager has explained), so callers
// may pass any result to it without testing it.
constexpr bool IsSilentErrorCode(ErrorCode code) {
    switch (code) {
#define ERROR_SHOWN(name, number, text)
#define ERROR_SILENT(name, number) case name:
#include "thumbkp/base/errorlist.inc"
#undef ERROR_SHOWN
#undef ERROR_SILENT
        return true;
    default:
        return false;
    }
}

// Return early from the enclosing function when an operation fails.
#define RETURN_IF_FAILED(expression)                 \
    do {                                             \
        const ErrorCode returnIfFailed_ = (expression); \
        if (returnIfFailed_ != ERR_NONE) return returnIfFailed_; \
    } while (0)
