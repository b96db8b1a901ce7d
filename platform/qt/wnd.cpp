// Windows on widgets: the window functions, the binding of a window to the
// object its messages go to, and the wait cursor.
#include "backend.h"

#include <QApplication>
#include <QWidget>

#include "window_widget.h"

namespace {

WindowWidget* Window(HWND window)
{
    return WindowWidget::FromHandle(window);
}

}  // namespace

namespace backend {

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window answers 0 here, and the three text functions below rely on it: for null they
    // return FALSE or a length of 0 without a check of their own.
    return window != nullptr ? Window(window)->Send(message, wParam, lParam) : 0;
}

HWND GetDlgItem(HWND dialog, int id)
{
    if (dialog == nullptr)
        return nullptr;
    // Looks one level deep, so a control inside a nested dialog is not found from the outer one.
    // Plain widgets that are no WindowWidget carry no id and are passed over.
    for (QWidget* child : Window(dialog)->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* window = dynamic_cast<WindowWidget*>(child);
        if (window != nullptr && window->Id() == id)
            return window->Handle();
    }
    return nullptr;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    return static_cast<BOOL>(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity)
{
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window)
{
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    if (window == nullptr)
        return FALSE;
    QWidget* widget = Window(window)->Widget();
    // Read before the change, since the result tells the state the window was in: TRUE when it was
    // disabled until now.
    const BOOL wasDisabled = !widget->isEnabled();
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowVisible(HWND window)
{
    return window != nullptr && Window(window)->Widget()->isVisible();
}

BOOL IsIconic(HWND window)
{
    // window() climbs to the top-level widget, so a child reports whether the window it sits in is
    // minimised.
    return window != nullptr && Window(window)->Widget()->window()->isMinimized();
}

HWND SetFocus(HWND window)
{
    // Taken before the focus moves, or it would name the new window. The result is null when
    // nothing has the focus or a plain widget has it.
    auto* previous = dynamic_cast<WindowWidget*>(QApplication::focusWidget());
    if (window != nullptr)
        Window(window)->Widget()->setFocus(Qt::OtherFocusReason);
    return previous != nullptr ? previous->Handle() : nullptr;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (rect == nullptr)
        return FALSE;
    *rect = {};
    if (window == nullptr)
        return FALSE;
    const QRect client = Window(window)->ClientRect();
    // Left and top stay 0 from the reset above. The width is used because QRect::right() is one
    // less: a client area 100 wide gives right 100 here, not 99.
    rect->right = client.width();
    rect->bottom = client.height();
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    if (window == nullptr)
        return FALSE;
    Window(window)->PaintNow();
    return TRUE;
}

BOOL DestroyWindow(HWND window)
{
    QWidget* widget = WindowWidget::WidgetOf(window);
    if (widget == nullptr)
        return FALSE;
    // Children first, while the parent's window part still exists.
    qDeleteAll(widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete widget;
    return TRUE;
}

HMENU GetSystemMenu(HWND window, BOOL)
{
    CMenu* menu = window != nullptr ? Window(window)->SystemMenu() : nullptr;
    return menu != nullptr ? menu->m_hMenu : nullptr;
}

CWnd* ObjectOf(HWND window)
{
    return window != nullptr ? Window(window)->Owner() : nullptr;
}

BOOL Bind(HWND window, CWnd& object)
{
    Window(window)->SetOwner(&object);
    return TRUE;
}

void Unbind(CWnd& object)
{
    // Clears the link when the window still points at this object. If another object was bound
    // since, its binding has to stay.
    if (object.m_hWnd != nullptr && Window(object.m_hWnd)->Owner() == &object)
        Window(object.m_hWnd)->SetOwner(nullptr);
}

LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Window(window)->NativeProc(message, wParam, lParam);
}

DWORD WindowStyle(HWND window)
{
    return window != nullptr ? Window(window)->Style() : 0;
}

// A widget takes a new style at once: there is no frame to tell.
void SetWindowStyle(HWND window, DWORD style, UINT)
{
    Window(window)->SetStyle(style);
}

void BeginWaitCursor()
{
    // Qt keeps override cursors on a stack, so each call needs its own EndWaitCursor: after two
    // calls, one end still shows the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

}  // namespace backend
