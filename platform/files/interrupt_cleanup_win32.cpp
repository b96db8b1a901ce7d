#include "interrupt_cleanup.h"

#include <optional>
#include <string>

#include <windows.h>

#include "temporary_copies.h"
#include "wide_text_win32.h"

namespace {

// The copy is open with FILE_SHARE_DELETE: deleting it by its name (listed
// in the form Windows takes at any length) marks it, and it goes when the
// process ends and its handle closes.
void Delete(const char* name)
{
    if (const std::optional<std::wstring> wide = WideFromUtf8(name))
        ::DeleteFileW(wide->c_str());
}

// Windows runs this on a thread of its own; returning FALSE hands the event
// to the default handler, which ends the process (STATUS_CONTROL_C_EXIT).
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        temporary_copies::RemoveAll(Delete);
    return FALSE;
}

}  // namespace

void RemoveTemporaryCopiesOnInterrupt()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
