#include "name_placeholders.h"

#include "system_texts.h"

namespace {

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string ExpandNames(std::string text, const std::string& source, const std::string& destination)
{
    return ReplacedAll(ReplacedAll(ReplacedAll(std::move(text), "{src}", source), "{dst}", destination), "{missing}",
                       MissingFileText());
}

std::vector<std::string> ExpandNames(std::vector<std::string> texts, const std::string& source,
                                     const std::string& destination)
{
    for (std::string& text : texts)
        text = ExpandNames(std::move(text), source, destination);
    return texts;
}

std::string NamesAsPlaceholders(std::string text, const std::string& source, const std::string& destination)
{
    return ReplacedAll(ReplacedAll(std::move(text), destination, "{dst}"), source, "{src}");
}
