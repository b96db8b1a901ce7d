/*
 * Holds a file chooser's settings until DoModal runs; callers can still change m_ofn after
 * construction, because it is read only then.
 */
#pragma once

#include "wnd.h"

struct OPENFILENAMEW {
    DWORD Flags = 0;
    // Borrowed, not copied: the null-terminated text must stay alive until DoModal has read it.
    const WCHAR* lpstrTitle = nullptr;
};

// The desktop's file chooser.
class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const CString& defaultExtension = {}, const CString& fileName = {},
                DWORD flags = OFN_HIDEREADONLY, const CString& filter = {}, CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK when a file was chosen, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_pathName; }

    OPENFILENAMEW m_ofn;

private:
    BOOL m_open;
    CString m_defaultExtension;
    CString m_fileName;
    CString m_filter;
    CWnd* m_parent;
    CString m_pathName;
};
