/*
 * Indexes a .res file held in memory and decodes single resources from it on request. The
 * constructor walks the entries once, checks their sizes and records offset and size by numeric
 * type and name; Find copies the bytes of one entry, and the dialog, string and icon lookups start
 * from it. Reader does the decoding: it keeps a position in a byte vector it does not own and
 * throws ResourceFormatError rather than read past its end. A resource that is absent gives
 * nullopt, a malformed one throws.
 */
#include "compiled_resources.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT, also part of DS_SHELLFONT
constexpr std::uint16_t kOrdinalMark = 0xFFFF;

std::size_t AlignTo4(std::size_t offset)
{
    // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8 because adding 3 gives 11 and the
    // mask clears the low bits.
    return (offset + 3) & ~std::size_t{3};
}

// Little-endian fields of a byte range, each read checked against its end.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end) : m_bytes(bytes), m_at(at), m_end(end) {}

    std::size_t At() const { return m_at; }
    bool AtEnd() const { return m_at >= m_end; }
    void Seek(std::size_t at)
    {
        if (at > m_end)
            throw ResourceFormatError("a field runs past the end of its resource");
        m_at = at;
    }
    void AlignDword() { Seek(AlignTo4(m_at)); }

    std::uint32_t Unsigned(std::size_t size)
    {
        Need(size);
        std::uint32_t value = 0;
        // The lowest byte comes first: the bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. More than 4
        // bytes would not fit the value.
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(m_bytes[m_at + i]) << (8 * i);
        m_at += size;
        return value;
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Unsigned(1)); }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Unsigned(2)); }
    std::uint32_t Dword() { return Unsigned(4); }
    // The cast brings back the sign: the word 0xFFFF is -1.
    int Short() { return static_cast<std::int16_t>(Word()); }

    std::u16string Text()
    {
        std::u16string text;
        for (char16_t c = static_cast<char16_t>(Word()); c != 0; c = static_cast<char16_t>(Word()))
            text += c;
        return text;
    }

    // A name or class: 0 for none, 0xFFFF and a number, or text.
    struct NameOrOrdinal {
        std::u16string text;
        std::optional<int> ordinal;
    };
    NameOrOrdinal NameOrNumber()
    {
        Need(2);
        // Looks at the first word without moving, since it is either the mark or already the first
        // character of a text, which Text has to read itself. A first word of 0 is an empty text.
        const auto first = static_cast<std::uint16_t>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        if (first == kOrdinalMark) {
            m_at += 2;
            return {{}, Word()};
        }
        return {Text(), std::nullopt};
    }

private:
    void Need(std::size_t size) const
    {
        if (m_at + size > m_end)
            throw ResourceFormatError("a field runs past the end of its resource");
    }

    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at;
    std::size_t m_end;
};

bool SameIgnoringCase(std::string_view first, std::string_view second)
{
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

// The system's classes by their usual names, whether the compiler wrote a
// number or a name in any case ("BUTTON"); class names know no case.
std::string ClassName(const Reader::NameOrOrdinal& windowClass)
{
    static constexpr std::string_view kNamed[] = {"Button", "Edit", "Static", "SysListView32"};
    if (!windowClass.ordinal) {
        const std::string name(windowClass.text.begin(), windowClass.text.end());
        for (const std::string_view usual : kNamed) {
            if (SameIgnoringCase(name, usual))
                return std::string(usual);
        }
        return name;
    }
    switch (*windowClass.ordinal) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    default:
        throw ResourceFormatError("unknown control class " + std::to_string(*windowClass.ordinal));
    }
}

void WriteLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

CompiledResources::CompiledResources(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes))
{
    std::size_t at = 0;
    while (at < m_bytes.size()) {
        Reader header(m_bytes, at, m_bytes.size());
        const std::uint32_t dataSize = header.Dword();
        const std::uint32_t headerSize = header.Dword();
        const Reader::NameOrOrdinal type = header.NameOrNumber();
        const Reader::NameOrOrdinal name = header.NameOrNumber();
        // Checked in this order so that the subtractions cannot wrap: once the header is known to
        // fit, size - at - headerSize is at least 0.
        if (headerSize < 8 || at + headerSize > m_bytes.size() || dataSize > m_bytes.size() - at - headerSize)
            throw ResourceFormatError("a resource runs past the end of the file");
        // Entries with a textual type or name are passed over, and so are empty ones, among them
        // the empty entry a 32-bit .res file starts with. A later entry of the same type and name
        // replaces the earlier one.
        if (type.ordinal && name.ordinal && dataSize > 0)
            m_entries[{*type.ordinal, *name.ordinal}] = {at + headerSize, dataSize};
        // Entries start on multiples of 4, and the padding is not part of dataSize. A header of 32
        // bytes at 0 with 5 bytes of data ends at 37, so the next begins at 40.
        at = AlignTo4(at + headerSize + dataSize);
    }
}

std::optional<std::vector<std::uint8_t>> CompiledResources::Find(int type, int name) const
{
    const auto found = m_entries.find({type, name});
    if (found == m_entries.end())
        return std::nullopt;
    const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(found->second.offset);
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(found->second.size));
}

