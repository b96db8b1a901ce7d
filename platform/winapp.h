#pragma once

#include "wnd.h"

inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

// The one application object of the process. Constructing it registers it;
// the entry point (AfxWinMain) finds it and runs InitInstance.
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The application's own message loop, for an InitInstance that returns TRUE.
    virtual int Run();

    // Records the key settings would be kept under; nothing is written.
    void SetRegistryKey(const CString& key);
    // Opens the help file named after the executable, or says that there is none.
    void OnHelp();

    // Names derived from the executable's path; called by the entry point.
    void SetModulePath(const QString& path);
    QString HelpFilePath() const;

    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    CString m_pszAppName;
    CString m_pszExeName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;

protected:
    DECLARE_MESSAGE_MAP()

private:
    QString m_moduleDirectory;
    bool m_nameGiven;
};

CWinApp* AfxGetApp();
// A message box captioned with the application's name; returns IDOK, IDYES, IDNO.
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// Our controls need no registration; both calls exist for the start-up sequence.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes);
void AfxEnableControlContainer(void* manager = nullptr);

// The process's shell manager. Our dialogs host no shell controls.
class CShellManager {};

// The entry point: a Qt application around the registered CWinApp.
int AfxWinMain(int argc, char** argv);
