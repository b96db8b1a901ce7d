#pragma once

#include "wnd.h"

// Performs `verb` ("open") on `file`, a web address, with the desktop's URL
// handler; the address is handed over as one URL, never through a shell.
// Returns a value above 32 on success.
INT_PTR ShellExecuteW(HWND owner, const CString& verb, const CString& file, const CString& parameters,
                      const CString& directory, int show);
