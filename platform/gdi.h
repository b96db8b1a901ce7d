#pragma once

// Fonts, icons, cursors and painting as handles, the way dialog code expects
// them, backed by Qt objects.

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <memory>

#include "win_types.h"

class QWidget;

struct LOGFONTW {
    LONG lfHeight = 0;  // negative: character height in pixels; positive: cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    WCHAR lfFaceName[32] = {};
};

struct FontObject;
struct IconObject;
struct CursorObject;
using HFONT = FontObject*;
using HICON = IconObject*;
using HCURSOR = CursorObject*;
using HGDIOBJ = void*;

HFONT CreateFontIndirectW(const LOGFONTW* description);
// Copies the font's description; returns the byte count copied, 0 for no font.
int GetObjectW(HFONT font, int size, void* out);
BOOL DeleteObject(HFONT font);
// Fonts created and not yet deleted, and fonts created in all, in this process.
std::size_t LiveFontCount();
std::size_t CreatedFontCount();

// Lets the metric-compatible fonts of this desktop stand in for the fonts our templates name.
void SubstituteTemplateFonts();

// The Qt font a font handle draws with; the application font for no handle.
QFont QFontFromHandle(HFONT font);
// A description at the classic 96 pixels per inch.
LOGFONTW LogFontFromPoints(int pointSize, const std::u16string& face, int weight, bool italic, int charset);

// A font object that owns its handle.
class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    BOOL CreateFontIndirect(const LOGFONTW* description);
    BOOL DeleteObject();
    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }

    HFONT m_hObject = nullptr;
};

// Icons loaded from the resources are shared and never destroyed.
HICON IconFromQIcon(const QIcon& icon);
QIcon QIconFromHandle(HICON icon);

// Cursors: the standard ones, by IDC_ number. SetCursor applies the cursor to
// the window whose message is being handled and remembers it as the current one.
HCURSOR LoadCursorW(void* instance, int cursorId);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
Qt::CursorShape CursorShape(HCURSOR cursor);

int GetSystemMetrics(int index);

// Painting of one WM_PAINT: valid while the window handles a real paint event.
class CPaintDC {
public:
    explicit CPaintDC(class CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HGDIOBJ GetSafeHdc() const { return m_painter.get(); }
    operator HGDIOBJ() const { return GetSafeHdc(); }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    std::unique_ptr<QPainter> m_painter;
};
