#include "name_placeholders.h"

#include <utility>

#include "system_texts.h"

std::string ExpandNames(std::string text, const std::string& source, const std::string& destination)
{
    const std::pair<std::string, std::string> placeholders[] = {
        {"{src}", source}, {"{dst}", destination}, {"{missing}", MissingFileText()}};
    for (const auto& [key, value] : placeholders) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}
