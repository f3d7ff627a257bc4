// The options of `thumbkp-cli convert` that change the image between reading
// and writing, and how each is applied. The table is empty until the image
// operations are offered here.
#include <cstring>

#include "tools/cli/commands.h"

namespace {

// { "--option", takes a value, "help line" }
const ConvertOption kConvertOptions[] = {
    {nullptr, false, nullptr},  // (no operations yet; this entry is not counted)
};
constexpr size_t kConvertOptionCount = 0;

}  // namespace

size_t ConvertOptionCount() { return kConvertOptionCount; }

const ConvertOption& ConvertOptionAt(size_t index) { return kConvertOptions[index]; }

const ConvertOption* FindConvertOption(const char* option) {
    for (size_t index = 0; index < kConvertOptionCount; ++index)
        if (std::strcmp(kConvertOptions[index].option, option) == 0) return &kConvertOptions[index];
    return nullptr;
}

ErrorCode ApplyConvertOperation(const ConvertOperation& operation, HGLOBAL* image) {
    if (!operation.option || !image || !*image) return ERR_BAD_ARGUMENT;
    return ERR_BAD_ARGUMENT;
}
