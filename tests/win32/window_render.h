#pragma once

// Renders what the screen shows of a window (or of any rectangle) to a PNG
// file, so that a person can look at the real dialogs as Wine draws them.

#include <string>

#include <windows.h>

void RenderToPng(HWND window, const std::string& path);
void RenderToPng(const RECT& screenArea, const std::string& path);
// What the window draws of itself (PrintWindow), for a window such as a
// popup menu that the screen may not show yet.
void RenderOwnDrawingToPng(HWND window, const std::string& path);
