#pragma once

#include "dialog.h"
#include "resource.h"

// The About box, opened from the main dialog's window menu.
class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

private:
    CStatic m_staticCredits;
};
