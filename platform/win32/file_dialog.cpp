// The system's file chooser.
#include "file_dialog.h"

#include <string>

CFileDialog::CFileDialog(BOOL openFileDialog, const WCHAR* defaultExtension, const WCHAR* fileName, DWORD flags,
                         const WCHAR* filter, CWnd* parent)
    : m_open(openFileDialog), m_defaultExtension(defaultExtension), m_fileName(fileName), m_filter(filter),
      m_parent(parent)
{
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal()
{
    // "Text|pattern|...||" becomes the system's "Text\0pattern\0...\0\0".
    std::wstring filter = m_filter.Str();
    for (wchar_t& c : filter) {
        if (c == L'|')
            c = L'\0';
    }
    std::wstring chosen = m_fileName.Str();
    chosen.resize(32768, L'\0');

    OPENFILENAMEW request = m_ofn;
    request.lStructSize = sizeof request;
    request.hwndOwner = m_parent != nullptr ? m_parent->m_hWnd : nullptr;
    request.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    request.lpstrFile = chosen.data();
    request.nMaxFile = static_cast<DWORD>(chosen.size());
    request.lpstrDefExt = m_defaultExtension.IsEmpty() ? nullptr : m_defaultExtension.GetString();
    // The chooser would otherwise leave the process in the picked file's
    // folder, holding it (or the USB stick it is on) busy until Bramblet ends.
    request.Flags |= OFN_EXPLORER | OFN_NOCHANGEDIR;
    const BOOL confirmed = m_open ? ::GetOpenFileNameW(&request) : ::GetSaveFileNameW(&request);
    if (!confirmed)
        return IDCANCEL;
    m_pathName = CString(chosen.c_str());
    return IDOK;
}
