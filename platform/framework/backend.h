#pragma once

// Everything a window backend provides, and all that it provides: the
// framework classes of this folder are written once, on these functions, and
// a backend (platform/qt, platform/win32) defines them and nothing else of
// the window interface.
//
// The framework calls a backend through namespace backend alone, and every
// backend defines all of it: where Windows has a function of the same name,
// the Win32 backend's is that function. Before it stand the functions that
// the dialogs themselves call by their Windows names: on Windows the system
// provides them, on any other system the backend does.

#include <optional>

#include "cstring.h"
#include "win_types.h"

class CDialog;
class CWnd;

#ifndef _WIN32

// The system functions the dialogs call, where Windows does not provide them.

// Fonts.
HFONT CreateFontIndirectW(const LOGFONTW* description);
// Copies the font's description; returns the byte count copied, 0 for no font.
int GetObjectW(HGDIOBJ object, int size, void* out);
BOOL DeleteObject(HGDIOBJ object);

// Icons, cursors and system metrics.
// A shared icon of the module's resources at the standard icon size, never destroyed.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
// A standard cursor (IDC_*) for no module.
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name);
// The cursor of the window whose message is being handled.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int GetSystemMetrics(int index);

// Start-up and the shell.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes);
// Performs `verb` ("open") on `file`; returns a value above 32 on success.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

#endif

namespace backend {

// Windows and their messages, as Windows' functions of these names do them.
// A null window is no window: the calls fail.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies at most `capacity` - 1 characters and a terminator; returns the count copied.
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
int GetWindowTextLengthW(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Returns the window that had the focus.
HWND SetFocus(HWND window);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL UpdateWindow(HWND window);
// Destroys the window and its children.
BOOL DestroyWindow(HWND window);
BOOL EndDialog(HWND dialog, INT_PTR result);
// The window menu; nullptr for a window without one.
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);

// Painting: a device context only while the window handles a real paint.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// Fonts.
HFONT CreateFontIndirectW(const LOGFONTW* description);
BOOL DeleteObject(HGDIOBJ object);

// Windows and the objects their messages go to.

// The object that `window`'s messages go to: the one bound to it, or one the
// backend keeps for a window nobody bound; nullptr for no window.
CWnd* ObjectOf(HWND window);
// Sends `window`'s messages to `object` from now on; false when it cannot.
BOOL Bind(HWND window, CWnd& object);
// Lets `object` go of its window, which keeps its own processing.
void Unbind(CWnd& object);
// The window's own processing of a message: what it did before it was bound.
LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WindowStyle(HWND window);
// `flags` (SWP_*) says how the window frame is to take the change; 0 for not at all.
void SetWindowStyle(HWND window, DWORD style, UINT flags);

// The wait cursor over the whole application; the calls nest.
void BeginWaitCursor();
void EndWaitCursor();

// What assistive technology calls the window; false when the system keeps no name.
BOOL SetAccessibleName(HWND window, const WCHAR* name);
// The tooltip shown while the pointer rests on the window.
void SetToolTipText(HWND window, const WCHAR* text);
// A link to `address` that assistive technology and the keyboard reach; its action is a click.
void ExposeAsLink(HWND window, const WCHAR* address);

// Dialogs from the templates of the resources. Both create the dialog's
// window and its controls, bind `dialog` to it and send it WM_INITDIALOG.
BOOL CreateDialogWindow(CDialog& dialog, UINT templateId, HWND owner);
// Runs the dialog until it ends; returns its end code, or -1 when it cannot be created.
INT_PTR RunModalDialog(CDialog& dialog, UINT templateId, HWND owner);

// The desktop's file chooser; the chosen path, or nothing when the user cancelled.
// `filter` is "Text|pattern|...||"; `options` carries the flags and the title.
std::optional<CString> ChooseFile(HWND owner, BOOL open, const OPENFILENAMEW& options, const CString& filter,
                                  const CString& defaultExtension, const CString& initialName);

// The application's resources.
HINSTANCE ResourceModule();
std::optional<CString> ResourceString(UINT id);

// The application.
// The executable's name without its folder and extension.
CString ModuleBaseName(const CString& modulePath);
// The help file beside the executable, named after it.
CString HelpFilePath(const CString& modulePath);
// Opens the help file; false when it is not there or nothing could open it.
BOOL OpenHelpFile(const CString& path);
// A message box; `caption` nullptr for the program's own name. Returns IDOK, IDYES, IDNO.
int ShowMessageBox(const WCHAR* caption, const WCHAR* text, UINT type);
// Asks the system to start the program again after an update or a crash.
void RegisterForRestart();
// The message loop of a running application; returns its exit code.
int RunMessageLoop();

}  // namespace backend
