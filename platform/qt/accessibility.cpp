// Names for assistive technology, tooltips and links, on the window's widget.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include "backend.h"
#include "qt_text.h"
#include "window_widget.h"

namespace {

const char kLinkAddress[] = "brambletLinkAddress";
const QString kActivate = QStringLiteral("activate");

// A click in the middle of the link, through its window procedure.
void Click(QWidget* link)
{
    auto* window = dynamic_cast<WindowWidget*>(link);
    if (window == nullptr)
        return;
    const QPoint middle = link->rect().center();
    const LPARAM where = MAKELPARAM(static_cast<unsigned>(middle.x()), static_cast<unsigned>(middle.y()));
    window->SendFromQt(WM_LBUTTONDOWN, 0x0001, where);
    window->SendFromQt(WM_LBUTTONUP, 0, where);
}

// What a screen reader sees of a link: its text, its address, an action.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(QWidget* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return widget()->property(kLinkAddress).toString();
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return dynamic_cast<WindowWidget*>(widget())->Text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {kActivate}; }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == kActivate ? QStringLiteral("Opens the address") : QString();
    }
    void doAction(const QString& name) override
    {
        if (name == kActivate)
            Click(widget());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* LinkFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->property(kLinkAddress).isValid())
        return new AccessibleLink(widget);
    return nullptr;
}

// Space or Enter on the focused link is a click; the focus shows as a frame.
class LinkKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* link = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            Click(link);
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            link->update();
            return false;
        case QEvent::Paint: {
            if (!link->hasFocus())
                return false;
            dynamic_cast<WindowWidget*>(link)->Route(event);
            // A dotted frame, as Windows draws a focus rectangle, whatever the style.
            QPainter painter(link);
            painter.setPen(QPen(link->palette().color(QPalette::WindowText), 1, Qt::DotLine));
            painter.drawRect(link->rect().adjusted(0, 0, -1, -1));
            return true;
        }
        default:
            return false;
        }
    }
};

}  // namespace

namespace backend {

BOOL SetAccessibleName(HWND window, const WCHAR* name)
{
    QWidget* widget = WindowWidget::WidgetOf(window);
    if (widget == nullptr)
        return FALSE;
    widget->setAccessibleName(ToQString(name));
    return TRUE;
}

void SetToolTipText(HWND window, const WCHAR* text)
{
    if (QWidget* widget = WindowWidget::WidgetOf(window))
        widget->setToolTip(ToQString(text));
}

void ExposeAsLink(HWND window, const WCHAR* address)
{
    QWidget* widget = WindowWidget::WidgetOf(window);
    if (widget == nullptr)
        return;
    static const bool factoryInstalled = (QAccessible::installFactory(&LinkFactory), true);
    (void)factoryInstalled;
    const bool first = !widget->property(kLinkAddress).isValid();
    widget->setProperty(kLinkAddress, ToQString(address));
    // Qt makes and keeps a widget's interface at its first change, even with
    // no screen reader listening: the plain label's gives way to the link's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made != nullptr && made->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    widget->setFocusPolicy(Qt::StrongFocus);
    if (first)
        widget->installEventFilter(new LinkKeys(widget));
}

}  // namespace backend
