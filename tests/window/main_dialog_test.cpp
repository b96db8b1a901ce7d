#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "dialog_cases.h"
#include "dialog_fixture.h"
#include "qt_printers.h"
#include "dump_builder.h"
#include "fake_desktop.h"
#include "file_bytes.h"
#include "main_dialog.h"
#include "resource.h"
#include "open_descriptors.h"
#include "scratch_dir.h"
#include "status_text.h"
#include "full_disk.h"

namespace {

class MainDialogTest : public DialogTest {
protected:
    QPushButton* Exit() { return ControlWidget<QPushButton>(dialog, IDCANCEL); }
    QCheckBox* MultipleFonts() { return ControlWidget<QCheckBox>(dialog, IDC_MULTIPLE_FONTS); }
    QTreeWidget* StatusLog() { return ControlWidget<QTreeWidget>(dialog, IDC_STATUS_LIST); }
    QString LabelText(int id) { return ControlWidget<QLabel>(dialog, id)->text(); }

    // A log line that only a run or the test could have put there.
    void PutLineIntoLog()
    {
        dialog.AppendStatus(u"earlier line");
        ASSERT_EQ(Lines().size(), 1);
    }

    std::string MakeDump(const std::string& name, FontMode mode = FontMode::SingleFont)
    {
        DumpLayout layout;
        layout.mode = mode;
        layout.signatureOffset = 5000;
        // A whole chip: no hint after the verdict.
        layout.size = mode == FontMode::MultipleFonts ? 1 << 18 : 1 << 16;
        const std::string path = scratch / name;
        WriteDump(layout, path);
        return path;
    }

    ScratchDir scratch;
};

TEST_F(MainDialogTest, StartsEmptyWithPatchDisabledAndItsTextsInPlace)
{
    EXPECT_TRUE(Source()->text().isEmpty());
    EXPECT_TRUE(Destination()->text().isEmpty());
    EXPECT_TRUE(Source()->isEnabled());
    EXPECT_TRUE(Destination()->isEnabled());
    EXPECT_FALSE(MultipleFonts()->isChecked());
    EXPECT_FALSE(Patch()->isEnabled());
    EXPECT_TRUE(Exit()->isEnabled());
    EXPECT_EQ(StatusLog()->topLevelItemCount(), 0);
    EXPECT_EQ(StatusLog()->columnCount(), 1);
    EXPECT_TRUE(StatusLog()->header()->isHidden());
    EXPECT_EQ(StatusLog()->columnWidth(0), StatusLog()->contentsRect().width());

    EXPECT_EQ(DialogWidget(dialog)->windowTitle(), "Bramblet");
    EXPECT_EQ(LabelText(IDC_TITLE), "The Kestrune Patcher (V. 1.3.1)");
    EXPECT_FALSE(LabelText(IDC_THANKS).isEmpty());
    EXPECT_NE(LabelText(IDC_THANKS), "Static");
    EXPECT_TRUE(LabelText(IDC_LINK).endsWith("/2010/02/tear-down-and-hacking-around-gumpack-camera/"));
    const QString description = LabelText(IDC_DESCRIPTION);
    EXPECT_EQ(description.size(), 256);
    EXPECT_EQ(description.count(u'\n'), 1);
    EXPECT_TRUE(description.endsWith("(camera has a SunPlus processor).\n I hope someone finds it useful."));

    const CMenu* systemMenu = dialog.GetSystemMenu(FALSE);
    ASSERT_NE(systemMenu, nullptr);
    const auto& items = MenuItems(*systemMenu);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
    EXPECT_EQ(items.back().id, IDM_ABOUTBOX);
    EXPECT_EQ(ToQString(items.back().text), "&About Bramblet...");
}

TEST_F(MainDialogTest, OpensCentredInsideTheScreenAndDragsItsOwnIcon)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect window = DialogWidget(dialog)->frameGeometry();
    const QMargins frame = DialogWidget(dialog)->windowHandle()->frameMargins();
    // Centred within the width of the window's frame, which is not known
    // before it shows; where the screen is too small (the offscreen screen is
    // 800 px wide), its left or top edge is the screen's.
    if (window.width() <= screen.width())
        EXPECT_LE(std::abs(window.center().x() - screen.center().x()), frame.left() + frame.right() + 1);
    else
        EXPECT_EQ(window.left(), screen.left());
    if (window.height() <= screen.height())
        EXPECT_LE(std::abs(window.center().y() - screen.center().y()), frame.top() + frame.bottom() + 1);
    else
        EXPECT_EQ(window.top(), screen.top());

