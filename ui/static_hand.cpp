#include "static_hand.h"

#include "win_types.h"

BEGIN_MESSAGE_MAP(CStaticHand, CStatic)
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CStaticHand::SetAddress(CString address)
{
    m_strAddress = address;
    RefreshFont();
    if (HasAddress())
        ExposeAsLink(m_strAddress);
}

void CStaticHand::RefreshFont()
{
    m_bSettingFont = TRUE;
    const auto current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    LOGFONTW description{};
    GetObjectW(current, sizeof(LOGFONTW), &description);
    description.lfUnderline = HasAddress() ? 1 : 0;
    // Deleted only now: the current font is usually our previous copy.
    m_fontLink.DeleteObject();
    m_fontLink.CreateFontIndirect(&description);
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontLink.GetSafeHandle()), 1);
    m_bSettingFont = FALSE;
}

LRESULT CStaticHand::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HasAddress())
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    if (message == WM_SETFONT && !m_bSettingFont) {
        // A font from outside: take it, then draw with an own copy of it.
        CStatic::WindowProc(message, wParam, lParam);
        RefreshFont();
        return 1;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

void CStaticHand::OnLButtonUp(UINT, CPoint point)
{
    // A press on the link that is released elsewhere is no click.
    RECT client{};
    GetClientRect(&client);
    const bool overLink =
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    if (HasAddress() && overLink)
        ::ShellExecuteW(nullptr, TEXT("open"), m_strAddress, nullptr, nullptr, SW_SHOW);
    Default();
}

BOOL CStaticHand::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}
