#include "typed_terminal.h"

#include <stdexcept>
#include <vector>

#include <windows.h>

namespace {

HANDLE InputOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// A new console of this process, which the program under test shares: a test
// runner may have attached the process to one that takes no input.
TypedTerminal::TypedTerminal(const std::string& answer) : m_path("CONIN$")
{
    ::FreeConsole();
    ::AllocConsole();
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no console");
    m_handle = reinterpret_cast<std::intptr_t>(input);
    ::FlushConsoleInputBuffer(input);
    std::vector<INPUT_RECORD> keys;
    for (const char c : answer) {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = c == '\n' ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = c == '\n' ? L'\r' : static_cast<wchar_t>(c);
            keys.push_back(key);
        }
    }
    DWORD written = 0;
    if (!::WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written))
        throw std::runtime_error("cannot type into the console");
}

TypedTerminal::~TypedTerminal()
{
    ::CloseHandle(InputOf(m_handle));
}
