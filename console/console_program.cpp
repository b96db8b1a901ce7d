#include "console_program.h"

#include <unistd.h>

#include "interrupt_cleanup.h"

// POSIX hands the arguments over as bytes, and names are bytes: nothing to convert.
std::vector<std::string> StartConsoleProgram(int argc, char** argv)
{
    RemoveTemporaryCopiesOnInterrupt();
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

void WriteText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}
