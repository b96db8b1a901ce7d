#pragma once

// A compiled resource file (.res, as windres and rc write it), read into the
// dialog templates, strings and icon groups a window backend builds from.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ControlTemplate {
    std::string windowClass;  // "Button", "Static", "Edit", "SysListView32", ...
    std::u16string text;      // caption; empty when the control names a resource
    int resourceId = 0;       // the icon an ICON control names by number
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;           // whole style word, WS_CHILD | WS_VISIBLE included
    std::uint32_t exStyle = 0;
};

struct DialogTemplate {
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

class ResourceFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CompiledResources {
public:
    static constexpr int kIcon = 3;
    static constexpr int kDialog = 5;
    static constexpr int kString = 6;
    static constexpr int kGroupIcon = 14;

    // Throws ResourceFormatError when `bytes` are not a well-formed .res file.
    explicit CompiledResources(std::vector<std::uint8_t> bytes);

    // The bytes of the resource of numeric type and name, or nullopt.
    std::optional<std::vector<std::uint8_t>> Find(int type, int name) const;

    std::optional<DialogTemplate> Dialog(int id) const;
    std::optional<std::u16string> String(int id) const;
    // The icon group as the bytes of an .ico file, or nullopt.
    std::optional<std::vector<std::uint8_t>> IconFile(int id) const;

private:
    struct Entry {
        std::size_t offset, size;
    };
    std::vector<std::uint8_t> m_bytes;
    std::map<std::pair<int, int>, Entry> m_entries;  // numeric (type, name) only
};

// The dialog template in the bytes of a DLGTEMPLATEEX; throws ResourceFormatError.
DialogTemplate ParseDialogTemplate(const std::vector<std::uint8_t>& bytes);
