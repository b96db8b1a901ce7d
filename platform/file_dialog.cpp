/*
 * Gathers the dialog's settings into one request for the desktop service, then turns its optional
 * answer into an end code and a stored path.
 */
#include "file_dialog.h"

#include "desktop_services.h"
#include "window_widget.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const CString& defaultExtension, const CString& fileName, DWORD flags,
                         const CString& filter, CWnd* parent)
    : m_open(openFileDialog), m_defaultExtension(defaultExtension), m_fileName(fileName), m_filter(filter),
      m_parent(parent)
{
    m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal()
{
    FileDialogRequest request;
    request.open = m_open != FALSE;
    request.title = m_ofn.lpstrTitle != nullptr ? QString::fromUtf16(m_ofn.lpstrTitle) : QString();
    request.filter = m_filter;
    request.defaultExtension = m_defaultExtension;
    request.initialName = m_fileName;
    request.flags = m_ofn.Flags;
    // Without a parent, or with one whose window does not exist, the chooser gets no owner.
    QWidget* owner = m_parent != nullptr && m_parent->m_hWnd != nullptr ? m_parent->m_hWnd->Widget() : nullptr;
    const std::optional<QString> chosen = Desktop().ChooseFile(owner, request);
    if (!chosen)
        return IDCANCEL;
    // Set only on success: after a cancel, the path from an earlier run remains.
    m_pathName = *chosen;
    return IDOK;
}
