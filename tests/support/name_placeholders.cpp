#include "name_placeholders.h"

#include <utility>

std::string ExpandNames(std::string text, const std::string& source, const std::string& destination)
{
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{src}", source}, {"{dst}", destination}}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}
