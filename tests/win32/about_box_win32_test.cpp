// What only the Win32 backend has of the About box and the window menu: the
// box as Wine renders it, the system's window menu, and the application
// object around the dialogs. The About box's behaviour on both backends is
// in tests/dialogs/.
#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "import_seam.h"
#include "modal_watch.h"
#include "utf8_path.h"
#include "wide_text_win32.h"
#include "window_fixture_win32.h"
#include "window_render.h"

namespace {

class AboutBoxWin32Test : public Win32DialogTest {};

TEST_F(AboutBoxWin32Test, AboutBoxShowsTheIconAndRenders)
{
    std::vector<std::string> texts;
    bool iconShown = false;
    int creditPixels = 0;
    ModalWatch watch([&](HWND box) {
        for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                iconShown = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
        }
        const RenderedPicture picture = RenderToPng(box, RenderPath("about-box-win32.png"));
        RECT credits{};
        ::GetWindowRect(::GetDlgItem(box, IDC_DESCRIPTION), &credits);
        creditPixels = picture.DarkPixelsIn(credits);
        Click(box, IDOK);
    });
    ::SendMessageW(Dialog(), WM_SYSCOMMAND, 0x10, 0);
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_TRUE(iconShown);
    EXPECT_GT(creditPixels, 100) << "the credits are missing from the rendered box";
}

// The menu opened from the window's icon or with Alt+Space: the system's own
// entries, then a separator and the About entry.
BOOL CALLBACK FindShownMenu(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (::lstrcmpW(className, L"#32768") != 0 || !::IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

VOID CALLBACK RenderAndCloseMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND menu = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindShownMenu, reinterpret_cast<LPARAM>(&menu));
    // Shown, then mapped and exposed on the X server: the menu's own loop
    // paints it over the next ticks.
    static int ticksShown = 0;
    if (menu == nullptr || ++ticksShown < 3)
        return;
    ticksShown = 0;
    ::KillTimer(nullptr, timer);
    RenderOwnDrawingToPng(menu, RenderPath("window-menu-win32.png"));
    ::EndMenu();
}

TEST_F(AboutBoxWin32Test, WindowMenuHoldsTheStandardEntriesAndTheAboutEntry)
{
    const std::vector<MenuEntry> entries = MenuEntries(::GetSystemMenu(Dialog(), FALSE));
    ASSERT_GE(entries.size(), 3u);
    std::vector<UINT> ids;
    for (const MenuEntry& entry : entries)
        ids.push_back(entry.id);
    for (UINT standard : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_CLOSE})
        EXPECT_NE(std::find(ids.begin(), ids.end(), standard), ids.end()) << standard;
    EXPECT_TRUE(entries[entries.size() - 2].separator);
    EXPECT_EQ(entries.back().text, "&About Bramblet...");
    EXPECT_EQ(entries.back().id, 0x10u);

    ::SetForegroundWindow(Dialog());  // a popup menu shows only for the foreground window
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &RenderAndCloseMenu);
    RECT window{};
    ::GetWindowRect(Dialog(), &window);
    const UINT chosen = ::TrackPopupMenu(::GetSystemMenu(Dialog(), FALSE), TPM_RETURNCMD, window.left + 8,
                                         window.top + 24, 0, Dialog(), nullptr);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(chosen, 0u) << "closed without a choice";
}

TEST(ApplicationWin32Test, NameComesFromTheExecutableAndCaptionsMessageBoxes)
{
    CWinApp app;
    app.SetModulePath(CString(L"C:\\tools\\Renamed.exe"));
    EXPECT_EQ(app.m_pszAppName, CString(L"Renamed"));
    std::wstring caption;
    CBrambletDlg dialog;
    ASSERT_TRUE(dialog.Create());
    app.m_pMainWnd = &dialog;
    ModalWatch watch([&](HWND box) {
        caption = ReadMessageBox(box).caption;
        Click(box, IDOK);
    });
    AfxMessageBox(L"text", MB_OK);
    EXPECT_EQ(caption, L"Renamed");
}

std::vector<std::wstring> g_opened;

HINSTANCE WINAPI RecordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    g_opened.push_back(file);
    return reinterpret_cast<HINSTANCE>(33);
}

// An application whose map hands Help to the framework, as Bramblet's does.
class HelpfulApp : public CWinApp {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpfulApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

TEST(ApplicationWin32Test, HelpFromTheDialogSaysWhenThereIsNoHelpFile)
{
    const ImportSeam shell("SHELL32.dll", "ShellExecuteW", reinterpret_cast<void*>(&RecordOpen));
    g_opened.clear();
    ScratchDir scratch;
    HelpfulApp app;
    app.SetModulePath(CString(WideFromUtf8(scratch / "Bramblet.exe").value()));
    CBrambletDlg dialog;
    ASSERT_TRUE(dialog.Create());
    app.m_pMainWnd = &dialog;
    const std::string helpFile = scratch / "Bramblet.chm";

    std::vector<MessageBoxSeen> boxes;
    {
        ModalWatch watch([&](HWND box) {
            boxes.push_back(ReadMessageBox(box));
            Click(box, IDOK);
        });
        ::SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(Utf8FromWide(boxes[0].text).find(helpFile), std::string::npos) << Utf8FromWide(boxes[0].text);
    EXPECT_TRUE(g_opened.empty());

    WriteBytes(helpFile, {});
    ::SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    EXPECT_EQ(g_opened, std::vector<std::wstring>{WideFromUtf8(helpFile).value()});
}

TEST(ApplicationWin32Test, RegistryKeyIsOnlyRecorded)
{
    CWinApp app;
    app.SetModulePath(CString(L"C:\\Bramblet.exe"));
    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
    EXPECT_EQ(app.m_pszRegistryKey, CString(L"Local AppWizard-Generated Applications"));
    EXPECT_EQ(app.m_pszProfileName, CString(L"Bramblet"));
    HKEY key = nullptr;
    EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST(ApplicationWin32Test, MissingTemplateMakesDoModalReturnMinusOne)
{
    CDialog dialog(4242);
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
