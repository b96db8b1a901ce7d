#pragma once

// What Windows users expect of a dialog beyond its template, as the Qt
// backend does it: a file dropped from Explorer names the source or the
// destination, a status line cut at the edge of a list shows in full as a
// tooltip, and Ctrl+C copies a list's selected lines.

#include <windows.h>

// Once the dialog has initialised: a dialog with an edit field takes dropped
// files, and its list views offer tooltips for their items.
void AdoptDesktopConventions(HWND dialog);

// Handles `message` for `dialog` where it is one of those conventions; false
// leaves it to the dialog manager.
bool HandleDesktopConvention(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
