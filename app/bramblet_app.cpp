#include "bramblet_app.h"

#include <memory>

#include "main_dialog.h"

BEGIN_MESSAGE_MAP(CBrambletApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CBrambletApp theApp;

CBrambletApp::CBrambletApp()
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

BOOL CBrambletApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    auto shellManager = std::make_unique<CShellManager>();
    SetRegistryKey(TEXT("Local AppWizard-Generated Applications"));

    CBrambletDlg dialog;
    // Opened with a dump ("Open With", a drop onto the executable): that dump is the source.
    if (m_arguments.size() == 1)
        dialog.SetStartSource(m_arguments.front());
    m_pMainWnd = &dialog;
    dialog.DoModal();

    shellManager.reset();
    // No message loop of our own: the application ends with its dialog.
    return FALSE;
}
