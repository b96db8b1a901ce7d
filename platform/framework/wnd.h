#pragma once

// Windows as objects: the message-map target, the window menu and the window
// class every dialog and control derives from, on the system's functions
// (backend.h).

#include "backend.h"
#include "cstring.h"
#include "gdi.h"
#include "message_map.h"
#include "win_types.h"

// Anything with a message map.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the map entry for a message; false when the map has none.
    BOOL OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// A menu by its handle: the window menu and what the program appends to it.
class CMenu {
public:
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const WCHAR* text = nullptr);

    HMENU m_hMenu = nullptr;
};

// A window object: owns the window procedure of the window it is bound to.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    static CWnd* FromHandle(HWND window);

    BOOL SubclassWindow(HWND window);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The backend's entry: runs WindowProc with this message as the one
    // Default passes on.
    LRESULT ReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam);

    CWnd* GetDlgItem(int id) const;

    void SetWindowText(const WCHAR* text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    CWnd* SetFocus();
    void GetClientRect(LPRECT rect) const;
    void UpdateWindow();

    DWORD GetStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFont() const;
    HICON SetIcon(HICON icon, BOOL bigIcon);

    // What assistive technology calls the window, where its own text says too
    // little (a button labelled "---"); false when the system keeps no name.
    BOOL SetAccessibleName(const WCHAR* name);
    // The tooltip shown while the pointer rests on the window.
    void SetToolTipText(const WCHAR* text);
    // Shows assistive technology a link to `address` whose action is a click
    // on the window, and lets the keyboard reach it: Tab stops on it, and
    // Space or Enter is that click.
    void ExposeAsLink(const WCHAR* address);
    CMenu* GetSystemMenu(BOOL revert) const;

    HWND m_hWnd = nullptr;

protected:
    // Handlers a message map may name; each gives the message its default processing.
    void OnPaint() { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnLButtonUp(UINT, CPoint) { Default(); }

    // Runs the message map; false when no entry took the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The default processing of the current message.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct CurrentMessage {
        UINT message = WM_NULL;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    CurrentMessage m_current;
};
