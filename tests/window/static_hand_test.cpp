/*
 * Drives the address link of the main dialog and checks what a user, a screen reader and other
 * code that sends it messages would notice. The fixture creates the dialog next to a FakeDesktop
 * and holds the link twice, as the CStaticHand object and as the QLabel of the same control. Tests
 * act through Qt events, the accessibility interface, window messages or SetAddress, then read the
 * result from the label, the cursor, the font counters and desktop.openedUrls.
 */
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "article_address.h"
#include "dialog_driver.h"
#include "qt_printers.h"
#include "fake_desktop.h"
#include "main_dialog.h"
#include "resource.h"

namespace {

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // dialog that was not created.
        ASSERT_TRUE(dialog.Create());
        DialogWidget(dialog)->show();
        // The cast yields null if the control is of another class, which the next check turns into
        // a failure.
        link = dynamic_cast<CStaticHand*>(dialog.GetDlgItem(IDC_LINK));
        ASSERT_NE(link, nullptr);
        label = ControlWidget<QLabel>(dialog, IDC_LINK);
    }

    HFONT CurrentFont() { return reinterpret_cast<HFONT>(link->SendMessage(WM_GETFONT)); }

    // Uses EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value.
    static LOGFONTW Describe(HFONT font)
    {
        LOGFONTW description{};
        EXPECT_EQ(GetObjectW(font, sizeof description, &description), static_cast<int>(sizeof description));
        return description;
    }

    // Sends the event straight to the label, which handles it before the call returns. The real
    // pointer stays where it is.
    void MoveOver()
    {
        const QPoint where(5, 5);
        QMouseEvent move(QEvent::MouseMove, where, label->mapToGlobal(where), Qt::NoButton, {}, {});
        QApplication::sendEvent(label, &move);
    }
    // Sends a release with no press before it; the link is expected to open on that alone.
    void Release() { QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5)); }

    // Declared before the dialog, so it is constructed first and destroyed last.
    FakeDesktop desktop;
    CBrambletDlg dialog;
    CStaticHand* link = nullptr;
    QLabel* label = nullptr;
};

// Screen readers see a link with its address and an action; the keyboard reaches it.
TEST_F(LinkTest, IsALinkForScreenReadersAndTheKeyboard)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), ARTICLE_ADDRESS);
    EXPECT_EQ(accessible->text(QAccessible::Description), ARTICLE_ADDRESS);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList({"activate"}));
    actions->doAction("activate");
    EXPECT_EQ(desktop.openedUrls, QStringList({ARTICLE_ADDRESS}));

    EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
    // A widget gets keyboard focus only in the active window, and activation may arrive later,
    // hence the wait below.
    DialogWidget(dialog)->activateWindow();
    label->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->hasFocus(); }));
    // The focused link, with its frame, for a look.
    EXPECT_TRUE(DialogWidget(dialog)->grab(label->geometry().adjusted(-4, -4, 4, 4))
                    .save(BRAMBLET_RENDER_DIR "/link-focused.png"));
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return})
        QTest::keyClick(label, key);
    // One opening came from the accessibility action, one from Space and one from Return. The
    // letter key below must leave the count at three.
    EXPECT_EQ(desktop.openedUrls, QStringList({ARTICLE_ADDRESS, ARTICLE_ADDRESS, ARTICLE_ADDRESS}));
    QTest::keyClick(label, Qt::Key_A);
    EXPECT_EQ(desktop.openedUrls.size(), 3);
}

TEST_F(LinkTest, AddressUnderlinesShowsTheHandAndOpensOnEveryRelease)
{
    EXPECT_EQ(Describe(CurrentFont()).lfUnderline, 1);
    EXPECT_TRUE(label->font().underline());
    EXPECT_EQ(label->text(), ARTICLE_ADDRESS);

    ::SetCursor(nullptr);
    // The cursor was cleared just before, so a hand found afterwards must come from this move.
    MoveOver();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    Release();
    Release();
    EXPECT_EQ(desktop.openedUrls, QStringList({ARTICLE_ADDRESS, ARTICLE_ADDRESS}));
}

