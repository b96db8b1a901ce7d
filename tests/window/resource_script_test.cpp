/*
 * Checks ParseResourceScript in two ways: against the program's own app/Bramblet.rc, and against
 * short scripts written inside the tests. Script text goes in together with a reader that supplies
 * the text of include files, and a ResourceScript with dialogs, strings, icon files and numeric
 * defines comes out. ParseRealScript feeds the real files, while Parse feeds literals and a map of
 * includes; ParseControl, ParseString and ErrorOf build on Parse. Expected values are written out
 * in full, so a deliberate change to the real script must be matched here.
 */
#include "resource_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::filesystem::path kSourceDir = BRAMBLET_SOURCE_DIR;
const std::filesystem::path kGeneratedDir = BRAMBLET_GENERATED_DIR;
// Must stay equal to the text that ArticleAddressHeader puts into the header, because control 1010
// of the main dialog takes its text from there. The address is written out twice, once as UTF-16
// and once as narrow text.
const std::u16string kArticleAddress = u"http://articles.example/2010/02/camera-article/";

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line endings and bytes as they are on disk, so the parser gets the file
    // unchanged.
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened throws with its path, instead of passing as an empty script.
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReadSourceFile(const std::string& relativePath)
{
    return ReadFile(kSourceDir / relativePath);
}

// article_address.h is made by CMake from its template; do the same here.
std::string ArticleAddressHeader()
{
    std::string text = ReadSourceFile("app/article_address.h.in");
    const std::string placeholder = "@BRAMBLET_ARTICLE_ADDRESS@";
    const std::size_t at = text.find(placeholder);
    // Without this check, replace() would throw out_of_range for npos, which says nothing about
    // the template.
    if (at == std::string::npos)
        throw std::runtime_error("article_address.h.in has no placeholder");
    return text.replace(at, placeholder.size(), "http://articles.example/2010/02/camera-article/");
}

// The reader answers for three names and returns nullopt for the others. For a quoted include,
// nullopt ends the parse with the "cannot open include file" error checked in ErrorsNameTheLine,
// so a new quoted include in the real script needs a branch here.
ResourceScript ParseRealScript()
{
    const IncludeReader reader = [](const std::string& name) -> std::optional<std::string> {
        if (name == "resource.h")
            return ReadSourceFile("app/resource.h");
        if (name == "article_address.h")
            return ArticleAddressHeader();
        // This header is read from the generated directory, so the build must have made it before
        // the tests run.
        if (name == "bramblet_version.h")
            return ReadFile(kGeneratedDir / name);
        return std::nullopt;
    };
    return ParseResourceScript(ReadSourceFile("app/Bramblet.rc"), reader);
}

using Includes = std::map<std::string, std::string>;

ResourceScript Parse(const std::string& script, const Includes& includes = {})
{
    // The lambda holds its own copy of the map, so it does not depend on the lifetime of the
    // caller's argument.
    return ParseResourceScript(script, [includes](const std::string& name) -> std::optional<std::string> {
        const auto found = includes.find(name);
        return found == includes.end() ? std::nullopt : std::optional(found->second);
    });
}

// Catches ResourceScriptError alone; an exception of another type leaves the function and fails
// the test.
std::string ErrorOf(const std::string& script, const Includes& includes = {})
{
    try {
        Parse(script, includes);
    } catch (const ResourceScriptError& error) {
        return error.what();
    }
    // A script that parses although it should fail gives this text, which then shows up as a plain
    // mismatch with the expected message.
    return "(no error)";
}

// The brace lists in the tests fill these fields by position, so the order here is part of every
// table. iconId comes last with a default of 0, which lets rows for controls without an icon leave
// it out.
struct ExpectedControl {
    int id;
    std::string windowClass;
    std::u16string text;
    int x, y, cx, cy;
    std::uint32_t style;
    int iconId = 0;
};

void ExpectControls(const DialogTemplate& dialog, const std::vector<ExpectedControl>& expected)
{
    // ASSERT_EQ returns from this helper but not from the calling test. It keeps the loop from
    // indexing past the end of the shorter list.
    ASSERT_EQ(dialog.controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("control #" + std::to_string(i + 1));
        const ControlTemplate& actual = dialog.controls[i];
        EXPECT_EQ(actual.id, expected[i].id);
        EXPECT_EQ(actual.windowClass, expected[i].windowClass);
        EXPECT_EQ(actual.text, expected[i].text);
        EXPECT_EQ(actual.iconId, expected[i].iconId);
        EXPECT_EQ(actual.x, expected[i].x);
        EXPECT_EQ(actual.y, expected[i].y);
        EXPECT_EQ(actual.cx, expected[i].cx);
        EXPECT_EQ(actual.cy, expected[i].cy);
        EXPECT_EQ(actual.style, expected[i].style) << std::hex << actual.style;
        // ExpectedControl has no field for the extended style, so this helper suits only controls
        // that have none. ControlStyles covers the others.
        EXPECT_EQ(actual.exStyle, 0u);
    }
}

