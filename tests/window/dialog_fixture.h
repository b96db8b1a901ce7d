#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "fake_desktop.h"
#include "main_dialog.h"
#include "resource.h"

// The main dialog shown offscreen, with a fake desktop.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create());
        DialogWidget(dialog)->show();
        DialogWidget(dialog)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(DialogWidget(dialog)));
    }

    QLineEdit* Source() { return ControlWidget<QLineEdit>(dialog, IDC_SOURCE_FILE); }
    QLineEdit* Destination() { return ControlWidget<QLineEdit>(dialog, IDC_DEST_FILE); }
    QPushButton* Patch() { return ControlWidget<QPushButton>(dialog, IDOK); }
    QStringList Lines() { return StatusLines(dialog, IDC_STATUS_LIST); }

    // Types both names in one step each, as a paste does.
    void Name(const QString& source, const QString& destination)
    {
        Destination()->setText(destination);
        Source()->setText(source);
    }

    FakeDesktop desktop;
    CBrambletDlg dialog;
};

inline QStringList Q(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << Q(line);
    return list;
}
