// The application on Windows: names from the executable's path, help as a
// .chm beside it, the restart registration, message boxes, the message loop
// and the resources linked into the executable.
#include "backend.h"

#include <string>

#include "winapp.h"

namespace {

// Message boxes belong to the window the user is working in.
HWND MessageBoxOwner()
{
    if (const HWND active = ::GetActiveWindow())
        return active;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
}

// Where the folder ends in a path: its last separator, or npos for a bare name.
std::size_t FolderEnd(const std::wstring& path)
{
    return path.find_last_of(L"\\/");
}

}  // namespace

namespace backend {

CString ModuleBaseName(const CString& modulePath)
{
    const std::wstring& full = modulePath.Str();
    const std::size_t slash = FolderEnd(full);
    const std::wstring file = slash == std::wstring::npos ? full : full.substr(slash + 1);
    const std::size_t dot = file.find_last_of(L'.');
    return CString(dot == std::wstring::npos ? file : file.substr(0, dot));
}

CString HelpFilePath(const CString& modulePath)
{
    const std::wstring& full = modulePath.Str();
    const std::size_t slash = FolderEnd(full);
    const std::wstring directory = slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
    return CString(directory + L"\\" + ModuleBaseName(modulePath).Str() + L".chm");
}

BOOL OpenHelpFile(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOW)) > 32;
}

int ShowMessageBox(const WCHAR* caption, const WCHAR* text, UINT type)
{
    return ::MessageBoxW(MessageBoxOwner(), text, caption, type);
}

// A restarted instance gets a switch it never reads: Bramblet takes no options.
void RegisterForRestart()
{
    ::RegisterApplicationRestart(L"/RestartByRestartManager", 0);
}

int RunMessageLoop()
{
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

HINSTANCE ResourceModule()
{
    return ::GetModuleHandleW(nullptr);
}

std::optional<CString> ResourceString(UINT id)
{
    const WCHAR* text = nullptr;
    const int length = ::LoadStringW(ResourceModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0)
        return std::nullopt;
    return CString(text, length);
}

}  // namespace backend
