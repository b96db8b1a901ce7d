// Dialogs on the backend's dialog functions: their life, message map, data
// exchange and the default handlers, the same on every backend.
#include "dialog.h"

#include "backend.h"
#include "winapp.h"

namespace {

// A dialog without a parent belongs to the main window, unless it is the main window.
HWND OwnerWindow(CWnd* parent, const CWnd* dialog)
{
    CWnd* owner = parent;
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != dialog)
        owner = AfxGetApp()->m_pMainWnd;
    return owner != nullptr ? owner->m_hWnd : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_WM_INITDIALOG()
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    DestroyWindow();
}

BOOL CDialog::Create()
{
    if (m_hWnd != nullptr)
        return FALSE;
    m_endCode = 0;
    return backend::CreateDialogWindow(*this, m_templateId, OwnerWindow(m_pParentWnd, this));
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd != nullptr)
        return -1;
    m_endCode = 0;
    const INT_PTR result = backend::RunModalDialog(*this, m_templateId, OwnerWindow(m_pParentWnd, this));
    DestroyWindow();
    return result;
}

void CDialog::DestroyWindow()
{
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    if (m_hWnd != nullptr)
        backend::DestroyWindow(m_hWnd);
}

void CDialog::EndDialog(int result)
{
    m_endCode = result;
    if (m_hWnd != nullptr)
        backend::EndDialog(m_hWnd, result);
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control)
{
    if (control.m_hWnd != nullptr || exchange == nullptr || exchange->m_pDlgWnd == nullptr)
        return;
    if (CWnd* item = exchange->m_pDlgWnd->GetDlgItem(id))
        control.SubclassWindow(item->m_hWnd);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::HandleInitDialog()
{
    return OnInitDialog();
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}
