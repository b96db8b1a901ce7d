#include "modal_watch.h"

#include <string>

namespace {

ModalWatch* g_watch = nullptr;

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

ModalWatch::ModalWatch(std::function<void(HWND)> action)
    : m_action(std::move(action)), m_hook(::SetWindowsHookExW(WH_CBT, &Hook, nullptr, ::GetCurrentThreadId()))
{
    g_watch = this;
}

ModalWatch::~ModalWatch()
{
    ::UnhookWindowsHookEx(m_hook);
    g_watch = nullptr;
}

// The window is being activated, not yet shown: act once its own modal loop
// runs, from a timer of that loop.
LRESULT CALLBACK ModalWatch::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && g_watch != nullptr) {
        const auto window = reinterpret_cast<HWND>(wParam);
        if (::GetWindow(window, GW_OWNER) != nullptr && ::GetPropW(window, L"ModalWatch.Seen") == nullptr) {
            ::SetPropW(window, L"ModalWatch.Seen", window);
            ::SetTimer(window, 1, 10, &Act);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

VOID CALLBACK ModalWatch::Act(HWND window, UINT, UINT_PTR timer, DWORD)
{
    if (!::IsWindowVisible(window))
        return;  // the dialog manager shows it once it has initialised it
    ::KillTimer(window, timer);
    ::UpdateWindow(window);
    ::RemovePropW(window, L"ModalWatch.Seen");
    if (g_watch == nullptr)
        return;
    ++g_watch->m_count;
    g_watch->m_action(window);
}

MessageBoxSeen ReadMessageBox(HWND box)
{
    MessageBoxSeen seen;
    seen.caption = TextOf(box);
    seen.hasYes = ::GetDlgItem(box, IDYES) != nullptr;
    seen.hasNo = ::GetDlgItem(box, IDNO) != nullptr;
    seen.hasOk = ::GetDlgItem(box, IDOK) != nullptr;
    // The text is the one static control that is not the icon.
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        ::GetClassNameW(child, className, 16);
        if (::lstrcmpiW(className, L"Static") == 0 && (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON &&
            ::GetWindowTextLengthW(child) > 0)
            seen.text = TextOf(child);
    }
    return seen;
}
