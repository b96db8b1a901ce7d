#pragma once

#include <string>

#include <windows.h>

// The system's text for an error code, as the file layer puts it into its
// descriptions (FormatMessageW, one line).
std::string SystemMessageText(DWORD code);
