// The application icon, drawn from bramblet.svg at build time, reaches the
// main dialog's window icon and the About box's icon control.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "fake_desktop.h"
#include "main_dialog.h"
#include "qt_printers.h"
#include "resource.h"

namespace {

QStringList SizeNames(const QList<QSize>& sizes)
{
    QStringList names;
    for (const QSize& size : sizes)
        names << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    return names;
}

TEST(ApplicationIconTest, MainDialogCarriesEverySizeOfTheIconGroup)
{
    FakeDesktop desktop;
    CBrambletDlg dialog;
    ASSERT_TRUE(dialog.Create());
    const QIcon icon = DialogWidget(dialog)->windowIcon();
    EXPECT_EQ(SizeNames(icon.availableSizes()), QStringList({"48x48", "32x32", "24x24", "16x16", "256x256"}));
}

TEST(ApplicationIconTest, AboutBoxShowsItAtTheStandardIconSize)
{
    FakeDesktop desktop;
    CBrambletDlg dialog;
    ASSERT_TRUE(dialog.Create());
    DialogWidget(dialog)->show();
    QStringList pictures;
    auto watch = WhenModalOpens([&](QWidget* box) {
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                pictures << SizeNames({label->pixmap().size()});
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dialog.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(pictures, SizeNames({QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON))}));
}

}  // namespace
