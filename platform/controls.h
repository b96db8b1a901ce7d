#pragma once

// The control classes dialogs bind their members to. The behaviour of a
// control lives in its widget (controls.cpp); these wrappers send it messages.

#include <QRect>
#include <QString>
#include <memory>

#include "resource_script.h"
#include "wnd.h"

class QWidget;

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

class CEdit : public CWnd {};

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const CString& heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int InsertItem(const LVITEMW* item);
    int GetItemCount() const;
    BOOL DeleteAllItems();
    CString GetItemText(int item, int subItem) const;
    int GetColumnWidth(int column) const;
};

// Creates the widget of one template control as a child of `parent`, at `pixels`.
WindowWidget* CreateControlWidget(const ControlTemplate& control, const QRect& pixels, QWidget* parent);
