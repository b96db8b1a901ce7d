#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions at the edge of Windows' UTF-16 calls: the engine's names and
// texts are UTF-8.

// Nothing when `text` is not valid UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
