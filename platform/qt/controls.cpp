/*
 * Turns the controls of a dialog template into Qt widgets that answer Windows messages.
 * CreateControlWidget has the widget class chosen from window class and style, then places the
 * widget, fills in its text and sets its focus policy. From then on a widget answers the messages
 * of its own class in NativeProc and leaves the others to WindowWidget, while clicks and text
 * changes go up to the parent as WM_COMMAND. Icons and lists have no text: they ignore SetText and
 * return an empty string.
 */
#include "controls.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>
#include <string>

#include "control_widgets.h"
#include "qt_text.h"
#include "resources.h"
#include "window_widget.h"

namespace {

// Sends the id in the low word and the code in the high word, with the control's handle as lParam.
// The control must itself be a WindowWidget, since its cast is used unchecked; a parent that is
// none gets nothing.
void NotifyParent(QWidget* control, int id, UINT code)
{
    if (auto* parent = dynamic_cast<WindowWidget*>(control->parentWidget()))
        parent->SendFromQt(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code),
                           reinterpret_cast<LPARAM>(dynamic_cast<WindowWidget*>(control)->Handle()));
}

class PushButtonWidget : public RoutedWidget<QPushButton> {
public:
    PushButtonWidget(int id, DWORD style, QWidget* parent) : RoutedWidget(id, style, parent)
    {
        setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        QObject::connect(this, &QPushButton::clicked, [this] { NotifyParent(this, Id(), BN_CLICKED); });
    }
    QString Text() const override { return text(); }
    void SetText(const QString& text) override { setText(text); }
};

class CheckBoxWidget : public RoutedWidget<QCheckBox> {
public:
    CheckBoxWidget(int id, DWORD style, QWidget* parent) : RoutedWidget(id, style, parent)
    {
        // The clicked signal comes from the user's action and not from setChecked, so a
        // BM_SETCHECK from the program sends no BN_CLICKED back.
        QObject::connect(this, &QCheckBox::clicked, [this] { NotifyParent(this, Id(), BN_CLICKED); });
    }
    QString Text() const override { return text(); }
    void SetText(const QString& text) override { setText(text); }
    LRESULT NativeProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == BM_GETCHECK)
            return isChecked() ? BST_CHECKED : BST_UNCHECKED;
        if (message == BM_SETCHECK) {
            // Any value other than BST_CHECKED clears the box; there is no third state.
            setChecked(static_cast<LRESULT>(wParam) == BST_CHECKED);
            return 0;
        }
        return WindowWidget::NativeProc(message, wParam, lParam);
    }
};

class EditWidget : public RoutedWidget<QLineEdit> {
public:
    EditWidget(int id, DWORD style, QWidget* parent) : RoutedWidget(id, style, parent)
    {
        setFrame((style & WS_BORDER) != 0);
        // Every change, typed or set by the program, is announced.
        QObject::connect(this, &QLineEdit::textChanged, [this] { NotifyParent(this, Id(), EN_CHANGE); });
    }
    QString Text() const override { return text(); }
    void SetText(const QString& text) override { setText(text); }
    LRESULT NativeProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETCURSOR) {  // the edit class's cursor
            setCursor(Qt::IBeamCursor);
            return FALSE;
        }
        if (message == EM_SETSEL) {
            // The start is narrowed through a signed type, so that a -1 passed in the unsigned
            // wParam is still -1 in the tests below.
            const auto start = static_cast<int>(static_cast<qsizetype>(wParam));
            const auto end = static_cast<int>(lParam);
            // From 0 to -1 selects everything, and a start of -1 removes the selection. Otherwise
            // a negative end means the end of the text and a larger one is cut to it. Qt wants a
            // length, not an end: with five characters, start 2 and end 9 give 5 - 2 = 3.
            if (start == 0 && end == -1)
                selectAll();
            else if (start == -1)
                deselect();
            else
                setSelection(start, std::min<int>(end < 0 ? text().size() : end, text().size()) - start);
            return 0;
        }
        return WindowWidget::NativeProc(message, wParam, lParam);
    }
};

class StaticWidget : public RoutedWidget<QLabel> {
public:
    StaticWidget(int id, DWORD style, QWidget* parent) : RoutedWidget(id, style, parent)
    {
        // Without this QLabel would guess the format, and text that looks like markup would be
        // rendered instead of shown as it is.
        setTextFormat(Qt::PlainText);
        const DWORD type = style & SS_TYPEMASK;
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (type == SS_CENTER)
            horizontal = Qt::AlignHCenter;
        else if (type == SS_RIGHT)
            horizontal = Qt::AlignRight;
        const bool centreVertically = (style & SS_CENTERIMAGE) != 0;
        setAlignment(horizontal | (centreVertically ? Qt::AlignVCenter : Qt::AlignTop));
        // Only wrapping labels grow in FitHeight, so a vertically centred or SS_LEFTNOWORDWRAP
        // label keeps its template height.
        setWordWrap(type != SS_LEFTNOWORDWRAP && !centreVertically);
        // Statics without SS_NOTIFY let the mouse through to the dialog.
        const bool notify = (style & SS_NOTIFY) != 0;
        setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
        setMouseTracking(notify);
    }
    // Returns the text as it was set, with its "&" marks, because the label itself holds the
    // stripped form.
    QString Text() const override { return m_text; }
    void SetText(const QString& text) override
    {
        m_text = text;
        setText((Style() & SS_NOPREFIX) ? text : WithoutPrefixMarks(text));  // marks shown as typed with SS_NOPREFIX
        FitHeight();
    }

