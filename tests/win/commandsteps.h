// Steps of the command tests' dialog scripts (support/messageboxes.h): sending
// a command to the main window, answering a message box, and choosing a type
// in the Save As dialog as a user would.
#pragma once

#include <windows.h>

#include <string>

#include "albumview_support.h"
#include "support/messageboxes.h"

// Sends the command and pumps until nothing is waiting.
inline void SendCommand(HWND window, UINT command) {
    SendMessageA(window, WM_COMMAND, command, 0);
    PumpAll();
}

// Answers a message box with `answer`, keeping its text when asked.
inline testsupport::DialogScript::Step AnswerBox(int answer, std::string* text = nullptr) {
    return [=](HWND box) {
        if (text) *text = testsupport::ReadMessageBox(box).text;
        return answer;
    };
}

// Picks a save type in the Save As dialog's type list, with the notification
// a click sends.
inline void ChooseSaveType(HWND dialog, int saveType) {
    HWND list = GetDlgItem(dialog, 1136);
    SendMessageA(list, CB_SETCURSEL, saveType - 1, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), (LPARAM)list);
}
