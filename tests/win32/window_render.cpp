/*
 * Captures pixels into a memory bitmap, returns them as BGRA bytes together with their screen
 * rectangle, and writes the same picture as a PNG encoded here by hand. The public functions
 * differ in where the pixels come from: a part of the screen, a window repainted and then read off
 * the screen, or a window asked to draw itself. All of them go through one capture routine, which
 * reads the bitmap back, turns its rows into RGB and wraps them in PNG chunks. Dark pixels are
 * counted on the returned bytes, not on the file.
 */
#include "window_render.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "crc32.h"
#include "utf8_path.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, as PNG wants its integers: 4465 becomes 00 00 11 71.
void PutBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data but not the length; hence
// the joined copy. The type must have at least four characters.
void PutChunk(Bytes& png, const char* type, const Bytes& data)
{
    // Built on the first call and reused for every later chunk.
    static const CrcTable table = [] {
        CrcTable built{};
        BuildCrcTable(built);
        return built;
    }();
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    // PNG's CRC is the standard CRC-32: the complement of our register.
    PutBigEndian(png, ~UpdateCrc(kCrcPreset, table, typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks: larger than a compressed
// one, but a few lines instead of a compressor.
Bytes StoredZlib(const Bytes& raw)
{
    Bytes out = {0x78, 0x01};
    // The two sums of Adler-32, the checksum that ends a zlib stream. Reducing at each byte keeps
    // both below 65521, so they fit the 16-bit halves. A single byte 5 gives a = 6 and b = 6,
    // stored as 00 06 00 06.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    // The test for zero gives empty input its one final block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + size >= raw.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: 4465 is written 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(~size));
        out.push_back(static_cast<std::uint8_t>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

}  // namespace

namespace {

// Draws into a bitmap of the area's size with `draw`, and writes it as a PNG.
template <class Draw>
RenderedPicture Capture(const RECT& area, const std::string& path, Draw draw)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    // Made compatible with the screen, because a new memory context holds a monochrome bitmap and
    // would yield another one.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The old bitmap is kept to be selected back: GetDIBits requires that the bitmap it reads is
    // not selected into a context.
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    draw(memory, screen);
    ::SelectObject(memory, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At four bytes a pixel the rows need no padding, so pixel (x, y) starts at (y * width + x) *
    // 4.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    RenderedPicture picture{area, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::vector<std::uint8_t>& pixels = picture.bgra;
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* bgra = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Reverses blue, green, red into PNG's order and drops the fourth byte. A row 2 pixels
            // wide thus takes 7 bytes with its filter byte.
            raw.insert(raw.end(), {bgra[2], bgra[1], bgra[0]});
        }
    }
    Bytes header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    std::ofstream out(PathFromUtf8(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return picture;
}

}  // namespace

// Takes screen coordinates and clips them to the picture. With the area's left edge at 100, a part
// starting at 120 begins at column 20 and one starting at 90 at column 0. Without overlap the
// loops do not run and the count is 0.
int RenderedPicture::DarkPixelsIn(const RECT& screenPart) const
{
    const int width = area.right - area.left;
    const int left = std::max(screenPart.left, area.left) - area.left;
    const int right = std::min(screenPart.right, area.right) - area.left;
    const int top = std::max(screenPart.top, area.top) - area.top;
    const int bottom = std::min(screenPart.bottom, area.bottom) - area.top;
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint8_t* pixel = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            // Dark means that the three channels average below 128; pure red, with a sum of 255,
            // counts too.
            if (pixel[0] + pixel[1] + pixel[2] < 3 * 128)
                ++dark;
        }
    }
    return dark;
}

RenderedPicture RenderToPng(const RECT& area, const std::string& path)
{
    return Capture(area, path, [&](HDC memory, HDC screen) {
        ::BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top, SRCCOPY);
    });
}

// The window paints itself into the bitmap, so windows covering it do not show in the picture.
void RenderOwnDrawingToPng(HWND window, const std::string& path)
{
    RECT area{};
    ::GetWindowRect(window, &area);
    Capture(area, path, [&](HDC memory, HDC) { ::PrintWindow(window, memory, 0); });
}

RenderedPicture RenderToPng(HWND window, const std::string& path)
{
    // Paints the window and its controls anew before the screen is read.
    // Wine copies a window's drawing to the X server when the thread waits
    // for messages, not during a plain Sleep: without that wait the controls
    // painted last were missing from the picture.
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::GdiFlush();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, 0);
    // Screen coordinates, frame included, which is what copying from the screen's context needs.
    RECT area{};
    ::GetWindowRect(window, &area);
    return RenderToPng(area, path);
}
