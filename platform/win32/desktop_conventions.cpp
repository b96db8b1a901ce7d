/*
 * Adds file drops, item tooltips and line copying to a dialog by answering its window messages.
 * AdoptDesktopConventions comes first and switches the messages on: drops where the dialog has an
 * edit field, tooltip requests for its list views. HandleDesktopConvention then sorts what
 * arrives: WM_DROPFILES goes to TakeDroppedFiles, and WM_NOTIFY from a list view goes to
 * FillTooltip or CopySelectedLines, which both read their lines through ItemText. Nothing is
 * remembered between messages; the windows are asked again each time.
 */
#include "desktop_conventions.h"

#include <algorithm>
#include <string>

#include <commctrl.h>
#include <shellapi.h>

namespace {

bool IsOfClass(HWND window, const wchar_t* name)
{
    // A longer class name is cut to 31 characters, which still cannot equal the short names
    // compared here.
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    return ::lstrcmpiW(className, name) == 0;
}

// The dialog's edit fields in tab order; the first when `under` is none of them.
HWND FieldFor(HWND dialog, HWND under)
{
    if (under != nullptr && under != dialog && IsOfClass(under, L"Edit"))
        return under;
    // Siblings are walked in z-order, which for template controls is the order of the template and
    // of the Tab key.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (IsOfClass(child, L"Edit"))
            return child;
    }
    return nullptr;
}

// One file becomes the text of the field under the pointer, or of the first
// field, as if typed (the field announces the change); several are refused.
void TakeDroppedFiles(HWND dialog, HDROP drop)
{
    POINT where{};
    ::DragQueryPoint(drop, &where);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
        // The length leaves out the terminating null, so the buffer has one character more and is
        // then cut to what was copied.
        std::wstring name(length + 1, L'\0');
        name.resize(::DragQueryFileW(drop, 0, name.data(), length + 1));
        const HWND under = ::ChildWindowFromPointEx(dialog, where, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (const HWND field = FieldFor(dialog, under); field != nullptr && ::IsWindowEnabled(field))
            ::SetWindowTextW(field, name.c_str());
        else
            ::MessageBeep(MB_ICONWARNING);
    } else {
        ::MessageBeep(MB_ICONWARNING);
    }
    ::DragFinish(drop);
}

std::wstring ItemText(HWND list, int item)
{
    std::wstring text(1024, L'\0');
    for (;;) {
        LVITEMW request{};
        request.iSubItem = 0;
        request.pszText = text.data();
        request.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(
            ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&request)));
        // A text that fills the buffer may have been cut: 1023 characters in 1024 fail this test,
        // and the read is repeated with 2048.
        if (length + 1 < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// The full line, when it is wider than its column.
void FillTooltip(NMLVGETINFOTIPW& request)
{
    if (request.pszText == nullptr || request.cchTextMax <= 0)
        return;
    // Emptied first, so that a line which fits its column leaves no text and shows no tooltip.
    request.pszText[0] = L'\0';
    const std::wstring text = ItemText(request.hdr.hwndFrom, request.iItem);
    // The list draws a label with a few pixels of margin on either side.
    const auto width = ::SendMessageW(request.hdr.hwndFrom, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    RECT label{};
    // LVM_GETITEMRECT reads from the left member which part of the item is wanted, then overwrites
    // it with the result.
    label.left = LVIR_LABEL;
    ::SendMessageW(request.hdr.hwndFrom, LVM_GETITEMRECT, static_cast<WPARAM>(request.iItem),
                   reinterpret_cast<LPARAM>(&label));
    RECT client{};
    ::GetClientRect(request.hdr.hwndFrom, &client);
    // The visible part ends at the column or the list's edge, whichever comes first. With a label
    // from 0 to 400, a client width of 300 and an edge of 2, 296 pixels remain, so a text 310 wide
    // gets a tooltip.
    const LONG shown = std::min(label.right, client.right) - label.left - 2 * ::GetSystemMetrics(SM_CXEDGE);
    if (width > shown)
        ::lstrcpynW(request.pszText, text.c_str(), request.cchTextMax);
}

// The selected lines, in the order of the list, one per line.
void CopySelectedLines(HWND dialog, HWND list)
{
    std::wstring lines;
    // The search starts after the given item, so -1 includes the first one; a negative answer ends
    // the loop.
    for (int item = -1; (item = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(item),
                                                                 LVNI_SELECTED))) >= 0;) {
        if (!lines.empty())
            lines += L"\r\n";
        lines += ItemText(list, item);
    }
    if (lines.empty() || !::OpenClipboard(dialog))
        return;
    ::EmptyClipboard();
    // The clipboard needs movable memory, and CF_UNICODETEXT a terminating null, hence the extra
    // character.
    if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (lines.size() + 1) * sizeof(wchar_t))) {
        if (void* bytes = ::GlobalLock(memory)) {
            std::copy(lines.c_str(), lines.c_str() + lines.size() + 1, static_cast<wchar_t*>(bytes));
            ::GlobalUnlock(memory);
            // Once the clipboard accepts the memory, the system owns it; it is freed here only
            // after a refusal.
            if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
                ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

}  // namespace

void AdoptDesktopConventions(HWND dialog)
{
    if (FieldFor(dialog, nullptr) != nullptr)
        ::DragAcceptFiles(dialog, TRUE);
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (IsOfClass(child, WC_LISTVIEWW))
            ::SendMessageW(child, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    }
}

bool HandleDesktopConvention(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES) {
        TakeDroppedFiles(dialog, reinterpret_cast<HDROP>(wParam));
        return true;
    }
    if (message != WM_NOTIFY)
        return false;
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!IsOfClass(header->hwndFrom, WC_LISTVIEWW))
        return false;
    if (header->code == LVN_GETINFOTIPW) {
        FillTooltip(*reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
        return true;
    }
    // AltGr reports as Ctrl and Alt together, so Alt must be up for the key to count as Ctrl+C.
    if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == 'C' &&
        ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0) {
        CopySelectedLines(dialog, header->hwndFrom);
        return true;
    }
    return false;
}
