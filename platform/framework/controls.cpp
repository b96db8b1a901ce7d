// The list view of the status log, by its own messages: the same on every
// backend.
#include "controls.h"

#include <string>

int CListCtrl::InsertColumn(int column, const WCHAR* heading, int format, int width, int subItem)
{
    std::basic_string<WCHAR> text = heading != nullptr ? heading : TEXT("");  // the structure wants writable text
    LVCOLUMNW description{};
    description.mask = LVCF_FMT | LVCF_TEXT;
    description.fmt = format;
    description.pszText = text.data();
    if (width != -1) {
        description.mask |= LVCF_WIDTH;
        description.cx = width;
    }
    if (subItem != -1) {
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
    std::basic_string<WCHAR> copy = text != nullptr ? text : TEXT("");  // the structure wants writable text
    LVITEMW description{};
    description.mask = mask;
    description.iItem = item;
    description.pszText = copy.data();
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
