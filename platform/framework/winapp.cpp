// The application object on the backend's functions: the one instance of the
// process, the names it records, its life and its help, the same on every
// backend.
#include "winapp.h"

#include "backend.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const WCHAR* appName) : m_nameGiven(appName != nullptr)
{
    if (appName != nullptr)
        m_pszAppName = appName;
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void CWinApp::SetRegistryKey(const WCHAR* key)
{
    m_pszRegistryKey = key;
    m_pszProfileName = m_pszAppName;
}

void CWinApp::SetModulePath(const CString& path)
{
    m_modulePath = path;
    m_pszExeName = backend::ModuleBaseName(path);
    CString title;
    if (!m_nameGiven)
        m_pszAppName = title.LoadString(AFX_IDS_APP_TITLE) ? title : m_pszExeName;
}

CString CWinApp::HelpFilePath() const
{
    return backend::HelpFilePath(m_modulePath);
}

BOOL CWinApp::InitInstance()
{
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART)
        backend::RegisterForRestart();
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    return backend::RunMessageLoop();
}

void CWinApp::OnHelp()
{
    const CString helpFile = HelpFilePath();
    if (backend::OpenHelpFile(helpFile))
        return;
    const CString text(TEXT("No help is available: the help file \"") + helpFile.Str() + TEXT("\" was not found."));
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

int RunApplication(CWinApp& app)
{
    int exitCode = 0;
    if (app.InitInstance())
        exitCode = app.Run();
    const int exitInstanceCode = app.ExitInstance();
    return exitCode != 0 ? exitCode : exitInstanceCode;
}

HINSTANCE AfxGetResourceHandle()
{
    return backend::ResourceModule();
}

int AfxMessageBox(const WCHAR* text, UINT type, UINT)
{
    CWinApp* app = AfxGetApp();
    return backend::ShowMessageBox(app != nullptr ? app->m_pszAppName.GetString() : nullptr, text, type);
}

// Our dialogs host no ActiveX controls.
void AfxEnableControlContainer(void*) {}
