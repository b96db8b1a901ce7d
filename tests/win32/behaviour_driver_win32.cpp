// The dialog behaviour tests' driver on Win32, under Wine: the real
// controls worked with the messages a user's typing and clicks become;
// message boxes answered from inside their modal loops; the file chooser
// replaced in the test's import table.
#include <algorithm>
#include <string>

#include <windows.h>
#include <commctrl.h>

#include "dialog_behaviour_driver.h"
#include "dialog_driver_win32.h"
#include "import_seam.h"
#include "modal_watch.h"
#include "resource.h"
#include "wide_text_win32.h"
#include "window_fixture_win32.h"
#include "window_render.h"
#include "winapp.h"

namespace drive {

namespace {

Session* g_session = nullptr;

HWND Handle(const CWnd& dialog)
{
    return dialog.m_hWnd;
}

HWND Window(void* box)
{
    return static_cast<HWND>(box);
}

MessageBoxSeen::Icon IconOf(HWND box)
{
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        ::GetClassNameW(child, className, 16);
        if (::lstrcmpiW(className, L"Static") != 0 || (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        // The system's own icons are shared: the box shows the very handle.
        const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        if (icon == nullptr)
            return MessageBoxSeen::Icon::None;
        if (icon == ::LoadIconW(nullptr, IDI_QUESTION))
            return MessageBoxSeen::Icon::Question;
        if (icon == ::LoadIconW(nullptr, IDI_EXCLAMATION))
            return MessageBoxSeen::Icon::Exclamation;
        return MessageBoxSeen::Icon::Other;
    }
    return MessageBoxSeen::Icon::None;
}

// The file chooser's stand-in: records the request and answers from the session.
BOOL WINAPI ChooseFile(OPENFILENAMEW* request)
{
    FileRequest seen;
    seen.open = true;
    seen.title = Utf8FromWide(request->lpstrTitle != nullptr ? request->lpstrTitle : L"");
    // "Text\0pattern\0...\0\0" as the framework's "Text|pattern|...||".
    if (const wchar_t* filter = request->lpstrFilter) {
        const wchar_t* end = filter;
        while (*end != L'\0' || *(end + 1) != L'\0')
            ++end;
        std::wstring text(filter, end + 2);
        std::replace(text.begin(), text.end(), L'\0', L'|');
        seen.filter = Utf8FromWide(text);
    }
    seen.flags = request->Flags;
    g_session->fileRequests.push_back(seen);
    if (g_session->chosenFiles.empty())
        return FALSE;
    const std::optional<std::string> chosen = g_session->chosenFiles.front();
    g_session->chosenFiles.pop_front();
    if (!chosen)
        return FALSE;
    const std::optional<std::wstring> wide = WideFromUtf8(*chosen);
    const std::wstring name = wide.value_or(std::wstring());
    const std::size_t length = std::min<std::size_t>(name.size(), request->nMaxFile - 1);
    name.copy(request->lpstrFile, length);
    request->lpstrFile[length] = L'\0';
    return TRUE;
}

// The About box holds the credits; a message box does not.
bool IsMessageBox(HWND window)
{
    return ::GetDlgItem(window, IDC_DESCRIPTION) == nullptr;
}

UINT VirtualKey(Key key)
{
    return key == Key::Enter ? VK_RETURN : VK_ESCAPE;
}

}  // namespace

struct Session::Backend {
    explicit Backend(Session& session)
        : watch([this, &session](HWND window) { Answer(session, window); }),
          chooser("COMDLG32.DLL", "GetOpenFileNameW", reinterpret_cast<void*>(&ChooseFile))
    {
        app.SetModulePath(CString(L"C:\\Program Files\\Bramblet\\Bramblet.exe"));
    }

    void Answer(Session& session, HWND window)
    {
        if (onModal && !IsMessageBox(window)) {
            onModal({window});
            return;
        }
        const ::MessageBoxSeen read = ReadMessageBox(window);
        MessageBoxSeen seen;
        seen.caption = Utf8FromWide(read.caption);
        seen.text = Utf8FromWide(read.text);
        seen.yesNo = read.hasYes && read.hasNo;
        seen.ok = read.hasOk;
        seen.icon = IconOf(window);
        session.boxes.push_back(seen);
        int answer = seen.yesNo ? IDNO : IDOK;
        if (!session.answers.empty()) {
            answer = session.answers.front();
            session.answers.pop_front();
        }
        ::Click(window, answer);
    }

