// Busy mode around the long steps of saving (preparing the image, writing
// it). Busy mode belongs to the program's windows, so the portable steps
// reach it through a handler that the program installs; without one (the
// command-line tool, the tests) the steps just run.
#pragma once

// Called with the operation text and true before a step, and with nullptr
// and false after it.
typedef void (*SaveBusyHandler)(const char* operationText, bool busy);
SaveBusyHandler SetSaveBusyHandler(SaveBusyHandler handler);  // returns the previous one

// Busy mode for the life of the scope. The text is a prefix and a name
// ("Saving - " and "photo.gif"), or a whole text.
class SaveBusyScope {
public:
    explicit SaveBusyScope(const char* text, const char* name = nullptr);
    ~SaveBusyScope();
    SaveBusyScope(const SaveBusyScope&) = delete;
    SaveBusyScope& operator=(const SaveBusyScope&) = delete;
};
