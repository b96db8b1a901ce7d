#include "dialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include "accessible_names.h"
#include "backend.h"
#include "control_widgets.h"
#include "dialog_units.h"
#include "file_drop.h"
#include "qt_text.h"
#include "resources.h"
#include "window_widget.h"
#include "winapp.h"

namespace {

// Where `window` goes to lie inside `area`, as far as it fits, its top left first.
QPoint InsideArea(const QRect& window, const QRect& area)
{
    // QRect's right() is the last pixel inside, hence the + 1. In an area from 0 to 999, a window
    // 300 wide at 900 moves to 1000 - 300 = 700. One 1200 wide would get -200, and the outer max
    // puts it at 0, so its top left stays in view.
    return QPoint(std::max(area.left(), std::min(window.left(), area.right() + 1 - window.width())),
                  std::max(area.top(), std::min(window.top(), area.bottom() + 1 - window.height())));
}

// The window of a dialog: Escape, Enter, the close box and the window menu
// arrive as the commands and system commands a dialog expects.
class DialogWidget : public RoutedWidget<QDialog> {
public:
    DialogWidget(int id, const DialogTemplate& dialogTemplate, QWidget* owner)
        : RoutedWidget(id, dialogTemplate.style, owner, WindowFlags(dialogTemplate, owner))
    {
        CreateSystemMenu();
        AddStandardSystemCommands();
        setAcceptDrops(true);
        // The dialog filters its own events too, so that drops and the Menu key on its bare
        // surface take the same path as on a control.
        installEventFilter(this);
        SetText(QString::fromStdU16String(dialogTemplate.caption));
        // Alt+Space as on Windows, where no window manager takes it; Shift+F10 as in desktop programs.
        for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
            auto* menuKey = new QShortcut(keys, this);
            QObject::connect(menuKey, &QShortcut::activated, [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
        }
        auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
        QObject::connect(helpKey, &QShortcut::activated, [this] { RequestHelp(); });
    }

    QString Text() const override { return windowTitle(); }
    void SetText(const QString& text) override { setWindowTitle(text); }

    // The template's font, for the dialog and its controls.
    CFont& TemplateFont() { return m_templateFont; }

    // Replaces QDialog's own closing: the command goes to the dialog's handlers, and the window
    // stays open unless they end it.
    void reject() override { SendFromQt(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    void accept() override { SendFromQt(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

    LRESULT NativeProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE)
            return Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (message == WM_CONTEXTMENU) {
            // The position is used as screen coordinates, which is what QMenu::exec expects.
            const CPoint where = PointOf(lParam);
            ShowSystemMenu(QPoint(where.x, where.y));
            return 0;
        }
        return WindowWidget::NativeProc(message, wParam, lParam);
    }

    // Watches the dialog and its controls. The Menu key asks the focused
    // control for its context menu; a dialog answers with its window menu, as
    // for Shift+F10 (a right click keeps the control's own menu). Files come
    // dragged from a file manager.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ContextMenu:
            if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
                return false;
            ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // The drag enter and drag move events derive from QDropEvent, so one cast serves all
            // three cases.
            return TakeDroppedFile(this, qobject_cast<QWidget*>(watched), static_cast<QDropEvent*>(event));
        default:
            return false;
        }
    }

protected:
    bool event(QEvent* event) override
    {
        if (m_framePending && (event->type() == QEvent::Show || event->type() == QEvent::Move))
            KeepFrameInsideScreen();
        if (event->type() == QEvent::Close) {
            // The close box is the window menu's Close.
            event->ignore();
            SendFromQt(WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        if (event->type() == QEvent::WindowStateChange)
            KeepUnmaximised();
        return RoutedWidget::event(event);
    }

private:
    // Placed by its client area before it shows; once the window manager has
    // framed it, the frame too is kept inside the screen's available area.
    void KeepFrameInsideScreen()
    {
        // Null margins mean that no frame has been reported yet, so the flag stays set for a later
        // Show or Move.
        if (windowHandle() == nullptr || windowHandle()->frameMargins().isNull())
            return;
        // Cleared before move(), whose own Move event would otherwise start this check again.
        m_framePending = false;
        const QRect frame = frameGeometry();
        const QPoint inside = InsideArea(frame, screen()->availableGeometry());
        if (inside != frame.topLeft())
            move(inside);
    }

    // A template without a maximise box asks for none (WindowFlags), but some
    // window managers (openbox among them) offer maximising and full screen
    // to every window they can resize. The dialog then stays at its size, as
    // Windows keeps a dialog without the box; the frame still resizes it.
    void KeepUnmaximised()
    {
        constexpr Qt::WindowStates kRefused = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (!(Style() & WS_MAXIMIZEBOX) && (windowState() & kRefused))
            setWindowState(windowState() & ~kRefused);
    }

    static Qt::WindowFlags WindowFlags(const DialogTemplate& dialogTemplate, QWidget* owner)
    {
        // An owned dialog stays with its owner; WS_EX_APPWINDOW or a missing owner makes it a
        // window of its own.
        Qt::WindowFlags flags = (owner != nullptr && !(dialogTemplate.exStyle & WS_EX_APPWINDOW)) ? Qt::Dialog : Qt::Window;
        // CustomizeWindowHint turns off Qt's default decorations, so the minimize and maximize
        // buttons appear only if the style asks for them.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (dialogTemplate.style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (dialogTemplate.style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
        return flags;
    }

    void AddStandardSystemCommands()
    {
        CMenu* menu = SystemMenu();
        menu->AppendMenu(MF_STRING, SC_RESTORE, u"&Restore");
        menu->AppendMenu(MF_STRING, SC_MOVE, u"&Move");
        menu->AppendMenu(MF_STRING, SC_SIZE, u"&Size");
        menu->AppendMenu(MF_STRING, SC_MINIMIZE, u"Mi&nimize");
        // Maximize is left out without its box, whereas Size and Minimize are always listed and
        // greyed by SystemCommandAvailable when the style lacks them.
        if (Style() & WS_MAXIMIZEBOX)
            menu->AppendMenu(MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
    }

    // Judged afresh each time the menu opens. On a maximized window Restore is available while
    // Move and Size are not. Close and any entry not listed here are left to their own MF_GRAYED
    // flag.
    bool SystemCommandAvailable(UINT command) const
    {
        const bool resized = isMinimized() || isMaximized();
        switch (command) {
        case SC_RESTORE:
            return resized;
        case SC_MOVE:
            return !isMaximized();
        case SC_SIZE:
            return (Style() & WS_THICKFRAME) && !resized;
        case SC_MINIMIZE:
            return (Style() & WS_MINIMIZEBOX) && !isMinimized();
        case SC_MAXIMIZE:
            return (Style() & WS_MAXIMIZEBOX) && !isMaximized();
        default:
            return true;
        }
    }

    void ShowSystemMenu(const QPoint& where)
    {
        QMenu menu(this);
        // The Qt menu is rebuilt at each opening, so changes to the system menu's items or flags
        // show the next time. The command id travels in the action's data.
        for (const MenuItem& item : MenuItems(*SystemMenu())) {
            if (item.flags & MF_SEPARATOR) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(ToQString(item.text));
            action->setData(QVariant::fromValue(static_cast<qulonglong>(item.id)));
            action->setEnabled(!(item.flags & MF_GRAYED) && SystemCommandAvailable(static_cast<UINT>(item.id)));
        }
        // exec() returns null when the menu is dismissed, and then nothing is sent.
        if (QAction* chosen = menu.exec(where))
            SendFromQt(WM_SYSCOMMAND, static_cast<WPARAM>(chosen->data().toULongLong()), 0);
    }

    void RequestHelp()
    {
        CWinApp* app = AfxGetApp();
        // The main window receives ID_HELP even when F1 is pressed in another dialog; Owner()
        // stands in when there is no main window. A target without a handle gets nothing.
        CWnd* target = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd : Owner();
        if (target->m_hWnd != nullptr)
            WindowWidget::FromHandle(target->m_hWnd)->SendFromQt(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    }

    // Kept in the window because the dialog and its controls are given this font's handle.
    CFont m_templateFont;
    bool m_framePending = true;
};

}  // namespace

namespace {

// The template's controls, in template order, which is also the tab order.
void CreateControls(QWidget* dialog, const DialogTemplate& dialogTemplate, const QSize& baseUnits, HFONT font)
{
    QWidget* previous = nullptr;
    std::vector<WindowWidget*> created;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        const QRect pixels = DialogUnitsToPixels(baseUnits, control.x, control.y, control.cx, control.cy);
        WindowWidget* window = CreateControlWidget(control, pixels, dialog);
        window->Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        QWidget* widget = window->Widget();
        widget->installEventFilter(dialog);  // dropped files and the Menu key
        // Chains each control to the previous tab stop: for A, B and C the calls are A to B, then
        // B to C. Controls that take focus by click only are left out of the chain.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
        created.push_back(window);
    }
    // Done after the loop because a label may come later in the template than the control it
    // names, and its window has to exist by then.
    AssignAccessibleNames(dialogTemplate, created);
}

void FocusFirstTabStop(QWidget* dialog)
{
    // Direct children come in the order they were created, which is template order.
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* window = dynamic_cast<WindowWidget*>(child);
        // isHidden() is used rather than isVisible(), which is false for every child while the
        // dialog itself is not shown yet.
        if (window != nullptr && (window->Style() & WS_TABSTOP) && child->isEnabled() && !child->isHidden()) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// The cast is unchecked, so the handle must belong to a dialog made by CreateDialogWindow.
QDialog* DialogOf(HWND window)
{
    return static_cast<QDialog*>(WindowWidget::WidgetOf(window));
}

}  // namespace

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded to the nearest pixel: 364 / 26 = 14 and (14 +
    // 1) / 2 = 7, while 390 / 26 = 15 gives 8.
    return QSize((alphabetWidth / 26 + 1) / 2, metrics.height());
}

QRect DialogUnitsToPixels(const QSize& baseUnits, int x, int y, int cx, int cy)
{
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. With a base of 7 by 16, 40 by 14 units become 70 by 28 pixels.
    return QRect(MulDiv(x, baseUnits.width(), 4), MulDiv(y, baseUnits.height(), 8),
                 MulDiv(cx, baseUnits.width(), 4), MulDiv(cy, baseUnits.height(), 8));
}

namespace backend {

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    if (dialog == nullptr)
        return FALSE;
    DialogOf(dialog)->done(static_cast<int>(result));
    return TRUE;
}

BOOL CreateDialogWindow(CDialog& dialog, UINT templateId, HWND owner)
{
    const std::optional<DialogTemplate> dialogTemplate = FindDialogTemplate(static_cast<int>(templateId));
    if (!dialogTemplate)
        return FALSE;
    auto* window = new DialogWidget(static_cast<int>(templateId), *dialogTemplate, WindowWidget::WidgetOf(owner));
    QWidget* widget = window->Widget();

    CFont& font = window->TemplateFont();
    if (dialogTemplate->style & DS_SETFONT) {
        const LOGFONTW description = LogFontFromPoints(dialogTemplate->fontPointSize, dialogTemplate->fontFace,
                                                       dialogTemplate->fontWeight, dialogTemplate->fontItalic,
                                                       dialogTemplate->fontCharset);
        font.CreateFontIndirect(&description);
    }
    window->Send(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), FALSE);
    // Measured from the font just set, so the dialog and its controls scale together with it.
    const QSize baseUnits = DialogBaseUnits(QFontFromHandle(font.GetSafeHandle()));
    const QRect client = DialogUnitsToPixels(baseUnits, 0, 0, dialogTemplate->cx, dialogTemplate->cy);
    widget->resize(client.size());
    // A sizing frame may grow the dialog, never shrink it below its template:
    // the controls keep their template places.
    if (dialogTemplate->style & WS_THICKFRAME)
        widget->setMinimumSize(client.size());
    else
        widget->setFixedSize(client.size());

    // Attached before the controls exist, because an edit field with template text sends EN_CHANGE
    // while it is being created, ahead of WM_INITDIALOG.
    dialog.SubclassWindow(window->Handle());
    CreateControls(widget, *dialogTemplate, baseUnits, font.GetSafeHandle());
    // A handler returns FALSE when it has set the focus itself, and that choice is then kept.
    if (dialog.SendMessage(WM_INITDIALOG) != FALSE)
        FocusFirstTabStop(widget);

    // Centred over the owner, or on the screen when there is none, and never
    // beyond the screen's available area.
    const QWidget* ownerWidget = widget->parentWidget();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Uses the size after WM_INITDIALOG, whose handler may have resized the dialog.
    QRect placed(QPoint(), widget->size());
    placed.moveCenter(ownerWidget != nullptr ? ownerWidget->frameGeometry().center() : screen.center());
    widget->move(InsideArea(placed, screen));
    return TRUE;
}

INT_PTR RunModalDialog(CDialog& dialog, UINT templateId, HWND owner)
{
    // Returns -1 if no template has this id; no window has been created then.
    if (!CreateDialogWindow(dialog, templateId, owner))
        return -1;
    QDialog* window = DialogOf(dialog.m_hWnd);
    window->setWindowModality(Qt::ApplicationModal);
    window->exec();
    return dialog.GetEndCode();
}

}  // namespace backend