    const LRESULT dragIcon = dialog.SendMessage(WM_QUERYDRAGICON);
    EXPECT_NE(dragIcon, 0);
    EXPECT_EQ(dragIcon, dialog.SendMessage(WM_GETICON, ICON_BIG));
    EXPECT_EQ(dragIcon, dialog.SendMessage(WM_GETICON, ICON_SMALL));
}

TEST_F(MainDialogTest, FrameNeverShrinksBelowTheTemplateButGrows)
{
    QWidget* window = DialogWidget(dialog);
    const QSize opened = window->size();
    const QPoint patch = Patch()->pos();
    EXPECT_EQ(window->minimumSize(), opened);
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window->resize(opened / 2);
    EXPECT_EQ(window->size(), opened);
    window->resize(opened + QSize(100, 80));
    EXPECT_EQ(window->size(), opened + QSize(100, 80));
    EXPECT_EQ(Patch()->pos(), patch);
}

TEST_F(MainDialogTest, ControlsAreNamedForScreenReaders)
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

class DefaultDestinationTest : public MainDialogTest, public ::testing::WithParamInterface<DefaultDestinationCase> {};

TEST_P(DefaultDestinationTest, FollowsTheSourceName)
{
    const DefaultDestinationCase& c = GetParam();
    const std::string source = scratch / c.source;
    if (c.exists && c.folder)
        std::filesystem::create_directory(source);
    else if (c.exists)
        WriteBytes(source, Bytes(10, 1));
    Destination()->setText(c.destination);
    Source()->setText(Q(source));  // in one step, as a browse button or a paste does
    const QString expected = *c.expected == '\0' ? QString() : Q(scratch / c.expected);
    EXPECT_EQ(Destination()->text(), *c.destination != '\0' ? QString(c.destination) : expected);
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultDestinationTest, ::testing::ValuesIn(kDefaultDestinationCases));

class FollowingTest : public MainDialogTest, public ::testing::WithParamInterface<FollowingCase> {
protected:
    QLineEdit* Field(NameField field) { return field == NameField::Source ? Source() : Destination(); }

    void Edit(const NameStep& step)
    {
        QLineEdit* field = Field(step.field);
        const QString name = Q(scratch / step.name);
        switch (step.edit) {
        case NameEdit::Type:
            ASSERT_TRUE(name.startsWith(field->text())) << field->text().toStdString();
            field->setFocus();
            field->end(false);
            // One key at a time; no key may land in a disabled field.
            for (const QChar key : name.mid(field->text().size())) {
                ASSERT_TRUE(field->isEnabled());
                QTest::keyClicks(field, QString(key));
            }
            break;
        case NameEdit::Set:
            field->setText(name);
            break;
        case NameEdit::Empty:
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            break;
        }
    }
};

