#pragma once

// What the handles of the window interface stand for in the Qt backend.

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <string>
#include <vector>

#include "cstring.h"
#include "win_types.h"

class CMenu;

struct HFONT__ {
    LOGFONTW description;
};

// An icon from the resources, or one of the standard cursors.
struct HICON__ {
    QIcon icon;
    Qt::CursorShape cursorShape = Qt::ArrowCursor;
};

struct HDC__ {
    explicit HDC__(QWidget* widget) : painter(widget) {}
    QPainter painter;
};

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    CString text;
};

struct HMENU__ {
    std::vector<MenuItem> items;
};

// Fonts created and not yet deleted, and fonts created in all, in this process.
std::size_t LiveFontCount();
std::size_t CreatedFontCount();

// Lets the metric-compatible fonts of this desktop stand in for the fonts our templates name.
void SubstituteTemplateFonts();

// The Qt font a font handle draws with; the application font for no handle.
QFont QFontFromHandle(HFONT font);
// A description at the classic 96 pixels per inch.
LOGFONTW LogFontFromPoints(int pointSize, const std::u16string& face, int weight, bool italic, int charset);

// Icons made here are shared and never destroyed.
HICON IconFromQIcon(const QIcon& icon);
QIcon QIconFromHandle(HICON icon);
Qt::CursorShape CursorShape(HCURSOR cursor);

const std::vector<MenuItem>& MenuItems(const CMenu& menu);
