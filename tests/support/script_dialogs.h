#pragma once

// The two dialogs as app/Bramblet.rc writes them, with the style words a
// resource compiler makes of its statements: what the compiled templates and
// the dialogs built from them must hold.

#include <cstdint>
#include <string>
#include <vector>

struct ScriptControl {
    int id;
    std::string windowClass;
    std::u16string text;  // for the link, the article address of the build
    int x, y, cx, cy;     // dialog units
    std::uint32_t style;
    int resourceId = 0;  // the icon an ICON control shows
};

struct ScriptDialog {
    int id;
    std::u16string caption;
    int x, y, cx, cy;
    std::uint32_t style;
    std::uint32_t exStyle;
    int fontPointSize;
    std::u16string fontFace;
    int fontWeight;
    bool fontItalic;
    int fontCharset;
    std::vector<ScriptControl> controls;  // template order: tab and Z order
};

inline ScriptDialog ScriptMainDialog(const std::u16string& articleAddress)
{
    return {102, u"Bramblet", 0, 0, 375, 241, 0x90CE0044, 0x00040000, 12, u"Arial", 400, false, 0, {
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
        {1010, "Static", articleAddress, 7, 29, 361, 10, 0x50020100},
        {1008, "Static", u"The Kestrune Patcher (V. 1.3.1)", 7, 4, 361, 13, 0x50020001},
        {1011, "Button", u"Patch Multiple Fonts (includes Photos, 142KB instead of 15KB)", 108, 114, 210, 10,
         0x50010003},
        {-1, "Static", u"Background color of photos will be black. Transparent background not yet possible", 116,
         125, 253, 8, 0x50020000},
    }};
}

inline ScriptDialog ScriptAboutBox()
{
    return {100, u"About Bramblet", 0, 0, 228, 130, 0x80C800C8, 0, 8, u"MS Shell Dlg", 0, false, 1, {
        {-1, "Static", u"", 14, 14, 21, 20, 0x50000003, 128},
        {-1, "Static", u"Bramblet, Version 1.0", 42, 14, 114, 8, 0x50020080},
        {-1, "Static", u"", 42, 26, 114, 8, 0x50020000},
        {1, "Button", u"OK", 171, 109, 50, 14, 0x50030001},
        {1009, "Static", u"Static", 42, 42, 179, 59, 0x50020000},
    }};
}
