#pragma once

#include "wnd.h"

// The desktop's file chooser.
class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const WCHAR* defaultExtension = nullptr, const WCHAR* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY, const WCHAR* filter = nullptr, CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK when a file was chosen, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_pathName; }

    OPENFILENAMEW m_ofn{};

private:
    BOOL m_open;
    CString m_defaultExtension;
    CString m_fileName;
    CString m_filter;  // "Text|pattern|...||"
    CWnd* m_parent;
    CString m_pathName;
};
