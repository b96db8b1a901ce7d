// The dialogs Windows' dialog manager builds from the linked templates hold
// the controls of the script: kind, id, style, text, place in dialog units
// and tab order.
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "article_address.h"
#include "dialog.h"
#include "script_dialogs.h"
#include "wide_text_win32.h"

namespace {

std::u16string Text16(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return std::u16string(text.begin(), text.end());
}

std::string ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return Utf8FromWide(name);
}

// A rectangle in dialog units, in the dialog's client pixels.
RECT Pixels(HWND dialog, int x, int y, int cx, int cy)
{
    RECT rect{x, y, x + cx, y + cy};
    ::MapDialogRect(dialog, &rect);
    return rect;
}

RECT ClientPlaceOf(HWND control)
{
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The height the control's text needs, wrapped at the control's width.
int WrappedTextHeight(HWND control)
{
    const std::u16string text = Text16(control);
    RECT needed{};
    ::GetClientRect(control, &needed);
    const HDC dc = ::GetDC(control);
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return needed.bottom - needed.top;
}

// The controls Tab visits from the first, once round, as the dialog manager sees them.
std::vector<int> TabOrder(HWND dialog)
{
    std::vector<int> ids;
    const HWND first = ::GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND control = first; control != nullptr;) {
        ids.push_back(::GetDlgCtrlID(control));
        control = ::GetNextDlgTabItem(dialog, control, FALSE);
        if (control == first)
            break;
    }
    return ids;
}

void ExpectBuiltAsScripted(const ScriptDialog& script)
{
    CDialog dialog(static_cast<UINT>(script.id));  // no initialisation of its own: template texts stay
    ASSERT_TRUE(dialog.Create());
    const HWND window = dialog.m_hWnd;
    EXPECT_EQ(Text16(window), script.caption);
    // Windows gives every dialog the 3D look and clips the siblings of every
    // top-level window; the rest is the template's.
    const DWORD systemStyle = DS_3DLOOK | WS_CLIPSIBLINGS;
    const auto style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & ~systemStyle, script.style & ~systemStyle) << std::hex << style;
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)) & script.exStyle, script.exStyle);
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT clientSize = Pixels(window, 0, 0, script.cx, script.cy);
    EXPECT_EQ(client.right, clientSize.right);
    EXPECT_EQ(client.bottom, clientSize.bottom);

    std::size_t index = 0;
    for (HWND control = ::GetWindow(window, GW_CHILD); control != nullptr;
         control = ::GetWindow(control, GW_HWNDNEXT)) {
        ASSERT_LT(index, script.controls.size());
        const ScriptControl& expected = script.controls[index++];
        SCOPED_TRACE("control #" + std::to_string(index));
        EXPECT_EQ(static_cast<short>(::GetDlgCtrlID(control)), expected.id);
        EXPECT_EQ(ClassOf(control), expected.windowClass);
        // In a 3D dialog the dialog manager draws a control's border sunken:
        // WS_BORDER becomes WS_EX_CLIENTEDGE.
        const bool bordered = (expected.style & WS_BORDER) != 0;
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE)), expected.style & ~WS_BORDER)
            << std::hex << ::GetWindowLongW(control, GWL_STYLE);
        EXPECT_EQ((::GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, bordered);
        const RECT place = ClientPlaceOf(control);
        const RECT origin = Pixels(window, expected.x, expected.y, 0, 0);
        const RECT size = Pixels(window, 0, 0, expected.cx, expected.cy);
        EXPECT_EQ(place.left, origin.left);
        EXPECT_EQ(place.top, origin.top);
        if (expected.resourceId != 0) {
            // An icon control takes the size of its icon.
            EXPECT_NE(::SendMessageW(control, STM_GETICON, 0, 0), 0);
            continue;
        }
        EXPECT_EQ(Text16(control), expected.text);
        EXPECT_EQ(place.right - place.left, size.right);
        if (expected.windowClass == "Static") {
            EXPECT_GE(place.bottom - place.top, size.bottom);  // grows only to show its last line
            EXPECT_LE(WrappedTextHeight(control), place.bottom - place.top) << "text cut off below";
        } else {
            EXPECT_EQ(place.bottom - place.top, size.bottom);
        }
    }
    EXPECT_EQ(index, script.controls.size());
    EXPECT_EQ(TabOrder(window), TabStops(script));
}

TEST(CompiledTemplateWin32Test, MainDialogIsBuiltAsScripted)
{
    const std::string address = ARTICLE_ADDRESS;
    ExpectBuiltAsScripted(ScriptMainDialog(std::u16string(address.begin(), address.end())));
}

TEST(CompiledTemplateWin32Test, AboutBoxIsBuiltAsScripted)
{
    ExpectBuiltAsScripted(ScriptAboutBox());
}

}  // namespace
