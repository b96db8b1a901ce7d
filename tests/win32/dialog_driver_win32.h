#pragma once

// Drives the real dialogs through their controls with the messages a user's
// typing and clicks become, and reads them back the same way.

#include <string>
#include <vector>

#include <windows.h>

// The window text of control `id`, in UTF-8.
std::string TextOf(HWND dialog, int id);
// Sets the text of control `id` in one step, as a paste does (SetDlgItemTextW).
void TypeInto(HWND dialog, int id, const std::string& text);
// Types `text` key by key at the end of control `id`, with the focus in it
// (WM_CHAR for each character, as the keyboard's messages become).
void TypeKeys(HWND dialog, int id, const std::string& text);
// Selects the whole text of control `id` and presses Backspace.
void EmptyByKeys(HWND dialog, int id);
void Click(HWND dialog, int id);  // BM_CLICK
// Dispatches what the system posted rather than sent (the dialog manager
// posts the Cancel command of a close), as a message loop would.
void ProcessPostedMessages();
bool IsEnabled(HWND dialog, int id);
// The lines of the status log (LVM_GETITEMTEXTW), in UTF-8.
std::vector<std::string> StatusLines(HWND dialog);

// The text and command id of every entry of `menu`; separators have id 0 and no text.
struct MenuEntry {
    std::string text;
    UINT id;
    bool separator;
};
std::vector<MenuEntry> MenuEntries(HMENU menu);
