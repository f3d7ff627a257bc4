// The window procedures of the viewers and the slide show (classes
// "FullScreen", "FitFullScreen" and "SlideShow"). Until the viewers arrive,
// placeholders.cpp stands in for them.
#pragma once

#include "platform/platform.h"

extern "C" LRESULT CALLBACK FULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK FITFULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK SLIDESHOWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
