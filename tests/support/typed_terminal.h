#pragma once

#include <cstdint>
#include <string>

// A terminal whose user has already typed `answer` ("\n" ends a line): a
// pseudo-terminal on POSIX, a console on Windows. Path() names it as a
// program's standard input.
class TypedTerminal {
public:
    explicit TypedTerminal(const std::string& answer);
    ~TypedTerminal();
    TypedTerminal(const TypedTerminal&) = delete;
    TypedTerminal& operator=(const TypedTerminal&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::intptr_t m_handle;
    std::string m_path;
};
