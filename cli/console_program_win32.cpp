#include "console_program.h"

#include <cstdlib>

#include <io.h>

#include <windows.h>

#include <shellapi.h>

#include "wide_text_win32.h"

namespace {

UINT g_consoleOutputCodePage = 0;

// The console belongs to whoever started us: give it back its code page.
void RestoreConsoleCodePage()
{
    ::SetConsoleOutputCP(g_consoleOutputCodePage);
}

}  // namespace

// The C runtime's argv is in the ANSI code page, which cannot hold every file
// name: the arguments come from the UTF-16 command line instead. Status lines
// are UTF-8, so a console shows them in that code page.
std::vector<std::string> StartConsoleProgram(int, char**)
{
    if (const UINT codePage = ::GetConsoleOutputCP(); codePage != 0 && codePage != CP_UTF8) {
        g_consoleOutputCodePage = codePage;
        ::SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsoleCodePage);
    }

    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

// The C runtime's isatty is true for every character device, NUL among them:
// only a console has a console mode.
bool IsTerminal(std::FILE* stream)
{
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode) != 0;
}