    // Until this is called the height is 0 and FitHeight does nothing. The widget must already
    // have its final width, as the wrapped height is measured from it.
    void SetTemplateHeight(int height)
    {
        m_templateHeight = height;
        FitHeight();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // Another font changes the height the wrapped lines need, even when the text stays the
        // same.
        if (event->type() == QEvent::FontChange)
            FitHeight();
    }

private:
    // Wrapped text is never cut off below: the control grows to hold its last line.
    void FitHeight()
    {
        if (!wordWrap() || m_templateHeight == 0)
            return;
        // The template height is the lower limit, not the present height, so a shorter text lets
        // the control shrink again. With a template height of 16, text needing 30 gives 30, and
        // text needing 12 gives 16.
        resize(width(), std::max(m_templateHeight, heightForWidth(width())));
    }

    QString m_text;
    int m_templateHeight = 0;
};

class IconWidget : public RoutedWidget<QLabel> {
public:
    IconWidget(int id, DWORD style, int iconId, QWidget* parent) : RoutedWidget(id, style, parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, (style & SS_NOTIFY) == 0);
        const int size = GetSystemMetrics(SM_CXICON);
        const QIcon icon = QIconFromHandle(LoadResourceIcon(iconId));
        if (!icon.isNull())
            setPixmap(icon.pixmap(size, size));
    }
    QString Text() const override { return {}; }
    void SetText(const QString&) override {}
};

class ListViewWidget : public RoutedWidget<QTreeWidget> {
public:
    ListViewWidget(int id, DWORD style, QWidget* parent) : RoutedWidget(id, style, parent)
    {
        setRootIsDecorated(false);
        setIndentation(0);
        setUniformRowHeights(true);
        setWordWrap(false);
        setTextElideMode(Qt::ElideRight);
        setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        header()->setStretchLastSection(false);
        // Qt has one column from the start while m_columns is still 0. It is kept at zero width
        // until the first InsertColumn takes it over.
        setColumnCount(1);
        setColumnWidth(0, 0);
        setSelectionMode((style & LVS_SINGLESEL) ? SingleSelection : ExtendedSelection);
        StyleChanged();
    }
    QString Text() const override { return {}; }
    void SetText(const QString&) override {}
    void StyleChanged() override { header()->setVisible((Style() & LVS_NOCOLUMNHEADER) == 0); }

    // The area left for the rows, with its origin moved to 0, 0. Only visible scroll bars are
    // subtracted: contents 200 wide with a bar of 16 give 184.
    QRect ClientRect() override
    {
        QRect client = contentsRect();
        if (verticalScrollBar()->isVisible())
            client.setWidth(client.width() - verticalScrollBar()->width());
        if (horizontalScrollBar()->isVisible())
            client.setHeight(client.height() - horizontalScrollBar()->height());
        return QRect(0, 0, client.width(), client.height());
    }

    void PaintNow() override
    {
        // Qt puts off item layout until it returns to the event loop. Running it here lets the
        // repaint that follows show the rows just added or removed.
        doItemsLayout();
        viewport()->repaint();
        repaint();
    }

    LRESULT NativeProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case LVM_GETITEMCOUNT:
            return topLevelItemCount();
        case LVM_DELETEALLITEMS:
            clear();
            return TRUE;
        case LVM_INSERTITEMW:
            return InsertItem(reinterpret_cast<const LVITEMW*>(lParam));
        case LVM_INSERTCOLUMNW:
            return InsertColumn(static_cast<int>(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
        case LVM_GETCOLUMNWIDTH:
            return static_cast<int>(wParam) < m_columns ? columnWidth(static_cast<int>(wParam)) : 0;
        case LVM_GETITEMTEXTW:
            return ItemText(static_cast<int>(wParam), reinterpret_cast<LVITEMW*>(lParam));
        default:
            return WindowWidget::NativeProc(message, wParam, lParam);
        }
    }

protected:
    // A line cut at the edge of the list shows in full as a tooltip.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QTreeWidget::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Just the part of the cell inside the viewport counts, so a line also qualifies when it
        // is scrolled partly out of view. A line needing 300 pixels with 200 showing gets the
        // tooltip.
        const QRect shown = visualRect(index).intersected(viewport()->rect());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        if (index.isValid() && itemDelegateForIndex(index)->sizeHint(option, index).width() > shown.width())
            QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), shown);
        else
            QToolTip::hideText();
        return true;
    }

    // Ctrl+C copies the selected lines, one per line, in the order of the list.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->matches(QKeySequence::Copy)) {
            QTreeWidget::keyPressEvent(event);
            return;
        }
        QStringList lines;
        // Walking the rows gives list order whatever order they were selected in. With nothing
        // selected the clipboard keeps its content.
        for (int row = 0; row < topLevelItemCount(); ++row)
            if (topLevelItem(row)->isSelected())
                lines << topLevelItem(row)->text(0);
        if (!lines.isEmpty())
            QGuiApplication::clipboard()->setText(lines.join(u'\n'));
        event->accept();
    }

