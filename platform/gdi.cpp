#include "gdi.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <atomic>
#include <cstring>

#include "window_widget.h"
#include "wnd.h"

struct FontObject {
    LOGFONTW description;
};

struct IconObject {
    QIcon icon;
};

struct CursorObject {
    int id;
    Qt::CursorShape shape;
};

namespace {

constexpr int kClassicDpi = 96;
constexpr int kPointsPerInch = 72;
constexpr int kIconSize = 32;

std::atomic<std::size_t> g_liveFonts{0};
std::atomic<std::size_t> g_createdFonts{0};
HCURSOR g_currentCursor = nullptr;

CursorObject g_arrow{IDC_ARROW, Qt::ArrowCursor};
CursorObject g_wait{IDC_WAIT, Qt::WaitCursor};
CursorObject g_hand{IDC_HAND, Qt::PointingHandCursor};

QString FaceName(const LOGFONTW& description)
{
    std::size_t length = 0;
    while (length < std::size(description.lfFaceName) && description.lfFaceName[length] != 0)
        ++length;
    return QString::fromUtf16(description.lfFaceName, static_cast<qsizetype>(length));
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* description)
{
    if (description == nullptr)
        return nullptr;
    ++g_liveFonts;
    ++g_createdFonts;
    return new FontObject{*description};
}

int GetObjectW(HFONT font, int size, void* out)
{
    if (font == nullptr || out == nullptr || size <= 0)
        return 0;
    const int count = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(out, &font->description, static_cast<std::size_t>(count));
    return count;
}

BOOL DeleteObject(HFONT font)
{
    if (font == nullptr)
        return FALSE;
    delete font;
    --g_liveFonts;
    return TRUE;
}

std::size_t LiveFontCount()
{
    return g_liveFonts;
}

std::size_t CreatedFontCount()
{
    return g_createdFonts;
}

void SubstituteTemplateFonts()
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Liberation Sans"));
}

QFont QFontFromHandle(HFONT font)
{
    if (font == nullptr)
        return QApplication::font();
    const LOGFONTW& description = font->description;
    QFont result(FaceName(description));
    if (description.lfHeight < 0)
        result.setPixelSize(-description.lfHeight);
    else if (description.lfHeight > 0)
        result.setPixelSize(description.lfHeight * 8 / 10);  // cell height to character height
    if (description.lfWeight > 0)
        result.setWeight(static_cast<QFont::Weight>(std::clamp<int>(description.lfWeight, 100, 900)));
    result.setItalic(description.lfItalic != 0);
    result.setUnderline(description.lfUnderline != 0);
    result.setStrikeOut(description.lfStrikeOut != 0);
    return result;
}

LOGFONTW LogFontFromPoints(int pointSize, const std::u16string& face, int weight, bool italic, int charset)
{
    LOGFONTW description;
    description.lfHeight = -MulDiv(pointSize, kClassicDpi, kPointsPerInch);
    description.lfWeight = weight;
    description.lfItalic = italic ? 1 : 0;
    description.lfCharSet = static_cast<BYTE>(charset);
    const std::size_t length = std::min(face.size(), std::size(description.lfFaceName) - 1);
    std::copy_n(face.begin(), length, description.lfFaceName);
    return description;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* description)
{
    DeleteObject();
    m_hObject = CreateFontIndirectW(description);
    return m_hObject != nullptr;
}

BOOL CFont::DeleteObject()
{
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

HICON IconFromQIcon(const QIcon& icon)
{
    if (icon.isNull())
        return nullptr;
    return new IconObject{icon};
}

QIcon QIconFromHandle(HICON icon)
{
    return icon != nullptr ? icon->icon : QIcon();
}

HCURSOR LoadCursorW(void*, int cursorId)
{
    switch (cursorId) {
    case IDC_ARROW:
        return &g_arrow;
    case IDC_WAIT:
        return &g_wait;
    case IDC_HAND:
        return &g_hand;
    default:
        return nullptr;
    }
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = g_currentCursor;
    g_currentCursor = cursor;
    if (WindowWidget* window = WindowWidget::Dispatching()) {
        if (cursor != nullptr)
            window->Widget()->setCursor(cursor->shape);
        else
            window->Widget()->setCursor(Qt::BlankCursor);
    }
    return previous;
}

HCURSOR GetCursor()
{
    return g_currentCursor;
}

Qt::CursorShape CursorShape(HCURSOR cursor)
{
    return cursor != nullptr ? cursor->shape : Qt::BlankCursor;
}

int GetSystemMetrics(int index)
{
    return index == SM_CXICON || index == SM_CYICON ? kIconSize : 0;
}

CPaintDC::CPaintDC(CWnd* window)
{
    if (window != nullptr && window->m_hWnd != nullptr && window->m_hWnd->IsPainting())
        m_painter = std::make_unique<QPainter>(window->m_hWnd->Widget());
}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    if (!m_painter || icon == nullptr)
        return FALSE;
    m_painter->drawPixmap(x, y, icon->icon.pixmap(kIconSize, kIconSize));
    return TRUE;
}
