// The main dialog as Windows' dialog manager runs it from the linked
// template, driven in-process through its real controls.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "article_address.h"
#include "dialog_cases.h"
#include "dump_builder.h"
#include "file_bytes.h"
#include "import_seam.h"
#include "modal_watch.h"
#include "system_error_win32.h"
#include "utf8_path.h"
#include "wide_text_win32.h"
#include "window_fixture_win32.h"
#include "window_render.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class MainDialogWin32Test : public Win32DialogTest {
protected:
    std::string MakeDump(const std::string& name)
    {
        DumpLayout layout;
        layout.signatureOffset = 5000;
        layout.size = 1 << 16;  // a whole chip: no hint after the verdict
        const std::string path = scratch / name;
        WriteDump(layout, path);
        return path;
    }

    // Presses "Patch!" and answers the overwrite question, if one comes, with `answer`.
    std::vector<MessageBoxSeen> PatchAnswering(int answer)
    {
        std::vector<MessageBoxSeen> questions;
        ModalWatch watch([&](HWND box) {
            questions.push_back(ReadMessageBox(box));
            Click(box, answer);
        });
        Click(Dialog(), IDOK);
        return questions;
    }

    const Lines kSuccess = {
        "Searching for a known pattern of 32 bytes...",
        "Found pattern at offset 0x1388",
        "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...",
        "Data successfully patched!",
    };
};

