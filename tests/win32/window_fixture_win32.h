#pragma once

// The main dialog, created modeless and shown on Wine's screen, with the
// application object whose name captions its message boxes.

#include <string>

#include <gtest/gtest.h>

#include "dialog_driver_win32.h"
#include "main_dialog.h"
#include "scratch_dir.h"
#include "winapp.h"

class Win32DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.SetModulePath(CString(L"C:\\Program Files\\Bramblet\\Bramblet.exe"));
        ASSERT_TRUE(dialog.Create());
        app.m_pMainWnd = &dialog;
        ::ShowWindow(Dialog(), SW_SHOW);
        ::UpdateWindow(Dialog());
    }

    HWND Dialog() const { return dialog.m_hWnd; }
    // Types both names in one step each, as a paste does.
    void Name(const std::string& source, const std::string& destination)
    {
        TypeInto(Dialog(), IDC_DEST_FILE, destination);
        TypeInto(Dialog(), IDC_SOURCE_FILE, source);
    }

    CWinApp app;
    CBrambletDlg dialog;
    ScratchDir scratch;
};

// Where the tests leave their pictures of the dialogs.
inline std::string RenderPath(const std::string& name)
{
    return std::string(BRAMBLET_RENDER_DIR) + "/" + name;
}
