/*
 * Finds the text of an error code and formats it into a caller's buffer. Two tables are expanded
 * from one list at compile time: the shown codes with their texts, and all codes, which serve only
 * to check the order. FormatErrorMessage hands the result of ErrorText to FormatErrorText, which
 * puts a fallback with the code's number in place of a null text.
 */
#include "errbox16/errortext.h"

#include <cstdio>
#include <cstring>

namespace {

struct ErrorTextEntry {
    ErrorCode code;
    const char* text;
};

// The shown codes in the order of the list, which the search relies on.
constexpr ErrorTextEntry errorTexts[] = {
#define ERROR_SHOWN(name, code, text) {name, text},
#define ERROR_SILENT(name, code)
#include "thumbkp/base/errorlist.inc"
#undef ERROR_SHOWN
#undef ERROR_SILENT
};

// Every code of the list, shown or silent, in its order.
constexpr ErrorCode listedCodes[] = {
#define ERROR_SHOWN(name, code, text) name,
#define ERROR_SILENT(name, code) name,
#include "thumbkp/base/errorlist.inc"
#undef ERROR_SHOWN
#undef ERROR_SILENT
};

constexpr bool IsAscending() {
    for (size_t i = 1; i < sizeof(listedCodes) / sizeof(listedCodes[0]); ++i)
        if (listedCodes[i - 1] >= listedCodes[i]) return false;
    return true;
}
// Strict order over all codes also proves errorTexts sorted, since it is the same list with
// entries left out.
static_assert(IsAscending(), "errorlist.inc must list each code once, in ascending order");

const char fallbackText[] = "An undefined error has occured.";

}  // namespace

// Binary search over the half-open range from low to high; a silent code is not in the table and
// gives nullptr.
const char* ErrorText(ErrorCode code) {
    size_t low = 0;
    size_t high = sizeof(errorTexts) / sizeof(errorTexts[0]);
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (errorTexts[middle].code == code) return errorTexts[middle].text;
        if (errorTexts[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

void FormatErrorText(const char* text, ErrorCode code, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    // One byte is kept for the terminator: a size of 100 allows 99 characters, a size of 1000
    // still only 511.
    const size_t limit = size - 1 < ERROR_MESSAGE_MAXIMUM ? size - 1 : ERROR_MESSAGE_MAXIMUM;
    char message[ERROR_MESSAGE_MAXIMUM + 1];
    if (text != nullptr) {
        const size_t length = strnlen(text, ERROR_MESSAGE_MAXIMUM);
        memcpy(message, text, length);
        message[length] = '\0';
    } else {
        snprintf(message, sizeof(message), "%s - %d", fallbackText, static_cast<int>(code));
    }
    const size_t length = strnlen(message, limit);
    memcpy(buffer, message, length);
    buffer[length] = '\0';
}

void FormatErrorMessage(ErrorCode code, char* buffer, size_t size) {
    FormatErrorText(ErrorText(code), code, buffer, size);
}
