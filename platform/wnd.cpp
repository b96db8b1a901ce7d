/*
 * Gives Windows-style windows and message maps a Qt body: a CWnd passes its work to the window
 * object behind m_hWnd. A message enters at WindowProc, which looks for a handler through OnWndMsg
 * and OnCmdMsg and, when there is none, falls back to DefWindowProc and the window's NativeProc.
 * WM_COMMAND takes one more step, to the application object, before that fallback. The link is
 * two-way, m_hWnd on one side and Owner() on the other, so attaching and detaching must keep both
 * ends in step. Without a window, the queries answer with zero, FALSE or null.
 */
#include "wnd.h"

#include <QApplication>
#include <QWidget>
#include <string>

#include "window_widget.h"
#include "winapp.h"

const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam)
{
    // These two matter for WM_COMMAND only: wParam 0x00010064 means code 1 from id 100.
    const UINT code = HIWORD(wParam);
    const UINT id = LOWORD(wParam);
    // The search starts at the map passed in and moves to its base, so a derived class's entry
    // hides a base entry for the same message.
    for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->handler != nullptr; ++entry) {
            if (entry->message != message)
                continue;
            // The id range includes both ends. Other messages match on their number alone, so the
            // code and ids of their entries are not looked at.
            if (message != WM_COMMAND || (entry->code == code && id >= entry->firstId && id <= entry->lastId))
                return entry;
        }
    }
    return nullptr;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), message, wParam);
    if (entry == nullptr)
        return FALSE;
    // A caller may pass no result; the handler still gets a valid pointer to write through.
    LRESULT ignored = 0;
    entry->handler(this, wParam, lParam, result != nullptr ? result : &ignored);
    return TRUE;
}

void CCmdTarget::BeginWaitCursor()
{
    // Qt stacks override cursors, so each call needs its own EndWaitCursor before the normal
    // cursor returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCmdTarget::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const CString& text)
{
    m_items.push_back({flags, id, text});
    return TRUE;
}

CWnd::~CWnd()
{
    // The window may belong to another CWnd by now; clearing the owner unconditionally would cut
    // that one off.
    if (m_hWnd != nullptr && m_hWnd->Owner() == this)
        m_hWnd->SetOwner(nullptr);
}

CWnd* CWnd::FromHandle(HWND window)
{
    return window != nullptr ? window->Owner() : nullptr;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    // A second window is refused because overwriting m_hWnd would leave the first one with an
    // owner that no longer knows it.
    if (window == nullptr || m_hWnd != nullptr)
        return FALSE;
    window->SetOwner(this);
    m_hWnd = window;
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    HWND window = m_hWnd;
    if (window != nullptr && window->Owner() == this)
        window->SetOwner(nullptr);
    m_hWnd = nullptr;
    return window;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd != nullptr ? m_hWnd->Send(message, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return window != nullptr ? window->Send(message, wParam, lParam) : 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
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
    // FALSE from here makes WindowProc run the default processing.
    return app != nullptr && app->OnCmdMsg(WM_COMMAND, wParam, lParam, result);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd != nullptr ? m_hWnd->NativeProc(message, wParam, lParam) : 0;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    if (m_hWnd == nullptr)
        return nullptr;
    // Only direct children are searched, so a control nested in another widget is not found. A
    // child with the right id but no CWnd attached gives null.
    for (QWidget* child : m_hWnd->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* window = dynamic_cast<WindowWidget*>(child);
        if (window != nullptr && window->Id() == id)
            return window->Owner();
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    return m_hWnd != nullptr ? m_hWnd->Id() : 0;
}

CWnd* CWnd::GetParent() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    auto* parent = dynamic_cast<WindowWidget*>(m_hWnd->Widget()->parentWidget());
    return parent != nullptr ? parent->Owner() : nullptr;
}

void CWnd::SetWindowText(const CString& text)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.utf16()));
}

void CWnd::GetWindowText(CString& text) const
{
    auto* self = const_cast<CWnd*>(this);
    const auto length = static_cast<std::size_t>(self->SendMessage(WM_GETTEXTLENGTH));
    // The extra unit is for the terminating zero: a text of 5 units needs a buffer of 6. Without a
    // window both messages return 0 and the text becomes empty.
    std::u16string buffer(length + 1, u'\0');
    const auto copied = self->SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    text = QString::fromUtf16(buffer.data(), static_cast<qsizetype>(copied));
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (m_hWnd == nullptr)
        return FALSE;
    // Read before the change, since the return value tells whether the window was disabled
    // earlier, not whether the call worked.
    const BOOL wasDisabled = !m_hWnd->Widget()->isEnabled();
    m_hWnd->Widget()->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_hWnd != nullptr && m_hWnd->Widget()->isEnabled();
}

BOOL CWnd::IsWindowVisible() const
{
    return m_hWnd != nullptr && m_hWnd->Widget()->isVisible();
}

BOOL CWnd::IsIconic() const
{
    return m_hWnd != nullptr && m_hWnd->Widget()->window()->isMinimized();
}

CWnd* CWnd::SetFocus()
{
    // The old focus must be read first; after setFocus it could already be this window.
    auto* previous = dynamic_cast<WindowWidget*>(QApplication::focusWidget());
    if (m_hWnd != nullptr)
        m_hWnd->Widget()->setFocus(Qt::OtherFocusReason);
    return previous != nullptr ? previous->Owner() : nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (rect == nullptr)
        return;
    *rect = {};
    if (m_hWnd == nullptr)
        return;
    const QRect client = m_hWnd->ClientRect();
    rect->right = client.width();
    rect->bottom = client.height();
}

void CWnd::UpdateWindow()
{
    if (m_hWnd != nullptr)
        m_hWnd->PaintNow();
}

void CWnd::Invalidate()
{
    // Qt only schedules this paint, whereas UpdateWindow calls PaintNow.
    if (m_hWnd != nullptr)
        m_hWnd->Widget()->update();
}

DWORD CWnd::GetStyle() const
{
    return m_hWnd != nullptr ? m_hWnd->Style() : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    if (m_hWnd == nullptr)
        return FALSE;
    // Bits are removed before others are added, so a bit in both stays set: style 5, remove 4, add
    // 6 gives 7. FALSE also means that nothing changed.
    const DWORD style = (m_hWnd->Style() & ~remove) | add;
    if (style == m_hWnd->Style())
        return FALSE;
    m_hWnd->SetStyle(style);
    return TRUE;
}

void CWnd::SetFont(HFONT font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

HFONT CWnd::GetFont() const
{
    return reinterpret_cast<HFONT>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

CMenu* CWnd::GetSystemMenu(BOOL) const
{
    return m_hWnd != nullptr ? m_hWnd->SystemMenu() : nullptr;
}
