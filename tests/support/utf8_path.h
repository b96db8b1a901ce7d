#pragma once

#include <filesystem>
#include <string>

// The engine's names are UTF-8. A std::filesystem::path made from a plain
// std::string reads it in the ANSI code page on Windows, which cannot hold
// every name; made from UTF-8 code units it is the same name everywhere.
inline std::filesystem::path PathFromUtf8(const std::string& name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
