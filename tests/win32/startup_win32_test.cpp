// The real Bramblet.exe, started as its own process under Wine: one dialog,
// whatever the command line; the application's name follows the file name;
// the process ends with its dialog.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "resource.h"
#include "scratch_dir.h"
#include "win_types.h"
#include "utf8_path.h"
#include "wide_text_win32.h"

namespace fs = std::filesystem;

namespace {

// The path is UTF-8 text from a build-time macro, so it is widened before it reaches the Windows
// calls.
const std::string kProgram = BRAMBLET_PROGRAM;

// Owns one child process and both handles that come with it. Copying is deleted because a second
// owner would close the same handles again.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::wstring& arguments)
    {
        // The program path is quoted so that a space in it does not split it. The line lives in a
        // writable string because CreateProcessW may modify the buffer it is given.
        std::wstring commandLine = L"\"" + WideFromUtf8(program).value() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(WideFromUtf8(program).value().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &startup, &m_process))
            throw std::runtime_error("cannot start " + program);
        ::WaitForInputIdle(m_process.hProcess, 10000);
    }
    // A wait of zero only asks whether the process still runs. That is the case when a failed
    // ASSERT left the test early; closing the handles alone would leave the process running.
    ~RunningProgram()
    {
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_process.hProcess, 1);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The program's visible top-level window with this caption, waiting up to 10 s.
    HWND Window(const wchar_t* caption) const
    {
        // 200 looks with 50 ms between them make up the 10 s. Each look enumerates afresh, since
        // the window may be created or shown between two of them.
        for (int attempt = 0; attempt < 200; ++attempt) {
            Search search{m_process.dwProcessId, caption, nullptr};
            ::EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr)
                return search.found;
            ::Sleep(50);
        }
        return nullptr;
    }
    // Waits up to 10 s because the closing messages are posted and return before the program has
    // handled them; false means it was still running then.
    bool Ended() const { return ::WaitForSingleObject(m_process.hProcess, 10000) == WAIT_OBJECT_0; }

private:
    struct Search {
        DWORD process;
        const wchar_t* caption;
        HWND found;
    };
    // Called by EnumWindows for each top-level window. Returning FALSE stops the enumeration at
    // the first match, so the search holds that window; TRUE moves on to the next one.
    static BOOL CALLBACK Match(HWND window, LPARAM data)
    {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        wchar_t caption[64] = {};
        ::GetWindowTextW(window, caption, 64);
        // The std::wstring on the left makes this compare characters, not two pointers.
        if (process == search->process && ::IsWindowVisible(window) && std::wstring(caption) == search->caption) {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }

    PROCESS_INFORMATION m_process{};
};

TEST(StartupWin32Test, ShowsTheDialogWhateverTheArgumentsAndEndsWithIt)
{
    for (const wchar_t* arguments : {L"", L"--help C:\\nothing.bin /x"}) {
        RunningProgram program(kProgram, arguments);
        const HWND dialog = program.Window(L"Bramblet");
        ASSERT_NE(dialog, nullptr) << "no dialog for arguments \"" << Utf8FromWide(arguments) << "\"";
        EXPECT_NE(::GetDlgItem(dialog, IDC_STATUS_LIST), nullptr);
        ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(program.Ended());
    }
}

// Returns at most 1023 characters; an empty field gives an empty string.
std::wstring FieldText(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

// A dump dropped onto Bramblet.exe arrives as its one argument: it is the source.
TEST(StartupWin32Test, OneArgumentIsTheSourceAsIfPicked)
{
    ScratchDir scratch;
    // The space in the folder name shows whether a quoted path arrives as one argument.
    fs::create_directory(PathFromUtf8(scratch / "my dumps"));
    WriteBytes(scratch / "my dumps/camera.bin", Bytes(10, 1));
    const std::wstring dump = WideFromUtf8(scratch / "my dumps/camera.bin").value();
    struct Case {
        std::wstring argument;
        std::wstring destination;
        bool patchEnabled;
    };
    // An existing file fills the destination with its own name plus ".new" and enables the OK
    // button. A missing one still shows as the source, but the destination stays empty and the
    // button disabled.
    for (const Case& c : {Case{dump, dump + L".new", true}, Case{L"C:\\no such\\dump.bin", L"", false}}) {
        RunningProgram program(kProgram, L"\"" + c.argument + L"\"");
        const HWND dialog = program.Window(L"Bramblet");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(FieldText(dialog, IDC_SOURCE_FILE), c.argument);
        EXPECT_EQ(FieldText(dialog, IDC_DEST_FILE), c.destination);
        EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dialog, IDOK)) != FALSE, c.patchEnabled);
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(program.Ended());
    }
}

TEST(StartupWin32Test, RenamedExecutableCaptionsItsMessageBoxesWithTheNewName)
{
    // Declared before the program and so destroyed after it: the process has ended before the
    // directory object holding its executable goes.
    ScratchDir scratch;
    const std::string renamed = scratch / "Stampless.exe";
    fs::copy_file(PathFromUtf8(kProgram), PathFromUtf8(renamed));
    RunningProgram program(renamed, L"");
    const HWND dialog = program.Window(L"Bramblet");
    ASSERT_NE(dialog, nullptr);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);  // F1: no help file, a message box says so
    // The dialog keeps its caption under the new file name; only the message box takes
    // "Stampless", which also tells the two windows apart.
    const HWND box = program.Window(L"Stampless");
    // EXPECT, not ASSERT, so that the dialog is still closed and the exit still checked when no
    // box appears.
    EXPECT_NE(box, nullptr);
    if (box != nullptr)
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(program.Ended());
}

}  // namespace
