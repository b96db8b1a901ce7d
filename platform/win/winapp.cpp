// The application object as every backend has it: the one instance of the
// process and the names it records.
#include "winapp.h"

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