TEST_F(LinkTest, OpensOnlyWhenThePressIsReleasedOverTheLink)
{
    // width() - 1 is the last pixel inside, so right + 1 is the first one outside; the same goes
    // for bottom.
    const int right = label->width() - 1;
    const int bottom = label->height() - 1;
    // Hides the fixture's Release() within this test.
    struct Release {
        const char* where;
        QPoint point;
        bool opens;
    };
    for (const auto& [where, point, opens] : {
             Release{"at its top left pixel", {0, 0}, true},
             Release{"at its bottom right pixel", {right, bottom}, true},
             Release{"just right of it", {right + 1, 5}, false},
             Release{"just below it", {5, bottom + 1}, false},
             Release{"just above it", {5, -1}, false},
             Release{"outside the window", {-500, -500}, false},
         }) {
        // Each round starts from an empty list, so its count covers one press and release.
        desktop.openedUrls.clear();
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(label, Qt::LeftButton, {}, point);
        EXPECT_EQ(desktop.openedUrls.size(), opens ? 1 : 0) << "released " << where;
    }
}

TEST_F(LinkTest, OutsideFontIsCopiedOnceUnderlinedAndLeftToItsOwner)
{
    LOGFONTW other = LogFontFromPoints(20, u"Liberation Serif", 700, false, 0);
    CFont senderFont;
    senderFont.CreateFontIndirect(&other);
    // Both counts are taken after the sender's font exists, so the differences below belong to the
    // link alone. One font created with the live count unchanged means one was also deleted.
    const std::size_t live = LiveFontCount();
    const std::size_t created = CreatedFontCount();

    EXPECT_EQ(link->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(senderFont.GetSafeHandle()), FALSE), 1);

    EXPECT_EQ(CreatedFontCount(), created + 1);  // exactly one refresh
    EXPECT_EQ(LiveFontCount(), live);            // the previous copy is gone
    const HFONT after = CurrentFont();
    EXPECT_NE(after, senderFont.GetSafeHandle());
    const LOGFONTW copy = Describe(after);
    EXPECT_EQ(copy.lfUnderline, 1);
    EXPECT_EQ(copy.lfHeight, other.lfHeight);
    EXPECT_EQ(copy.lfWeight, 700);
    EXPECT_EQ(Describe(senderFont.GetSafeHandle()).lfUnderline, 0);  // the sender's font is untouched
    // A negative lfHeight is a character height in pixels, so the sign is flipped to compare it
    // with Qt's pixel size.
    EXPECT_EQ(label->font().pixelSize(), -other.lfHeight);
}

TEST_F(LinkTest, EverySetAddressReplacesTheFontCopy)
{
    const std::size_t live = LiveFontCount();
    const std::size_t created = CreatedFontCount();
    // Even the same address again makes a new copy and frees the old one.
    link->SetAddress(TEXT(ARTICLE_ADDRESS));
    EXPECT_EQ(CreatedFontCount(), created + 1);
    EXPECT_EQ(LiveFontCount(), live);
}

TEST_F(LinkTest, EmptyAddressRemovesUnderlineHandAndClicks)
{
    link->SetAddress(CString());
    EXPECT_EQ(Describe(CurrentFont()).lfUnderline, 0);
    EXPECT_FALSE(label->font().underline());

    ::SetCursor(nullptr);
    MoveOver();
    // Still the null cursor set before the move, so the link did not put up the hand.
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);

    // The same lone release opens the page when an address is set, so the empty list below is due
    // to the missing address.
    Release();
    EXPECT_TRUE(desktop.openedUrls.isEmpty());
    EXPECT_EQ(label->text(), ARTICLE_ADDRESS);  // the visible text stays
}

}  // namespace
