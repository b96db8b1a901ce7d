// The system's file chooser.
#include "backend.h"

#include <string>

std::optional<CString> backend::ChooseFile(HWND owner, BOOL open, const OPENFILENAMEW& options, const CString& filter,
                                           const CString& defaultExtension, const CString& initialName)
{
    // "Text|pattern|...||" becomes the system's "Text\0pattern\0...\0\0".
    std::wstring systemFilter = filter.Str();
    for (wchar_t& c : systemFilter) {
        if (c == L'|')
            c = L'\0';
    }
    std::wstring chosen = initialName.Str();
    chosen.resize(32768, L'\0');

    OPENFILENAMEW request = options;
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = systemFilter.empty() ? nullptr : systemFilter.c_str();
    request.lpstrFile = chosen.data();
    request.nMaxFile = static_cast<DWORD>(chosen.size());
    request.lpstrDefExt = defaultExtension.IsEmpty() ? nullptr : defaultExtension.GetString();
    // The chooser would otherwise leave the process in the picked file's
    // folder, holding it (or the USB stick it is on) busy until Bramblet ends.
    request.Flags |= OFN_EXPLORER | OFN_NOCHANGEDIR;
    const BOOL confirmed = open ? ::GetOpenFileNameW(&request) : ::GetSaveFileNameW(&request);
    if (!confirmed)
        return std::nullopt;
    return CString(chosen.c_str());
}
