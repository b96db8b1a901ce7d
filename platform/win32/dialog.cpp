// Dialogs from the templates linked into the executable, run by Windows' own
// dialog manager. The dialog window is bound to its CDialog when it receives
// WM_INITDIALOG, so that every later message goes through the message maps.
#include "dialog.h"

#include <string>

#include "backend.h"
#include "desktop_conventions.h"
#include "minimum_size.h"
#include "window_binding.h"
#include "winapp.h"

namespace {

// A template at 0, 0 without DS_CENTER is centred by the framework: over the
// owner, or in the work area of the screen when there is none.
void Centre(HWND dialog)
{
    RECT own{};
    ::GetWindowRect(dialog, &own);
    RECT area{};
    const HWND owner = ::GetWindow(dialog, GW_OWNER);
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    const LONG x = area.left + (area.right - area.left - width) / 2;
    const LONG y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Wrapped static text is never cut off below: a control whose text needs
// more lines than its template height grows downwards to hold its last line,
// as the Qt backend does.
void FitWrappedTexts(HWND dialog)
{
    for (HWND control = ::GetWindow(dialog, GW_CHILD); control != nullptr;
         control = ::GetWindow(control, GW_HWNDNEXT)) {
        WCHAR className[16]{};
        ::GetClassNameW(control, className, 16);
        const auto style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
        const DWORD type = style & SS_TYPEMASK;
        if (::lstrcmpiW(className, L"Static") != 0 || (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT))
            continue;
        const int length = ::GetWindowTextLengthW(control);
        if (length == 0)
            continue;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        ::GetWindowTextW(control, text.data(), length + 1);
        RECT client{};
        ::GetClientRect(control, &client);
        RECT needed = client;
        const HDC dc = ::GetDC(control);
        const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
        const UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0);
        ::DrawTextW(dc, text.c_str(), length, &needed, format);
        ::SelectObject(dc, previous);
        ::ReleaseDC(control, dc);
        if (needed.bottom <= client.bottom)
            continue;
        RECT place{};
        ::GetWindowRect(control, &place);
        ::SetWindowPos(control, nullptr, 0, 0, place.right - place.left,
                       place.bottom - place.top + needed.bottom - client.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Once bound, the dialog's messages reach the object first; what comes
    // here is the dialog manager asking for anything left over: the smallest
    // size and the desktop's conventions.
    if (message == WM_GETMINMAXINFO)
        return ApplyTemplateSize(window, reinterpret_cast<MINMAXINFO*>(lParam)) ? TRUE : FALSE;
    if (message == WM_NCDESTROY)
        ForgetTemplateSize(window);
    if (message != WM_INITDIALOG || BoundObject(window) != nullptr)
        return HandleDesktopConvention(window, message, wParam, lParam) ? TRUE : FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    dialog->SubclassWindow(window);
    const LRESULT focusDefault = Deliver(*dialog, WM_INITDIALOG, wParam, lParam);
    FitWrappedTexts(window);
    AdoptDesktopConventions(window);
    if (::GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME)
        RememberTemplateSize(window);
    Centre(window);
    return focusDefault;
}

}  // namespace

namespace backend {

BOOL CreateDialogWindow(CDialog& dialog, UINT templateId, HWND owner)
{
    return ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                                reinterpret_cast<LPARAM>(&dialog)) != nullptr;
}

INT_PTR RunModalDialog(CDialog& dialog, UINT templateId, HWND owner)
{
    return ::DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                             reinterpret_cast<LPARAM>(&dialog));
}

}  // namespace backend
