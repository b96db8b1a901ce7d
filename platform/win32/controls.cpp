// The list view of the status log, by its own messages.
#include "controls.h"

int CListCtrl::InsertColumn(int column, const WCHAR* heading, int format, int width, int subItem)
{
    LVCOLUMNW description{};
    description.mask = LVCF_FMT | LVCF_TEXT;
    description.fmt = format;
    description.pszText = const_cast<WCHAR*>(heading);
    if (width >= 0) {
        description.mask |= LVCF_WIDTH;
        description.cx = width;
    }
    if (subItem >= 0) {
        description.mask |= LVCF_SUBITEM;
        description.iSubItem = subItem;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                        reinterpret_cast<LPARAM>(&description)));
}

int CListCtrl::InsertItem(const LVITEMW* item)
{
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

int CListCtrl::InsertItem(UINT mask, int item, const WCHAR* text, UINT state, UINT stateMask, int image, LPARAM lParam)
{
    LVITEMW description{};
    description.mask = mask;
    description.iItem = item;
    description.pszText = const_cast<WCHAR*>(text);
    description.state = state;
    description.stateMask = stateMask;
    description.iImage = image;
    description.lParam = lParam;
    return InsertItem(&description);
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

BOOL CListCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS));
}
