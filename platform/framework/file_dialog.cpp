// The file chooser object on the backend's chooser.
#include "file_dialog.h"

#include "backend.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const WCHAR* defaultExtension, const WCHAR* fileName, DWORD flags,
                         const WCHAR* filter, CWnd* parent)
    : m_open(openFileDialog), m_defaultExtension(defaultExtension), m_fileName(fileName), m_filter(filter),
      m_parent(parent)
{
    m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal()
{
    const std::optional<CString> chosen = backend::ChooseFile(m_parent != nullptr ? m_parent->m_hWnd : nullptr, m_open,
                                                              m_ofn, m_filter, m_defaultExtension, m_fileName);
    if (!chosen)
        return IDCANCEL;
    m_pathName = *chosen;
    return IDOK;
}
