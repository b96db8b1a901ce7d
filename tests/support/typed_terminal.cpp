#include "typed_terminal.h"

#include <stdexcept>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

TypedTerminal::TypedTerminal(const std::string& answer) : m_handle(::posix_openpt(O_RDWR | O_NOCTTY))
{
    const int master = static_cast<int>(m_handle);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_path = ::ptsname(master);
    if (::write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
        throw std::runtime_error("cannot type into the pseudo-terminal");
}

TypedTerminal::~TypedTerminal()
{
    ::close(static_cast<int>(m_handle));
}