// One control in a minimal dialog.
ControlTemplate ParseControl(const std::string& statement)
{
    // The statement goes into dialog 1, and the control is returned by value because the script
    // dies with this function.
    const ResourceScript script = Parse("1 DIALOGEX 0, 0, 50, 50\nBEGIN\n    " + statement + "\nEND\n");
    const DialogTemplate& dialog = script.dialogs.at(1);
    // Guards controls[0] below, and catches a statement that was split into two controls or
    // dropped.
    if (dialog.controls.size() != 1)
        throw std::runtime_error("expected one control");
    return dialog.controls[0];
}

// Takes the literal as script source, with its quotes and any L prefix. The text is copied into
// the return value before the temporary script is destroyed.
std::u16string ParseString(const std::string& literal)
{
    return Parse("STRINGTABLE\nBEGIN\n    1 " + literal + "\nEND\n").strings.at(1);
}

TEST(ResourceScriptRealFile, MainDialogTemplate)
{
    const ResourceScript script = ParseRealScript();
    // Stops here if the dialog is absent; otherwise at() would throw on the next line.
    ASSERT_TRUE(script.dialogs.contains(102));
    const DialogTemplate& dialog = script.dialogs.at(102);
    EXPECT_EQ(dialog.id, 102);
    EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({0, 0, 375, 241}));
    // Made up of WS_POPUP 0x80000000, WS_VISIBLE 0x10000000, WS_CAPTION 0x00C00000, WS_SYSMENU
    // 0x00080000, WS_THICKFRAME 0x00040000 and WS_MINIMIZEBOX 0x00020000, plus the dialog bits
    // DS_SETFONT 0x40 and DS_3DLOOK 0x04.
    EXPECT_EQ(dialog.style, 0x90CE0044u);
    EXPECT_EQ(dialog.exStyle, 0x00040000u);
    EXPECT_EQ(dialog.caption, u"Bramblet");
    EXPECT_EQ(dialog.fontPointSize, 12);
    EXPECT_EQ(dialog.fontFace, u"Arial");
    EXPECT_EQ(dialog.fontWeight, 400);
    EXPECT_FALSE(dialog.fontItalic);
    EXPECT_EQ(dialog.fontCharset, 0);
    // Rows are matched by position, not by id, since id -1 occurs twice. Adding or moving a
    // control in the script means doing the same here.
    ExpectControls(dialog, {
        {1, "Button", u"Patch!", 259, 220, 50, 14, 0x50010001},
        {2, "Button", u"Exit", 318, 220, 50, 14, 0x50010000},
        {1007, "Static", u"Static", 7, 19, 361, 13, 0x50020000},
        {1000, "Button", u"---", 84, 77, 21, 14, 0x50010000},
        {1003, "Static", u"Source File Name", 7, 77, 74, 14, 0x50020200},
        {1001, "Edit", u"", 108, 77, 260, 14, 0x50810080},
        {1002, "Button", u"---", 84, 96, 21, 14, 0x50010000},
        {1004, "Static", u"Destination File Name", 7, 96, 74, 14, 0x50020200},
        {1005, "Edit", u"", 108, 96, 260, 14, 0x50810080},
        {1006, "SysListView32", u"", 7, 142, 360, 72, 0x50814801},
        {-1, "Static", u"Status:", 7, 126, 76, 14, 0x50020200},
        {1009, "Static", u"Static", 7, 39, 361, 34, 0x50020000},
        {1010, "Static", kArticleAddress, 7, 29, 361, 10, 0x50020100},
        {1008, "Static", u"The Kestrune Patcher (V. 1.3.1)", 7, 4, 361, 13, 0x50020001},
        {1011, "Button", u"Patch Multiple Fonts (includes Photos, 142KB instead of 15KB)", 108, 114, 210, 10,
         0x50010003},
        {-1, "Static", u"Background color of photos will be black. Transparent background not yet possible", 116,
         125, 253, 8, 0x50020000},
    });
}

