#pragma once

#include <string>

#include <windows.h>

// The system's text for an error code (FormatMessageW), as one UTF-8 line.
std::string SystemErrorText(DWORD code);
