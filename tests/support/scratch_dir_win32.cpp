#include "scratch_dir.h"

#include <string>
#include <system_error>

#include <windows.h>

ScratchDir::ScratchDir()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "GetTempPathW");
    const std::wstring base = std::wstring(temp, length) + L"bramblet-test-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0;; ++attempt) {
        const std::wstring candidate = base + std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt);
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            m_path = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateDirectoryW");
    }
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
