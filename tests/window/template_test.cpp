// The dialogs this backend builds from the compiled templates hold the
// controls of the script: kind, id, style, text, place in dialog units and
// tab order.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "article_address.h"
#include "dialog_driver.h"
#include "dialog_units.h"
#include "gdi_objects.h"
#include "qt_printers.h"
#include "resource.h"
#include "script_dialogs.h"

namespace {

// The window class a control's widget stands for.
std::string WindowClassOf(QWidget* widget)
{
    // QPushButton and QCheckBox are separate Qt classes that both stand for the Win32 class
    // Button, so the name alone does not tell them apart; the caller compares the style bits
    // separately.
    if (qobject_cast<QPushButton*>(widget) != nullptr || qobject_cast<QCheckBox*>(widget) != nullptr)
        return "Button";
    if (qobject_cast<QLineEdit*>(widget) != nullptr)
        return "Edit";
    if (qobject_cast<QTreeWidget*>(widget) != nullptr)
        return "SysListView32";
    if (qobject_cast<QLabel*>(widget) != nullptr)
        return "Static";
    return "unknown";
}

// The expected tab order: ids of the controls with WS_TABSTOP, kept in script order, because a
// Win32 dialog tabs through its controls in the order the template lists them.
std::vector<int> TabStops(const ScriptDialog& script)
{
    std::vector<int> ids;
    for (const ScriptControl& control : script.controls)
        if (control.style & WS_TABSTOP)
            ids.push_back(control.id);
    return ids;
}

// The controls Tab visits from the first, once round.
std::vector<int> TabOrder(QWidget* dialog)
{
    std::vector<int> ids;
    QWidget* first = nullptr;
    // The focus chain is a ring, so the walk ends when it comes back to the dialog or to the first
    // control it recorded.
    for (QWidget* widget = dialog->nextInFocusChain(); widget != dialog && widget != first;
         widget = widget->nextInFocusChain()) {
        // The chain can also hold widgets that are no script controls, and controls that Tab
        // passes over; neither belongs in the list.
        auto* window = dynamic_cast<WindowWidget*>(widget);
        if (window == nullptr || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (first == nullptr)
            first = widget;
        ids.push_back(window->Id());
    }
    return ids;
}

void ExpectBuiltAsScripted(const ScriptDialog& script)
{
    CDialog dialog(static_cast<UINT>(script.id));  // no initialisation of its own: template texts stay
    ASSERT_TRUE(dialog.Create());
    QWidget* window = DialogWidget(dialog);
    EXPECT_EQ(window->windowTitle(), QString::fromStdU16String(script.caption));
    EXPECT_EQ(dialog.GetStyle(), script.style) << std::hex << dialog.GetStyle();

    const LOGFONTW description = LogFontFromPoints(script.fontPointSize, script.fontFace, script.fontWeight,
                                                   script.fontItalic, script.fontCharset);
    HFONT font = CreateFontIndirectW(&description);
    // Dialog units scale with the font, so they are measured from the font the script asks for,
    // not from the one the dialog ended up with; a wrong dialog font then shows as wrong pixel
    // sizes.
    const QSize baseUnits = DialogBaseUnits(QFontFromHandle(font));
    DeleteObject(font);
    EXPECT_EQ(window->size(), DialogUnitsToPixels(baseUnits, 0, 0, script.cx, script.cy).size());

    std::size_t index = 0;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* control = dynamic_cast<WindowWidget*>(child);
        if (control == nullptr)
            continue;
        // Controls are matched to the script by position alone. This check is fatal because a
        // surplus control would read past the end of the script's list.
        ASSERT_LT(index, script.controls.size());
        const ScriptControl& expected = script.controls[index++];
        SCOPED_TRACE("control #" + std::to_string(index));
        EXPECT_EQ(control->Id(), expected.id);
        EXPECT_EQ(WindowClassOf(child), expected.windowClass);
        EXPECT_EQ(control->Style(), expected.style) << std::hex << control->Style();
        EXPECT_EQ(control->Text(), QString::fromStdU16String(expected.text));
        // A control with a picture must be a label that has loaded one; which picture it shows is
        // not compared.
        if (expected.resourceId != 0) {
            auto* icon = qobject_cast<QLabel*>(child);
            ASSERT_NE(icon, nullptr);
            EXPECT_FALSE(icon->pixmap().isNull());
        }
        const QRect pixels = DialogUnitsToPixels(baseUnits, expected.x, expected.y, expected.cx, expected.cy);
        EXPECT_EQ(child->pos(), pixels.topLeft());
        EXPECT_EQ(child->width(), pixels.width());
        EXPECT_GE(child->height(), pixels.height());  // wrapped text may grow to show its last line
    }
    // Catches a window with too few controls, which the loop above would pass without complaint.
    EXPECT_EQ(index, script.controls.size());
    EXPECT_EQ(TabOrder(window), TabStops(script));
}

TEST(CompiledTemplateTest, MainDialogIsBuiltAsScripted)
{
    // The empty u"" literal makes the adjacent narrow literal ARTICLE_ADDRESS part of one UTF-16
    // string.
    ExpectBuiltAsScripted(ScriptMainDialog(u"" ARTICLE_ADDRESS));
}

TEST(CompiledTemplateTest, AboutBoxIsBuiltAsScripted)
{
    ExpectBuiltAsScripted(ScriptAboutBox());
}

}  // namespace
