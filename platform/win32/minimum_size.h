#pragma once

// A dialog with a sizing frame may grow, never shrink below the size its
// template gave it: the controls keep their template places.

#include <windows.h>

// Records the dialog's present size as its smallest.
void RememberTemplateSize(HWND dialog);
// Answers WM_GETMINMAXINFO from what was recorded; false before that.
bool ApplyTemplateSize(HWND dialog, MINMAXINFO* limits);
// Lets go of the record when the window is destroyed.
void ForgetTemplateSize(HWND dialog);