TEST_F(MainDialogWin32Test, StartsEmptyWithPatchDisabledAndItsTextsInPlace)
{
    EXPECT_EQ(TextOf(Dialog(), IDC_SOURCE_FILE), "");
    EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), "");
    EXPECT_TRUE(IsEnabled(Dialog(), IDC_DEST_FILE));
    EXPECT_FALSE(IsEnabled(Dialog(), IDOK));
    EXPECT_TRUE(IsEnabled(Dialog(), IDCANCEL));
    EXPECT_EQ(::SendDlgItemMessageW(Dialog(), IDC_MULTIPLE_FONTS, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    const HWND list = ::GetDlgItem(Dialog(), IDC_STATUS_LIST);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(::SendMessageW(reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0),
              1) << "one column";
    EXPECT_TRUE(::GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
    RECT client{};
    ::GetClientRect(list, &client);
    EXPECT_EQ(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), client.right - client.left);

    wchar_t caption[64] = {};
    ::GetWindowTextW(Dialog(), caption, 64);
    EXPECT_STREQ(caption, L"Bramblet");
    EXPECT_EQ(TextOf(Dialog(), IDC_TITLE), "The Kestrune Patcher (V. 1.3.1)");
    EXPECT_NE(TextOf(Dialog(), IDC_THANKS), "Static");
    EXPECT_EQ(TextOf(Dialog(), IDC_LINK), ARTICLE_ADDRESS);
    const std::string description = TextOf(Dialog(), IDC_DESCRIPTION);
    EXPECT_EQ(description.size(), 256u);
    EXPECT_TRUE(description.ends_with("(camera has a SunPlus processor).\n I hope someone finds it useful."));
    RenderToPng(Dialog(), RenderPath("main-dialog-win32.png"));
}

TEST_F(MainDialogWin32Test, OpensCentredAndDragsItsOwnIcon)
{
    RECT window{};
    ::GetWindowRect(Dialog(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(Dialog(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    EXPECT_NEAR(window.left + window.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(window.top + window.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);

    const auto icon = ::SendMessageW(Dialog(), WM_GETICON, ICON_BIG, 0);
    EXPECT_NE(icon, 0);
    EXPECT_EQ(::SendMessageW(Dialog(), WM_GETICON, ICON_SMALL, 0), icon);
    EXPECT_EQ(::SendMessageW(Dialog(), WM_QUERYDRAGICON, 0, 0), icon);
}

// The place of control `id` in the dialog's client area.
RECT PlaceOf(HWND dialog, int id)
{
    RECT place{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &place);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

TEST_F(MainDialogWin32Test, FrameNeverShrinksBelowTheTemplateButGrows)
{
    RECT opened{};
    ::GetWindowRect(Dialog(), &opened);
    const LONG width = opened.right - opened.left;
    const LONG height = opened.bottom - opened.top;
    const RECT patch = PlaceOf(Dialog(), IDOK);

    MINMAXINFO limits{};
    ::SendMessageW(Dialog(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, width);
    EXPECT_EQ(limits.ptMinTrackSize.y, height);

    // Dragged smaller, as the sizing frame asks for it.
    ::SetWindowPos(Dialog(), nullptr, 0, 0, width / 2, height / 2, SWP_NOMOVE | SWP_NOZORDER);
    RECT now{};
    ::GetWindowRect(Dialog(), &now);
    EXPECT_EQ(now.right - now.left, width);
    EXPECT_EQ(now.bottom - now.top, height);

    ::SetWindowPos(Dialog(), nullptr, 0, 0, width + 100, height + 80, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(Dialog(), &now);
    EXPECT_EQ(now.right - now.left, width + 100);
    EXPECT_EQ(now.bottom - now.top, height + 80);
    const RECT grown = PlaceOf(Dialog(), IDOK);
    EXPECT_EQ(grown.left, patch.left);
    EXPECT_EQ(grown.top, patch.top);
}

class DefaultDestinationWin32Test : public MainDialogWin32Test,
                                    public ::testing::WithParamInterface<DefaultDestinationCase> {};

TEST_P(DefaultDestinationWin32Test, FollowsTheSourceName)
{
    const DefaultDestinationCase& c = GetParam();
    const std::string source = scratch / c.source;
    if (c.exists && c.folder)
        fs::create_directory(PathFromUtf8(source));
    else if (c.exists)
        WriteBytes(source, Bytes(10, 1));
    Name(source, c.destination);
    const std::string expected = *c.expected == '\0' ? std::string() : scratch / c.expected;
    EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), *c.destination != '\0' ? std::string(c.destination) : expected);
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultDestinationWin32Test, ::testing::ValuesIn(kDefaultDestinationCases));

class FollowingWin32Test : public MainDialogWin32Test, public ::testing::WithParamInterface<FollowingCase> {
protected:
    void Edit(const NameStep& step)
    {
        const int id = step.field == NameField::Source ? IDC_SOURCE_FILE : IDC_DEST_FILE;
        const std::string name = scratch / step.name;
        switch (step.edit) {
        case NameEdit::Type: {
            const std::string typed = TextOf(Dialog(), id);
            ASSERT_TRUE(name.starts_with(typed)) << typed;
            // One key at a time; no key may land in a disabled field.
            for (const char key : name.substr(typed.size())) {
                ASSERT_TRUE(IsEnabled(Dialog(), id));
                TypeKeys(Dialog(), id, std::string(1, key));
            }
            break;
        }
        case NameEdit::Set:
            TypeInto(Dialog(), id, name);
            break;
        case NameEdit::Empty:
            EmptyByKeys(Dialog(), id);
            break;
        }
    }
};

TEST_P(FollowingWin32Test, DestinationFollowsTheSourceUntilTheUserNamesIt)
{
    fs::create_directory(PathFromUtf8(scratch / "d"));
    for (const char* file : {"cam", "cam.bin", "multi.bin", "dump.bin.brn", "d/cam.bin"})
        WriteBytes(scratch / file, Bytes(10, 1));
    for (const NameStep& step : GetParam().steps) {
        SCOPED_TRACE(step.name);
        Edit(step);
        EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), *step.destination == '\0' ? std::string() : scratch / step.destination);
        EXPECT_EQ(IsEnabled(Dialog(), IDOK), step.patchEnabled);
        EXPECT_TRUE(IsEnabled(Dialog(), IDC_DEST_FILE));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FollowingWin32Test, ::testing::ValuesIn(kFollowingCases),
                         [](const auto& info) { return std::string(info.param.what); });

// After an emptied destination takes the default again, the next key replaces it.
TEST_F(MainDialogWin32Test, KeyAfterTheReturnedDefaultReplacesIt)
{
    const std::string source = scratch / "cam.bin";
    WriteBytes(source, Bytes(10, 1));
    TypeInto(Dialog(), IDC_SOURCE_FILE, source);
    EmptyByKeys(Dialog(), IDC_DEST_FILE);
    ASSERT_EQ(TextOf(Dialog(), IDC_DEST_FILE), source + ".new");
    ::SendDlgItemMessageW(Dialog(), IDC_DEST_FILE, WM_CHAR, L'o', 1);
    EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), "o");
}

TEST_F(MainDialogWin32Test, StartSourceIsSetAsABrowseButtonSetsIt)
{
    dialog.DestroyWindow();
    const std::string source = MakeDump("cam.bin");
    dialog.SetStartSource(CString(WideFromUtf8(source).value()));
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(TextOf(Dialog(), IDC_SOURCE_FILE), source);
    EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), source + ".new");
    EXPECT_TRUE(IsEnabled(Dialog(), IDOK));
}

class PatchStateWin32Test : public MainDialogWin32Test, public ::testing::WithParamInterface<PatchStateCase> {};

TEST_P(PatchStateWin32Test, FollowsBothNames)
{
    const PatchStateCase& c = GetParam();
    const std::string existing = scratch / "cam.bin";
    WriteBytes(existing, Bytes(10, 1));
    const std::string folder = scratch / "dumps";
    fs::create_directory(PathFromUtf8(folder));
    const std::string source = c.source;
    TypeInto(Dialog(), IDC_DEST_FILE, c.destination);
    TypeInto(Dialog(), IDC_SOURCE_FILE, source == "EXISTING" ? existing : source == "FOLDER" ? folder : source);
    TypeInto(Dialog(), IDC_DEST_FILE, c.destination);
    EXPECT_EQ(IsEnabled(Dialog(), IDOK), c.patchEnabled);
    EXPECT_EQ(IsEnabled(Dialog(), IDC_DEST_FILE), c.destinationEnabled);
}

INSTANTIATE_TEST_SUITE_P(Names, PatchStateWin32Test, ::testing::ValuesIn(kPatchStateCases));

TEST_F(MainDialogWin32Test, PatchRunsTheWholePatchAndHandsTheFocusToExit)
{
    const std::string source = MakeDump("cam.bin");
    TypeInto(Dialog(), IDC_SOURCE_FILE, source);
    ASSERT_EQ(TextOf(Dialog(), IDC_DEST_FILE), source + ".new");

    EXPECT_TRUE(PatchAnswering(IDYES).empty()) << "no question for a new destination";
    EXPECT_EQ(StatusLines(Dialog()), kSuccess);
    EXPECT_FALSE(IsEnabled(Dialog(), IDOK));
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(Dialog(), IDCANCEL));
    EXPECT_TRUE(ReadBytes(source + ".new") == PatchedCopy(ReadBytes(source), 5000, FontMode::SingleFont));
    EXPECT_TRUE(::IsWindowVisible(Dialog())) << "Patch! never closes the dialog";
    RenderToPng(Dialog(), RenderPath("main-dialog-patched-win32.png"));

    // The next change of a name clears the log and decides anew.
    TypeInto(Dialog(), IDC_DEST_FILE, source + ".other");
    EXPECT_TRUE(StatusLines(Dialog()).empty());
    EXPECT_TRUE(IsEnabled(Dialog(), IDOK));
}

TEST_F(MainDialogWin32Test, OverwriteQuestionIsCaptionedWithTheApplicationNameAndFollowed)
{
    const std::string source = MakeDump("cam.bin");
    const std::string destination = scratch / "out.bin";
    WriteBytes(destination, {'o', 'l', 'd'});
    Name(source, destination);

    const std::vector<MessageBoxSeen> declined = PatchAnswering(IDNO);
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_EQ(declined[0].caption, L"Bramblet");
    EXPECT_EQ(Utf8FromWide(declined[0].text),
              "The Destination File '" + destination + "' already exists. Do you want to overerite it?");
    EXPECT_TRUE(declined[0].hasYes && declined[0].hasNo);
    EXPECT_EQ(StatusLines(Dialog()), Lines{"Destination file exists. Process ABORTED by user"});
    EXPECT_EQ(ReadBytes(destination), (Bytes{'o', 'l', 'd'}));

    ASSERT_EQ(PatchAnswering(IDYES).size(), 1u);
    Lines expected = {"Destination file exists. User confirmed Overwrite"};
    expected.insert(expected.end(), kSuccess.begin(), kSuccess.end());
    EXPECT_EQ(StatusLines(Dialog()), expected);
    EXPECT_TRUE(ReadBytes(destination) == PatchedCopy(ReadBytes(source), 5000, FontMode::SingleFont));
}

// The source spelled otherwise is still the open source: it is refused by
// its identity, before the question and the search.
TEST_F(MainDialogWin32Test, DestinationNamingTheSourceFailsAndLeavesItUnchanged)
{
    const std::string source = MakeDump("cam.bin");
    const Bytes original = ReadBytes(source);
    const std::string destination = scratch / "CAM.BIN";
    Name(source, destination);

    EXPECT_TRUE(PatchAnswering(IDYES).empty()) << "no question";
    EXPECT_EQ(StatusLines(Dialog()),
              (Lines{"Open destination file: " + destination + ": it is the source file, which is open for reading",
                     "Patch FAILED"}));
    EXPECT_EQ(ReadBytes(source), original);
    EXPECT_TRUE(IsEnabled(Dialog(), IDOK)) << "no verdict: Patch! stays as it was";
}

// A disk that fills up in the middle of a run, as every write of the file
// layer reports it: the window shows the error in a message box that names
// the file, keeps the lines so far and goes on; no partial file is left and
// the old destination stays.
BOOL WINAPI WriteToAFullDisk(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    if (written != nullptr)
        *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

TEST_F(MainDialogWin32Test, AFullDiskIsShownInAMessageBoxAndTheWindowGoesOn)
{
    const std::string source = MakeDump("cam.bin");
    const Bytes original = ReadBytes(source);
    const std::string destination = scratch / "out.bin";
    WriteBytes(destination, {'o', 'l', 'd'});
    Name(source, destination);

    std::vector<MessageBoxSeen> boxes;
    {
        const ImportSeam full("KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(&WriteToAFullDisk));
        ModalWatch watch([&](HWND box) {
            boxes.push_back(ReadMessageBox(box));
            Click(box, boxes.size() == 1 ? IDYES : IDOK);
        });
        Click(Dialog(), IDOK);
    }

    ASSERT_EQ(boxes.size(), 2u) << "the overwrite question, then the error";
    EXPECT_EQ(boxes[1].caption, L"Bramblet");
    EXPECT_EQ(Utf8FromWide(boxes[1].text), destination + ": write failed: " + SystemErrorText(ERROR_DISK_FULL));
    EXPECT_EQ(StatusLines(Dialog()),
              (Lines{"Destination file exists. User confirmed Overwrite", "Searching for a known pattern of 32 bytes...",
                     "Found pattern at offset 0x1388",
                     "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)..."}));
    EXPECT_TRUE(::IsWindowVisible(Dialog()));
    EXPECT_TRUE(IsEnabled(Dialog(), IDOK)) << "no verdict: Patch! stays as it was";
    EXPECT_EQ(ReadBytes(destination), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(source), original);
    EXPECT_EQ(FolderEntries(Utf8FromPath(scratch.Path())), (std::vector<std::string>{"cam.bin", "out.bin"}));

    // The window goes on: the next run patches.
    ASSERT_EQ(PatchAnswering(IDYES).size(), 1u);
    EXPECT_TRUE(ReadBytes(destination) == PatchedCopy(original, 5000, FontMode::SingleFont));
}

// The same on a real full disk: a tmpfs of two pages that full_disk_win32.sh
// mounts and names, as a folder of drive Z:, in BRAMBLET_FULL_DISK_FOLDER.
TEST_F(MainDialogWin32Test, ARealFullDiskIsShownInAMessageBoxAndTheWindowGoesOn)
{
    const char* fullDisk = std::getenv("BRAMBLET_FULL_DISK_FOLDER");
    if (fullDisk == nullptr || *fullDisk == '\0')
        GTEST_SKIP() << "needs a small full disk: the full_disk_win32 test mounts one and runs this test on it";
    const std::string source = MakeDump("cam.bin");
    const Bytes original = ReadBytes(source);
    const std::string destination = std::string(fullDisk) + "\\out.bin";
    Name(source, destination);

    std::vector<MessageBoxSeen> boxes;
    {
        ModalWatch watch([&](HWND box) {
            boxes.push_back(ReadMessageBox(box));
            Click(box, IDOK);
        });
        Click(Dialog(), IDOK);
    }

    ASSERT_EQ(boxes.size(), 1u) << "no question for a new destination, then the error";
    const std::string text = Utf8FromWide(boxes[0].text);
    EXPECT_TRUE(text.starts_with(destination + ": ")) << text;
    EXPECT_NE(text.find(SystemErrorText(ERROR_DISK_FULL)), std::string::npos) << text;
    const Lines lines = StatusLines(Dialog());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Data successfully patched!"), 0);
    EXPECT_TRUE(::IsWindowVisible(Dialog()));
    EXPECT_TRUE(IsEnabled(Dialog(), IDOK)) << "no verdict: Patch! stays as it was";
    EXPECT_TRUE(FolderEntries(fullDisk).empty()) << "nothing of the unfinished copy is left";
    EXPECT_EQ(ReadBytes(source), original);

    // The window goes on: the next run, onto a disk with room, patches.
    const std::string roomy = scratch / "out.bin";
    TypeInto(Dialog(), IDC_DEST_FILE, roomy);
    ASSERT_TRUE(PatchAnswering(IDYES).empty());
    EXPECT_EQ(StatusLines(Dialog()), kSuccess);
    EXPECT_TRUE(ReadBytes(roomy) == PatchedCopy(original, 5000, FontMode::SingleFont));
}

TEST_F(MainDialogWin32Test, TheCheckBoxSelectsMultipleFontsWithoutClearingTheLog)
{
    const std::string source = MakeDump("cam.bin");
    TypeInto(Dialog(), IDC_SOURCE_FILE, source);
    Click(Dialog(), IDOK);
    ASSERT_EQ(StatusLines(Dialog()).size(), 4u);
    Click(Dialog(), IDC_MULTIPLE_FONTS);
    EXPECT_EQ(::SendDlgItemMessageW(Dialog(), IDC_MULTIPLE_FONTS, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(StatusLines(Dialog()).size(), 4u);
    EXPECT_FALSE(IsEnabled(Dialog(), IDOK));

    TypeInto(Dialog(), IDC_DEST_FILE, scratch / "multiple.bin");
    Click(Dialog(), IDOK);
    EXPECT_EQ(StatusLines(Dialog()), (Lines{"Searching for a known pattern of 52 bytes...", "No data found to patch!",
                                            "Patch FAILED",
                                            "Hint: the dump holds the single-font signature: untick Patch Multiple Fonts"}));
}

class HintWin32Test : public MainDialogWin32Test, public ::testing::WithParamInterface<HintCase> {};

TEST_P(HintWin32Test, ListsWhatExplainsTheMissingSignatureAfterTheRun)
{
    const HintCase& c = GetParam();
    const std::string source = scratch / "cam.bin";
    WriteHintSource(c, source, scratch / "dump.bin");
    TypeInto(Dialog(), IDC_SOURCE_FILE, source);
    if (c.multipleFonts)
        Click(Dialog(), IDC_MULTIPLE_FONTS);
    Click(Dialog(), IDOK);
    EXPECT_EQ(StatusLines(Dialog()), c.lines);
    EXPECT_FALSE(fs::exists(PathFromUtf8(source + ".new")));
}

INSTANTIATE_TEST_SUITE_P(Sources, HintWin32Test, ::testing::ValuesIn(kHintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the dialog manager makes of a key pressed in the source field
// (IsDialogMessageW, as a message loop calls it).
bool PressKey(HWND dialog, UINT key)
{
    MSG message{};
    message.hwnd = ::GetDlgItem(dialog, IDC_SOURCE_FILE);
    message.message = WM_KEYDOWN;
    message.wParam = key;
    return ::IsDialogMessageW(dialog, &message) != FALSE;
}

TEST_F(MainDialogWin32Test, EnterStartsARunAndNeverClosesTheDialog)
{
    const std::string source = MakeDump("cam.bin");
    TypeInto(Dialog(), IDC_SOURCE_FILE, source);
    EXPECT_TRUE(PressKey(Dialog(), VK_RETURN));
    EXPECT_EQ(StatusLines(Dialog()), kSuccess);
    EXPECT_EQ(dialog.GetEndCode(), 0);
    EXPECT_TRUE(::IsWindowVisible(Dialog()));

    EXPECT_TRUE(PressKey(Dialog(), VK_ESCAPE));
    EXPECT_EQ(dialog.GetEndCode(), IDCANCEL);
}

// The cursors the program asks for, in order; the screen's cursor stays as it is.
std::vector<HCURSOR> g_cursorsSet;

HCURSOR WINAPI RecordCursor(HCURSOR cursor)
{
    g_cursorsSet.push_back(cursor);
    return nullptr;
}

TEST_F(MainDialogWin32Test, ARunHoldsTheWaitCursorFromStartToEnd)
{
    TypeInto(Dialog(), IDC_SOURCE_FILE, MakeDump("cam.bin"));
    const ImportSeam cursor("USER32.dll", "SetCursor", reinterpret_cast<void*>(&RecordCursor));
    g_cursorsSet.clear();
    Click(Dialog(), IDOK);
    ASSERT_EQ(StatusLines(Dialog()), kSuccess);
    EXPECT_EQ(g_cursorsSet, (std::vector<HCURSOR>{::LoadCursorW(nullptr, IDC_WAIT), ::LoadCursorW(nullptr, IDC_ARROW)}));
}

struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wParam;
};

class CloseWin32Test : public MainDialogWin32Test, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWin32Test, EndsTheDialogWithCancel)
{
    ::SendMessageW(Dialog(), GetParam().message, GetParam().wParam, 0);
    ProcessPostedMessages();
    EXPECT_EQ(dialog.GetEndCode(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseWin32Test,
                         ::testing::Values(CloseCase{"Exit", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
                                           CloseCase{"CloseBox", WM_SYSCOMMAND, SC_CLOSE},
                                           CloseCase{"AltF4", WM_CLOSE, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

BOOL CALLBACK FindShownDialog(HWND window, LPARAM found)
{
    if (!::IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Presses Escape in the modal main dialog, this thread's one window, once it shows.
VOID CALLBACK PressEscapeInTheDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindShownDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr)
        return;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(::GetDlgItem(dialog, IDC_SOURCE_FILE), WM_KEYDOWN, VK_ESCAPE, 0);
}

// The keys of a modal run arrive through the dialog manager: Escape is Exit.
TEST(MainDialogModalWin32Test, EscapeEndsTheModalRunWithCancel)
{
    CWinApp app;
    app.SetModulePath(CString(L"C:\\Bramblet.exe"));
    CBrambletDlg dialog;
    app.m_pMainWnd = &dialog;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &PressEscapeInTheDialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "the window is gone after the modal run";
}

TEST_F(MainDialogWin32Test, LongLinesAreNotWrappedAndAppendingDoesNotScroll)
{
    const HWND list = ::GetDlgItem(Dialog(), IDC_STATUS_LIST);
    for (int i = 0; i < 30; ++i)
        dialog.AppendStatus(std::wstring(300, L'x').c_str());
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 30);
    EXPECT_EQ(::SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(StatusLines(Dialog())[0], std::string(300, 'x'));
}

// The link opens the article through the shell; the shell is a stand-in here.
struct ShellRequest {
    std::wstring verb;
    std::wstring file;
    bool hasOwner;
    int show;
};
std::vector<ShellRequest> g_shellRequests;

HINSTANCE WINAPI RecordShellRequest(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show)
{
    g_shellRequests.push_back({verb, file, owner != nullptr, show});
    return reinterpret_cast<HINSTANCE>(33);
}

TEST_F(MainDialogWin32Test, LinkIsUnderlinedShowsTheHandAndOpensTheArticleOnAClick)
{
    const ImportSeam shell("SHELL32.dll", "ShellExecuteW", reinterpret_cast<void*>(&RecordShellRequest));
    g_shellRequests.clear();
    const HWND link = ::GetDlgItem(Dialog(), IDC_LINK);
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(link, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfUnderline, 1);

    ::SetCursor(nullptr);
    ::SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));

    ::SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_EQ(g_shellRequests.size(), 1u);
    EXPECT_EQ(g_shellRequests[0].verb, L"open");
    EXPECT_EQ(Utf8FromWide(g_shellRequests[0].file), ARTICLE_ADDRESS);
    EXPECT_FALSE(g_shellRequests[0].hasOwner);
    EXPECT_EQ(g_shellRequests[0].show, SW_SHOW);

    // Released away from the link: no click.
    ::SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(-20, -20));
    EXPECT_EQ(g_shellRequests.size(), 1u);
}

// The file chooser is a stand-in that records the request and picks a file.
struct FileRequest {
    std::wstring filter;  // with its NULs
    std::wstring title;
    DWORD flags;
};
std::vector<FileRequest> g_fileRequests;
std::wstring g_chosenFile;

BOOL WINAPI ChooseFile(OPENFILENAMEW* request)
{
    const wchar_t* end = request->lpstrFilter;
    while (*end != L'\0' || *(end + 1) != L'\0')
        ++end;
    g_fileRequests.push_back({std::wstring(request->lpstrFilter, end + 2), request->lpstrTitle, request->Flags});
    if (g_chosenFile.empty())
        return FALSE;
    g_chosenFile.copy(request->lpstrFile, request->nMaxFile - 1);
    request->lpstrFile[std::min<std::size_t>(g_chosenFile.size(), request->nMaxFile - 1)] = L'\0';
    return TRUE;
}

TEST_F(MainDialogWin32Test, BrowseButtonsAskForAnyFileAndKeepTheFieldOnCancel)
{
    const ImportSeam chooser("COMDLG32.DLL", "GetOpenFileNameW", reinterpret_cast<void*>(&ChooseFile));
    g_fileRequests.clear();
    const std::string source = MakeDump("cam.bin");
    g_chosenFile = WideFromUtf8(source).value();
    Click(Dialog(), IDC_BROWSE_SOURCE);
    EXPECT_EQ(TextOf(Dialog(), IDC_SOURCE_FILE), source);
    EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), source + ".new");

    g_chosenFile.clear();
    Click(Dialog(), IDC_BROWSE_DEST);
    EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), source + ".new");

    ASSERT_EQ(g_fileRequests.size(), 2u);
    const std::wstring allFiles(L"All Files (*.*)\0*.*\0\0", 21);
    EXPECT_EQ(g_fileRequests[0].filter, allFiles);
    EXPECT_EQ(g_fileRequests[0].title, L"Source File");
    EXPECT_EQ(g_fileRequests[1].title, L"Destination File");
    for (const FileRequest& request : g_fileRequests) {
        EXPECT_TRUE(request.flags & OFN_HIDEREADONLY);
        EXPECT_TRUE(request.flags & OFN_NOCHANGEDIR);
        EXPECT_FALSE(request.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT));
    }
}

// The system's own chooser, browsed into the dump's folder and the dump
// picked there: the process's current folder stays where it was, so the
// dump's folder (a USB stick, say) is not held busy until Bramblet ends.
TEST_F(MainDialogWin32Test, APickFromTheRealChooserKeepsTheCurrentFolder)
{
    const std::string source = MakeDump("cam.bin");
    const fs::path before = fs::current_path();
    const fs::path folder = fs::path(PathFromUtf8(source)).parent_path();
    ASSERT_NE(before, folder);
    ModalWatch watch([&](HWND chooser) {
        // The name field: a combo box in the Explorer-style template, an edit control in the older one.
        HWND name = ::GetDlgItem(chooser, cmb13);
        if (name == nullptr)
            name = ::GetDlgItem(chooser, edt1);
        ::SetWindowTextW(name, folder.c_str());  // a folder's name and OK: the chooser goes there
        ::SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ::SetWindowTextW(name, L"cam.bin");
        ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(Dialog(), IDC_BROWSE_SOURCE);

    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(fs::path(PathFromUtf8(TextOf(Dialog(), IDC_SOURCE_FILE))), fs::path(PathFromUtf8(source)));
    EXPECT_EQ(fs::current_path(), before);
}

// Files dropped from Explorer: the system hands WM_DROPFILES to the window
// that accepts files, the dialog, with the point of the drop in its client
// area.
HDROP DropOf(const std::vector<std::string>& files, POINT where)
{
    std::wstring names;
    for (const std::string& file : files)
        names += WideFromUtf8(file).value() + L'\0';
    names += L'\0';
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = where;
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

POINT CentreOf(HWND dialog, int id)
{
    RECT place{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &place);
    POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ::ScreenToClient(dialog, &centre);
    return centre;
}

TEST_F(MainDialogWin32Test, OneDroppedFileNamesTheSourceOrTheDestinationUnderThePointer)
{
    EXPECT_TRUE(::GetWindowLongW(Dialog(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    const std::string dump = MakeDump("camera.bin");
    const std::string other = MakeDump("other.bin");
    struct Case {
        const char* what;
        POINT where;
        std::vector<std::string> files;
        bool accepted;
        std::string source;
        std::string destination;
    };
    const std::vector<Case> cases = {
        {"on the background", POINT{2, 2}, {dump}, true, dump, dump + ".new"},
        {"on a label", CentreOf(Dialog(), IDC_DESCRIPTION), {dump}, true, dump, dump + ".new"},
        {"on the source field", CentreOf(Dialog(), IDC_SOURCE_FILE), {dump}, true, dump, dump + ".new"},
        {"on the destination field", CentreOf(Dialog(), IDC_DEST_FILE), {dump}, true, "", dump},
        {"two files", POINT{2, 2}, {dump, other}, false, "", ""},
        {"two files on a field", CentreOf(Dialog(), IDC_SOURCE_FILE), {dump, other}, false, "", ""},
    };
    for (const Case& drop : cases) {
        Name("", "");
        dialog.AppendStatus(L"earlier line");
        ::SendMessageW(Dialog(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(drop.files, drop.where)), 0);
        EXPECT_EQ(TextOf(Dialog(), IDC_SOURCE_FILE), drop.source) << drop.what;
        EXPECT_EQ(TextOf(Dialog(), IDC_DEST_FILE), drop.destination) << drop.what;
        // A drop is a change of the name: the log is cleared and "Patch!" decided anew.
        EXPECT_EQ(StatusLines(Dialog()).empty(), drop.accepted) << drop.what;
        EXPECT_EQ(IsEnabled(Dialog(), IDOK), !drop.source.empty()) << drop.what;
    }
}

// What the list view asks for when the pointer rests on a line (LVN_GETINFOTIPW).
std::wstring TooltipOf(HWND dialog, int row)
{
    std::wstring text(1024, L'?');
    NMLVGETINFOTIPW request{};
    request.hdr.hwndFrom = ::GetDlgItem(dialog, IDC_STATUS_LIST);
    request.hdr.idFrom = IDC_STATUS_LIST;
    request.hdr.code = LVN_GETINFOTIPW;
    request.pszText = text.data();
    request.cchTextMax = static_cast<int>(text.size());
    request.iItem = row;
    ::SendMessageW(dialog, WM_NOTIFY, IDC_STATUS_LIST, reinterpret_cast<LPARAM>(&request));
    return text.c_str();
}

std::wstring ClipboardText()
{
    std::wstring text;
    if (!::OpenClipboard(nullptr))
        return L"(no clipboard)";
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(::GlobalLock(data));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

TEST_F(MainDialogWin32Test, ALineCutAtTheEdgeShowsInFullAsATooltipAndCtrlCCopiesTheSelectedLines)
{
    const std::wstring longLine = L"Open destination file: C:\\media\\" + std::wstring(300, L'x') +
                                  L"\\camera.bin.new: Access denied.";
    dialog.AppendStatus(L"Searching for a known pattern of 32 bytes...");
    dialog.AppendStatus(longLine.c_str());
    dialog.AppendStatus(L"Patch FAILED");
    const HWND list = ::GetDlgItem(Dialog(), IDC_STATUS_LIST);
    EXPECT_TRUE(::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_INFOTIP);
    EXPECT_EQ(TooltipOf(Dialog(), 0), L"");  // it fits
    EXPECT_EQ(TooltipOf(Dialog(), 1), longLine);

    LVITEMW selected{};
    selected.stateMask = LVIS_SELECTED;
    selected.state = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&selected));
    ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
    ::SetFocus(list);
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    BYTE withControl[256];
    std::copy(std::begin(keys), std::end(keys), withControl);
    withControl[VK_CONTROL] = withControl[VK_LCONTROL] = 0x80;
    ::SetKeyboardState(withControl);
    ::SendMessageW(list, WM_KEYDOWN, 'C', 1);
    ::SendMessageW(list, WM_KEYUP, 'C', 0xC0000001);
    ::SetKeyboardState(keys);
    EXPECT_EQ(ClipboardText(), L"Searching for a known pattern of 32 bytes...\r\nPatch FAILED");
}

}  // namespace
