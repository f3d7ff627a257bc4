/*
 * Keeps one handler for the whole program and calls it as a scope opens and closes; the text sits
 * in a local buffer, so a handler that needs it afterwards must copy it.
 */
#include "thumbkp/imaging/savebusy.h"

#include <cstdio>

namespace {

SaveBusyHandler busyHandler = nullptr;

}  // namespace

SaveBusyHandler SetSaveBusyHandler(SaveBusyHandler handler) {
    const SaveBusyHandler previous = busyHandler;
    busyHandler = handler;
    return previous;
}

SaveBusyScope::SaveBusyScope(const char* text, const char* name) {
    if (busyHandler == nullptr) return;
    char operation[300];
    std::snprintf(operation, sizeof operation, "%s%s", text ? text : "", name ? name : "");
    busyHandler(operation, true);
}

SaveBusyScope::~SaveBusyScope() {
    if (busyHandler != nullptr) busyHandler(nullptr, false);
}
