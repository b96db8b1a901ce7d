#pragma once

// Renders what the screen shows of a window (or of any rectangle) to a PNG
// file, so that a person can look at the real dialogs as Wine draws them.

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

// The pixels a render read, so that a test can check what the PNG shows.
struct RenderedPicture {
    RECT area{};                      // on the screen
    std::vector<std::uint8_t> bgra;   // top row first
    // Pixels inside `screenPart` dark enough to be text on a dialog's face.
    int DarkPixelsIn(const RECT& screenPart) const;
};

RenderedPicture RenderToPng(HWND window, const std::string& path);
RenderedPicture RenderToPng(const RECT& screenArea, const std::string& path);
// What the window draws of itself (PrintWindow), for a window such as a
// popup menu that the screen may not show yet.
void RenderOwnDrawingToPng(HWND window, const std::string& path);
