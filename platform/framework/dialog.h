#pragma once

// Dialogs built from the templates of the application's resources.

#include "controls.h"
#include "gdi.h"
#include "wnd.h"

// The context of one data exchange between a dialog and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id`, once.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; returns its end code, or -1 when it cannot be created.
    virtual INT_PTR DoModal();
    // Creates and initialises the dialog without running it (modeless).
    BOOL Create();
    void DestroyWindow();
    void EndDialog(int result);
    int GetEndCode() const { return m_endCode; }

    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual BOOL OnInitDialog();
    BOOL HandleInitDialog();

protected:
    virtual void DoDataExchange(CDataExchange* exchange);
    virtual void OnOK();
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()

private:
    UINT m_templateId;
    CWnd* m_pParentWnd;
    int m_endCode = 0;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;

protected:
    DECLARE_MESSAGE_MAP()
};
