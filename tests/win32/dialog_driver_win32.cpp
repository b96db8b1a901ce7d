/*
 * Works on a dialog's controls through window messages, and converts between the UTF-8 of the
 * tests and the wide text of the system. Sent messages are handled before a helper returns, so a
 * test can check the result at once. What a handler posts waits in the thread's queue until
 * ProcessPostedMessages empties it.
 */
#include "dialog_driver_win32.h"

#include <commctrl.h>

#include "resource.h"
#include "wide_text_win32.h"

std::string TextOf(HWND dialog, int id)
{
    const HWND control = ::GetDlgItem(dialog, id);
    // One more than the length, because GetWindowTextW counts the terminating null in its limit;
    // the resize then keeps just the characters copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

void TypeInto(HWND dialog, int id, const std::string& text)
{
    ::SetDlgItemTextW(dialog, id, WideFromUtf8(text).value().c_str());
}

void TypeKeys(HWND dialog, int id, const std::string& text)
{
    const HWND control = ::GetDlgItem(dialog, id);
    ::SetFocus(control);
    // Equal start and end select nothing and put the caret behind the old text, so the keys append
    // instead of replacing it.
    const int end = ::GetWindowTextLengthW(control);
    ::SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(end), end);
    const std::wstring keys = WideFromUtf8(text).value();
    for (const wchar_t key : keys)
        ::SendMessageW(control, WM_CHAR, key, 1);
}

void EmptyByKeys(HWND dialog, int id)
{
    const HWND control = ::GetDlgItem(dialog, id);
    ::SetFocus(control);
    ::SendMessageW(control, EM_SETSEL, 0, -1);
    ::SendMessageW(control, WM_CHAR, VK_BACK, 1);
}

void Click(HWND dialog, int id)
{
    ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void ProcessPostedMessages()
{
    MSG message{};
    // The null window takes the messages of all this thread's windows; PeekMessageW returns at
    // once on an empty queue, where GetMessageW would wait.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

bool IsEnabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

std::vector<std::string> StatusLines(HWND dialog)
{
    const HWND list = ::GetDlgItem(dialog, IDC_STATUS_LIST);
    std::vector<std::string> lines;
    const auto count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
        wchar_t text[2048] = {};
        LVITEMW request{};
        request.pszText = text;
        request.cchTextMax = 2048;
        // The message returns the number of characters copied, which sets the length of the line.
        const auto length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                                           reinterpret_cast<LPARAM>(&request));
        lines.push_back(Utf8FromWide(std::wstring(text, static_cast<std::size_t>(length))));
    }
    return lines;
}

std::vector<MenuEntry> MenuEntries(HMENU menu)
{
    std::vector<MenuEntry> entries;
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[256] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 256;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item);
        entries.push_back({Utf8FromWide(text), item.wID, (item.fType & MFT_SEPARATOR) != 0});
    }
    return entries;
}
