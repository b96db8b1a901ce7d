#include "wnd.h"

#include <QApplication>
#include <QWidget>
#include <string>

#include "qt_text.h"
#include "window_widget.h"
#include "winapp.h"

namespace {

WindowWidget* Window(HWND window)
{
    return WindowWidget::FromHandle(window);
}

}  // namespace

void CCmdTarget::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCmdTarget::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

CWnd::~CWnd()
{
    if (m_hWnd != nullptr && Window(m_hWnd)->Owner() == this)
        Window(m_hWnd)->SetOwner(nullptr);
}

CWnd* CWnd::FromHandle(HWND window)
{
    return window != nullptr ? Window(window)->Owner() : nullptr;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (window == nullptr || m_hWnd != nullptr)
        return FALSE;
    Window(window)->SetOwner(this);
    m_hWnd = window;
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return window != nullptr ? Window(window)->Send(message, wParam, lParam) : 0;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND)
        return OnCommand(wParam, lParam, result);
    return OnCmdMsg(message, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (OnCmdMsg(WM_COMMAND, wParam, lParam, result))
        return TRUE;
    // Commands nobody in the window took go to the application (Help, ...).
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(WM_COMMAND, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd != nullptr ? Window(m_hWnd)->NativeProc(message, wParam, lParam) : 0;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    if (m_hWnd == nullptr)
        return nullptr;
    for (QWidget* child : Window(m_hWnd)->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* window = dynamic_cast<WindowWidget*>(child);
        if (window != nullptr && window->Id() == id)
            return window->Owner();
    }
    return nullptr;
}

void CWnd::SetWindowText(const WCHAR* text)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void CWnd::GetWindowText(CString& text) const
{
    std::basic_string<WCHAR> buffer(static_cast<std::size_t>(GetWindowTextLength()) + 1, u'\0');
    const auto copied = SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    text = CString(buffer.data(), static_cast<int>(copied));
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(SendMessage(WM_GETTEXTLENGTH));
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (m_hWnd == nullptr)
        return FALSE;
    QWidget* widget = Window(m_hWnd)->Widget();
    const BOOL wasDisabled = !widget->isEnabled();
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_hWnd != nullptr && Window(m_hWnd)->Widget()->isVisible();
}

BOOL CWnd::IsIconic() const
{
    return m_hWnd != nullptr && Window(m_hWnd)->Widget()->window()->isMinimized();
}

CWnd* CWnd::SetFocus()
{
    auto* previous = dynamic_cast<WindowWidget*>(QApplication::focusWidget());
    if (m_hWnd != nullptr)
        Window(m_hWnd)->Widget()->setFocus(Qt::OtherFocusReason);
    return previous != nullptr ? previous->Owner() : nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (rect == nullptr)
        return;
    *rect = {};
    if (m_hWnd == nullptr)
        return;
    const QRect client = Window(m_hWnd)->ClientRect();
    rect->right = client.width();
    rect->bottom = client.height();
}

void CWnd::UpdateWindow()
{
    if (m_hWnd != nullptr)
        Window(m_hWnd)->PaintNow();
}

DWORD CWnd::GetStyle() const
{
    return m_hWnd != nullptr ? Window(m_hWnd)->Style() : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    if (m_hWnd == nullptr)
        return FALSE;
    WindowWidget* window = Window(m_hWnd);
    const DWORD style = (window->Style() & ~remove) | add;
    if (style == window->Style())
        return FALSE;
    window->SetStyle(style);
    return TRUE;
}

void CWnd::SetFont(HFONT font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

HFONT CWnd::GetFont() const
{
    return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

CMenu* CWnd::GetSystemMenu(BOOL) const
{
    return m_hWnd != nullptr ? Window(m_hWnd)->SystemMenu() : nullptr;
}
