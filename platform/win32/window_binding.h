#pragma once

// Which CWnd object a window's messages go to. Binding a window replaces its
// window procedure by ours, which hands every message to the object; the
// window's own procedure becomes the object's default processing.

#include "wnd.h"

// The object bound to `window`, or nullptr.
CWnd* BoundObject(HWND window);
// The procedure `window` had before it was bound (DefWindowProcW when unbound).
LRESULT CallOriginalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Hands a message to `object`. This is the one way messages reach the
// objects, so no exception crosses into Windows: a file error is shown in a
// message box that names the file, the window stays as it is.
LRESULT Deliver(CWnd& object, UINT message, WPARAM wParam, LPARAM lParam);
