#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "fake_desktop.h"
#include "main_dialog.h"
#include "qt_printers.h"
#include "scratch_dir.h"
#include "winapp.h"

namespace {

class HelpfulApp : public CWinApp {
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpfulApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

TEST(ApplicationTest, NameComesFromTheExecutableAndCaptionsMessageBoxes)
{
    FakeDesktop desktop;
    HelpfulApp app;
    app.SetModulePath(u"/opt/tools/Renamed.bin");
    EXPECT_EQ(ToQString(app.m_pszAppName), "Renamed");
    AfxMessageBox(u"text", MB_YESNO | MB_ICONQUESTION);
    ASSERT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_EQ(desktop.messageBoxes[0].caption, "Renamed");
}

TEST(ApplicationTest, HelpFromTheDialogSaysWhenThereIsNoHelpFile)
{
    FakeDesktop desktop;
    ScratchDir scratch;
    HelpfulApp app;
    app.SetModulePath(FromUtf8(scratch / "bramblet"));
    CBrambletDlg dialog;
    ASSERT_TRUE(dialog.Create());
    app.m_pMainWnd = &dialog;

    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    ASSERT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_TRUE(desktop.messageBoxes[0].text.contains(Q(scratch / "bramblet.html")));
    EXPECT_TRUE(desktop.openedUrls.isEmpty());

    QFile help(Q(scratch / "bramblet.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    EXPECT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_EQ(desktop.openedUrls, QStringList({"file://" + Q(scratch / "bramblet.html")}));
    app.m_pMainWnd = nullptr;
}

TEST(ApplicationTest, RegistryKeyIsOnlyRecorded)
{
    HelpfulApp app;
    app.SetModulePath(u"/usr/bin/bramblet");
    app.SetRegistryKey(u"Local AppWizard-Generated Applications");
    EXPECT_EQ(ToQString(app.m_pszRegistryKey), "Local AppWizard-Generated Applications");
    EXPECT_EQ(ToQString(app.m_pszProfileName), "bramblet");
}

}  // namespace