TEST_P(FollowingTest, DestinationFollowsTheSourceUntilTheUserNamesIt)
{
    std::filesystem::create_directory(scratch / "d");
    for (const char* file : {"cam", "cam.bin", "multi.bin", "dump.bin.brn", "d/cam.bin"})
        WriteBytes(scratch / file, Bytes(10, 1));
    for (const NameStep& step : GetParam().steps) {
        SCOPED_TRACE(step.name);
        Edit(step);
        EXPECT_EQ(Destination()->text(), *step.destination == '\0' ? QString() : Q(scratch / step.destination));
        EXPECT_EQ(Patch()->isEnabled(), step.patchEnabled);
        EXPECT_TRUE(Destination()->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FollowingTest, ::testing::ValuesIn(kFollowingCases),
                         [](const auto& info) { return std::string(info.param.what); });

// After an emptied destination takes the default again, the next key replaces it.
TEST_F(MainDialogTest, KeyAfterTheReturnedDefaultReplacesIt)
{
    const std::string source = scratch / "cam.bin";
    WriteBytes(source, Bytes(10, 1));
    Source()->setText(Q(source));
    Destination()->setFocus();
    QTest::keyClick(Destination(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Destination(), Qt::Key_Backspace);
    ASSERT_EQ(Destination()->text(), Q(source + ".new"));
    QTest::keyClicks(Destination(), "o");
    EXPECT_EQ(Destination()->text(), "o");
    Source()->setText(Q(source + "x"));
    EXPECT_EQ(Destination()->text(), "o");
}

TEST_F(MainDialogTest, StartSourceIsSetAsABrowseButtonSetsIt)
{
    struct Case {
        std::string source;
        QString destination;
        bool patchEnabled;
    };
    const std::string dump = MakeDump("cam.bin");
    for (const Case& c : {Case{dump, Q(dump + ".new"), true}, Case{"missing.bin", QString(), false}}) {
        dialog.DestroyWindow();
        dialog.SetStartSource(FromUtf8(c.source));
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(Source()->text(), Q(c.source));
        EXPECT_EQ(Destination()->text(), c.destination);
        EXPECT_EQ(Patch()->isEnabled(), c.patchEnabled);
    }
}

class PatchStateTest : public MainDialogTest, public ::testing::WithParamInterface<PatchStateCase> {};

TEST_P(PatchStateTest, FollowsBothNames)
{
    const PatchStateCase& c = GetParam();
    const std::string existing = scratch / "cam.bin";
    WriteBytes(existing, Bytes(10, 1));
    const std::string folder = scratch / "dumps";
    std::filesystem::create_directory(folder);
    const std::string source = c.source;
    Destination()->setText(c.destination);
    Source()->setText(source == "EXISTING" ? Q(existing) : source == "FOLDER" ? Q(folder) : Q(source));
    Destination()->setText(c.destination);
    EXPECT_EQ(Patch()->isEnabled(), c.patchEnabled);
    EXPECT_EQ(Destination()->isEnabled(), c.destinationEnabled);
}

INSTANTIATE_TEST_SUITE_P(Names, PatchStateTest, ::testing::ValuesIn(kPatchStateCases));

TEST_F(MainDialogTest, DestinationFieldStaysEnabledWhateverTheSource)
{
    const std::string existing = scratch / "cam.bin";
    WriteBytes(existing, Bytes(10, 1));
    Destination()->setText("out.bin");
    Source()->setText("/no/such/file");
    EXPECT_TRUE(Destination()->isEnabled());
    EXPECT_FALSE(Patch()->isEnabled());

    Source()->clear();
    EXPECT_TRUE(Destination()->isEnabled());

    desktop.chosenFiles.push_back(Q(scratch / "chosen.bin"));
    ControlWidget<QPushButton>(dialog, IDC_BROWSE_DEST)->click();
    EXPECT_EQ(Destination()->text(), Q(scratch / "chosen.bin"));

    Source()->setText(Q(existing));
    EXPECT_EQ(Destination()->text(), Q(scratch / "chosen.bin")) << "a picked destination stays";
    EXPECT_TRUE(Patch()->isEnabled());
}

TEST_F(MainDialogTest, BrowseButtonsAskForAnyFileAndKeepTheFieldOnCancel)
{
    desktop.chosenFiles.push_back(std::nullopt);
    ControlWidget<QPushButton>(dialog, IDC_BROWSE_SOURCE)->click();
    ASSERT_EQ(desktop.fileRequests.size(), 1u);
    EXPECT_TRUE(desktop.fileRequests[0].open);
    EXPECT_EQ(desktop.fileRequests[0].title, "Source File");
    EXPECT_EQ(desktop.fileRequests[0].filter, "All Files (*.*)|*.*||");
    EXPECT_EQ(desktop.fileRequests[0].flags & OFN_HIDEREADONLY, OFN_HIDEREADONLY);
    EXPECT_TRUE(Source()->text().isEmpty());

    const std::string dump = MakeDump("cam.bin.brn");
    desktop.chosenFiles.push_back(Q(dump));
    ControlWidget<QPushButton>(dialog, IDC_BROWSE_SOURCE)->click();
    EXPECT_EQ(Source()->text(), Q(dump));
    EXPECT_EQ(Destination()->text(), Q(scratch / "cam.bin"));

    desktop.chosenFiles.push_back(std::nullopt);
    ControlWidget<QPushButton>(dialog, IDC_BROWSE_DEST)->click();
    EXPECT_EQ(desktop.fileRequests.back().title, "Destination File");
    EXPECT_EQ(Destination()->text(), Q(scratch / "cam.bin"));
}

TEST_F(MainDialogTest, EveryNameChangeClearsTheLogButTheCheckBoxDoesNot)
{
    Destination()->setText("out.bin");
    PutLineIntoLog();
    QTest::mouseClick(MultipleFonts(), Qt::LeftButton, {}, QPoint(5, MultipleFonts()->height() / 2));
    EXPECT_TRUE(MultipleFonts()->isChecked());
    EXPECT_EQ(Lines().size(), 1);
    EXPECT_FALSE(Patch()->isEnabled());

    QTest::keyClick(Destination(), Qt::Key_B);
    EXPECT_TRUE(Lines().isEmpty());
    PutLineIntoLog();
    QTest::keyClick(Source(), Qt::Key_A);
    EXPECT_TRUE(Lines().isEmpty());
}

TEST_F(MainDialogTest, PatchRunsTheWholePatchAndHandsTheFocusToExit)
{
    const std::string source = MakeDump("cam.bin");
    Source()->setText(Q(source));
    ASSERT_TRUE(Patch()->isEnabled());
    QTest::mouseClick(Patch(), Qt::LeftButton);

    EXPECT_EQ(Lines(), QStringList({"Searching for a known pattern of 32 bytes...", "Found pattern at offset 0x1388",
                                    "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...",
                                    "Data successfully patched!"}));
    EXPECT_EQ(ReadBytes(source + ".new"), PatchedCopy(ReadBytes(source), 5000, FontMode::SingleFont));
    EXPECT_FALSE(Patch()->isEnabled());
    EXPECT_TRUE(Exit()->hasFocus());
    EXPECT_TRUE(dialog.IsWindowVisible());

    // A click on the check box does not enable "Patch!" again; a name change does.
    MultipleFonts()->click();
    EXPECT_FALSE(Patch()->isEnabled());
    Destination()->setText(Q(source + ".other"));
    EXPECT_TRUE(Patch()->isEnabled());
}

TEST_F(MainDialogTest, EnterStartsARunAndNeverClosesTheDialog)
{
    const std::string source = MakeDump("cam.bin", FontMode::MultipleFonts);
    Source()->setText(Q(source));
    MultipleFonts()->setChecked(true);
    Source()->setFocus();
    QTest::keyClick(Source(), Qt::Key_Return);

    ASSERT_FALSE(Lines().isEmpty());
    EXPECT_EQ(Lines().front(), "Searching for a known pattern of 52 bytes...");
    EXPECT_EQ(Lines().back(), "Data successfully patched!");
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.GetEndCode(), 0);
}

TEST_F(MainDialogTest, OverwriteQuestionIsCaptionedWithTheApplicationName)
{
    const std::string source = MakeDump("cam.bin");
    const std::string destination = scratch / "out.bin";
    WriteBytes(destination, Bytes{1, 2, 3});
    Destination()->setText(Q(destination));
    Source()->setText(Q(source));
    desktop.answers.push_back(IDNO);
    Patch()->click();

    ASSERT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_EQ(desktop.messageBoxes[0].caption, QApplication::applicationName());
    EXPECT_EQ(desktop.messageBoxes[0].text,
              "The Destination File '" + Q(destination) + "' already exists. Do you want to overerite it?");
    EXPECT_EQ(desktop.messageBoxes[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(Lines(), QStringList({"Destination file exists. Process ABORTED by user"}));
    EXPECT_EQ(ReadBytes(destination), (Bytes{1, 2, 3}));
    EXPECT_TRUE(Patch()->isEnabled());
}

TEST_F(MainDialogTest, RunThatEndsWithoutAVerdictLeavesPatchAsItWas)
{
    const std::string source = scratch / "blank.bin";
    WriteBytes(source, Bytes(100, 0));
    Source()->setText(Q(source));
    ASSERT_TRUE(Patch()->isEnabled());
    Patch()->click();
    EXPECT_EQ(Lines(), QStringList({"Searching for a known pattern of 32 bytes...", "No data found to patch!",
                                    "Patch FAILED",
                                    "Hint: the dump holds nothing but 0x00 bytes: the chip was not read, or it is blank",
                                    "Hint: the dump is only 100 bytes long, less than the smallest flash chip (64 KiB): "
                                    "it may be a partial read"}));
    EXPECT_TRUE(Patch()->isEnabled());
}

class HintTest : public MainDialogTest, public ::testing::WithParamInterface<HintCase> {};

TEST_P(HintTest, ListsWhatExplainsTheMissingSignatureAfterTheRun)
{
    const HintCase& c = GetParam();
    const std::string source = scratch / "cam.bin";
    WriteHintSource(c, source, scratch / "dump.bin");
    Source()->setText(Q(source));
    MultipleFonts()->setChecked(c.multipleFonts);
    Patch()->click();
    QStringList expected;
    for (const std::string& line : c.lines)
        expected << Q(line);
    EXPECT_EQ(Lines(), expected);
    EXPECT_FALSE(std::filesystem::exists(scratch / "cam.bin.new"));
    // The hints name the check box by the start of its label.
    EXPECT_TRUE(MultipleFonts()->text().startsWith(Q(std::string(status_text::kMultipleFontsCheckBox)) + " "));
    QWidget* window = DialogWidget(dialog);
    window->show();
    EXPECT_TRUE(window->grab().save(QDir(BRAMBLET_RENDER_DIR).filePath(QString("hints-%1.png").arg(c.name))));
}

INSTANTIATE_TEST_SUITE_P(Sources, HintTest, ::testing::ValuesIn(kHintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A verdict, then what makes the copy one not to flash yet: a read cut short
// behind the font, and a second signature behind it.
TEST_F(MainDialogTest, AVerdictIsFollowedByTheHintsOfTheRun)
{
    DumpLayout layout;
    layout.signatureOffset = 300000;
    layout.size = 400000;
    const std::string source = scratch / "cut.bin";
    WriteDump(layout, source);
    const FontRegion& region = FontRegionFor(FontMode::SingleFont);
    OverwriteBytes(source, 350000, Bytes(region.signature.begin(), region.signature.end()));
    Source()->setText(Q(source));
    Patch()->click();

    EXPECT_EQ(Lines(), QStringList({"Searching for a known pattern of 32 bytes...", "Found pattern at offset 0x493E0",
                                    "Starting to patch data from 0x493E0 to 0x4D0E8 (15624 bytes)...",
                                    "Data successfully patched!",
                                    "Hint: a second single-font signature at offset 0x55730, behind the font, is left "
                                    "unpatched",
                                    "Hint: the dump is 400000 bytes long, not a power of two like a whole flash chip: "
                                    "it may be a partial read",
                                    "Hint: a partial read must not be flashed before the chip is read again"}));
    EXPECT_FALSE(Patch()->isEnabled()) << "a verdict was given";
    QWidget* window = DialogWidget(dialog);
    window->show();
    EXPECT_TRUE(window->grab().save(QDir(BRAMBLET_RENDER_DIR).filePath("hints-AfterAVerdict.png")));
}

TEST_F(MainDialogTest, FileErrorInTheMiddleOfARunIsShownInAMessageBox)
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

TEST_F(MainDialogTest, ExitEscapeAndTheCloseBoxEndTheDialogWithCancel)
{
    Exit()->click();
    EXPECT_EQ(dialog.GetEndCode(), IDCANCEL);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(MainDialogTest, EscapeEndsTheDialogWithCancel)
{
    QTest::keyClick(Source(), Qt::Key_Escape);
    EXPECT_EQ(dialog.GetEndCode(), IDCANCEL);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(MainDialogTest, CloseBoxEndsTheDialogWithCancel)
{
    DialogWidget(dialog)->close();
    EXPECT_EQ(dialog.GetEndCode(), IDCANCEL);
    EXPECT_FALSE(dialog.IsWindowVisible());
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

TEST_F(MainDialogTest, StatusLogPaintsAtOnceWhileTheThreadIsBusy)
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

TEST_F(MainDialogTest, LongLinesAreNotWrappedAndAppendingDoesNotScroll)
{
    for (int i = 0; i < 40; ++i)
        dialog.AppendStatus(ToCString(QStringLiteral("line %1 ").arg(i) + QString(300, u'x')));
    dialog.RepaintStatusLog();
    QApplication::processEvents();
    EXPECT_FALSE(StatusLog()->wordWrap());
    EXPECT_EQ(StatusLog()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(StatusLog()->verticalScrollBar()->isVisible());
}

}  // namespace
