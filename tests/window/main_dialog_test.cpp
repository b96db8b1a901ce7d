// What only the Qt backend has of the main dialog: accessible names, the
// widgets' own sizing and painting, and a real full disk on Linux. The
// behaviour both backends share is in tests/dialogs/.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "file_bytes.h"
#include "full_disk.h"
#include "main_dialog.h"
#include "open_descriptors.h"
#include "qt_printers.h"
#include "resource.h"
#include "scratch_dir.h"

namespace {

class MainDialogQtTest : public DialogTest {
protected:
    QTreeWidget* StatusLog() { return ControlWidget<QTreeWidget>(dialog, IDC_STATUS_LIST); }

    ScratchDir scratch;
};

TEST_F(MainDialogQtTest, FrameHasNoLargestSize)
{
    EXPECT_EQ(DialogWidget(dialog)->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(MainDialogQtTest, ControlsAreNamedForScreenReaders)
{
    EXPECT_EQ(Source()->accessibleName(), "Source File Name");
    EXPECT_EQ(Destination()->accessibleName(), "Destination File Name");
    EXPECT_EQ(StatusLog()->accessibleName(), "Status:");
    // "---" says nothing: the browse buttons have names of their own, also as tooltips.
    for (const auto& [id, name] : {std::pair{IDC_BROWSE_SOURCE, "Browse for the source file"},
                                   std::pair{IDC_BROWSE_DEST, "Browse for the destination file"}}) {
        auto* button = ControlWidget<QPushButton>(dialog, id);
        EXPECT_EQ(button->accessibleName(), name);
        EXPECT_EQ(button->toolTip(), name);
        EXPECT_EQ(button->text(), "---");
    }
}

// A disk that fills up in the middle of a run: a real 64 KiB tmpfs.
TEST_F(MainDialogQtTest, FileErrorInTheMiddleOfARunIsShownInAMessageBox)
{
    std::string whyNot;
    auto scene = FullDiskScene::Prepare(scratch, whyNot);
    if (!scene)
        GTEST_SKIP() << whyNot;
    const std::string& source = scene->source;
    const std::string& destination = scene->destination;
    const Bytes original = ReadBytes(source);
    Destination()->setText(Q(destination));
    Source()->setText(Q(source));
    const std::size_t descriptors = OpenDescriptorCount();
    Patch()->click();

    ASSERT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_EQ(desktop.messageBoxes[0].caption, QApplication::applicationName());
    EXPECT_TRUE(desktop.messageBoxes[0].text.startsWith(Q(destination) + ": "));
    EXPECT_TRUE(desktop.messageBoxes[0].text.contains("No space left on device"));
    EXPECT_EQ(desktop.messageBoxes[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(Lines(), QStringList({"Searching for a known pattern of 32 bytes...", "Found pattern at offset 0x32000",
                                    "Starting to patch data from 0x32000 to 0x35D08 (15624 bytes)..."}));
    EXPECT_TRUE(Patch()->isEnabled());
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ReadBytes(source), original);
    EXPECT_TRUE(FolderEntries(scene->disk.Folder()).empty()) << "no partial copy may be left on the full disk";
}

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

TEST_F(MainDialogQtTest, StatusLogPaintsAtOnceWhileTheThreadIsBusy)
{
    QApplication::processEvents();
    PaintCounter paints(StatusLog()->viewport());
    dialog.AppendStatus(u"a line");
    EXPECT_EQ(paints.count, 0);  // appending alone does not paint
    dialog.RepaintStatusLog();   // no event loop runs in between
    EXPECT_GT(paints.count, 0);
    const int afterRepaint = paints.count;
    dialog.ClearStatusLog();
    EXPECT_GT(paints.count, afterRepaint);
}

TEST_F(MainDialogQtTest, StatusLogNeverWrapsALongLine)
{
    for (int i = 0; i < 40; ++i)
        dialog.AppendStatus(ToCString(QStringLiteral("line %1 ").arg(i) + QString(300, u'x')));
    dialog.RepaintStatusLog();
    QApplication::processEvents();
    EXPECT_FALSE(StatusLog()->wordWrap());
    EXPECT_EQ(StatusLog()->verticalScrollBar()->value(), 0);
}

}  // namespace
