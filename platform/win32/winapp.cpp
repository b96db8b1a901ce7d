// The application object on Windows: names from the executable's path, the
// restart registration, message boxes captioned with the application's name.
#include "winapp.h"

#include <string>

namespace {

// Message boxes belong to the window the user is working in.
HWND MessageBoxOwner()
{
    if (const HWND active = ::GetActiveWindow())
        return active;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
}

}  // namespace

void CWinApp::SetModulePath(const CString& path)
{
    const std::wstring full = path.Str();
    const std::size_t slash = full.find_last_of(L"\\/");
    const std::wstring file = slash == std::wstring::npos ? full : full.substr(slash + 1);
    const std::size_t dot = file.find_last_of(L'.');
    m_moduleDirectory = CString(slash == std::wstring::npos ? std::wstring() : full.substr(0, slash));
    m_pszExeName = CString(dot == std::wstring::npos ? file : file.substr(0, dot));
    CString title;
    if (!m_nameGiven)
        m_pszAppName = title.LoadString(AFX_IDS_APP_TITLE) ? title : m_pszExeName;
}

CString CWinApp::HelpFilePath() const
{
    return CString(m_moduleDirectory.Str() + L"\\" + m_pszExeName.Str() + L".chm");
}

BOOL CWinApp::InitInstance()
{
    // A restarted instance gets a switch it never reads: Bramblet takes no options.
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART)
        ::RegisterApplicationRestart(L"/RestartByRestartManager", 0);
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void CWinApp::OnHelp()
{
    const CString helpFile = HelpFilePath();
    const DWORD attributes = ::GetFileAttributesW(helpFile);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", helpFile, nullptr, nullptr, SW_SHOW)) > 32)
        return;
    const std::wstring text = L"No help is available: the help file \"" + helpFile.Str() + L"\" was not found.";
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

int AfxMessageBox(const WCHAR* text, UINT type, UINT)
{
    CWinApp* app = AfxGetApp();
    return ::MessageBoxW(MessageBoxOwner(), text, app != nullptr ? app->m_pszAppName.GetString() : nullptr, type);
}

HINSTANCE AfxGetResourceHandle()
{
    return ::GetModuleHandleW(nullptr);
}

void AfxEnableControlContainer(void*) {}

BOOL CString::LoadString(UINT id)
{
    const WCHAR* text = nullptr;
    const int length = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0)
        return FALSE;
    *this = CString(text, length);
    return TRUE;
}
