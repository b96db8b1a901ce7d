// The entry point of the Windows executable: runs the registered CWinApp.
#include <string>

#include "winapp.h"

// The CWinApp must already be constructed when this runs; without one the process ends with code
// 1.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A truncated path comes back with length equal to the buffer size, so 260 characters are
        // tried first, then 520, then 1040.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    app->SetModulePath(CString(path));
    int count = 0;
    if (LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        // Argument 0 is the program itself, so it is skipped.
        for (int i = 1; i < count; ++i)
            app->m_arguments.emplace_back(arguments[i]);
        ::LocalFree(arguments);
    }
    return RunApplication(*app);
}
