/*
 * Shows the About box: DoDataExchange binds the credits label while the base class initialises the
 * dialog, and only then can OnInitDialog set its text.
 */
#include "about_dialog.h"

namespace {

const WCHAR* const kCredits =
    TEXT("All credit goes to others.\nThank you SO MUCH for posting the technical info.\n\n -Quillon");

}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialogEx(IDD) {}

void CAboutDlg::DoDataExchange(CDataExchange* exchange)
{
    CDialogEx::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_DESCRIPTION, m_staticCredits);
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    m_staticCredits.SetWindowText(kCredits);
    return TRUE;
}