    CWinApp app;
    ModalWatch watch;
    ImportSeam chooser;
    std::function<void(ModalBox)> onModal;
};

Session::Session() : backend(std::make_unique<Backend>(*this))
{
    g_session = this;
}

Session::~Session()
{
    g_session = nullptr;
}

bool Session::Show(CDialog& dialog)
{
    backend->app.m_pMainWnd = &dialog;
    ::ShowWindow(Handle(dialog), SW_SHOW);
    ::UpdateWindow(Handle(dialog));
    return ::IsWindowVisible(Handle(dialog)) != FALSE;
}

void WhileModalOpens(Session& session, const std::function<void()>& action, const std::function<void(ModalBox)>& onModal)
{
    session.backend->onModal = onModal;
    action();
    session.backend->onModal = nullptr;
}

std::string CaptionOf(ModalBox box)
{
    wchar_t caption[256] = {};
    ::GetWindowTextW(Window(box.window), caption, 256);
    return Utf8FromWide(caption);
}

std::string TextOf(ModalBox box, int id)
{
    return ::TextOf(Window(box.window), id);
}

void Close(ModalBox box, BoxClose how)
{
    const HWND window = Window(box.window);
    switch (how) {
    case BoxClose::OkButton:
        ::Click(window, IDOK);
        break;
    case BoxClose::Enter:
    case BoxClose::Escape: {
        // Pressed in the box, wherever the keyboard focus is meanwhile.
        MSG message{::GetDlgItem(window, IDOK), WM_KEYDOWN, VirtualKey(how == BoxClose::Enter ? Key::Enter : Key::Escape), 0, 0, {}};
        EXPECT_TRUE(::IsDialogMessageW(window, &message)) << "the dialog manager took the key";
        break;
    }
    case BoxClose::CloseBox:
        ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

namespace {

CDialog* g_modal = nullptr;
const std::function<void()>* g_whenShown = nullptr;

VOID CALLBACK ActWhenShown(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (g_modal == nullptr || g_modal->m_hWnd == nullptr || !::IsWindowVisible(g_modal->m_hWnd))
        return;
    ::KillTimer(nullptr, timer);
    (*g_whenShown)();
}

}  // namespace

INT_PTR RunModal(CDialog& dialog, const std::function<void()>& whenShown)
{
    if (CWinApp* app = AfxGetApp())
        app->m_pMainWnd = &dialog;
    g_modal = &dialog;
    g_whenShown = &whenShown;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &ActWhenShown);
    const INT_PTR result = dialog.DoModal();
    ::KillTimer(nullptr, timer);
    g_modal = nullptr;
    g_whenShown = nullptr;
    return result;
}

void TypeKeys(CWnd& dialog, int id, const std::string& text)
{
    ::TypeKeys(Handle(dialog), id, text);
}

void TypeOverSelection(CWnd& dialog, int id, const std::string& text)
{
    const std::wstring keys = WideFromUtf8(text).value();
    for (const wchar_t key : keys)
        ::SendDlgItemMessageW(Handle(dialog), id, WM_CHAR, key, 1);
}

void EmptyByKeys(CWnd& dialog, int id)
{
    ::EmptyByKeys(Handle(dialog), id);
}

void Click(CWnd& dialog, int id)
{
    ::Click(Handle(dialog), id);
}

// What the dialog manager makes of the key (IsDialogMessageW, as a message loop calls it).
void PressKey(CWnd& dialog, int id, Key key)
{
    MSG message{};
    message.hwnd = ::GetDlgItem(Handle(dialog), id);
    message.message = WM_KEYDOWN;
    message.wParam = VirtualKey(key);
    EXPECT_TRUE(::IsDialogMessageW(Handle(dialog), &message)) << "the dialog manager took the key";
}

void PostKey(CWnd& dialog, int id, Key key)
{
    ::PostMessageW(::GetDlgItem(Handle(dialog), id), WM_KEYDOWN, VirtualKey(key), 0);
}

void PressCloseBox(CWnd& dialog)
{
    ::SendMessageW(Handle(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ProcessEvents()
{
    ProcessPostedMessages();
}

bool IsEnabled(const CWnd& dialog, int id)
{
    return ::IsEnabled(Handle(dialog), id);
}

bool HasFocus(const CWnd& dialog, int id)
{
    return ::GetFocus() == ::GetDlgItem(Handle(dialog), id);
}

std::vector<std::string> StatusLines(const CWnd& dialog)
{
    return ::StatusLines(Handle(dialog));
}

LogShape ShapeOf(const CWnd& dialog)
{
    const HWND list = ::GetDlgItem(Handle(dialog), IDC_STATUS_LIST);
    const auto header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT client{};
    ::GetClientRect(list, &client);
    const LONG style = ::GetWindowLongW(list, GWL_STYLE);
    return {static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)),
            (style & LVS_NOCOLUMNHEADER) == 0,
            static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)),
            static_cast<int>(client.right - client.left),
            static_cast<int>(::SendMessageW(list, LVM_GETTOPINDEX, 0, 0)),
            (style & WS_VSCROLL) != 0};
}

std::vector<MenuEntry> EntriesOf(const CMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (const ::MenuEntry& entry : MenuEntries(menu.m_hMenu))
        entries.push_back({entry.text, entry.id, entry.separator});
    return entries;
}

namespace {

Rect RectOf(const RECT& rect)
{
    return {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
            static_cast<int>(rect.bottom)};
}

}  // namespace

Placement PlacementOf(const CWnd& dialog)
{
    RECT window{};
    ::GetWindowRect(Handle(dialog), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(Handle(dialog), MONITOR_DEFAULTTOPRIMARY), &monitor);
    return {RectOf(window), RectOf(monitor.rcWork), 1, 1};
}

Size SizeOf(const CWnd& dialog)
{
    RECT window{};
    ::GetWindowRect(Handle(dialog), &window);
    return {static_cast<int>(window.right - window.left), static_cast<int>(window.bottom - window.top)};
}

// What the sizing frame asks the window for (WM_GETMINMAXINFO).
Size SmallestSizeOf(const CWnd& dialog)
{
    MINMAXINFO limits{};
    ::SendMessageW(Handle(dialog), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    return {static_cast<int>(limits.ptMinTrackSize.x), static_cast<int>(limits.ptMinTrackSize.y)};
}

// As the sizing frame asks for it.
void Resize(CWnd& dialog, Size size)
{
    ::SetWindowPos(Handle(dialog), nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
}

Point PlaceOf(const CWnd& dialog, int id)
{
    RECT place{};
    ::GetWindowRect(::GetDlgItem(Handle(dialog), id), &place);
    ::MapWindowPoints(nullptr, Handle(dialog), reinterpret_cast<POINT*>(&place), 2);
    return {static_cast<int>(place.left), static_cast<int>(place.top)};
}

bool Render(const CWnd& dialog, const std::string& name)
{
    const RenderedPicture picture = RenderToPng(Handle(dialog), RenderPath(name + "-win32.png"));
    return !picture.bgra.empty();
}

}  // namespace drive
