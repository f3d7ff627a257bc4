// The slide show: the album's images one after the other in a black
// full-screen window, each brought by the space bar, the left mouse button or
// a number of seconds; ESC ends it.
#pragma once

#include "platform/platform.h"

enum SlideShowChange { CHANGE_BY_SPACE = 0, CHANGE_BY_BUTTON = 1, CHANGE_BY_TIME = 2 };

// [SlideShow] with each key's range applied.
struct SlideShowSettings {
    int change;              // SlideShowChange
    DWORD waitMilliseconds;  // Seconds x 1000
    int times;               // 0: until ESC; else rounds of the album
    bool showErrors;         // ErrMsg
    bool startAtCurrent;     // StartAt
};
SlideShowSettings ReadSlideShowSettings();

// Set by the show's window, cleared by the show.
struct SlideShowFlags {
    bool spacePressed;
    bool buttonPressed;
};
SlideShowFlags& TheSlideShowFlags();

// Runs the show in `show`, a hidden popup over the screen owned by the main
// window. Leaves the album's current image where the show stopped (unchanged
// after the last round). Returns 1.
int RunSlideShow(HWND show);

// True while the show waits for the next image's trigger.
bool IsSlideShowWaiting();
