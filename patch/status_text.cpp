#include "status_text.h"

#include <cinttypes>
#include <cstdio>

namespace status_text {
namespace {

std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%" PRIX64, value);
    return text;
}

std::string Joined(std::string_view head, std::string_view tail)
{
    std::string line(head);
    line += tail;
    return line;
}

}  // namespace

std::string OpenSourceFailed(std::string_view description)
{
    return Joined("Open source file: ", description);
}

std::string OpenDestinationFailed(std::string_view description)
{
    return Joined("Open destination file: ", description);
}

std::string OverwriteQuestion(std::string_view destination)
{
    return Joined("The Destination File '", destination) + "' already exists. Do you want to overerite it?";
}

std::string Searching(std::size_t signatureLength)
{
    return "Searching for a known pattern of " + std::to_string(signatureLength) + " bytes...";
}

std::string FoundPattern(std::uint64_t offset)
{
    return "Found pattern at offset 0x" + Hex(offset);
}

std::string UnexpectedTrailer(std::uint64_t offset)
{
    return "WARNING --> Unexpected data found at 0x" + Hex(offset) + ". Proceed with caution";
}

std::string PatchRange(std::uint64_t start, std::uint64_t end, std::uint64_t nominalLength)
{
    return "Starting to patch data from 0x" + Hex(start) + " to 0x" + Hex(end) + " (" +
           std::to_string(nominalLength) + " bytes)...";
}

std::string LooksAlreadyPatched(std::uint64_t offset)
{
    return "the dump looks already patched: blank font records from offset 0x" + Hex(offset);
}

std::string CheckLooksAlreadyPatched(std::uint64_t offset)
{
    return "Check only: " + LooksAlreadyPatched(offset);
}

}  // namespace status_text
