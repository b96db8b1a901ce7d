#pragma once

#include <QRect>
#include <QSize>

#include "controls.h"
#include "resource_script.h"
#include "wnd.h"

class QFont;

// The context of one data exchange between a dialog and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id`, once.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

// Horizontal and vertical dialog base units of a font, in pixels.
QSize DialogBaseUnits(const QFont& font);
// A rectangle in dialog units, in pixels.
QRect DialogUnitsToPixels(const QSize& baseUnits, int x, int y, int cx, int cy);

// A dialog built from a template of the resource script.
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
    QWidget* OwnerWidget() const;
    void CreateControls(const DialogTemplate& dialogTemplate, const QSize& baseUnits);
    void FocusFirstTabStop();

    UINT m_templateId;
    CWnd* m_pParentWnd;
    CFont m_font;
    int m_endCode = 0;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;

protected:
    DECLARE_MESSAGE_MAP()
};
