// Painting and fonts: the system's.
#include "backend.h"

namespace backend {

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    // The leading :: names the system's function; a bare BeginPaint here would also find this
    // wrapper.
    return ::BeginPaint(window, paint);
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    return ::EndPaint(window, paint);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    return ::DrawIcon(dc, x, y, icon);
}

HFONT CreateFontIndirectW(const LOGFONTW* description)
{
    // The caller owns the font and gives it back through DeleteObject.
    return ::CreateFontIndirectW(description);
}

BOOL DeleteObject(HGDIOBJ object)
{
    return ::DeleteObject(object);
}

}  // namespace backend
