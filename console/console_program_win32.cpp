#include "console_program.h"

#include <algorithm>
#include <optional>

#include <io.h>

#include <windows.h>

#include <shellapi.h>

#include "interrupt_cleanup.h"
#include "wide_text_win32.h"

namespace {

HANDLE HandleOf(std::FILE* stream)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

// The C runtime's isatty is true for every character device, NUL among them:
// only a console has a console mode.
bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// The C runtime's argv is in the ANSI code page, which cannot hold every file
// name: the arguments come from the UTF-16 command line instead.
std::vector<std::string> StartConsoleProgram(int, char**)
{
    RemoveTemporaryCopiesOnInterrupt();
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

bool IsTerminal(std::FILE* stream)
{
    return IsConsole(HandleOf(stream));
}

// Bytes through a console are read in its output code page, which neither
// Windows 7's console nor the legacy one shows UTF-8 in: a console gets UTF-16.
void WriteText(std::FILE* stream, std::string_view text)
{
    const HANDLE handle = HandleOf(stream);
    const std::optional<std::wstring> wide = IsConsole(handle) ? WideFromUtf8(text) : std::nullopt;
    if (!wide) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush(stream);  // what the C runtime holds goes first
    for (std::size_t done = 0; done < wide->size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide->size() - done, 16384));
        if (!::WriteConsoleW(handle, wide->data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}
