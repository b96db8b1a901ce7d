#pragma once

// The application object and the framework's process-wide functions.

#include <vector>

#include "wnd.h"

inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

// The one application object of the process. Constructing it registers it;
// the backend's entry point finds it and runs it (RunApplication).
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const WCHAR* appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The application's own message loop, for an InitInstance that returns TRUE.
    virtual int Run();

    // Records the key settings would be kept under; nothing is written.
    void SetRegistryKey(const WCHAR* key);
    // Opens the help file named after the executable, or says that there is none.
    void OnHelp();

    // Names derived from the executable's path; called by the entry point.
    void SetModulePath(const CString& path);
    CString HelpFilePath() const;

    CWnd* m_pMainWnd = nullptr;
    // What the program was started with after its own name; set by the entry point.
    std::vector<CString> m_arguments;
    DWORD m_dwRestartManagerSupportFlags = 0;
    CString m_pszAppName;
    CString m_pszExeName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString m_modulePath;
    bool m_nameGiven;
};

// What an entry point does with the application once it knows the module
// path and the arguments: InitInstance, the message loop when InitInstance
// asks for one, ExitInstance. Returns the process's exit code.
int RunApplication(CWinApp& app);

CWinApp* AfxGetApp();
// The module whose resources the dialogs are built from.
HINSTANCE AfxGetResourceHandle();
// A message box captioned with the application's name; returns IDOK, IDYES, IDNO.
int AfxMessageBox(const WCHAR* text, UINT type = MB_OK, UINT helpId = 0);
// Dialogs may host ActiveX controls; ours host none.
void AfxEnableControlContainer(void* manager = nullptr);

// The process's shell manager. Our dialogs host no shell controls.
class CShellManager {};
