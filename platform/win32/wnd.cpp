// Real windows: the system's window functions, the binding of a window to its
// object (our window procedure in place of the window's own, the one way
// messages reach the objects) and the wait cursor.
#include "backend.h"

#include <map>
#include <memory>
#include <string>

#include "file.h"
#include "wide_text_win32.h"
#include "window_binding.h"
#include "winapp.h"

namespace {

// One bound window: the object its messages go to, which is not owned here, and the procedure to
// restore on release.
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
    // Erasing yields the next entry, so the iterator is advanced by hand only past windows that
    // still exist.
    for (auto it = temporaries.begin(); it != temporaries.end();) {
        if (::IsWindow(it->first))
            ++it;
        else
            it = temporaries.erase(it);
    }
}

// Gives `window` its own procedure back and lets its object go of it.
void Release(CWnd& object)
{
    const auto found = Bindings().find(object.m_hWnd);
    // The entry must belong to this very object; one that merely holds the same handle, such as a
    // temporary, must not undo another's binding.
    if (found != Bindings().end() && found->second.object == &object) {
        if (::IsWindow(found->first))
            ::SetWindowLongPtrW(found->first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.original));
        Bindings().erase(found);
    }
    // The handle is cleared even when no binding was found.
    object.m_hWnd = nullptr;
}

LRESULT CALLBACK RoutedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = BoundObject(window);
    if (object == nullptr)
        return CallOriginalProc(window, message, wParam, lParam);
    // Delivery comes before the release below, so that default processing of WM_NCDESTROY still
    // finds the original procedure. The object is used again afterwards and must still exist then.
    const LRESULT result = Deliver(*object, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window is gone: the object lets go of it.
        Release(*object);
        // Child windows are destroyed before their parent gets WM_NCDESTROY, so temporaries made
        // for a dialog's controls can go now.
        ForgetDestroyedTemporaries();
    }
    return result;
}

// Depth of nested wait cursors; the arrow returns when it falls to 0.
int g_waitCursors = 0;

}  // namespace

LRESULT Deliver(CWnd& object, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return object.ReceiveMessage(message, wParam, lParam);
    } catch (const CFileException& error) {
        // The fixed text stands in when the description cannot be converted to wide text.
        const std::wstring text = WideFromUtf8(error.Description()).value_or(L"A file error stopped the run.");
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::exception& error) {
        const std::wstring text = WideFromUtf8(error.what()).value_or(L"An error stopped the run.");
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONHAND);
    }
    // Reached only after an exception: the message counts as answered with 0, and the original
    // procedure is not called on its behalf here.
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
    // CallWindowProcW is required because the saved value may be a handle to a procedure, not an
    // address that can be called directly.
    return ::CallWindowProcW(found->second.original, window, message, wParam, lParam);
}

namespace backend {

// The window functions are the system's.

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For a bound window the message passes through RoutedWindowProc and its object before this
    // returns.
    return ::SendMessageW(window, message, wParam, lParam);
}

HWND GetDlgItem(HWND dialog, int id)
{
    return ::GetDlgItem(dialog, id);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    return ::SetWindowTextW(window, text);
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity)
{
    return ::GetWindowTextW(window, buffer, capacity);
}

int GetWindowTextLengthW(HWND window)
{
    return ::GetWindowTextLengthW(window);
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    // The result tells whether the window was disabled before, not whether the call succeeded.
    return ::EnableWindow(window, enable);
}

BOOL IsWindowVisible(HWND window)
{
    return ::IsWindowVisible(window);
}

BOOL IsIconic(HWND window)
{
    return ::IsIconic(window);
}

HWND SetFocus(HWND window)
{
    return ::SetFocus(window);
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    return ::GetClientRect(window, rect);
}

BOOL UpdateWindow(HWND window)
{
    return ::UpdateWindow(window);
}

BOOL DestroyWindow(HWND window)
{
    // WM_NCDESTROY is sent during a successful call, so a bound object's m_hWnd is already nullptr
    // when it returns.
    return ::DestroyWindow(window);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    return ::EndDialog(dialog, result);
}

HMENU GetSystemMenu(HWND window, BOOL revert)
{
    return ::GetSystemMenu(window, revert);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text)
{
    return ::AppendMenuW(menu, flags, id, text);
}

// Binding: our window procedure in place of the window's own.

CWnd* ObjectOf(HWND window)
{
    if (window == nullptr)
        return nullptr;
    if (CWnd* bound = BoundObject(window))
        return bound;
    // The lookup creates an empty slot for a new window, filled below; later calls return the same
    // object. It only holds the handle, so no messages are routed to it.
    std::unique_ptr<CWnd>& temporary = Temporaries()[window];
    if (temporary == nullptr) {
        temporary = std::make_unique<CWnd>();
        temporary->m_hWnd = window;
    }
    return temporary.get();
}

BOOL Bind(HWND window, CWnd& object)
{
    // A second binding would save RoutedWindowProc as the original procedure, and CallOriginalProc
    // would then call itself without end.
    if (BoundObject(window) != nullptr)
        return FALSE;
    const auto original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RoutedWindowProc)));
    if (original == nullptr)
        return FALSE;
    Bindings()[window] = {&object, original};
    // This destroys the temporary object, so a pointer ObjectOf gave out earlier for this window
    // must not be used any more.
    Temporaries().erase(window);
    return TRUE;
}

void Unbind(CWnd& object)
{
    Release(object);
}

LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallOriginalProc(window, message, wParam, lParam);
}

DWORD WindowStyle(HWND window)
{
    return static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
}

void SetWindowStyle(HWND window, DWORD style, UINT flags)
{
    ::SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
    // Changes to the frame take effect only after SetWindowPos with the right flags; 0 is enough
    // for a style such as WS_TABSTOP that alters no frame.
    if (flags != 0)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
}

void BeginWaitCursor()
{
    ++g_waitCursors;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void EndWaitCursor()
{
    // After two begins the first end leaves 1 and the wait cursor stays; the second reaches 0. An
    // end without a begin changes nothing.
    if (g_waitCursors > 0 && --g_waitCursors == 0)
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace backend
