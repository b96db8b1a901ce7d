#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A resource script (.rc) in the standard syntax, read into the templates and
// strings our window layer builds windows from. Only what the layer needs is
// kept; other resources (VERSIONINFO, manifests, ...) are parsed and skipped.

struct ControlTemplate {
    std::string windowClass;  // "Button", "Static", "Edit", "SysListView32", ...
    std::u16string text;      // caption; empty for ICON controls that name an icon resource
    int iconId = 0;           // ICON controls that name a resource by number or #define
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;           // whole style word, WS_CHILD | WS_VISIBLE included
    std::uint32_t exStyle = 0;
};

struct DialogTemplate {
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::u16string caption;
    int fontPointSize = 0;
    std::u16string fontFace;
    int fontWeight = 0;
    bool fontItalic = false;
    int fontCharset = 0;
    std::vector<ControlTemplate> controls;  // template order
};

struct ResourceScript {
    std::map<int, DialogTemplate> dialogs;
    std::map<int, std::u16string> strings;
    std::map<int, std::string> iconFiles;  // icon id -> file name as written in the script
    std::map<std::string, std::int64_t> defines;
};

class ResourceScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns the text of an included file ("resource.h"), or nullopt when it cannot be found.
using IncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

// Parses `text` (UTF-8). #include "file" goes through `readInclude`; #include <file>
// (system headers) is skipped. Throws ResourceScriptError naming the line on a syntax error.
ResourceScript ParseResourceScript(const std::string& text, const IncludeReader& readInclude);
