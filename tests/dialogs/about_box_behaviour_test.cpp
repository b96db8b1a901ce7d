// The About box from the window menu's commands, written once against the
// framework interface and run on every window backend through its driver.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_behaviour_driver.h"
#include "main_dialog.h"
#include "resource.h"

using namespace drive;

namespace {

const std::string kCredits = "All credit goes to others.\nThank you SO MUCH for posting the technical info.\n\n -Quillon";

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(session.Show(dialog));
    }

    // Caption and credits of every box that the window menu's `command`
    // opens, each closed as `close` says.
    std::vector<std::string> OpenedBoxes(UINT command, BoxClose close = BoxClose::OkButton)
    {
        std::vector<std::string> boxes;
        WhileModalOpens(
            session, [&] { dialog.SendMessage(WM_SYSCOMMAND, command, 0); },
            [&](ModalBox box) {
                boxes.push_back(CaptionOf(box) + "|" + TextOf(box, IDC_DESCRIPTION));
                Close(box, close);
            });
        ProcessEvents();
        return boxes;
    }

    Session session;
    CBrambletDlg dialog;
};

TEST_F(AboutBoxTest, AboutCommandsOpenTheBoxWithItsCredits)
{
    const std::vector<std::string> once = {"About Bramblet|" + kCredits};
    // The About entry's id, and what the system adds to it in the low four bits.
    for (UINT command : {0x10u, 0x11u, 0x1Fu})
        EXPECT_EQ(OpenedBoxes(command), once) << command;
    for (BoxClose close : {BoxClose::Enter, BoxClose::Escape, BoxClose::CloseBox})
        EXPECT_EQ(OpenedBoxes(0x10, close), once) << static_cast<int>(close);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.GetEndCode(), 0);
}

TEST_F(AboutBoxTest, StandardSystemCommandsKeepTheirEffect)
{
    EXPECT_TRUE(OpenedBoxes(0x20).empty());
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(OpenedBoxes(SC_MINIMIZE).empty());
    EXPECT_TRUE(dialog.IsIconic());
    EXPECT_TRUE(OpenedBoxes(SC_RESTORE).empty());
    EXPECT_FALSE(dialog.IsIconic());
    EXPECT_TRUE(OpenedBoxes(SC_CLOSE).empty());
    EXPECT_EQ(dialog.GetEndCode(), IDCANCEL);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

}  // namespace
