#include "errbox16/errortext.h"

#include <cstdio>
#include <cstring>

namespace {

struct ErrorTextEntry {
    ErrorCode code;
    const char* text;
};

// In ascending order of code, as the list is written.
constexpr ErrorTextEntry errorTexts[] = {
#define ERROR_TEXT(code, text) {code, text},
#include "errbox16/errortexts.inc"
#undef ERROR_TEXT
};

constexpr bool IsAscending() {
    for (size_t i = 1; i < sizeof(errorTexts) / sizeof(errorTexts[0]); ++i)
        if (errorTexts[i - 1].code >= errorTexts[i].code) return false;
    return true;
}
static_assert(IsAscending(), "errortexts.inc must list each code once, in ascending order");

const char fallbackText[] = "An undefined error has occured.";

}  // namespace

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

bool IsSilentErrorCode(ErrorCode code) {
    return code == ERR_ABORTED || code == ERR_BAD_ARGUMENT || code == ERR_OUT_OF_MEMORY ||
           code == ERR_PCD_ABORTED;
}

void FormatErrorText(const char* text, ErrorCode code, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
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
