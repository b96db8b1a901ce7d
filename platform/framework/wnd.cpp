// Window objects on the system's window functions: message maps, the window
// procedure over them and the window's members, the same on every backend.
#include "wnd.h"

#include <map>
#include <memory>
#include <string>

#include "backend.h"
#include "winapp.h"

const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam)
{
    const UINT code = HIWORD(wParam);
    const UINT id = LOWORD(wParam);
    for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->handler != nullptr; ++entry) {
            if (entry->message != message)
                continue;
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
    LRESULT ignored = 0;
    entry->handler(this, wParam, lParam, result != nullptr ? result : &ignored);
    return TRUE;
}

LRESULT CWnd::ReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Restores what an outer message was, also when a handler throws.
    struct Scope {
        CurrentMessage& current;
        CurrentMessage outer;
        ~Scope() { current = outer; }
    } scope{m_current, m_current};
    m_current = {message, wParam, lParam};
    return WindowProc(message, wParam, lParam);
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
    return app != nullptr && app->OnCmdMsg(WM_COMMAND, wParam, lParam, result);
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

LRESULT CWnd::Default()
{
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

void CCmdTarget::BeginWaitCursor()
{
    backend::BeginWaitCursor();
}

void CCmdTarget::EndWaitCursor()
{
    backend::EndWaitCursor();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const WCHAR* text)
{
    return backend::AppendMenuW(m_hMenu, flags, id, text);
}

CWnd::~CWnd()
{
    backend::Unbind(*this);
}

CWnd* CWnd::FromHandle(HWND window)
{
    return backend::ObjectOf(window);
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (window == nullptr || m_hWnd != nullptr || !backend::Bind(window, *this))
        return FALSE;
    m_hWnd = window;
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return backend::SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd != nullptr ? backend::DefaultProc(m_hWnd, message, wParam, lParam) : 0;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(backend::GetDlgItem(m_hWnd, id));
}

void CWnd::SetWindowText(const WCHAR* text)
{
    backend::SetWindowTextW(m_hWnd, text);
}

void CWnd::GetWindowText(CString& text) const
{
    std::basic_string<WCHAR> buffer(static_cast<std::size_t>(GetWindowTextLength()) + 1, WCHAR{});
    const int copied = backend::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    text = CString(buffer.data(), copied);
}

int CWnd::GetWindowTextLength() const
{
    return backend::GetWindowTextLengthW(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return backend::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowVisible() const
{
    return backend::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return backend::IsIconic(m_hWnd);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(backend::SetFocus(m_hWnd));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    backend::GetClientRect(m_hWnd, rect);
}

void CWnd::UpdateWindow()
{
    backend::UpdateWindow(m_hWnd);
}

DWORD CWnd::GetStyle() const
{
    return backend::WindowStyle(m_hWnd);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (m_hWnd == nullptr || changed == style)
        return FALSE;
    backend::SetWindowStyle(m_hWnd, changed, flags);
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
    // One object per menu, kept as long as the process: the menu's handle is
    // all it holds.
    static std::map<HMENU, std::unique_ptr<CMenu>> menus;
    const HMENU menu = backend::GetSystemMenu(m_hWnd, revert);
    if (menu == nullptr)
        return nullptr;
    std::unique_ptr<CMenu>& object = menus[menu];
    if (object == nullptr) {
        object = std::make_unique<CMenu>();
        object->m_hMenu = menu;
    }
    return object.get();
}

BOOL CWnd::SetAccessibleName(const WCHAR* name)
{
    return backend::SetAccessibleName(m_hWnd, name);
}

void CWnd::SetToolTipText(const WCHAR* text)
{
    backend::SetToolTipText(m_hWnd, text);
}

void CWnd::ExposeAsLink(const WCHAR* address)
{
    backend::ExposeAsLink(m_hWnd, address);
}
