#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Sets the console up for UTF-8 text where that takes a step (Windows), and
// returns the arguments after the program name, in UTF-8.
std::vector<std::string> StartConsoleProgram(int argc, char** argv);

// True when `stream` is a terminal (a console on Windows) that a person can
// answer a question on.
bool IsTerminal(std::FILE* stream);
