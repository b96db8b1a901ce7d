#include "default_destination.h"

std::string DefaultDestinationName(const std::string& source)
{
    constexpr std::string_view kBrnSuffix = ".bin.brn";
    constexpr std::size_t kBrnExtension = 4;  // ".brn"
    if (source.ends_with(kBrnSuffix))
        return source.substr(0, source.size() - kBrnExtension);
    return source + ".new";
}
