#pragma once

// Acts on each modal window that opens on this thread (a message box, the
// About box) while the watch exists: the real modal loop runs, and the
// action answers or closes the window from inside it.

#include <functional>
#include <string>

#include <windows.h>

class ModalWatch {
public:
    explicit ModalWatch(std::function<void(HWND window)> action);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    int Count() const { return m_count; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static VOID CALLBACK Act(HWND window, UINT, UINT_PTR timer, DWORD);

    std::function<void(HWND)> m_action;
    HHOOK m_hook;
    int m_count = 0;
};

// What a message box showed: its caption, its text and its buttons.
struct MessageBoxSeen {
    std::wstring caption;
    std::wstring text;
    bool hasYes = false;
    bool hasNo = false;
    bool hasOk = false;
};
MessageBoxSeen ReadMessageBox(HWND box);
