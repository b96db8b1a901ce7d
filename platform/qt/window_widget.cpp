/*
 * Turns Qt events into window messages and back. Route picks the message, SendFromQt guards
 * against exceptions, and Dispatch notes the event as pending before calling the owner. When that
 * message reaches NativeProc, the pending event goes to the Qt class; messages without an event
 * get the processing written out there. Dispatch also keeps a per-thread stack of windows, which
 * SetCursor uses to find its target.
 */
#include "window_widget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <vector>

#include "backend.h"
#include "file.h"
#include "qt_text.h"
#include "winapp.h"

namespace {

// Innermost window last; a handler that sends to another window pushes that one on top until it
// returns.
thread_local std::vector<WindowWidget*> t_dispatching;
HCURSOR g_currentCursor = nullptr;

WPARAM MouseKeyFlags(const QMouseEvent& event)
{
    // Flags combine by OR: the left button with Shift gives 0x0005. On a release, Qt no longer
    // counts the released button among those held.
    constexpr WPARAM kLeftButton = 0x0001, kRightButton = 0x0002, kShift = 0x0004, kControl = 0x0008;
    WPARAM flags = 0;
    if (event.buttons() & Qt::LeftButton)
        flags |= kLeftButton;
    if (event.buttons() & Qt::RightButton)
        flags |= kRightButton;
    if (event.modifiers() & Qt::ShiftModifier)
        flags |= kShift;
    if (event.modifiers() & Qt::ControlModifier)
        flags |= kControl;
    return flags;
}

LPARAM MousePosition(const QMouseEvent& event)
{
    const QPoint position = event.position().toPoint();
    // Each coordinate is cut to 16 bits, so -1, possible while the mouse is captured, becomes
    // 0xFFFF and must be read back as signed.
    return MAKELPARAM(static_cast<unsigned>(position.x()), static_cast<unsigned>(position.y()));
}

}  // namespace

qsizetype CopyText(const QString& text, WCHAR* buffer, qsizetype capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // One place is kept for the terminator: 7 characters into a capacity of 5 copy 4 and return 4.
    const qsizetype count = std::min(text.size(), capacity - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), count, buffer);
    buffer[count] = u'\0';
    return count;
}

// The native owner stands in whenever no other object is bound, so `m_owner` is never null. It
// must stay declared before `m_owner`, whose initializer reads it.
WindowWidget::WindowWidget(int id, DWORD style)
    : m_id(id), m_style(style), m_nativeOwner(std::make_unique<CWnd>()), m_owner(m_nativeOwner.get())
{
    m_nativeOwner->m_hWnd = this;
}

WindowWidget::~WindowWidget()
{
    // Objects still bound to this window outlive it: they become unbound.
    if (m_owner != m_nativeOwner.get() && m_owner->m_hWnd == this)
        m_owner->m_hWnd = nullptr;
    m_nativeOwner->m_hWnd = nullptr;
}

void WindowWidget::SetStyle(DWORD style)
{
    // Stored first, so that an override of StyleChanged sees the new style.
    m_style = style;
    StyleChanged();
}

void WindowWidget::CreateSystemMenu()
{
    // Until this runs, SystemMenu() returns nullptr. The menu points at a member, so its items
    // live as long as the window.
    m_systemMenu.m_hMenu = &m_systemMenuItems;
}

WindowWidget* WindowWidget::Dispatching()
{
    return t_dispatching.empty() ? nullptr : t_dispatching.back();
}

bool WindowWidget::IsPainting()
{
    return Widget()->testAttribute(Qt::WA_WState_InPaintEvent);
}

// The cursor belongs to the window whose message is being handled: a
// WM_SETCURSOR handler sets it there.
HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = g_currentCursor;
    g_currentCursor = cursor;
    // Outside a dispatch the cursor is only remembered and no widget changes.
    if (WindowWidget* window = WindowWidget::Dispatching())
        window->Widget()->setCursor(CursorShape(cursor));
    return previous;
}

HCURSOR GetCursor()
{
    return g_currentCursor;
}

HDC backend::BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowWidget* painted = window != nullptr ? WindowWidget::FromHandle(window) : nullptr;
    // Qt lets a widget be painted only during its paint event, so a call at another time gets no
    // device context.
    if (painted == nullptr || paint == nullptr || !painted->IsPainting())
        return nullptr;
    paint->hdc = new HDC__(painted->Widget());
    return paint->hdc;
}

BOOL backend::EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (paint == nullptr)
        return FALSE;
    // Destroying the context ends its QPainter, which must happen before the paint event returns.
    delete paint->hdc;
    return TRUE;
}

LRESULT WindowWidget::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    // With no event behind it, the message gets NativeProc's own processing.
    return Dispatch(message, wParam, lParam, nullptr);
}

