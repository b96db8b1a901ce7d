/*
 * Reads the text of a Windows resource script into dialogs, strings, icon file names and integer
 * defines. ParseResourceScript first has Preprocessor::Run pull tokens from one Lexer per file
 * into a single list, then lets ScriptParser fill the ResourceScript from it, and last asks the
 * preprocessor for the defines, which need the macros as they stand at the end of the script.
 * TokenCursor and ExpressionReader serve both the #if conditions and the statements. Tokens refer
 * to a shared list of file names by index, from which an error in the script takes the file it
 * names in its ResourceScriptError.
 */
#include "resource_script.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <utility>

// The parser runs in two stages. The preprocessor turns the text (and its
// includes) into one stream of tokens: directives done, inactive blocks dropped,
// macros expanded. The script parser then reads the resource statements from
// that stream. Every token remembers its file and line for error messages.

namespace {

// ---------------------------------------------------------------------------
// Win32 names. Scripts get them from <windows.h> and <commctrl.h>, which we
// skip, so the ones the syntax needs are listed here. They act as a fallback
// for names in expressions; they are not macros (#ifdef does not see them).

struct NamedValue {
    std::string_view name;
    std::int64_t value;
};

// Values are kept in 64 bits, so WS_POPUP is the positive 2147483648 until a style narrows it to
// 32 bits, while IDC_STATIC is a plain -1. An entry also affects how resources are named:
// ReadResourceName takes a bare name found here as a number, one not found as a named resource.
constexpr NamedValue kWin32Constants[] = {
    // Window styles
    {"WS_OVERLAPPED", 0x00000000}, {"WS_TILED", 0x00000000},
    {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_CHILDWINDOW", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_ICONIC", 0x20000000},
    {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_SIZEBOX", 0x00040000},
    {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_TILEDWINDOW", 0x00CF0000},
    {"WS_POPUPWINDOW", 0x80880000},
    // Extended window styles
    {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_NOPARENTNOTIFY", 0x00000004},
    {"WS_EX_TOPMOST", 0x00000008}, {"WS_EX_ACCEPTFILES", 0x00000010},
    {"WS_EX_TRANSPARENT", 0x00000020}, {"WS_EX_MDICHILD", 0x00000040},
    {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_WINDOWEDGE", 0x00000100},
    {"WS_EX_CLIENTEDGE", 0x00000200}, {"WS_EX_CONTEXTHELP", 0x00000400},
    {"WS_EX_LEFT", 0x00000000}, {"WS_EX_RIGHT", 0x00001000},
    {"WS_EX_LTRREADING", 0x00000000}, {"WS_EX_RTLREADING", 0x00002000},
    {"WS_EX_RIGHTSCROLLBAR", 0x00000000}, {"WS_EX_LEFTSCROLLBAR", 0x00004000},
    {"WS_EX_CONTROLPARENT", 0x00010000}, {"WS_EX_STATICEDGE", 0x00020000},
    {"WS_EX_APPWINDOW", 0x00040000}, {"WS_EX_LAYERED", 0x00080000},
    {"WS_EX_NOINHERITLAYOUT", 0x00100000}, {"WS_EX_LAYOUTRTL", 0x00400000},
    {"WS_EX_COMPOSITED", 0x02000000}, {"WS_EX_NOACTIVATE", 0x08000000},
    {"WS_EX_OVERLAPPEDWINDOW", 0x00000300}, {"WS_EX_PALETTEWINDOW", 0x00000188},
    // Dialog styles
    {"DS_ABSALIGN", 0x0001}, {"DS_SYSMODAL", 0x0002}, {"DS_3DLOOK", 0x0004},
    {"DS_FIXEDSYS", 0x0008}, {"DS_NOFAILCREATE", 0x0010}, {"DS_LOCALEDIT", 0x0020},
    {"DS_SETFONT", 0x0040}, {"DS_MODALFRAME", 0x0080}, {"DS_NOIDLEMSG", 0x0100},
    {"DS_SETFOREGROUND", 0x0200}, {"DS_CONTROL", 0x0400}, {"DS_CENTER", 0x0800},
    {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x0048},
    // Static control styles
    {"SS_LEFT", 0x00}, {"SS_CENTER", 0x01}, {"SS_RIGHT", 0x02}, {"SS_ICON", 0x03},
    {"SS_BLACKRECT", 0x04}, {"SS_GRAYRECT", 0x05}, {"SS_WHITERECT", 0x06},
    {"SS_BLACKFRAME", 0x07}, {"SS_GRAYFRAME", 0x08}, {"SS_WHITEFRAME", 0x09},
    {"SS_USERITEM", 0x0A}, {"SS_SIMPLE", 0x0B}, {"SS_LEFTNOWORDWRAP", 0x0C},
    {"SS_OWNERDRAW", 0x0D}, {"SS_BITMAP", 0x0E}, {"SS_ENHMETAFILE", 0x0F},
    {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
    {"SS_TYPEMASK", 0x1F}, {"SS_REALSIZECONTROL", 0x40}, {"SS_NOPREFIX", 0x80},
    {"SS_NOTIFY", 0x0100}, {"SS_CENTERIMAGE", 0x0200}, {"SS_RIGHTJUST", 0x0400},
    {"SS_REALSIZEIMAGE", 0x0800}, {"SS_SUNKEN", 0x1000}, {"SS_EDITCONTROL", 0x2000},
    {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000}, {"SS_WORDELLIPSIS", 0xC000},
    {"SS_ELLIPSISMASK", 0xC000},
    // Button styles
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2},
    {"BS_AUTOCHECKBOX", 0x3}, {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5},
    {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7}, {"BS_USERBUTTON", 0x8},
    {"BS_AUTORADIOBUTTON", 0x9}, {"BS_PUSHBOX", 0xA}, {"BS_OWNERDRAW", 0xB},
    {"BS_SPLITBUTTON", 0xC}, {"BS_DEFSPLITBUTTON", 0xD}, {"BS_COMMANDLINK", 0xE},
    {"BS_DEFCOMMANDLINK", 0xF}, {"BS_TYPEMASK", 0xF},
    {"BS_TEXT", 0x0}, {"BS_LEFTTEXT", 0x20}, {"BS_RIGHTBUTTON", 0x20},
    {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
    {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00},
    {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    // Edit control styles
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4},
    {"ES_UPPERCASE", 0x8}, {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20},
    {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_NOHIDESEL", 0x100},
    {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    // List box, combo box and scroll bar styles
    {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
    {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
    {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
    {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800},
    {"LBS_DISABLENOSCROLL", 0x1000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
    {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3},
    {"CBS_OWNERDRAWFIXED", 0x10}, {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40},
    {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
    {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
    {"CBS_UPPERCASE", 0x2000}, {"CBS_LOWERCASE", 0x4000},
    {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
    // List view styles
    {"LVS_ICON", 0x0000}, {"LVS_REPORT", 0x0001}, {"LVS_SMALLICON", 0x0002},
    {"LVS_LIST", 0x0003}, {"LVS_TYPEMASK", 0x0003}, {"LVS_SINGLESEL", 0x0004},
    {"LVS_SHOWSELALWAYS", 0x0008}, {"LVS_SORTASCENDING", 0x0010},
    {"LVS_SORTDESCENDING", 0x0020}, {"LVS_SHAREIMAGELISTS", 0x0040},
    {"LVS_NOLABELWRAP", 0x0080}, {"LVS_AUTOARRANGE", 0x0100}, {"LVS_EDITLABELS", 0x0200},
    {"LVS_OWNERDRAWFIXED", 0x0400}, {"LVS_ALIGNTOP", 0x0000}, {"LVS_ALIGNLEFT", 0x0800},
    {"LVS_ALIGNMASK", 0x0C00}, {"LVS_OWNERDATA", 0x1000}, {"LVS_NOSCROLL", 0x2000},
    {"LVS_NOCOLUMNHEADER", 0x4000}, {"LVS_NOSORTHEADER", 0x8000},
    // Dialog command ids
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
    {"IDYES", 6}, {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1},
    // Languages
    {"LANG_NEUTRAL", 0x00}, {"LANG_ENGLISH", 0x09}, {"LANG_GERMAN", 0x07},
    {"LANG_FRENCH", 0x0C}, {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_SYS_DEFAULT", 0x02}, {"SUBLANG_ENGLISH_US", 0x01}, {"SUBLANG_ENGLISH_UK", 0x02},
    {"SUBLANG_GERMAN", 0x01}, {"SUBLANG_FRENCH", 0x01},
    // Resource types
    {"RT_CURSOR", 1}, {"RT_BITMAP", 2}, {"RT_ICON", 3}, {"RT_MENU", 4}, {"RT_DIALOG", 5},
    {"RT_STRING", 6}, {"RT_FONTDIR", 7}, {"RT_FONT", 8}, {"RT_ACCELERATOR", 9},
    {"RT_RCDATA", 10}, {"RT_MESSAGETABLE", 11}, {"RT_GROUP_CURSOR", 12},
    {"RT_GROUP_ICON", 14}, {"RT_VERSION", 16}, {"RT_DLGINCLUDE", 17},
    {"RT_PLUGPLAY", 19}, {"RT_VXD", 20}, {"RT_ANICURSOR", 21}, {"RT_ANIICON", 22},
    {"RT_HTML", 23}, {"RT_MANIFEST", 24},
    {"CREATEPROCESS_MANIFEST_RESOURCE_ID", 1}, {"ISOLATIONAWARE_MANIFEST_RESOURCE_ID", 2},
    // Version information
    {"VS_VERSION_INFO", 1}, {"VS_FFI_FILEFLAGSMASK", 0x3F},
    {"VS_FF_DEBUG", 0x01}, {"VS_FF_PRERELEASE", 0x02}, {"VS_FF_PATCHED", 0x04},
    {"VS_FF_PRIVATEBUILD", 0x08}, {"VS_FF_INFOINFERRED", 0x10}, {"VS_FF_SPECIALBUILD", 0x20},
    {"VOS_UNKNOWN", 0x00000000}, {"VOS_DOS", 0x00010000}, {"VOS_OS216", 0x00020000},
    {"VOS_OS232", 0x00030000}, {"VOS_NT", 0x00040000}, {"VOS__BASE", 0x00000000},
    {"VOS__WINDOWS16", 0x00000001}, {"VOS__PM16", 0x00000002}, {"VOS__PM32", 0x00000003},
    {"VOS__WINDOWS32", 0x00000004}, {"VOS_DOS_WINDOWS16", 0x00010001},
    {"VOS_DOS_WINDOWS32", 0x00010004}, {"VOS_NT_WINDOWS32", 0x00040004},
    {"VFT_UNKNOWN", 0}, {"VFT_APP", 1}, {"VFT_DLL", 2}, {"VFT_DRV", 3}, {"VFT_FONT", 4},
    {"VFT_VXD", 5}, {"VFT_STATIC_LIB", 7}, {"VFT2_UNKNOWN", 0},
};

std::optional<std::int64_t> Win32Constant(std::string_view name)
{
    for (const NamedValue& constant : kWin32Constants)
        if (constant.name == name)
            return constant.value;
    return std::nullopt;
}

constexpr std::uint32_t kChildVisible = 0x50000000;        // WS_CHILD | WS_VISIBLE, on every control
constexpr std::uint32_t kDefaultDialogStyle = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
constexpr std::uint32_t kCaptionStyle = 0x00C00000;        // WS_CAPTION
constexpr std::uint32_t kSetFontStyle = 0x00000040;        // DS_SETFONT

// ---------------------------------------------------------------------------
// Errors

[[noreturn]] void Fail(const std::string& fileName, int line, const std::string& what)
{
    const std::string where = fileName.empty() ? std::string() : fileName + ": ";
    throw ResourceScriptError(where + "line " + std::to_string(line) + ": " + what);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has. The casts are needed as toupper is undefined for negative values, which a char
    // above 0x7F can have.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// ---------------------------------------------------------------------------
// Text

// Reads one UTF-8 sequence at `at`; returns its length, or 0 when it is invalid.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The position must lie inside the text: the lead byte is read before any length is checked.
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The lead byte's high bits give the length, its low bits the top of the value. For C3 A9 the
    // length is 2 and the start 3; the second byte adds 0x29, so 3 << 6 | 0x29 is 0xE9. minimum is
    // the smallest value that needs this length.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; the loop below relies on this to stay
    // inside.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // Refuses values written longer than needed, such as C0 80 for 0, and surrogates, which have
    // no place in UTF-8. On a failure codePoint may already hold a partial value, so the caller
    // has to look at the returned length first.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

void AppendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // Splits the 20 bits left after subtracting 0x10000 into two halves of 10. U+1F600 leaves
    // 0xF600: the upper part 0x3D gives D83D, the lower part 0x200 gives DE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    // Six bits go into each byte after the first. U+20AC takes three bytes: E2 from its top 4
    // bits, then 82 and AC.
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// For the names we keep as std::string (window classes, icon files).
std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A high surrogate counts as half of a pair when a low one follows: D83D DE00 becomes
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone half, which a \x escape can produce,
        // has no UTF-8 form and becomes U+FFFD. Taking the pair moves i on by one more.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
                          && text[i + 1] <= 0xDFFF;
        if (pair)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = 0xFFFD;
        AppendUtf8(out, unit);
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 means no digit. Digits are judged for base 16, so callers also compare the result with
    // their own base.
    return -1;
}

// Reads up to `maxDigits` digits of `base` at `at`; returns how many it read.
std::size_t ReadDigits(std::string_view text, std::size_t at, int base, std::size_t maxDigits, char32_t& value)
{
    std::size_t count = 0;
    value = 0;
    // Stops at the limit even if more digits follow: "41BC" with a limit of 2 gives 0x41 and
    // leaves "BC" as text. With the limits used here, 4 hex or 3 octal digits, the value fits one
    // UTF-16 unit.
    while (count < maxDigits && at + count < text.size()) {
        const int digit = HexDigit(text[at + count]);
        if (digit < 0 || digit >= base)
            break;
        value = value * base + digit;
        ++count;
    }
    return count;
}

// The decoder knows no file or line, so it hands back its complaint as text, and ReadLiteral,
// which holds the token, raises the error.
struct DecodedString {
    std::u16string text;
    std::string error;  // empty when the literal was valid
};

// The code unit of a simple escape letter, or 0 when it is none.
char16_t SimpleEscape(char letter)
{
    // 0 can stand for no match because \0 is not in the list; DecodeStringLiteral reads it as an
    // octal escape.
    switch (letter) {
    case 'n': return u'\n';
    case 't': return u'\t';
    case 'r': return u'\r';
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'v': return 0x0B;
    case '\\': return u'\\';
    case '"': return u'"';
    case '\'': return u'\'';
    case '?': return u'?';
    default: return 0;
    }
}

// Decodes the body of a string literal as rc does: "" is a quote, backslash
// escapes as in C (\x takes 2 hex digits, 4 in L"..."; octal up to 3), an unknown
// escape stays as written. Escaped values become UTF-16 code units directly.
DecodedString DecodeStringLiteral(std::string_view raw, bool wide)
{
    DecodedString result;
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '"') {  // the lexer only lets "" through
            result.text.push_back(u'"');
            i += 2;
        } else if (c == '\\' && i + 1 < raw.size()) {
            const char letter = raw[i + 1];
            char32_t value = 0;
            if (const char16_t simple = SimpleEscape(letter)) {
                result.text.push_back(simple);
                i += 2;
            } else if (letter == 'x') {
                // The prefix L decides how far the digits reach: "\x41BC" is the letter A followed
                // by "BC", while L"\x41BC" is the single unit 0x41BC.
                const std::size_t digits = ReadDigits(raw, i + 2, 16, wide ? 4 : 2, value);
                if (digits == 0)
                    return {{}, "\\x without hex digits"};
                result.text.push_back(static_cast<char16_t>(value));
                i += 2 + digits;
            } else if (letter >= '0' && letter <= '7') {
                const std::size_t digits = ReadDigits(raw, i + 1, 8, 3, value);
                result.text.push_back(static_cast<char16_t>(value));
                i += 1 + digits;
            } else {
                // Just the backslash is used up. What follows is read on the next turn as ordinary
                // text, since it can be the first byte of a longer UTF-8 sequence.
                result.text.push_back(u'\\');
                ++i;
            }
        } else {
            char32_t codePoint = 0;
            const std::size_t length = DecodeUtf8(raw, i, codePoint);
            if (length == 0)
                return {{}, "invalid UTF-8 in string"};
            AppendUtf16(result.text, codePoint);
            i += length;
        }
    }
    return result;
}

// Decimal or 0x hex, with optional U/L suffixes; nullopt when malformed.
std::optional<std::int64_t> ParseNumber(std::string_view text)
{
    // Drops any run of the suffix letters; they have no effect on the value, as the arithmetic is
    // done in 64 bits anyway.
    while (!text.empty() && std::string_view("uUlL").find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    int base = 10;
    // A lone "0x" has no digits and stays in base 10, where the x makes it malformed. A leading 0
    // alone does not mean octal: 010 is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Asks before multiplying whether the next step would pass the 64-bit maximum. For
        // 18446744073709551615 the last digit 5 still fits; with 6 in its place the limit is one
        // lower and the number is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    // The top bit becomes the sign, so 0xFFFFFFFFFFFFFFFF is -1. 0xFFFFFFFF stays 4294967295 here
    // and turns into -1 when ReadInt narrows it to int.
    return static_cast<std::int64_t>(value);
}

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind { Identifier, Number, String, Punct, End };

// Owns its text, because the tokens of an include live on after Include has let go of the file's
// contents. A default token is an End, which is what closes the list in IntegerDefines.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // for strings: the body between the quotes, undecoded
    int line = 0;
    int file = 0;  // index into the list of file names
    bool startsLine = false;   // first token of its line: where a directive may begin
    bool spaceBefore = false;  // tells "#define F(x)" from "#define F (x)"
    bool wide = false;         // L"..."
    bool unterminated = false; // a string that ran into the end of its line
};

// The tokens of a directive as text, each after a blank (for #error).
std::string JoinTokens(const std::vector<Token>& tokens)
{
    std::string text;
    for (const Token& token : tokens)
        text += " " + (token.kind == TokenKind::String ? "\"" + token.text + "\"" : token.text);
    return text;
}

// The wording for error messages. An End token has no text, so it gets a phrase of its own.
std::string Describe(const Token& token)
{
    switch (token.kind) {
    case TokenKind::End: return "end of file";
    case TokenKind::String: return "string \"" + token.text + "\"";
    default: return "'" + token.text + "'";
    }
}

bool IsIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Hands out the tokens of one file, one per call of Next, and after the last one an End on every
// further call. It views the text without owning it, so the text has to outlive the lexer.
class Lexer {
public:
    // Keeps a copy of the name: the list of file names grows with each include.
    Lexer(std::string_view text, int file, std::string fileName)
        : m_text(text), m_file(file), m_fileName(std::move(fileName))
    {
        // Skips a UTF-8 byte order mark, whose bytes would otherwise come out as tokens in front
        // of the first statement.
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    Token Next();

private:
    // The 0 past the end lets the readers look one or two characters ahead without bounds checks.
    // A NUL inside the text looks the same, so where the end matters m_pos is compared as well.
    char At(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }
    void SkipBlanks(Token& token);
    void SkipBlockComment();
    void ReadWord(Token& token, TokenKind kind);
    void ReadString(Token& token);
    void ReadPunct(Token& token);

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    bool m_atFileStart = true;
    int m_file;
    std::string m_fileName;
};

Token Lexer::Next()
{
    Token token;
    token.file = m_file;
    token.startsLine = m_atFileStart;
    m_atFileStart = false;
    SkipBlanks(token);
    // Taken after the blanks, which may span several lines, so that the token gets the line it
    // stands on. An End token gets the line where the text ends.
    token.line = m_line;
    if (m_pos >= m_text.size())
        return token;
    const char c = m_text[m_pos];
    // Has to come before the test for identifiers, or L would be read as a name and the string
    // after it as a narrow one.
    if (c == 'L' && At(m_pos + 1) == '"') {
        token.wide = true;
        ++m_pos;
        ReadString(token);
    } else if (IsIdentifierStart(c)) {
        ReadWord(token, TokenKind::Identifier);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
        ReadWord(token, TokenKind::Number);
    } else if (c == '"') {
        ReadString(token);
    } else {
        ReadPunct(token);
    }
    return token;
}

// Only a newline outside comments ends a directive, as in C.
void Lexer::SkipBlanks(Token& token)
{
    for (;;) {
        const char c = At(m_pos);
        if (c == '\n') {
            token.startsLine = true;
            ++m_line;
            ++m_pos;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++m_pos;
        } else if (c == '\\' && At(m_pos + 1) == '\n') {
            // A backslash before the line end joins two lines: the line is counted but startsLine
            // is left alone, so a #define may run over several lines.
            ++m_line;
            m_pos += 2;
        } else if (c == '\\' && At(m_pos + 1) == '\r' && At(m_pos + 2) == '\n') {
            ++m_line;
            m_pos += 3;
        } else if (c == '/' && At(m_pos + 1) == '/') {
            while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                ++m_pos;
        } else if (c == '/' && At(m_pos + 1) == '*') {
            SkipBlockComment();
        } else {
            return;
        }
        token.spaceBefore = true;
    }
}

void Lexer::SkipBlockComment()
{
    const int startLine = m_line;
    const std::size_t end = m_text.find("*/", m_pos + 2);
    // Throws at once, even in a block that #if leaves out, since without the end there is no
    // telling where the next token starts.
    if (end == std::string_view::npos)
        Fail(m_fileName, startLine, "unterminated comment");
    // The newlines count as lines but do not set startsLine: a directive goes on behind a comment
    // that spans lines.
    m_line += static_cast<int>(std::count(m_text.begin() + m_pos, m_text.begin() + end, '\n'));
    m_pos = end + 2;
}

// Numbers take letters too ("0x1FL"); ParseNumber judges them later.
void Lexer::ReadWord(Token& token, TokenKind kind)
{
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && IsIdentifierChar(m_text[m_pos]))
        ++m_pos;
    token.kind = kind;
    token.text = std::string(m_text.substr(start, m_pos - start));
}

// Keeps the body raw. An unterminated string is only an error in active code,
// which the preprocessor decides, so it is marked rather than thrown here.
void Lexer::ReadString(Token& token)
{
    token.kind = TokenKind::String;
    const std::size_t start = ++m_pos;
    for (;;) {
        const char c = At(m_pos);
        // A string cannot span lines. The newline is left unread, so SkipBlanks still counts it
        // and the next line can hold a directive. A \r\n ends the string before the \r, which
        // keeps the \r out of the body.
        if (m_pos >= m_text.size() || c == '\n' || (c == '\r' && At(m_pos + 1) == '\n')) {
            token.unterminated = true;
            token.text = std::string(m_text.substr(start, m_pos - start));
            return;
        }
        // An escaped character is taken along unseen, so \" does not end the string. A backslash
        // at the line end steps one character, and the newline is then found above.
        if (c == '\\' && At(m_pos + 1) != '\n') {
            m_pos += 2;
        } else if (c == '"' && At(m_pos + 1) == '"') {
            m_pos += 2;
        } else if (c == '"') {
            token.text = std::string(m_text.substr(start, m_pos - start));
            ++m_pos;
            return;
        } else {
            ++m_pos;
        }
    }
}

void Lexer::ReadPunct(Token& token)
{
    static constexpr std::string_view kPairs[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
    token.kind = TokenKind::Punct;
    const std::string_view rest = m_text.substr(m_pos);
    // Pairs are tried first, or << would come out as two < tokens. Any other character becomes a
    // token by itself, also one the script language has no use for; refusing it is left to the
    // code that reads the tokens.
    for (const std::string_view pair : kPairs) {
        if (rest.starts_with(pair)) {
            token.text = std::string(pair);
            m_pos += 2;
            return;
        }
    }
    token.text = std::string(1, m_text[m_pos++]);
}

// ---------------------------------------------------------------------------
// Reading a token list

class TokenCursor {
public:
    // `tokens` must end with an End token.
    TokenCursor(const std::vector<Token>& tokens, const std::vector<std::string>& fileNames)
        : m_tokens(tokens), m_fileNames(fileNames)
    {
    }

    const Token& Peek() const { return m_tokens[std::min(m_pos, m_tokens.size() - 1)]; }
    // At the End token it stays put, so taking again yields End again and loops need to test for
    // it. The reference points into the token list, so it stays valid while later tokens are
    // taken; the parser relies on that for its error messages.
    const Token& Take()
    {
        const Token& token = Peek();
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
        return token;
    }
    bool AtEnd() const { return Peek().kind == TokenKind::End; }
    bool PeekPunct(std::string_view text) const
    {
        return Peek().kind == TokenKind::Punct && Peek().text == text;
    }
    bool TakePunct(std::string_view text)
    {
        if (!PeekPunct(text))
            return false;
        Take();
        return true;
    }
    void ExpectPunct(std::string_view text)
    {
        if (!TakePunct(text))
            FailExpected("'" + std::string(text) + "'");
    }
    [[noreturn]] void FailAt(const Token& token, const std::string& what) const
    {
        Fail(m_fileNames[token.file], token.line, what);
    }
    [[noreturn]] void FailExpected(const std::string& expected) const
    {
        FailAt(Peek(), "expected " + expected + ", found " + Describe(Peek()));
    }

private:
    const std::vector<Token>& m_tokens;
    const std::vector<std::string>& m_fileNames;
    std::size_t m_pos = 0;
};

// ---------------------------------------------------------------------------
// Expressions: C operators and precedence, 64-bit arithmetic.

using NameResolver = std::optional<std::int64_t> (*)(std::string_view name);

// Evaluates while it parses, without building a tree. It stops at the first token that cannot
// continue the expression and leaves it to the caller, so "10 DIALOG" gives 10 and DIALOG is next.
// What a name is worth is left to the resolver: 0 in #if, a Win32 constant or an error in the
// script.
class ExpressionReader {
public:
    ExpressionReader(TokenCursor& cursor, NameResolver resolve) : m_cursor(cursor), m_resolve(resolve) {}

    std::int64_t Full() { return Binary(0); }
    // Everything that binds tighter than '|': one term of a style expression.
    std::int64_t StyleTerm() { return Binary(kXorLevel); }
    // Public for NOT in a style, which applies to one operand and not to a whole term.
    std::int64_t Unary();

private:
    // The index of "^" in kBinaryLevels, one past "|"; a level added before it has to shift this
    // number too.
    static constexpr std::size_t kXorLevel = 3;
    std::int64_t Binary(std::size_t level);
    std::int64_t Primary();
    std::int64_t Apply(const Token& op, std::int64_t a, std::int64_t b) const;

    TokenCursor& m_cursor;
    NameResolver m_resolve;
};

// Lowest precedence first.
const std::vector<std::vector<std::string_view>> kBinaryLevels = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
};

std::int64_t ExpressionReader::Binary(std::size_t level)
{
    if (level == kBinaryLevels.size())
        return Unary();
    // Each level reads its operands from the next tighter one and folds them from the left. In 1 +
    // 2 * 3 the level of + gets 1, then 6 from the level of *, and gives 7; 10 - 3 - 2 is (10 - 3)
    // - 2 = 5.
    std::int64_t value = Binary(level + 1);
    for (;;) {
        const Token& op = m_cursor.Peek();
        const auto& ops = kBinaryLevels[level];
        if (op.kind != TokenKind::Punct || std::find(ops.begin(), ops.end(), op.text) == ops.end())
            return value;
        m_cursor.Take();
        value = Apply(op, value, Binary(level + 1));
    }
}

std::int64_t ExpressionReader::Unary()
{
    // Negated as unsigned, since the smallest 64-bit value has no positive counterpart and
    // negating it signed would be undefined. The operators apply from the inside out: -~0 is
    // -(-1), which is 1.
    if (m_cursor.TakePunct("-"))
        return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(Unary()));
    if (m_cursor.TakePunct("+"))
        return Unary();
    if (m_cursor.TakePunct("~"))
        return ~Unary();
    if (m_cursor.TakePunct("!"))
        return Unary() == 0 ? 1 : 0;
    return Primary();
}

std::int64_t ExpressionReader::Primary()
{
    const Token& token = m_cursor.Peek();
    if (m_cursor.TakePunct("(")) {
        // Parentheses start again at the lowest level, also inside a style term: (A | B) is one
        // term although a bare | ends it.
        const std::int64_t value = Full();
        m_cursor.ExpectPunct(")");
        return value;
    }
    if (token.kind == TokenKind::Number) {
        m_cursor.Take();
        if (const auto value = ParseNumber(token.text))
            return *value;
        m_cursor.FailAt(token, "bad number '" + token.text + "'");
    }
    if (token.kind == TokenKind::Identifier) {
        m_cursor.Take();
        if (const auto value = m_resolve(token.text))
            return *value;
        m_cursor.FailAt(token, "unknown name '" + token.text + "'");
    }
    m_cursor.FailExpected("a number");
}

// Wraps like the 32-bit and 64-bit integers rc and cpp use, never overflows.
std::int64_t ExpressionReader::Apply(const Token& op, std::int64_t a, std::int64_t b) const
{
    // Sums, differences, products and left shifts go through unsigned values, where overflow wraps
    // instead of being undefined.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    const std::string_view o = op.text;
    if (o == "||") return (a != 0 || b != 0) ? 1 : 0;
    if (o == "&&") return (a != 0 && b != 0) ? 1 : 0;
    if (o == "|") return a | b;
    if (o == "^") return a ^ b;
    if (o == "&") return a & b;
    if (o == "==") return a == b ? 1 : 0;
    if (o == "!=") return a != b ? 1 : 0;
    if (o == "<") return a < b ? 1 : 0;
    if (o == ">") return a > b ? 1 : 0;
    if (o == "<=") return a <= b ? 1 : 0;
    if (o == ">=") return a >= b ? 1 : 0;
    if (o == "<<" || o == ">>") {
        // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined in C++. A
        // right shift keeps the sign: -8 >> 1 is -4.
        if (b < 0 || b > 63)
            m_cursor.FailAt(op, "shift out of range");
        return o == "<<" ? static_cast<std::int64_t>(ua << b) : a >> b;
    }
    if (o == "+") return static_cast<std::int64_t>(ua + ub);
    if (o == "-") return static_cast<std::int64_t>(ua - ub);
    if (o == "*") return static_cast<std::int64_t>(ua * ub);
    if (b == 0)
        m_cursor.FailAt(op, "division by zero");
    // The one quotient that does not fit: it would be 2 to the 63rd. The result wraps back to a,
    // and the remainder is 0.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
        return o == "/" ? a : 0;
    return o == "/" ? a / b : a % b;
}

// After macro expansion the only names left in a script are Win32 ones.
std::optional<std::int64_t> ScriptName(std::string_view name)
{
    return Win32Constant(name);
}

// In #if, as in cpp, a name that is no macro counts as 0.
std::optional<std::int64_t> ConditionName(std::string_view)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Preprocessor

struct Macro {
    std::vector<Token> body;
    bool functionLike = false;  // recorded for #ifdef only; never expanded
    bool fromScript = true;     // false for the compiler's predefined names
};

// Works through one script: Run is meant for a single call, as it gives its tokens away, and
// IntegerDefines reads the macros Run has left behind. Both the include reader and the list of
// file names are held by reference and have to outlive it.
class Preprocessor {
public:
    Preprocessor(const IncludeReader& readInclude, std::vector<std::string>& fileNames);

    // The active tokens of `text` and its includes, macros expanded, ending with End.
    std::vector<Token> Run(const std::string& text);
    // The script's object-like macros whose value is an integer expression.
    std::map<std::string, std::int64_t> IntegerDefines() const;

private:
    // The state of one open #if, kept until its #endif. parentActive records whether the code
    // around it was active, because no #elif or #else inside a dropped block may become active.
    struct Branch {
        bool parentActive;
        bool active;
        bool taken;  // some branch of this #if chain was active
        bool seenElse;
        int line;
        std::string directive;
    };
    using Branches = std::vector<Branch>;

    // The innermost branch is enough to look at: it can be active only if the one around it was.
    static bool Active(const Branches& branches) { return branches.empty() || branches.back().active; }

    void ProcessFile(std::string_view text, int file, int depth);
    void HandleDirective(const Token& hash, const std::vector<Token>& line, Branches& branches, int depth);
    void OpenBranch(const Token& hash, const std::string& name, const std::vector<Token>& args, Branches& branches);
    void ContinueBranch(const Token& hash, const std::string& name, const std::vector<Token>& args,
                        Branches& branches);
    bool Condition(const Token& hash, const std::string& name, const std::vector<Token>& args);
    bool EvaluateIf(const Token& hash, const std::vector<Token>& args);
    std::vector<Token> ReplaceDefined(const Token& hash, const std::vector<Token>& args) const;
    void Define(const Token& hash, const std::vector<Token>& args);
    void Include(const Token& hash, const std::vector<Token>& args, int depth);
    void Emit(const Token& token);
    void Expand(const Token& token, std::vector<Token>& out, std::vector<std::string>& expanding) const;
    const std::string& NameAfter(const Token& hash, const std::vector<Token>& args, const std::string& directive) const;
    [[noreturn]] void FailAt(const Token& token, const std::string& what) const
    {
        Fail(m_fileNames[token.file], token.line, what);
    }

    static constexpr int kMaxIncludeDepth = 16;

    const IncludeReader& m_readInclude;
    std::vector<std::string>& m_fileNames;
    std::map<std::string, Macro> m_macros;
    std::vector<Token> m_out;
};

Preprocessor::Preprocessor(const IncludeReader& readInclude, std::vector<std::string>& fileNames)
    : m_readInclude(readInclude), m_fileNames(fileNames)
{
    // What rc and windres define for every script.
    for (const char* name : {"RC_INVOKED", "_WIN32"}) {
        Token one;
        one.kind = TokenKind::Number;
        one.text = "1";
        // Marked as not from the script, so that they answer #ifdef and expand to 1 but stay out
        // of IntegerDefines.
        m_macros[name] = Macro{{one}, false, false};
    }
}

std::vector<Token> Preprocessor::Run(const std::string& text)
{
    m_fileNames.assign(1, std::string());
    ProcessFile(text, 0, 0);
    return std::move(m_out);
}

void Preprocessor::ProcessFile(std::string_view text, int file, int depth)
{
    Lexer lexer(text, file, m_fileNames[file]);
    // Local to the file, so an #if has to be closed in the file that opens it, and an #endif in an
    // include cannot end a block of the file that includes it.
    Branches branches;
    Token token = lexer.Next();
    while (token.kind != TokenKind::End) {
        if (token.kind == TokenKind::Punct && token.text == "#" && token.startsLine) {
            // Copied because token is overwritten while the line is read. The loop below runs
            // until a token starts a new line; that one already belongs to what follows, hence the
            // continue without another Next.
            const Token hash = token;
            std::vector<Token> line;
            for (token = lexer.Next(); token.kind != TokenKind::End && !token.startsLine; token = lexer.Next())
                line.push_back(token);
            HandleDirective(hash, line, branches, depth);
            continue;
        }
        if (Active(branches))
            Emit(token);
        token = lexer.Next();
    }
    if (!branches.empty())
        Fail(m_fileNames[file], branches.back().line, "#" + branches.back().directive + " without #endif");
    // Includes add no End, since the parser would take it for the end of the script and stop
    // there.
    if (file == 0)
        m_out.push_back(token);  // the End token of the whole script
}

void Preprocessor::HandleDirective(const Token& hash, const std::vector<Token>& line, Branches& branches, int depth)
{
    if (line.empty() || line[0].kind == TokenKind::Number)
        return;  // a null directive or a line marker
    const std::string& name = line[0].text;
    const std::vector<Token> args(line.begin() + 1, line.end());
    // Conditionals are handled in dropped blocks too, or a nested #endif there would close the
    // wrong #if.
    if (name == "if" || name == "ifdef" || name == "ifndef")
        return OpenBranch(hash, name, args, branches);
    if (name == "elif" || name == "else" || name == "endif")
        return ContinueBranch(hash, name, args, branches);
    // From here on a dropped block is ignored, so neither an #error nor an unknown directive in it
    // fails.
    if (!Active(branches))
        return;
    if (name == "define")
        Define(hash, args);
    else if (name == "undef")
        m_macros.erase(NameAfter(hash, args, name));
    else if (name == "include")
        Include(hash, args, depth);
    else if (name == "error")
        FailAt(hash, "#error" + JoinTokens(args));
    else if (name != "pragma" && name != "line" && name != "warning" && name != "ident")
        FailAt(hash, "unknown directive #" + name);
}

void Preprocessor::OpenBranch(const Token& hash, const std::string& name, const std::vector<Token>& args,
                              Branches& branches)
{
    const bool parentActive = Active(branches);
    // Skipped code is not evaluated, so its conditions cannot fail.
    const bool active = parentActive && Condition(hash, name, args);
    branches.push_back({parentActive, active, active, false, hash.line, name});
}

void Preprocessor::ContinueBranch(const Token& hash, const std::string& name, const std::vector<Token>& args,
                                  Branches& branches)
{
    if (branches.empty())
        FailAt(hash, "#" + name + " without #if");
    Branch& branch = branches.back();
    if (name == "endif") {
        branches.pop_back();
        return;
    }
    if (branch.seenElse)
        FailAt(hash, "#" + name + " after #else");
    // At most one branch of a chain is used. With #if 1, #elif X, #else the first sets taken, so
    // the #elif is not even evaluated and the #else stays off.
    const bool mayTake = branch.parentActive && !branch.taken;
    branch.active = mayTake && (name == "else" || EvaluateIf(hash, args));
    branch.taken = branch.taken || branch.active;
    // Set after the check above, so that the #else itself passes and an #elif or #else behind it
    // fails.
    branch.seenElse = name == "else";
}

bool Preprocessor::Condition(const Token& hash, const std::string& name, const std::vector<Token>& args)
{
    if (name == "if")
        return EvaluateIf(hash, args);
    const bool defined = m_macros.contains(NameAfter(hash, args, name));
    return name == "ifdef" ? defined : !defined;
}

bool Preprocessor::EvaluateIf(const Token& hash, const std::vector<Token>& args)
{
    if (args.empty())
        FailAt(hash, "#if needs an expression");
    std::vector<Token> expanded;
    std::vector<std::string> expanding;
    // The order matters: with "#define FOO 1", expanding first would turn defined(FOO) into
    // defined(1), which has no name to look up.
    for (const Token& token : ReplaceDefined(hash, args))
        Expand(token, expanded, expanding);
    // The list needs an End for TokenCursor. Made from the # token, it carries the directive's
    // file and line, which an error such as an absent operand then reports.
    Token end = hash;
    end.kind = TokenKind::End;
    expanded.push_back(end);
    TokenCursor cursor(expanded, m_fileNames);
    ExpressionReader reader(cursor, ConditionName);
    const bool value = reader.Full() != 0;
    // The reader stops where the expression does, so what is left over, as in "#if 1 2", has to be
    // refused here.
    if (!cursor.AtEnd())
        cursor.FailAt(cursor.Peek(), "unexpected " + Describe(cursor.Peek()) + " in #if");
    return value;
}

// "defined X" and "defined(X)" become 1 or 0 before macros are expanded.
std::vector<Token> Preprocessor::ReplaceDefined(const Token& hash, const std::vector<Token>& args) const
{
    std::vector<Token> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].kind != TokenKind::Identifier || args[i].text != "defined") {
            out.push_back(args[i]);
            continue;
        }
        const bool parenthesised = i + 1 < args.size() && args[i + 1].text == "(";
        // The name is one token behind defined, or two with a parenthesis between. For defined ( X
        // ) at i = 0 it is at 2, and i is set to 3, the closing one, before the loop moves on to
        // 4.
        const std::size_t nameAt = i + (parenthesised ? 2 : 1);
        if (nameAt >= args.size() || args[nameAt].kind != TokenKind::Identifier)
            FailAt(hash, "defined needs a name");
        if (parenthesised && (nameAt + 1 >= args.size() || args[nameAt + 1].text != ")"))
            FailAt(hash, "defined( without ')'");
        Token value = args[i];
        value.kind = TokenKind::Number;
        value.text = m_macros.contains(args[nameAt].text) ? "1" : "0";
        out.push_back(value);
        i = nameAt + (parenthesised ? 1 : 0);
    }
    return out;
}

const std::string& Preprocessor::NameAfter(const Token& hash, const std::vector<Token>& args,
                                           const std::string& directive) const
{
    if (args.empty() || args[0].kind != TokenKind::Identifier)
        FailAt(hash, "#" + directive + " needs a name");
    return args[0].text;
}

void Preprocessor::Define(const Token& hash, const std::vector<Token>& args)
{
    const std::string& name = NameAfter(hash, args, "define");
    Macro macro;
    // As in C, a parenthesis makes parameters only when it touches the name: F(x) is a function, F
    // (x) is the text (x). A function-like macro keeps no body, and its name passes through Expand
    // unchanged.
    macro.functionLike = args.size() > 1 && args[1].text == "(" && !args[1].spaceBefore;
    if (!macro.functionLike)
        macro.body.assign(args.begin() + 1, args.end());
    m_macros[name] = std::move(macro);
}

void Preprocessor::Include(const Token& hash, const std::vector<Token>& args, int depth)
{
    if (!args.empty() && args[0].kind == TokenKind::Punct && args[0].text == "<")
        return;  // a system header: its names are in kWin32Constants
    if (args.empty() || args[0].kind != TokenKind::String || args[0].unterminated)
        FailAt(hash, "#include needs \"file\" or <file>");
    // The raw body of the literal, so a backslash in a path is no escape here.
    const std::string& name = args[0].text;
    const std::optional<std::string> text = m_readInclude ? m_readInclude(name) : std::nullopt;
    if (!text)
        FailAt(hash, "cannot open include file \"" + name + "\"");
    // The main script is depth 0, so includes may nest 16 deep. The limit ends a file that
    // includes itself, which would otherwise recurse until the stack is full.
    if (depth >= kMaxIncludeDepth)
        FailAt(hash, "#include nested too deeply");
    // Appended and not removed afterwards, as tokens keep the index for as long as they live. A
    // file included twice gets two entries with the same name.
    m_fileNames.push_back(name);
    ProcessFile(*text, static_cast<int>(m_fileNames.size() - 1), depth + 1);
}

void Preprocessor::Emit(const Token& token)
{
    std::vector<std::string> expanding;
    // Remembers where the new tokens begin, as one name can expand to several or to none. The
    // check for unterminated strings comes after expansion, so one inside a #define counts when
    // the macro is used, at the place of use.
    const std::size_t first = m_out.size();
    Expand(token, m_out, expanding);
    for (std::size_t i = first; i < m_out.size(); ++i)
        if (m_out[i].unterminated)
            FailAt(m_out[i], "unterminated string");
}

// Replaces object-like macros, recursively; a macro is not expanded inside
// itself. The replacement takes the place (file, line) of the name it replaces.
void Preprocessor::Expand(const Token& token, std::vector<Token>& out, std::vector<std::string>& expanding) const
{
    const auto found = token.kind == TokenKind::Identifier ? m_macros.find(token.text) : m_macros.end();
    // The names being replaced form a stack. With A defined as B and B as A, A becomes B, which
    // becomes A again; that A is on the stack and is put out as it is, which ends the recursion.
    const bool expandable = found != m_macros.end() && !found->second.functionLike
                            && std::find(expanding.begin(), expanding.end(), token.text) == expanding.end();
    if (!expandable) {
        out.push_back(token);
        return;
    }
    expanding.push_back(token.text);
    for (Token part : found->second.body) {
        part.file = token.file;
        part.line = token.line;
        part.startsLine = false;
        Expand(part, out, expanding);
    }
    // Taken off again so that the same macro can expand anew later in one body, as in "A + A".
    expanding.pop_back();
}

std::map<std::string, std::int64_t> Preprocessor::IntegerDefines() const
{
    std::map<std::string, std::int64_t> defines;
    for (const auto& [name, macro] : m_macros) {
        // Flags without a value, as in "#define FLAG", are passed over: an empty body is no
        // expression.
        if (!macro.fromScript || macro.functionLike || macro.body.empty())
            continue;
        std::vector<Token> expanded;
        // Starts with the macro's own name, so a body that refers back to it is not expanded in a
        // circle.
        std::vector<std::string> expanding{name};
        for (const Token& token : macro.body)
            Expand(token, expanded, expanding);
        expanded.push_back(Token{});
        TokenCursor cursor(expanded, m_fileNames);
        ExpressionReader reader(cursor, ScriptName);
        try {
            const std::int64_t value = reader.Full();
            // The whole body has to be used up. "10, 20" reads as 10 with more behind it, and is
            // not reported.
            if (cursor.AtEnd())
                defines[name] = value;
        } catch (const ResourceScriptError&) {
            // Not an integer (a string, or names we do not know): not reported.
        }
    }
    return defines;
}

// ---------------------------------------------------------------------------
// Resource statements

// The control statements other than CONTROL, with their implicit styles.
struct ControlKind {
    std::string_view keyword;
    std::string_view windowClass;
    std::uint32_t defaultStyle;  // besides WS_CHILD | WS_VISIBLE
    bool hasText;
    bool sizeOptional;  // ICON may leave out its width and height
};

constexpr ControlKind kControlKinds[] = {
    {"LTEXT", "Static", 0x00020000, true, false},            // SS_LEFT | WS_GROUP
    {"CTEXT", "Static", 0x00020001, true, false},            // SS_CENTER | WS_GROUP
    {"RTEXT", "Static", 0x00020002, true, false},            // SS_RIGHT | WS_GROUP
    {"ICON", "Static", 0x00000003, true, true},              // SS_ICON
    {"PUSHBUTTON", "Button", 0x00010000, true, false},       // BS_PUSHBUTTON | WS_TABSTOP
    {"DEFPUSHBUTTON", "Button", 0x00010001, true, false},    // BS_DEFPUSHBUTTON | WS_TABSTOP
    {"PUSHBOX", "Button", 0x0001000A, true, false},          // BS_PUSHBOX | WS_TABSTOP
    {"GROUPBOX", "Button", 0x00000007, true, false},         // BS_GROUPBOX
    {"CHECKBOX", "Button", 0x00010002, true, false},         // BS_CHECKBOX | WS_TABSTOP
    {"AUTOCHECKBOX", "Button", 0x00010003, true, false},     // BS_AUTOCHECKBOX | WS_TABSTOP
    {"STATE3", "Button", 0x00010005, true, false},           // BS_3STATE | WS_TABSTOP
    {"AUTO3STATE", "Button", 0x00010006, true, false},       // BS_AUTO3STATE | WS_TABSTOP
    {"RADIOBUTTON", "Button", 0x00010004, true, false},      // BS_RADIOBUTTON | WS_TABSTOP
    {"AUTORADIOBUTTON", "Button", 0x00010009, true, false},  // BS_AUTORADIOBUTTON | WS_TABSTOP
    {"EDITTEXT", "Edit", 0x00810000, false, false},          // ES_LEFT | WS_BORDER | WS_TABSTOP
    {"COMBOBOX", "ComboBox", 0x00010001, false, false},      // CBS_SIMPLE | WS_TABSTOP
    {"LISTBOX", "ListBox", 0x00800001, false, false},        // LBS_NOTIFY | WS_BORDER
    {"SCROLLBAR", "ScrollBar", 0x00000000, false, false},    // SBS_HORZ
};

// Window classes a CONTROL may name by keyword or by ordinal.
struct PredefinedClass {
    std::string_view keyword;
    std::int64_t ordinal;
    std::string_view name;
};

constexpr PredefinedClass kPredefinedClasses[] = {
    {"BUTTON", 0x80, "Button"},   {"EDIT", 0x81, "Edit"},           {"STATIC", 0x82, "Static"},
    {"LISTBOX", 0x83, "ListBox"}, {"SCROLLBAR", 0x84, "ScrollBar"}, {"COMBOBOX", 0x85, "ComboBox"},
};

constexpr std::string_view kMemoryFlags[] = {
    "PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE", "PURE", "IMPURE", "SHARED", "NONSHARED",
};

// Style words as rc builds them: terms are ORed in, "NOT x" clears x, left to
// right, and whatever is cleared also leaves the statement's implicit style.
struct StyleBits {
    std::uint32_t set = 0;
    std::uint32_t cleared = 0;

    // The cleared bits go first, so a bit that is also in set survives. With the implicit
    // 0x50010000, "NOT WS_TABSTOP | WS_GROUP" removes 0x00010000 and adds 0x00020000, which gives
    // 0x50020000.
    std::uint32_t AppliedTo(std::uint32_t implicit) const { return (implicit & ~cleared) | set; }
};

struct ResourceName {
    std::optional<int> number;  // nullopt for a named resource
    const Token* token;
};

bool IsKeyword(const Token& token, std::string_view keyword)
{
    // A quoted "BEGIN" is no keyword, as the kind has to be Identifier.
    return token.kind == TokenKind::Identifier && EqualsIgnoringCase(token.text, keyword);
}

bool IsBlockOpen(const Token& token)
{
    return IsKeyword(token, "BEGIN") || (token.kind == TokenKind::Punct && token.text == "{");
}

bool IsBlockClose(const Token& token)
{
    return IsKeyword(token, "END") || (token.kind == TokenKind::Punct && token.text == "}");
}

bool IsMemoryFlag(const Token& token)
{
    return std::any_of(std::begin(kMemoryFlags), std::end(kMemoryFlags),
                       [&](std::string_view flag) { return IsKeyword(token, flag); });
}

const ControlKind* FindControlKind(const Token& token)
{
    // The result points into the static table. Null means the word is none of these statements;
    // CONTROL is not in the table and has to be tested separately.
    for (const ControlKind& kind : kControlKinds)
        if (IsKeyword(token, kind.keyword))
            return &kind;
    return nullptr;
}

// Reads the statements from front to back, deciding by the next token and without stepping back.
// The readers start with the cursor on the first token of their part and leave it behind the last.
// Results go straight into the script passed in, which therefore has to outlive the parser.
class ScriptParser {
public:
    ScriptParser(const std::vector<Token>& tokens, const std::vector<std::string>& fileNames, ResourceScript& script)
        : m_cursor(tokens, fileNames), m_expressions(m_cursor, ScriptName), m_script(script)
    {
    }

    void Parse()
    {
        while (!m_cursor.AtEnd())
            ParseStatement();
    }

private:
    void ParseStatement();
    void ParseStringTable();
    void ParseResource();
    ResourceName ReadResourceName();
    void ParseDialog(const ResourceName& name);
    void ReadDialogHeader(DialogTemplate& dialog);
    void ReadFont(DialogTemplate& dialog);
    ControlTemplate ReadControl();
    ControlTemplate ReadKeywordControl(const ControlKind& kind);
    ControlTemplate ReadGenericControl();
    void ReadControlText(ControlTemplate& control);
    std::string ReadClassName();
    void ReadOptionalStyles(StyleBits& style, StyleBits& exStyle);
    void ParseIcon(const ResourceName& name);
    void SkipVersionInfo();
    void SkipOtherResource();
    void SkipResourceOptions();
    void SkipBlock();

    int ReadInt() { return static_cast<int>(m_expressions.Full()); }
    void ReadIntList();
    StyleBits ReadStyle();
    std::u16string ReadLiteral();
    std::u16string ReadText();
    std::string ReadFileName();
    void ExpectComma() { m_cursor.ExpectPunct(","); }
    void ExpectBlockOpen();

    TokenCursor m_cursor;
    ExpressionReader m_expressions;
    ResourceScript& m_script;
};

void ScriptParser::ParseStatement()
{
    const Token& token = m_cursor.Peek();
    // Two statements begin with their keyword; the others begin with a name and have their keyword
    // second. Block brackets are refused before that, since ParseResource would take BEGIN for a
    // resource name.
    if (IsKeyword(token, "LANGUAGE")) {
        m_cursor.Take();
        ReadInt();
        ExpectComma();
        ReadInt();
    } else if (IsKeyword(token, "STRINGTABLE")) {
        m_cursor.Take();
        ParseStringTable();
    } else if (IsBlockOpen(token) || IsBlockClose(token)) {
        m_cursor.FailAt(token, "unexpected " + Describe(token));
    } else {
        ParseResource();
    }
}

void ScriptParser::ParseStringTable()
{
    SkipResourceOptions();
    ExpectBlockOpen();
    while (!IsBlockClose(m_cursor.Peek())) {
        const Token& at = m_cursor.Peek();
        const int id = ReadInt();
        m_cursor.TakePunct(",");
        // The ids are unique over the whole script: a second table may not repeat one from the
        // first. A table without END fails as well, because the end of the file is no number for
        // ReadInt.
        if (!m_script.strings.emplace(id, ReadText()).second)
            m_cursor.FailAt(at, "duplicate string id " + std::to_string(id));
    }
    m_cursor.Take();
}

void ScriptParser::ParseResource()
{
    const ResourceName name = ReadResourceName();
    const Token& type = m_cursor.Peek();
    const bool typeLike = type.kind == TokenKind::Identifier || type.kind == TokenKind::Number
                          || type.kind == TokenKind::String;
    // Catches an absent type before the next word is swallowed as one. Without this, a stray name
    // in front of STRINGTABLE would turn the table into an unknown resource and lose its strings.
    if (!typeLike || IsBlockOpen(type) || IsBlockClose(type) || IsKeyword(type, "LANGUAGE")
        || IsKeyword(type, "STRINGTABLE"))
        m_cursor.FailExpected("a resource type after " + Describe(*name.token));
    m_cursor.Take();
    if (IsKeyword(type, "DIALOGEX") || IsKeyword(type, "DIALOG"))
        ParseDialog(name);
    else if (IsKeyword(type, "ICON"))
        ParseIcon(name);
    else if (IsKeyword(type, "VERSIONINFO"))
        SkipVersionInfo();
    else
        SkipOtherResource();
}

// A number, an expression of #defined names, or a name (quoted or bare).
ResourceName ScriptParser::ReadResourceName()
{
    const Token& token = m_cursor.Peek();
    // A #defined name has become its number by now, so an identifier still standing here is a name
    // of its own, unless it is a Win32 constant. An expression ends before the type: in "100 + 1
    // DIALOG" the reader stops at DIALOG with 101.
    const bool named = token.kind == TokenKind::String
                       || (token.kind == TokenKind::Identifier && !Win32Constant(token.text));
    if (named) {
        m_cursor.Take();
        return {std::nullopt, &token};
    }
    return {ReadInt(), &token};
}

void ScriptParser::ParseDialog(const ResourceName& name)
{
    if (!name.number)
        m_cursor.FailAt(*name.token, "dialog id " + Describe(*name.token) + " is not a number");
    // Asked before the dialog is read, so the emplace at the end finds the id free.
    if (m_script.dialogs.contains(*name.number))
        m_cursor.FailAt(*name.token, "duplicate dialog id " + std::to_string(*name.number));
    DialogTemplate dialog;
    dialog.id = *name.number;
    SkipResourceOptions();
    dialog.x = ReadInt();
    ExpectComma();
    dialog.y = ReadInt();
    ExpectComma();
    dialog.cx = ReadInt();
    ExpectComma();
    dialog.cy = ReadInt();
    if (m_cursor.TakePunct(","))
        ReadInt();  // help id
    ReadDialogHeader(dialog);
    ExpectBlockOpen();
    while (!IsBlockClose(m_cursor.Peek()))
        dialog.controls.push_back(ReadControl());
    m_cursor.Take();
    m_script.dialogs.emplace(dialog.id, std::move(dialog));
}

// STYLE replaces the default style; a caption adds WS_CAPTION and a font
// DS_SETFONT, wherever they stand, as rc does.
void ScriptParser::ReadDialogHeader(DialogTemplate& dialog)
{
    std::uint32_t style = kDefaultDialogStyle;
    bool hasCaption = false;
    bool hasFont = false;
    // There is no test for the end of the file: Take returns End then, which matches no option and
    // fails as unexpected.
    while (!IsBlockOpen(m_cursor.Peek())) {
        const Token& option = m_cursor.Take();
        if (IsKeyword(option, "STYLE")) {
            // STYLE leaves no implicit style for NOT to work on, so the cleared bits are not
            // needed.
            style = ReadStyle().set;
        } else if (IsKeyword(option, "EXSTYLE")) {
            dialog.exStyle = ReadStyle().set;
        } else if (IsKeyword(option, "CAPTION")) {
            dialog.caption = ReadText();
            hasCaption = true;
        } else if (IsKeyword(option, "FONT")) {
            ReadFont(dialog);
            hasFont = true;
        } else if (IsKeyword(option, "MENU") || IsKeyword(option, "CLASS")) {
            ReadResourceName();
        } else if (IsKeyword(option, "CHARACTERISTICS") || IsKeyword(option, "VERSION")) {
            ReadInt();
        } else if (IsKeyword(option, "LANGUAGE")) {
            ReadInt();
            ExpectComma();
            ReadInt();
        } else {
            m_cursor.FailAt(option, "unexpected " + Describe(option) + " in dialog header");
        }
    }
    // Added at the end so that a STYLE after CAPTION or FONT does not lose the bits. STYLE
    // WS_POPUP with both gives 0x80000000 | 0x00C00000 | 0x40 = 0x80C00040.
    dialog.style = style | (hasCaption ? kCaptionStyle : 0) | (hasFont ? kSetFontStyle : 0);
}

// FONT pointsize, "face" [, weight [, italic [, charset]]]
void ScriptParser::ReadFont(DialogTemplate& dialog)
{
    dialog.fontPointSize = ReadInt();
    ExpectComma();
    dialog.fontFace = ReadText();
    // The rest is optional from right to left; what is left out keeps the value the template
    // started with.
    if (m_cursor.TakePunct(","))
        dialog.fontWeight = ReadInt();
    if (m_cursor.TakePunct(","))
        dialog.fontItalic = ReadInt() != 0;
    if (m_cursor.TakePunct(","))
        dialog.fontCharset = ReadInt();
}

ControlTemplate ScriptParser::ReadControl()
{
    if (m_cursor.AtEnd())
        m_cursor.FailExpected("a control or END");
    const Token& statement = m_cursor.Take();
    ControlTemplate control;
    if (IsKeyword(statement, "CONTROL")) {
        control = ReadGenericControl();
    } else if (const ControlKind* kind = FindControlKind(statement)) {
        control = ReadKeywordControl(*kind);
    } else {
        m_cursor.FailAt(statement, "unknown control statement " + Describe(statement));
    }
    if (IsBlockOpen(m_cursor.Peek()))
        SkipBlock();  // creation data of a DIALOGEX control
    return control;
}

// KIND ["text",] id, x, y, cx, cy [, style [, exstyle [, helpid]]]
ControlTemplate ScriptParser::ReadKeywordControl(const ControlKind& kind)
{
    ControlTemplate control;
    control.windowClass = std::string(kind.windowClass);
    if (kind.hasText) {
        ReadControlText(control);
        ExpectComma();
    }
    control.id = ReadInt();
    ExpectComma();
    control.x = ReadInt();
    ExpectComma();
    control.y = ReadInt();
    // ICON may stop after y. A comma behind y is taken as the start of the width, so an ICON with
    // a style has to give its size.
    if (!kind.sizeOptional || m_cursor.PeekPunct(",")) {
        ExpectComma();
        control.cx = ReadInt();
        ExpectComma();
        control.cy = ReadInt();
    }
    StyleBits style;
    StyleBits exStyle;
    ReadOptionalStyles(style, exStyle);
    // LTEXT without a style gets 0x50000000 | 0x00020000 = 0x50020000; with "NOT WS_GROUP" it
    // loses the second part again.
    control.style = style.AppliedTo(kChildVisible | kind.defaultStyle);
    control.exStyle = exStyle.AppliedTo(0);
    return control;
}

// CONTROL "text", id, class, style, x, y, cx, cy [, exstyle [, helpid]]
ControlTemplate ScriptParser::ReadGenericControl()
{
    ControlTemplate control;
    ReadControlText(control);
    ExpectComma();
    control.id = ReadInt();
    ExpectComma();
    control.windowClass = ReadClassName();
    ExpectComma();
    // Required here and placed before the coordinates, unlike in the other control statements. The
    // class adds no style of its own, so WS_TABSTOP has to be written out.
    const StyleBits style = ReadStyle();
    ExpectComma();
    control.x = ReadInt();
    ExpectComma();
    control.y = ReadInt();
    ExpectComma();
    control.cx = ReadInt();
    ExpectComma();
    control.cy = ReadInt();
    StyleBits exStyle;
    if (m_cursor.TakePunct(","))
        exStyle = ReadStyle();
    if (m_cursor.TakePunct(","))
        ReadInt();  // help id
    control.style = style.AppliedTo(kChildVisible);
    control.exStyle = exStyle.AppliedTo(0);
    return control;
}

// A string, or a resource number (the icon of an ICON control).
void ScriptParser::ReadControlText(ControlTemplate& control)
{
    // Decided by the kind of token and not by the control, so a number is kept as the icon id for
    // any class.
    if (m_cursor.Peek().kind == TokenKind::String)
        control.text = ReadText();
    else
        control.iconId = ReadInt();
}

std::string ScriptParser::ReadClassName()
{
    const Token& token = m_cursor.Peek();
    // A quoted class is kept as spelled and not looked up, which lets a dialog name classes
    // outside the table.
    if (token.kind == TokenKind::String)
        return Utf16ToUtf8(ReadText());
    for (const PredefinedClass& predefined : kPredefinedClasses) {
        if (IsKeyword(token, predefined.keyword)) {
            m_cursor.Take();
            return std::string(predefined.name);
        }
    }
    const std::int64_t ordinal = m_expressions.Full();
    for (const PredefinedClass& predefined : kPredefinedClasses)
        if (predefined.ordinal == ordinal)
            return std::string(predefined.name);
    m_cursor.FailAt(token, "unknown window class " + Describe(token));
}

// [, style [, exstyle [, helpid]]]
void ScriptParser::ReadOptionalStyles(StyleBits& style, StyleBits& exStyle)
{
    // The parts can be left out from the end. A part not given keeps its empty StyleBits, with
    // which AppliedTo returns the implicit style unchanged.
    if (m_cursor.TakePunct(","))
        style = ReadStyle();
    if (m_cursor.TakePunct(","))
        exStyle = ReadStyle();
    if (m_cursor.TakePunct(","))
        ReadInt();  // help id
}

void ScriptParser::ParseIcon(const ResourceName& name)
{
    SkipResourceOptions();
    if (m_cursor.Peek().kind != TokenKind::String)
        m_cursor.FailExpected("an icon file name");
    // Read before the test for a named icon, since the cursor has to move past the file name in
    // both cases.
    const std::string fileName = ReadFileName();
    if (!name.number)
        return;  // named icons are not looked up by our windows
    if (!m_script.iconFiles.emplace(*name.number, fileName).second)
        m_cursor.FailAt(*name.token, "duplicate icon id " + std::to_string(*name.number));
}

// The fixed part is read statement by statement, so that a misspelling stops
// here; the blocks of strings and values are skipped.
void ScriptParser::SkipVersionInfo()
{
    for (;;) {
        SkipResourceOptions();
        if (IsBlockOpen(m_cursor.Peek()))
            break;
        const Token& statement = m_cursor.Take();
        if (IsKeyword(statement, "FILEVERSION") || IsKeyword(statement, "PRODUCTVERSION"))
            ReadIntList();
        else if (IsKeyword(statement, "FILEFLAGSMASK") || IsKeyword(statement, "FILEFLAGS")
                 || IsKeyword(statement, "FILEOS") || IsKeyword(statement, "FILETYPE")
                 || IsKeyword(statement, "FILESUBTYPE"))
            ReadInt();
        else
            m_cursor.FailAt(statement, "unexpected " + Describe(statement) + " in VERSIONINFO");
    }
    SkipBlock();
}

// Any other resource is given by a file name or by a BEGIN ... END block.
void ScriptParser::SkipOtherResource()
{
    SkipResourceOptions();
    // The string is decoded and not merely passed over, so a bad escape in it is still reported.
    if (m_cursor.Peek().kind == TokenKind::String)
        ReadFileName();
    else if (IsBlockOpen(m_cursor.Peek()))
        SkipBlock();
    else
        m_cursor.FailExpected("a file name or BEGIN");
}

// Memory flags, LANGUAGE, CHARACTERISTICS and VERSION: nothing we keep.
void ScriptParser::SkipResourceOptions()
{
    for (;;) {
        const Token& token = m_cursor.Peek();
        if (IsMemoryFlag(token)) {
            m_cursor.Take();
        } else if (IsKeyword(token, "LANGUAGE")) {
            m_cursor.Take();
            ReadInt();
            ExpectComma();
            ReadInt();
        } else if (IsKeyword(token, "CHARACTERISTICS") || IsKeyword(token, "VERSION")) {
            m_cursor.Take();
            ReadInt();
        } else {
            return;
        }
    }
}

void ScriptParser::SkipBlock()
{
    // The callers have checked that a block opens here; the token is kept so that an absent END is
    // reported at the start of the block.
    const Token& open = m_cursor.Take();
    // Counts nested blocks, with BEGIN and { treated alike. The test for End belongs inside, as
    // Take would hand it out without end.
    for (int depth = 1; depth > 0;) {
        const Token& token = m_cursor.Take();
        if (token.kind == TokenKind::End)
            m_cursor.FailAt(open, Describe(open) + " without END");
        if (IsBlockOpen(token))
            ++depth;
        else if (IsBlockClose(token))
            --depth;
    }
}

void ScriptParser::ReadIntList()
{
    ReadInt();
    while (m_cursor.TakePunct(","))
        ReadInt();
}

StyleBits ScriptParser::ReadStyle()
{
    StyleBits bits;
    do {
        if (IsKeyword(m_cursor.Peek(), "NOT")) {
            m_cursor.Take();
            // NOT covers one operand, and order counts: "WS_BORDER | NOT WS_BORDER" ends without
            // the bit, "NOT WS_BORDER | WS_BORDER" with it. The cleared bits are also remembered
            // for the implicit style.
            const auto value = static_cast<std::uint32_t>(m_expressions.Unary());
            bits.set &= ~value;
            bits.cleared |= value;
        } else {
            // Stops before the next |, which this loop takes itself so that it can look for NOT
            // behind it.
            bits.set |= static_cast<std::uint32_t>(m_expressions.StyleTerm());
        }
    } while (m_cursor.TakePunct("|"));
    return bits;
}

std::u16string ScriptParser::ReadLiteral()
{
    if (m_cursor.Peek().kind != TokenKind::String)
        m_cursor.FailExpected("a string");
    const Token& literal = m_cursor.Take();
    // Each literal is decoded by its own prefix before ReadText joins them, so the digits of an
    // escape cannot run on into the next literal.
    DecodedString decoded = DecodeStringLiteral(literal.text, literal.wide);
    if (!decoded.error.empty())
        m_cursor.FailAt(literal, decoded.error);
    return std::move(decoded.text);
}

// A text: one string literal, or several in a row joined.
std::u16string ScriptParser::ReadText()
{
    std::u16string text = ReadLiteral();
    while (m_cursor.Peek().kind == TokenKind::String)
        text += ReadLiteral();
    return text;
}

// Exactly one literal: the next resource may begin with a quoted name.
std::string ScriptParser::ReadFileName()
{
    return Utf16ToUtf8(ReadLiteral());
}

void ScriptParser::ExpectBlockOpen()
{
    if (!IsBlockOpen(m_cursor.Peek()))
        m_cursor.FailExpected("BEGIN");
    m_cursor.Take();
}

}  // namespace

ResourceScript ParseResourceScript(const std::string& text, const IncludeReader& readInclude)
{
    // Declared before its users, which hold references to it. Run fills it and has to come before
    // the parser, whose messages look names up in it.
    std::vector<std::string> fileNames;
    Preprocessor preprocessor(readInclude, fileNames);
    const std::vector<Token> tokens = preprocessor.Run(text);
    ResourceScript script;
    ScriptParser(tokens, fileNames, script).Parse();
    script.defines = preprocessor.IntegerDefines();
    return script;
}
