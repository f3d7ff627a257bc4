// The window procedures of the viewers and the slide show (classes
// "FullScreen", "FitFullScreen" and "SlideShow") and the viewing commands.
// They live in the view layer, which the shell does not include: these are
// the shell's declarations of the names it registers and dispatches to.
#pragma once

#include "platform/platform.h"

extern "C" LRESULT CALLBACK FULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK FITFULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK SLIDESHOWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// View, Image; View, Slide Show; File, Preferences, Slide Show Setup. Each returns 0.
int ViewCurrentImage(HWND mainWindow);
int ShowSlideShow(HWND mainWindow);
int ChooseSlideShowSetup(HWND mainWindow);
