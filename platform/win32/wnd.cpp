// CWnd on real windows: subclassing, messages and the window functions.
#include "wnd.h"

#include <map>
#include <memory>
#include <string>

#include "file.h"
#include "wide_text_win32.h"
#include "window_binding.h"
#include "winapp.h"

namespace {

struct Binding {
    CWnd* object;
    WNDPROC original;
};

std::map<HWND, Binding>& Bindings()
{
    static std::map<HWND, Binding> bindings;
    return bindings;
}

// Objects for windows nobody bound, such as a control the program only reads
// (GetDlgItem). They live until their window is gone.
std::map<HWND, std::unique_ptr<CWnd>>& Temporaries()
{
    static std::map<HWND, std::unique_ptr<CWnd>> temporaries;
    return temporaries;
}

void ForgetDestroyedTemporaries()
{
    auto& temporaries = Temporaries();
    for (auto it = temporaries.begin(); it != temporaries.end();) {
        if (::IsWindow(it->first))
            ++it;
        else
            it = temporaries.erase(it);
    }
}

std::map<HMENU, std::unique_ptr<CMenu>>& Menus()
{
    static std::map<HMENU, std::unique_ptr<CMenu>> menus;
    return menus;
}

// Gives `window` its own procedure back and lets its object go of it.
void Release(CWnd& object)
{
    const auto found = Bindings().find(object.m_hWnd);
    if (found != Bindings().end() && found->second.object == &object) {
        if (::IsWindow(found->first))
            ::SetWindowLongPtrW(found->first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.original));
        Bindings().erase(found);
    }
    object.m_hWnd = nullptr;
}

LRESULT CALLBACK RoutedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = BoundObject(window);
    if (object == nullptr)
        return CallOriginalProc(window, message, wParam, lParam);
    const LRESULT result = Deliver(*object, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window is gone: the object lets go of it.
        Release(*object);
        ForgetDestroyedTemporaries();
    }
    return result;
}

int g_waitCursors = 0;

}  // namespace

LRESULT Deliver(CWnd& object, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return object.ReceiveMessage(message, wParam, lParam);
    } catch (const CFileException& error) {
        const std::wstring text = WideFromUtf8(error.Description()).value_or(L"A file error stopped the run.");
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::exception& error) {
        const std::wstring text = WideFromUtf8(error.what()).value_or(L"An error stopped the run.");
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONHAND);
    }
    return 0;
}

CWnd* BoundObject(HWND window)
{
    const auto found = Bindings().find(window);
    return found != Bindings().end() ? found->second.object : nullptr;
}

LRESULT CallOriginalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto found = Bindings().find(window);
    if (found == Bindings().end())
        return ::DefWindowProcW(window, message, wParam, lParam);
    return ::CallWindowProcW(found->second.original, window, message, wParam, lParam);
}

void CCmdTarget::BeginWaitCursor()
{
    ++g_waitCursors;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor()
{
    if (g_waitCursors > 0 && --g_waitCursors == 0)
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const WCHAR* text)
{
    return ::AppendMenuW(m_hMenu, flags, id, text);
}

CWnd::~CWnd()
{
    Release(*this);
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (window == nullptr)
        return nullptr;
    if (CWnd* bound = BoundObject(window))
        return bound;
    std::unique_ptr<CWnd>& temporary = Temporaries()[window];
    if (temporary == nullptr) {
        temporary = std::make_unique<CWnd>();
        temporary->m_hWnd = window;
    }
    return temporary.get();
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (window == nullptr || m_hWnd != nullptr || BoundObject(window) != nullptr)
        return FALSE;
    const auto original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RoutedWindowProc)));
    if (original == nullptr)
        return FALSE;
    Bindings()[window] = {this, original};
    Temporaries().erase(window);
    m_hWnd = window;
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd != nullptr ? CallOriginalProc(m_hWnd, message, wParam, lParam) : 0;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

void CWnd::SetWindowText(const WCHAR* text)
{
    ::SetWindowTextW(m_hWnd, text);
}

void CWnd::GetWindowText(CString& text) const
{
    std::wstring buffer(static_cast<std::size_t>(GetWindowTextLength()) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    text = CString(buffer.data(), copied);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthW(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    if (flags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
    const HMENU menu = ::GetSystemMenu(m_hWnd, revert);
    if (menu == nullptr)
        return nullptr;
    std::unique_ptr<CMenu>& object = Menus()[menu];
    if (object == nullptr) {
        object = std::make_unique<CMenu>();
        object->m_hMenu = menu;
    }
    return object.get();
}