private:
    int InsertItem(const LVITEMW* item)
    {
        if (item == nullptr)
            return -1;
        // An index past the end appends and a negative one inserts at the top: 99 in a list of
        // three rows becomes 3. The caller gets the index really used.
        const int index = std::clamp(item->iItem, 0, topLevelItemCount());
        auto* row = new QTreeWidgetItem;
        if ((item->mask & LVIF_TEXT) && item->pszText != nullptr)
            row->setText(0, ToQString(item->pszText));
        // The tree owns the row from here on and deletes it in clear().
        insertTopLevelItem(index, row);
        return index;
    }

    int InsertColumn(int column, const LVCOLUMNW* description)
    {
        if (description == nullptr || column < 0)
            return -1;
        // m_columns counts the inserted columns, so a position beyond them becomes the next free
        // one: with two columns, 5 becomes 2. The first insertion always yields 0.
        column = std::min(column, m_columns);
        ++m_columns;
        setColumnCount(m_columns);
        if ((description->mask & LVCF_TEXT) && description->pszText != nullptr)
            headerItem()->setText(column, ToQString(description->pszText));
        if (description->mask & LVCF_WIDTH)
            setColumnWidth(column, description->cx);
        return column;
    }

    int ItemText(int index, LVITEMW* item) const
    {
        // A bad index or a null item returns 0 and leaves the caller's buffer untouched.
        if (item == nullptr || index < 0 || index >= topLevelItemCount())
            return 0;
        return static_cast<int>(CopyText(topLevelItem(index)->text(item->iSubItem), item->pszText, item->cchTextMax));
    }

    int m_columns = 0;
};

// Returns a widget for every template entry: button types other than the two check box styles
// become push buttons, and an unknown class becomes an icon or a static.
WindowWidget* CreateWidgetOfClass(const ControlTemplate& control, QWidget* parent)
{
    const QString windowClass = QString::fromStdString(control.windowClass).toLower();
    if (windowClass == "button") {
        const DWORD type = control.style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
            return new CheckBoxWidget(control.id, control.style, parent);
        return new PushButtonWidget(control.id, control.style, parent);
    }
    if (windowClass == "edit")
        return new EditWidget(control.id, control.style, parent);
    if (windowClass == "syslistview32")
        return new ListViewWidget(control.id, control.style, parent);
    // Tested after the other classes, because the low style bits mean different things in each: 3
    // is SS_ICON for a static but BS_AUTOCHECKBOX for a button.
    if ((control.style & SS_TYPEMASK) == SS_ICON)
        return new IconWidget(control.id, control.style, control.resourceId, parent);
    return new StaticWidget(control.id, control.style, parent);
}

}  // namespace

// Skips each "&" and copies the character after it unexamined, which is how "&&" leaves one:
// "&Open" gives "Open" and "A && B" gives "A & B". An "&" at the very end has nothing to mark and
// is kept.
QString WithoutPrefixMarks(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

WindowWidget* CreateControlWidget(const ControlTemplate& control, const QRect& pixels, QWidget* parent)
{
    WindowWidget* window = CreateWidgetOfClass(control, parent);
    QWidget* widget = window->Widget();
    // Geometry comes first, then the template height, then the text, since a static measures its
    // wrapped text against the width it has at that moment.
    widget->setGeometry(pixels);
    if (auto* label = dynamic_cast<StaticWidget*>(window))
        label->SetTemplateHeight(pixels.height());
    window->SetText(QString::fromStdU16String(control.text));
    // WS_TABSTOP alone decides whether Tab reaches a control. Without it labels take no focus at
    // all, and other controls take it by mouse click only.
    if (control.style & WS_TABSTOP)
        widget->setFocusPolicy(Qt::StrongFocus);
    else if (dynamic_cast<QLabel*>(widget) != nullptr)
        widget->setFocusPolicy(Qt::NoFocus);
    else
        widget->setFocusPolicy(Qt::ClickFocus);
    widget->setEnabled((control.style & WS_DISABLED) == 0);
    // On a child of a dialog not yet shown, true means it will appear together with the dialog,
    // while false keeps it hidden then.
    widget->setVisible((control.style & WS_VISIBLE) != 0);
    return window;
}
