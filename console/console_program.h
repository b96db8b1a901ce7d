#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The arguments after the program name, in UTF-8. From here on an interrupt
// removes the temporary copies of files being created (interrupt_cleanup.h).
std::vector<std::string> StartConsoleProgram(int argc, char** argv);

// Writes `text` (UTF-8) to `stream`. A Windows console gets it as UTF-16
// (WriteConsoleW), so that every name shows whatever the console's code page;
// pipes, files and POSIX terminals get the UTF-8 bytes.
void WriteText(std::FILE* stream, std::string_view text);

// True when `stream` is a terminal (a console on Windows) that a person can
// answer a question on.
bool IsTerminal(std::FILE* stream);
