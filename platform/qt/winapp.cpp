#include "winapp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "desktop_services.h"
#include "qt_text.h"
#include "window_widget.h"

namespace {

CWinApp* g_app = nullptr;

QWidget* MessageBoxOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr ? WindowWidget::WidgetOf(app->m_pMainWnd->m_hWnd) : nullptr;
}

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

void CWinApp::SetModulePath(const CString& path)
{
    const QFileInfo module(ToQString(path));
    m_moduleDirectory = ToCString(module.absolutePath());
    m_pszExeName = ToCString(module.completeBaseName());
    CString title;
    if (!m_nameGiven)
        m_pszAppName = title.LoadString(AFX_IDS_APP_TITLE) ? title : m_pszExeName;
}

CString CWinApp::HelpFilePath() const
{
    return ToCString(QDir(ToQString(m_moduleDirectory)).filePath(ToQString(m_pszExeName) + QStringLiteral(".html")));
}

BOOL CWinApp::InitInstance()
{
    // Restart registration has no counterpart on this desktop; the flag word stays recorded.
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    return QApplication::exec();
}

void CWinApp::SetRegistryKey(const WCHAR* key)
{
    m_pszRegistryKey = key;
    m_pszProfileName = m_pszAppName;
}

void CWinApp::OnHelp()
{
    const QString helpFile = ToQString(HelpFilePath());
    if (QFileInfo(helpFile).isFile() && Desktop().OpenUrl(QUrl::fromLocalFile(helpFile).toString()))
        return;
    AfxMessageBox(ToCString(QStringLiteral("No help is available: the help file \"%1\" was not found.").arg(helpFile)),
                  MB_OK | MB_ICONEXCLAMATION);
}

int AfxMessageBox(const WCHAR* text, UINT type, UINT)
{
    CWinApp* app = AfxGetApp();
    const QString caption = app != nullptr ? ToQString(app->m_pszAppName) : QApplication::applicationName();
    return Desktop().MessageBox(MessageBoxOwner(), caption, ToQString(text), type);
}

// Our controls need no registration; the call exists for the start-up sequence.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes)
{
    return classes != nullptr && classes->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

void AfxEnableControlContainer(void*) {}