LRESULT WindowWidget::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, QEvent* event)
{
    // Restores what an outer dispatch was handling, also when a handler throws.
    struct Scope {
        WindowWidget& window;
        PendingEvent pending;
        // The pending event is copied before Dispatch overwrites it. If a WM_PAINT handler sends
        // WM_SETFONT to the same window, the paint event is pending again once the inner call
        // returns. The destructor writes to the window, so the window must still exist when its
        // handler returns.
        explicit Scope(WindowWidget& w) : window(w), pending(w.m_pending) { t_dispatching.push_back(&window); }
        ~Scope()
        {
            t_dispatching.pop_back();
            window.m_pending = pending;
        }
    } scope(*this);

    m_pending = {message, event};
    return m_owner->ReceiveMessage(message, wParam, lParam);
}

LRESULT WindowWidget::SendFromQt(UINT message, WPARAM wParam, LPARAM lParam, QEvent* event)
{
    // Exceptions must not travel through Qt's event loop. A reported error yields 0, the same as
    // an ordinary zero result.
    try {
        return Dispatch(message, wParam, lParam, event);
    } catch (const CFileException& error) {
        AfxMessageBox(FromUtf8(error.Description()), MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::exception& error) {
        AfxMessageBox(FromUtf8(error.what()), MB_OK | MB_ICONHAND);
    }
    return 0;
}

bool WindowWidget::Route(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<QMouseEvent&>(*event);
        // Sent without the event, so that the default resets the cursor and the Qt class sees the
        // move just once, through WM_MOUSEMOVE.
        SendFromQt(WM_SETCURSOR, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        SendFromQt(WM_MOUSEMOVE, MouseKeyFlags(mouse), MousePosition(mouse), event);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<QMouseEvent&>(*event);
        const bool press = event->type() == QEvent::MouseButtonPress;
        UINT message = WM_NULL;
        if (mouse.button() == Qt::LeftButton)
            message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (mouse.button() == Qt::RightButton)
            message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        // Other buttons have no message here and go straight to the Qt class.
        if (message == WM_NULL)
            return BaseEvent(event);
        SendFromQt(message, MouseKeyFlags(mouse), MousePosition(mouse), event);
        return true;
    }
    case QEvent::Paint:
        SendFromQt(WM_PAINT, 0, 0, event);
        return true;
    case QEvent::ContextMenu: {
        // Screen coordinates, unlike the mouse messages, which carry positions within the widget.
        const QPoint global = static_cast<QContextMenuEvent&>(*event).globalPos();
        SendFromQt(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()),
                   MAKELPARAM(static_cast<unsigned>(global.x()), static_cast<unsigned>(global.y())), event);
        return true;
    }
    default:
        return BaseEvent(event);
    }
}

LRESULT WindowWidget::DefaultForPendingEvent()
{
    QEvent* event = m_pending.event;
    // Cleared before the call, so a second default call for the same message, even a nested one,
    // falls through to the switch in NativeProc.
    m_pending.event = nullptr;  // the Qt class handles an event once
    return BaseEvent(event) ? 1 : 0;
}

LRESULT WindowWidget::NativeProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message must match too: a handler that asks for the default of a different message must
    // not use up the event.
    if (m_pending.event != nullptr && m_pending.message == message)
        return DefaultForPendingEvent();

    QWidget* widget = Widget();
    switch (message) {
    case WM_SETFONT:
        // The handle is kept for WM_GETFONT and not owned, while the widget draws with a QFont
        // built from it.
        m_font = reinterpret_cast<HFONT>(wParam);
        widget->setFont(QFontFromHandle(m_font));
        if (lParam != 0)
            widget->repaint();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SETTEXT:
        SetText(ToQString(reinterpret_cast<const WCHAR*>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
        // The terminator is not counted, so a buffer for WM_GETTEXT needs one character more.
        return Text().size();
    case WM_GETTEXT:
        return CopyText(Text(), reinterpret_cast<WCHAR*>(lParam), static_cast<qsizetype>(wParam));
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? m_bigIcon : m_smallIcon;
        const HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        // The big icon wins: setting the small one shows only while there is no big one.
        widget->setWindowIcon(QIconFromHandle(m_bigIcon != nullptr ? m_bigIcon : m_smallIcon));
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? m_bigIcon : m_smallIcon);
    case WM_SETCURSOR:
        // This undoes a cursor set by a handler, so a handler that calls SetCursor must not go on
        // to the default.
        widget->unsetCursor();  // the class cursor
        return FALSE;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF012 is treated as 0xF010, SC_MOVE.
        switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
            // Goes through the owner, whose WM_CLOSE handler decides what closing means.
            return Send(WM_CLOSE);
        case SC_MINIMIZE:
            widget->showMinimized();
            return 0;
        case SC_MAXIMIZE:
            widget->showMaximized();
            return 0;
        case SC_RESTORE:
            widget->showNormal();
            return 0;
        case SC_MOVE:
            // A widget without a native window of its own has no handle, and the command then does
            // nothing.
            if (QWindow* window = widget->windowHandle())
                window->startSystemMove();
            return 0;
        case SC_SIZE:
            if (QWindow* window = widget->windowHandle())
                window->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
