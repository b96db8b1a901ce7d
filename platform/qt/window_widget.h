#pragma once

// The Qt side of a window. Each widget our layer creates routes the events
// that have a message number through the window procedure of the CWnd object
// that currently owns it; the widget class itself supplies the default
// processing (its "window class").

#include <QEvent>
#include <QString>
#include <QWidget>
#include <memory>

#include "gdi_objects.h"
#include "win_types.h"
#include "wnd.h"

// A window handle is the window itself.
struct HWND__ {};

class WindowWidget : public HWND__ {
public:
    WindowWidget(int id, DWORD style);
    virtual ~WindowWidget();
    WindowWidget(const WindowWidget&) = delete;
    WindowWidget& operator=(const WindowWidget&) = delete;

    virtual QWidget* Widget() = 0;
    // The Qt class's own handling of an event.
    virtual bool BaseEvent(QEvent* event) = 0;

    // Default processing of a message, after the owner's message map.
    virtual LRESULT NativeProc(UINT message, WPARAM wParam, LPARAM lParam);

    static WindowWidget* FromHandle(HWND window) { return static_cast<WindowWidget*>(window); }
    static QWidget* WidgetOf(HWND window) { return window != nullptr ? FromHandle(window)->Widget() : nullptr; }
    HWND Handle() { return this; }

    virtual QString Text() const = 0;
    virtual void SetText(const QString& text) = 0;
    virtual void StyleChanged() {}
    // The client area: the widget less its frame and scroll bars.
    virtual QRect ClientRect() { return Widget()->rect(); }
    // Paints what is invalid now, while the caller keeps the thread.
    virtual void PaintNow() { Widget()->repaint(); }

    CWnd* Owner() const { return m_owner; }
    void SetOwner(CWnd* owner) { m_owner = owner != nullptr ? owner : m_nativeOwner.get(); }

    int Id() const { return m_id; }
    DWORD Style() const { return m_style; }
    void SetStyle(DWORD style);
    HFONT Font() const { return m_font; }

    // Sends a message to the owner's window procedure.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Routes a Qt event; returns the event's result.
    bool Route(QEvent* event);
    // Entry from Qt (signals, events): errors of the handlers are reported here.
    LRESULT SendFromQt(UINT message, WPARAM wParam, LPARAM lParam, QEvent* event = nullptr);

    // The window whose message is being handled on this thread, if any.
    static WindowWidget* Dispatching();
    bool IsPainting();

    // The window menu; nullptr for windows without one.
    CMenu* SystemMenu() { return m_systemMenu.m_hMenu != nullptr ? &m_systemMenu : nullptr; }

protected:
    void CreateSystemMenu();

private:
    struct PendingEvent {
        UINT message;
        QEvent* event;
    };

    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam, QEvent* event);
    // The Qt class's own handling of the event behind the current message.
    LRESULT DefaultForPendingEvent();

    int m_id;
    DWORD m_style;
    HFONT m_font = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    std::unique_ptr<CWnd> m_nativeOwner;
    CWnd* m_owner;
    PendingEvent m_pending{WM_NULL, nullptr};
    HMENU__ m_systemMenuItems;
    CMenu m_systemMenu;
};

// Copies `text` into `buffer` of `capacity` characters, cut to fit and
// terminated; returns the count copied.
qsizetype CopyText(const QString& text, WCHAR* buffer, qsizetype capacity);

// A Qt widget class turned into a window: events reach WindowWidget::Route.
template <class QtWidget>
class RoutedWidget : public QtWidget, public WindowWidget {
public:
    template <class... Args>
    RoutedWidget(int id, DWORD style, Args&&... args)
        : QtWidget(std::forward<Args>(args)...), WindowWidget(id, style)
    {
    }

    QWidget* Widget() override { return this; }
    bool BaseEvent(QEvent* event) override { return QtWidget::event(event); }

protected:
    bool event(QEvent* event) override { return Route(event); }
};
