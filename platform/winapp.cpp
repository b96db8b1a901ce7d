/*
 * Runs the application on Qt: start-up, names, help, message boxes and shutdown. Constructing a
 * CWinApp registers it in g_app, where AfxWinMain and the message boxes find it through AfxGetApp.
 * AfxWinMain creates the QApplication, lets SetModulePath settle the names, then calls
 * InitInstance, Run if that succeeded, and ExitInstance in either case. Help and message boxes go
 * out through Desktop().
 */
#include "winapp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "desktop_services.h"
#include "resources.h"
#include "window_widget.h"

namespace {

CWinApp* g_app = nullptr;

QWidget* MessageBoxOwner()
{
    // An open modal widget comes before the main window, so that the box belongs to the dialog
    // being used.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd->m_hWnd != nullptr)
        return app->m_pMainWnd->m_hWnd->Widget();
    return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) : m_nameGiven(appName != nullptr)
{
    if (appName != nullptr)
        m_pszAppName = QString::fromUtf8(appName);
    g_app = this;
}

CWinApp::~CWinApp()
{
    // A later CWinApp may have taken the place; only the registered one clears it.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void CWinApp::SetModulePath(const QString& path)
{
    const QFileInfo module(path);
    m_moduleDirectory = module.absolutePath();
    // Only the last suffix is dropped: "tool.v2.exe" gives "tool.v2".
    m_pszExeName = module.completeBaseName();
    QString title;
    // A name given to the constructor wins, then the title resource, then the executable's name.
    if (!m_nameGiven)
        m_pszAppName = LoadResourceString(AFX_IDS_APP_TITLE, title) ? title : m_pszExeName;
}

QString CWinApp::HelpFilePath() const
{
    return QDir(m_moduleDirectory).filePath(m_pszExeName + QStringLiteral(".html"));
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

void CWinApp::SetRegistryKey(const CString& key)
{
    m_pszRegistryKey = key;
    // Copies the name as it stands now, so SetModulePath must have run before.
    m_pszProfileName = m_pszAppName;
}

void CWinApp::OnHelp()
{
    const QString helpFile = HelpFilePath();
    if (QFileInfo(helpFile).isFile() && Desktop().OpenUrl(QUrl::fromLocalFile(helpFile).toString()))
        return;
    AfxMessageBox(QStringLiteral("No help is available: the help file \"%1\" was not found.").arg(helpFile),
                  MB_OK | MB_ICONEXCLAMATION);
}

int AfxMessageBox(const CString& text, UINT type, UINT)
{
    CWinApp* app = AfxGetApp();
    const QString caption = app != nullptr ? app->m_pszAppName : QApplication::applicationName();
    return Desktop().MessageBox(MessageBoxOwner(), caption, text, type);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes)
{
    return classes != nullptr && classes->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

void AfxEnableControlContainer(void*) {}

int AfxWinMain(int argc, char** argv)
{
    // Our command line changes nothing: Qt sees the program name alone.
    int qtArgc = argc > 0 ? 1 : 0;
    // QApplication keeps a reference to qtArgc, which must therefore outlive it, and it must exist
    // before any widget does.
    QApplication application(qtArgc, argv);
    // Nothing is kept between runs: what Qt itself would save (the file
    // chooser's history) goes to a folder that cannot exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/settings"));
    SubstituteTemplateFonts();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    app->SetModulePath(QApplication::applicationFilePath());
    QApplication::setApplicationName(app->m_pszAppName);
    int exitCode = 0;
    if (app->InitInstance())
        exitCode = app->Run();
    const int exitInstanceCode = app->ExitInstance();
    // A nonzero code from Run wins: 3 and 5 give 3, while 0 and 5 give 5. When InitInstance
    // refuses, ExitInstance alone decides.
    return exitCode != 0 ? exitCode : exitInstanceCode;
}