TEST(ResourceScriptRealFile, AboutBoxTemplate)
{
    const ResourceScript script = ParseRealScript();
    ASSERT_TRUE(script.dialogs.contains(100));
    const DialogTemplate& dialog = script.dialogs.at(100);
    EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({0, 0, 228, 130}));
    // The low byte 0xC8 is DS_MODALFRAME 0x80, DS_SETFONT 0x40 and DS_FIXEDSYS 0x08. The upper
    // half is WS_POPUP, WS_CAPTION and WS_SYSMENU.
    EXPECT_EQ(dialog.style, 0x80C800C8u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.caption, u"About Bramblet");
    EXPECT_EQ(dialog.fontPointSize, 8);
    EXPECT_EQ(dialog.fontFace, u"MS Shell Dlg");
    EXPECT_EQ(dialog.fontWeight, 0);
    EXPECT_FALSE(dialog.fontItalic);
    EXPECT_EQ(dialog.fontCharset, 1);
    // The first row is an icon: a Static control whose style ends in SS_ICON (3), with its icon
    // number in iconId and its text left empty.
    ExpectControls(dialog, {
        {-1, "Static", u"", 14, 14, 21, 20, 0x50000003, 128},
        {-1, "Static", u"Bramblet, Version 1.0", 42, 14, 114, 8, 0x50020080},
        {-1, "Static", u"", 42, 26, 114, 8, 0x50020000},
        {1, "Button", u"OK", 171, 109, 50, 14, 0x50030001},
        {1009, "Static", u"Static", 42, 42, 179, 59, 0x50020000},
    });
}

TEST(ResourceScriptRealFile, StringsAndDefines)
{
    const ResourceScript script = ParseRealScript();
    EXPECT_EQ(script.dialogs.size(), 2u);
    // Whole maps are compared here and on the next line, so an extra string or icon fails too.
    // Icon 128 is the one the about box shows.
    EXPECT_EQ(script.strings, (std::map<int, std::u16string>{{101, u"&About Bramblet..."}}));
    EXPECT_EQ(script.iconFiles, (std::map<int, std::string>{{128, "Bramblet.ico"}}));
    EXPECT_EQ(script.defines.at("IDM_ABOUTBOX"), 0x10);
    EXPECT_EQ(script.defines.at("IDR_MAINFRAME"), 128);
    EXPECT_EQ(script.defines.at("IDC_MULTIPLE_FONTS"), 1011);
    EXPECT_EQ(script.defines.at("IDC_STATIC"), -1);  // defined by the script's own #ifndef
    EXPECT_FALSE(script.defines.contains("ARTICLE_ADDRESS"));  // a string, not a number
}

// Both style fields hold the final value, with the defaults of the statement already merged in.
struct StyleCase {
    std::string statement;
    std::string windowClass;
    std::uint32_t style;
    std::uint32_t exStyle;
};

// A statement starts from its default style and the written expression changes that. PUSHBUTTON
// starts at 0x50010000 (child, visible, tab stop), so NOT WS_TABSTOP leaves 0x50000000. CONTROL
// starts at 0x50000000. NOT takes effect in reading order: NOT WS_VISIBLE | WS_VISIBLE clears the
// bit and then sets it again.
TEST(ResourceScriptInline, ControlStyles)
{
    // Three rows also cover arithmetic and suffixes. (SS_ICON | 0x100L) & ~1 is 0x103 without its
    // lowest bit, 0x102. 12U + 2*2 is 16, or 0x10, which needs multiplication to bind tighter than
    // addition. WS_EX_CLIENTEDGE | 0x20 gives 0x220.
    const std::vector<StyleCase> cases = {
        {R"(PUSHBUTTON "a",1,0,0,9,9,NOT WS_TABSTOP)", "Button", 0x50000000, 0},
        {R"(LTEXT "a",1,0,0,9,9,NOT WS_GROUP | SS_NOTIFY)", "Static", 0x50000100, 0},
        {R"(CONTROL "a",1,"Button",BS_AUTOCHECKBOX | NOT WS_VISIBLE,0,0,9,9)", "Button", 0x40000003, 0},
        {R"(CONTROL "a",1,"Button",NOT WS_VISIBLE | WS_VISIBLE,0,0,9,9)", "Button", 0x50000000, 0},
        {R"(EDITTEXT 1,0,0,9,9,ES_MULTILINE | NOT WS_BORDER | WS_VSCROLL)", "Edit", 0x50210004, 0},
        {R"(CONTROL "",1,"Static",(SS_ICON | 0x100L) & ~1,0,0,9,9)", "Static", 0x50000102, 0},
        {R"(CONTROL "",1,static,12U + 2*2,0,0,9,9,WS_EX_CLIENTEDGE | 0x20)", "Static", 0x50000010, 0x220},
        {R"(RTEXT "a",1,0,0,9,9,0,WS_EX_STATICEDGE)", "Static", 0x50020002, 0x20000},
        {R"(GROUPBOX "a",1,0,0,9,9)", "Button", 0x50000007, 0},
        {R"(AUTORADIOBUTTON "a",1,0,0,9,9,WS_GROUP)", "Button", 0x50030009, 0},
        {R"(CHECKBOX "a",1,0,0,9,9)", "Button", 0x50010002, 0},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.statement);
        const ControlTemplate control = ParseControl(c.statement);
        EXPECT_EQ(control.windowClass, c.windowClass);
        EXPECT_EQ(control.style, c.style) << std::hex << control.style;
        EXPECT_EQ(control.exStyle, c.exStyle) << std::hex << control.exStyle;
    }
}

