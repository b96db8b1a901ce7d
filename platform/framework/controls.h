#pragma once

// The control classes dialogs bind their members to; they send their
// control the messages of its kind.

#include "wnd.h"

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
};

class CEdit : public CWnd {
public:
    // Selects characters `start` up to `end`; 0, -1 selects the whole text.
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end)); }
};

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const WCHAR* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int InsertItem(const LVITEMW* item);
    int InsertItem(UINT mask, int item, const WCHAR* text, UINT state, UINT stateMask, int image, LPARAM lParam);
    int GetItemCount() const;
    BOOL DeleteAllItems();
};
