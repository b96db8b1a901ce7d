#include "program_run.h"

#include <stdexcept>

#include <windows.h>

#include "file_bytes.h"
#include "wide_text_win32.h"

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted
// when needed, backslashes doubled only where a quote follows them.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr)
            ::CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

HANDLE Inheritable(const std::wstring& name, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + Utf8FromWide(name) + " for a child process");
    return handle;
}

std::wstring Wide(const std::string& text)
{
    return WideFromUtf8(text).value();
}

// A Windows program's standard streams are in text mode: lines end in CR LF.
std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadBytes(path);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += static_cast<char>(bytes[i]);
    }
    return text;
}

}  // namespace

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& scratchFolder, const std::string& input)
{
    const std::string outPath = scratchFolder + "\\stdout.txt";
    const std::string errPath = scratchFolder + "\\stderr.txt";
    const Handle in(Inheritable(input.empty() ? L"NUL" : Wide(input), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    const Handle out(Inheritable(Wide(outPath), GENERIC_WRITE, CREATE_ALWAYS));
    const Handle err(Inheritable(Wide(errPath), GENERIC_WRITE, CREATE_ALWAYS));

    std::wstring commandLine = Quoted(Wide(program));
    for (const std::string& argument : arguments)
        commandLine += L" " + Quoted(Wide(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process))
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(::GetLastError()));
    const Handle thread(process.hThread);
    const Handle child(process.hProcess);
    ::WaitForSingleObject(child.get(), INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(child.get(), &exitCode);

    ProgramOutcome outcome;
    outcome.exitStatus = static_cast<int>(exitCode);
    outcome.out = ReadText(outPath);
    outcome.err = ReadText(errPath);
    return outcome;
}