TEST(ResourceScriptInline, StatementsContinueOverLines)
{
    // Line breaks fall after commas, after |, and after the backslash inside the #define. The
    // macro holds two string pieces, which must arrive joined as one text.
    const ResourceScript script = Parse(R"(#define LONG_TEXT "first " \
                  "second"
5 DIALOG
    10,
    20, 100, 50
STYLE WS_POPUP |
      WS_CAPTION
BEGIN
    CONTROL LONG_TEXT,
            7,
            "Button", BS_AUTOCHECKBOX |
            WS_TABSTOP, 1, 2,
            3, 4
    ICON 42, 8, 5, 6
END
)");
    // In the ICON statement, 42 stands where other controls have their text and becomes iconId; 8
    // is the id, and 5, 6 the position. The size is left out and reads as 0, 0.
    const DialogTemplate& dialog = script.dialogs.at(5);
    EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({10, 20, 100, 50}));
    EXPECT_EQ(dialog.style, 0x80C00000u);  // STYLE replaces the default; no FONT, so no DS_SETFONT
    ExpectControls(dialog, {
        {7, "Button", u"first second", 1, 2, 3, 4, 0x50010003},
        {8, "Static", u"", 5, 6, 0, 0, 0x50000003, 42},
    });
}

TEST(ResourceScriptInline, StringEscapes)
{
    // \x41 and octal \101 both give A, and the embedded null needs the explicit length 4, or the
    // expected text would end after AA. A wide string takes four hex digits, so \x263Aa is U+263A
    // followed by a. Raw bytes are read as UTF-8, and an unknown escape such as \q keeps its
    // backslash.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {R"("say ""hi""")", u"say \"hi\""},
        {R"("a\nb\tc\rd")", u"a\nb\tc\rd"},
        {R"("back\\slash \"q\"")", u"back\\slash \"q\""},
        {R"("\x41\101\0z")", std::u16string(u"AA\0z", 4)},
        {R"(L"\x263Aa")", u"\u263Aa"},
        {R"("\x263A")", u"&3A"},  // two hex digits in a narrow string
        {"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82\"", u"caf\u00E9 \u20AC \U0001F642"},
        {R"("two" " parts")", u"two parts"},
        {R"("C:\q // not a comment")", u"C:\\q // not a comment"},
    };
    for (const auto& [literal, expected] : cases) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(ParseString(literal), expected);
    }
}

TEST(ResourceScriptInline, ConditionalBlocks)
{
    // Branches that must be taken hold the ids 1 to 5, and the rest hold ids above 100, so a wrong
    // choice is visible in the id list. The #if 0 block has a lone apostrophe and an open quote,
    // which must not be read as strings, and an inner #if 1 that must stay off with its parent.
    const ResourceScript script = Parse(R"(
#define FEATURE
#define LEVEL (1 + 1)
#define GONE 1
#undef GONE
STRINGTABLE
BEGIN
#ifdef FEATURE
    1 "ifdef"
#else
    101 "wrong"
#endif
#ifndef FEATURE
    102 "wrong"
#elif LEVEL == 2
    2 "elif"
#else
    103 "wrong"
#endif
#if defined(FEATURE) && !defined GONE
    3 "defined"
#endif
#if 0
    don't "stop at this
#  if 1
    104 "wrong"
#  else
    105 "wrong"
#  endif
#elif 1
    4 "elif after if 0"
#else
    106 "wrong"
#endif
#if 1
#  if 0
    107 "wrong"
#  else
    5 "nested else"
#  endif
#endif
END
)");
    std::vector<int> ids;
    // The map iterates in ascending key order, so the result does not depend on the order in the
    // script.
    for (const auto& [id, text] : script.strings)
        ids.push_back(id);
    EXPECT_EQ(ids, std::vector<int>({1, 2, 3, 4, 5}));
    // LEVEL is stored as its evaluated value, 1 + 1 = 2. FEATURE has no value and GONE was
    // undefined, so neither is listed.
    EXPECT_EQ(script.defines, (std::map<std::string, std::int64_t>{{"LEVEL", 2}}));
}

