// What only the Qt backend has of the About box and the window menu: the
// menu as a Qt popup, and the right click that opens it. The About box's
// behaviour on both backends is in tests/dialogs/.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "qt_printers.h"
#include "fake_desktop.h"
#include "main_dialog.h"
#include "resource.h"

namespace {

const QString kCredits =
    QStringLiteral("All credit goes to others.\nThank you SO MUCH for posting the technical info.\n\n -Quillon");

QString TextOfControl(QWidget* dialog, int id)
{
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* window = dynamic_cast<WindowWidget*>(child);
        if (window != nullptr && window->Id() == id)
            return window->Text();
    }
    return QStringLiteral("<no control %1>").arg(id);
}

class AboutBoxQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create());
        DialogWidget(dialog)->show();
    }

    // The credit texts of every About box opened, each closed by `closeKey`.
    QStringList OpenedBoxes(UINT command, Qt::Key closeKey = Qt::Key_Escape)
    {
        QStringList credits;
        auto watch = WhenModalOpens([&](QWidget* box) {
            credits << box->windowTitle() + "|" + TextOfControl(box, IDC_DESCRIPTION);
            QTest::keyClick(box, closeKey);
        });
        dialog.SendMessage(WM_SYSCOMMAND, command, 0);
        return credits;
    }

    FakeDesktop desktop;
    CBrambletDlg dialog;
};

// A move from the window menu is the system's; it opens no box. (Under
// Wine the move loop would wait for the mouse: the Win32 suite leaves it out.)
TEST_F(AboutBoxQtTest, MoveCommandOpensNoBox)
{
    EXPECT_TRUE(OpenedBoxes(SC_MOVE).isEmpty());
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(AboutBoxQtTest, WindowMenuHoldsTheStandardEntriesAndOpensTheBox)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(DialogWidget(dialog)));
    QStringList entries;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        menu->grab().save(QDir(BRAMBLET_RENDER_DIR).filePath("window-menu.png"));
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QTest::keyClick(menu, Qt::Key_A);
    });
    QStringList credits;
    auto watch = WhenModalOpens([&](QWidget* box) {
        credits << TextOfControl(box, IDC_DESCRIPTION);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(DialogWidget(dialog), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(entries, QStringList({"&Restore", "&Move", "&Size", "Mi&nimize", "-", "&Close\tAlt+F4", "-",
                                    "&About Bramblet..."}));
    EXPECT_EQ(credits, QStringList({kCredits}));
}

TEST_F(AboutBoxQtTest, RightClickOnTheBackgroundOpensTheWindowMenu)
{
    bool opened = false;
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            menu->close();
        }
    });
    QWidget* window = DialogWidget(dialog);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), window->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(window, &click);
    EXPECT_TRUE(opened);
}

}  // namespace
