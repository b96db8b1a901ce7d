#include "system_texts.h"

#include <cerrno>
#include <cstring>

std::string MissingFileText()
{
    return std::strerror(ENOENT);
}