std::optional<DialogTemplate> CompiledResources::Dialog(int id) const
{
    const auto bytes = Find(kDialog, id);
    if (!bytes)
        return std::nullopt;
    return ParseDialogTemplate(*bytes);
}

std::optional<std::u16string> CompiledResources::String(int id) const
{
    // Strings come in bundles of 16, named by the upper bits of the id plus one.
    const auto bundle = Find(kString, id / 16 + 1);
    // Division rounds towards 0, so ids from -15 to -1 would also lead to bundle 1; they are
    // turned away here.
    if (!bundle || id < 0)
        return std::nullopt;
    Reader reader(*bundle, 0, bundle->size());
    // Each of the 16 strings is a length and that many units without a terminator, so the ones
    // before have to be read to reach the wanted one. Id 35 is bundle 3, index 3. Length 0 marks
    // an id without a string.
    for (int index = 0; index < 16; ++index) {
        const std::size_t length = reader.Word();
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char16_t>(reader.Word());
        if (index == id % 16)
            return length > 0 ? std::optional(text) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> CompiledResources::IconFile(int id) const
{
    const auto group = Find(kGroupIcon, id);
    if (!group)
        return std::nullopt;
    Reader reader(*group, 0, group->size());
    reader.Word();  // reserved
    const std::uint16_t kind = reader.Word();
    const std::uint16_t count = reader.Word();
    if (kind != 1)
        throw ResourceFormatError("icon group " + std::to_string(id) + " is not of icons");

    // An .ico file: the same directory, with file offsets instead of image ids.
    std::vector<std::uint8_t> file;
    WriteLittleEndian(file, 0, 2);
    WriteLittleEndian(file, 1, 2);
    WriteLittleEndian(file, count, 2);
    std::vector<std::vector<std::uint8_t>> images;
    // Image data starts behind the 6-byte header and one 16-byte entry per image: with two images
    // the first lies at 38. The group's own entries are 14 bytes, as they end in a 2-byte id
    // instead of a 4-byte offset.
    std::size_t offset = 6 + 16 * std::size_t{count};
    for (std::uint16_t i = 0; i < count; ++i) {
        for (int field = 0; field < 4; ++field)
            file.push_back(reader.Byte());  // width, height, colours, reserved
        WriteLittleEndian(file, reader.Word(), 2);  // planes
        WriteLittleEndian(file, reader.Word(), 2);  // bits per pixel
        reader.Dword();  // the size the group states; the image's own size counts
        const std::uint16_t imageId = reader.Word();
        auto image = Find(kIcon, imageId);
        if (!image)
            throw ResourceFormatError("icon group " + std::to_string(id) + " names a missing image");
        WriteLittleEndian(file, static_cast<std::uint32_t>(image->size()), 4);
        // The images are appended below in this same order, so adding up their sizes gives the
        // place of each.
        WriteLittleEndian(file, static_cast<std::uint32_t>(offset), 4);
        offset += image->size();
        images.push_back(std::move(*image));
    }
    for (const auto& image : images)
        file.insert(file.end(), image.begin(), image.end());
    return file;
}

DialogTemplate ParseDialogTemplate(const std::vector<std::uint8_t>& bytes)
{
    Reader reader(bytes, 0, bytes.size());
    const std::uint16_t version = reader.Word();
    const std::uint16_t signature = reader.Word();
    if (version != 1 || signature != 0xFFFF)
        throw ResourceFormatError("not an extended dialog template");
    DialogTemplate dialog;
    reader.Dword();  // help id
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    const std::uint16_t count = reader.Word();
    dialog.x = reader.Short();
    dialog.y = reader.Short();
    dialog.cx = reader.Short();
    dialog.cy = reader.Short();
    reader.NameOrNumber();  // menu: none in our dialogs
    reader.NameOrNumber();  // window class: the standard one
    dialog.caption = reader.Text();
    // The font fields exist in the data when this bit is set; reading them otherwise would take
    // the first control for a font.
    if (dialog.style & kSetFont) {
        dialog.fontPointSize = reader.Word();
        dialog.fontWeight = reader.Word();
        dialog.fontItalic = reader.Byte() != 0;
        dialog.fontCharset = reader.Byte();
        dialog.fontFace = reader.Text();
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each control starts on a multiple of 4 counted from the start of the template, while the
        // texts before it can end anywhere.
        reader.AlignDword();
        ControlTemplate control;
        reader.Dword();  // help id
        control.exStyle = reader.Dword();
        control.style = reader.Dword();
        control.x = reader.Short();
        control.y = reader.Short();
        control.cx = reader.Short();
        control.cy = reader.Short();
        // Read as signed, so the 0xFFFFFFFF of a control without an id of its own becomes -1.
        control.id = static_cast<std::int32_t>(reader.Dword());
        control.windowClass = ClassName(reader.NameOrNumber());
        const Reader::NameOrOrdinal text = reader.NameOrNumber();
        control.text = text.text;
        control.resourceId = text.ordinal.value_or(0);
        const std::uint16_t extra = reader.Word();
        // Skips the creation data, whose length was just read; Seek throws when it would leave the
        // template.
        reader.Seek(reader.At() + extra);
        dialog.controls.push_back(std::move(control));
    }
    return dialog;
}
