#include "file_dialog.h"

#include "desktop_services.h"
#include "qt_text.h"
#include "window_widget.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const WCHAR* defaultExtension, const WCHAR* fileName, DWORD flags,
                         const WCHAR* filter, CWnd* parent)
    : m_open(openFileDialog), m_defaultExtension(defaultExtension), m_fileName(fileName), m_filter(filter),
      m_parent(parent)
{
    m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal()
{
    FileDialogRequest request;
    request.open = m_open != FALSE;
    request.title = ToQString(m_ofn.lpstrTitle);
    request.filter = ToQString(m_filter);
    request.defaultExtension = ToQString(m_defaultExtension);
    request.initialName = ToQString(m_fileName);
    request.flags = m_ofn.Flags;
    QWidget* owner = m_parent != nullptr ? WindowWidget::WidgetOf(m_parent->m_hWnd) : nullptr;
    const std::optional<QString> chosen = Desktop().ChooseFile(owner, request);
    if (!chosen)
        return IDCANCEL;
    m_pathName = ToCString(*chosen);
    return IDOK;
}
