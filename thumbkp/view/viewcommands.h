// The windows and commands of viewing: the 1:1 and fitted viewers (classes
// "FullScreen" and "FitFullScreen"), the slide show (class "SlideShow") and
// its setup dialog. The shell registers the classes and dispatches the
// commands through its own declarations of these names.
#pragma once

#include "platform/platform.h"

extern "C" LRESULT CALLBACK FULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK FITFULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK SLIDESHOWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK SLIDESHOWDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// View, Image: the current image in the viewer that [GeneralSetup] ViewImage
// chooses. Returns 0.
int ViewCurrentImage(HWND mainWindow);
// View, Slide Show: the show in its own full-screen window. Returns 0.
int ShowSlideShow(HWND mainWindow);
// File, Preferences, Slide Show Setup: the "SlideShow" dialog. Returns 0.
int ChooseSlideShowSetup(HWND mainWindow);

// Closing a viewer: the main window is enabled again and the viewer destroyed.
void CloseViewer(HWND viewer);