TEST(ResourceScriptInline, OtherResourcesAreSkipped)
{
    // The string table at the end shows that skipping stopped at the right place: the quoted "END
    // {" must not count as a block end or start, and BEGIN/END and braces must both nest.
    // <windows.h> is not in the map, yet it causes no error.
    const ResourceScript script = Parse(R"(
#include <windows.h>
#include "ids.h"
LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
VS_VERSION_INFO VERSIONINFO
 FILEVERSION 1,3,1,0
 PRODUCTVERSION 1,3,1,0
 FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
#ifdef _DEBUG
 FILEFLAGS VS_FF_DEBUG
#else
 FILEFLAGS 0x0L
#endif
 FILEOS VOS_NT_WINDOWS32
 FILETYPE VFT_APP
 FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "FileDescription", "Bramblet END {"
            VALUE "FileVersion", "1.3.1.0"
        END
    END
    BLOCK "VarFileInfo"
    {
        VALUE "Translation", 0x409, 1200
    }
END
1 RT_MANIFEST "bramblet.manifest"
2 24 "other.manifest"
IDR_MAINFRAME ICON "res\\Bramblet.ico"
APPICON ICON "named.ico"
"LOGO" PNG "logo.png"
7 MENU DISCARDABLE
BEGIN
    POPUP "&File" { MENUITEM "E&xit", 2 }
END
STRINGTABLE DISCARDABLE
BEGIN
    IDS_AFTER, "after"
END
)",
                                        {{"ids.h", "#define IDR_MAINFRAME 128\n#define IDS_AFTER (IDR_MAINFRAME + 1)\n"}});
    EXPECT_TRUE(script.dialogs.empty());
    // IDS_AFTER comes from ids.h as 128 + 1 = 129, and its entry uses the form with a comma.
    EXPECT_EQ(script.strings, (std::map<int, std::u16string>{{129, u"after"}}));
    // APPICON has no numeric value, so that icon is left out. The doubled backslash in the script
    // is an escape and becomes a single one.
    EXPECT_EQ(script.iconFiles, (std::map<int, std::string>{{128, "res\\Bramblet.ico"}}));
}

TEST(ResourceScriptInline, ErrorsNameTheLine)
{
    const std::string dialogStart = "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dialogStart + "    LTEXT \"a\" 1, 0, 0, 5, 5\nEND\n", "line 3: expected ',', found '1'"},
        {dialogStart + "    LTEXT \"a\", 1,\n      0, 0, 5\nEND\n", "line 5: expected ',', found 'END'"},
        {dialogStart + "    SLIDER \"a\", 1, 0, 0, 5, 5\nEND\n", "line 3: unknown control statement 'SLIDER'"},
        {"\nSTRINGTABLE\nBEGIN\n    IDS_MISSING \"x\"\nEND\n", "line 4: unknown name 'IDS_MISSING'"},
        {"STRINGTABLE\nBEGIN\n    1 \"open\nEND\n", "line 3: unterminated string"},
        {"STRINGTABLE\nBEGIN\n    1 \"a\"\n    1 \"b\"\nEND\n", "line 4: duplicate string id 1"},
        {"IDD_MAIN DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", "line 1: dialog id 'IDD_MAIN' is not a number"},
        {"/* open\n\n", "line 1: unterminated comment"},
        {"#include \"a.h\"\n#include \"a.h\"\n#include \"a.h\"\n/* open\n", "line 4: unterminated comment"},
        {"\n#ifdef X\n#if 1\n#endif\n", "line 2: #ifdef without #endif"},
        {"\n\n#else\n", "line 3: #else without #if"},
        {"#error stop \"here\"\n", "line 1: #error stop \"here\""},
        {"// header\n#include \"missing.h\"\n", "line 2: cannot open include file \"missing.h\""},
        {"#include \"ids.h\"\n", "ids.h: line 3: #if needs an expression"},
        {"#include \"loop.h\"\n", "loop.h: line 1: #include nested too deeply"},
    };
    // loop.h includes itself, so only a depth limit can end that case. missing.h is left out on
    // purpose, to make the reader return nullopt.
    const Includes includes = {{"ids.h", "// ids\n#define A 1\n#if\n#endif\n"}, {"loop.h", "#include \"loop.h\"\n"},
                              {"a.h", "\n"}};
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(ErrorOf(script, includes), message);
    }
}

}  // namespace
