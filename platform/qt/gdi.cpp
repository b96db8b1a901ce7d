// The handles of fonts, icons, cursors and menus, and drawing on a device
// context: what they stand for on this backend.
#include "gdi_objects.h"

#include <QApplication>
#include <atomic>
#include <cstring>

#include "backend.h"
#include "wnd.h"

namespace {

constexpr int kClassicDpi = 96;
constexpr int kPointsPerInch = 72;
constexpr int kIconSize = 32;

// Atomic, so fonts may be made and deleted on several threads without losing a count.
std::atomic<std::size_t> g_liveFonts{0};
std::atomic<std::size_t> g_createdFonts{0};

// Static objects whose addresses serve as the cursor handles, so these handles must not be
// deleted.
HICON__ g_arrow{{}, Qt::ArrowCursor};
HICON__ g_wait{{}, Qt::WaitCursor};
HICON__ g_hand{{}, Qt::PointingHandCursor};

QString FaceName(const LOGFONTW& description)
{
    // The search stops at the end of the array because a name that fills it may have no
    // terminator.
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
    return new HFONT__{*description};
}

// Fonts are the only GDI objects this backend makes.
int GetObjectW(HGDIOBJ object, int size, void* out)
{
    if (object == nullptr || out == nullptr || size <= 0)
        return 0;
    // A smaller buffer receives just the leading bytes of the description, and the result tells
    // how many were written.
    const int count = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(out, &static_cast<HFONT>(object)->description, static_cast<std::size_t>(count));
    return count;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr)
        return FALSE;
    // The cast is unchecked: the handle must come from CreateFontIndirectW and must not have been
    // deleted before.
    delete static_cast<HFONT>(object);
    --g_liveFonts;
    return TRUE;
}

// The framework's fonts are the dialogs' fonts.
HFONT backend::CreateFontIndirectW(const LOGFONTW* description)
{
    return ::CreateFontIndirectW(description);
}

BOOL backend::DeleteObject(HGDIOBJ object)
{
    return ::DeleteObject(object);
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
    // A negative height is already a character height, so -12 gives 12 pixels; a positive one
    // includes internal leading, so 20 gives 16. Zero leaves Qt's default size.
    if (description.lfHeight < 0)
        result.setPixelSize(-description.lfHeight);
    else if (description.lfHeight > 0)
        result.setPixelSize(description.lfHeight * 8 / 10);  // cell height to character height
    // Weight 0 leaves the choice to Qt; other positive weights are held between 100 and 900.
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
    // Negative, so that QFontFromHandle takes it as a character height: 9 points give 9 * 96 / 72
    // = 12, stored as -12. MulDiv rounds to nearest, so 8 points give -11.
    description.lfHeight = -MulDiv(pointSize, kClassicDpi, kPointsPerInch);
    description.lfWeight = weight;
    description.lfItalic = italic ? 1 : 0;
    description.lfCharSet = static_cast<BYTE>(charset);
    // A longer name is cut so that the last element of the array is left for the terminator.
    const std::size_t length = std::min(face.size(), std::size(description.lfFaceName) - 1);
    std::copy_n(face.begin(), length, description.lfFaceName);
    return description;
}

HICON IconFromQIcon(const QIcon& icon)
{
    if (icon.isNull())
        return nullptr;
    // Each call makes a new handle, so callers that want one handle per icon must keep it
    // themselves.
    return new HICON__{icon};
}

QIcon QIconFromHandle(HICON icon)
{
    return icon != nullptr ? icon->icon : QIcon();
}

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name)
{
    if (module != nullptr)
        return nullptr;  // cursors of our own resources: none
    // The names are compared as pointers, not as text, so only the predefined identifiers match.
    if (name == IDC_ARROW)
        return &g_arrow;
    if (name == IDC_WAIT)
        return &g_wait;
    if (name == IDC_HAND)
        return &g_hand;
    return nullptr;
}

Qt::CursorShape CursorShape(HCURSOR cursor)
{
    // No cursor means a hidden pointer, not the arrow.
    return cursor != nullptr ? cursor->cursorShape : Qt::BlankCursor;
}

int GetSystemMetrics(int index)
{
    // Metrics other than the icon size are reported as 0.
    return index == SM_CXICON || index == SM_CYICON ? kIconSize : 0;
}

BOOL backend::DrawIcon(HDC dc, int x, int y, HICON icon)
{
    if (dc == nullptr || icon == nullptr)
        return FALSE;
    dc->painter.drawPixmap(x, y, icon->icon.pixmap(kIconSize, kIconSize));
    return TRUE;
}

BOOL backend::AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text)
{
    if (menu == nullptr)
        return FALSE;
    menu->items.push_back({flags, id, CString(text)});
    return TRUE;
}

const std::vector<MenuItem>& MenuItems(const CMenu& menu)
{
    // Static, because the function returns a reference that must outlive the call when the menu
    // has no handle.
    static const std::vector<MenuItem> none;
    return menu.m_hMenu != nullptr ? menu.m_hMenu->items : none;
}
