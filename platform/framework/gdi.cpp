// Fonts and painting on the system's functions: the same on every backend.
#include "gdi.h"

#include "backend.h"
#include "wnd.h"

BOOL CFont::CreateFontIndirect(const LOGFONTW* description)
{
    DeleteObject();
    m_hObject = backend::CreateFontIndirectW(description);
    return m_hObject != nullptr;
}

BOOL CFont::DeleteObject()
{
    const BOOL deleted = m_hObject != nullptr && backend::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr)
{
    m_hDC = backend::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC()
{
    backend::EndPaint(m_hWnd, &m_ps);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    return backend::DrawIcon(m_hDC, x, y, icon);
}
