// The compiled resources the window backends build from (Bramblet.res, made
// by windres from app/Bramblet.rc at build time), read back by our reader.
#include "compiled_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "article_address.h"
#include "resource.h"
#include "script_dialogs.h"

namespace {

constexpr int kAppTitleString = 0xE000;

std::vector<std::uint8_t> ReadBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string Widen(const std::string& ascii)
{
    return {ascii.begin(), ascii.end()};
}

class CompiledResourcesTest : public ::testing::Test {
protected:
    CompiledResources resources{ReadBytes(BRAMBLET_RES)};
};

void ExpectTemplate(const std::optional<DialogTemplate>& actual, const ScriptDialog& expected)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(std::vector<int>({actual->x, actual->y, actual->cx, actual->cy}),
              std::vector<int>({expected.x, expected.y, expected.cx, expected.cy}));
    EXPECT_EQ(actual->style, expected.style) << std::hex << actual->style;
    EXPECT_EQ(actual->exStyle, expected.exStyle) << std::hex << actual->exStyle;
    EXPECT_EQ(actual->caption, expected.caption);
    EXPECT_EQ(actual->fontPointSize, expected.fontPointSize);
    EXPECT_EQ(actual->fontFace, expected.fontFace);
    EXPECT_EQ(actual->fontWeight, expected.fontWeight);
    EXPECT_EQ(actual->fontItalic, expected.fontItalic);
    EXPECT_EQ(actual->fontCharset, expected.fontCharset);
    ASSERT_EQ(actual->controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < expected.controls.size(); ++i) {
        SCOPED_TRACE("control #" + std::to_string(i + 1));
        const ControlTemplate& control = actual->controls[i];
        const ScriptControl& want = expected.controls[i];
        EXPECT_EQ(control.id, want.id);
        EXPECT_EQ(control.windowClass, want.windowClass);  // the standard ones by their usual names
        EXPECT_EQ(control.text, want.text);
        EXPECT_EQ(control.resourceId, want.resourceId);
        EXPECT_EQ(std::vector<int>({control.x, control.y, control.cx, control.cy}),
                  std::vector<int>({want.x, want.y, want.cx, want.cy}));
        EXPECT_EQ(control.style, want.style) << std::hex << control.style;
        EXPECT_EQ(control.exStyle, 0u);
    }
}

TEST_F(CompiledResourcesTest, DialogTemplatesAreThoseOfTheScript)
{
    ExpectTemplate(resources.Dialog(IDD_BRAMBLET_DIALOG), ScriptMainDialog(Widen(ARTICLE_ADDRESS)));
    ExpectTemplate(resources.Dialog(IDD_ABOUTBOX), ScriptAboutBox());
    EXPECT_FALSE(resources.Dialog(4242).has_value());
}

TEST_F(CompiledResourcesTest, StringTableHoldsTheAboutEntryAndNoApplicationTitle)
{
    EXPECT_EQ(resources.String(IDS_ABOUTBOX), std::optional<std::u16string>(u"&About Bramblet..."));
    EXPECT_FALSE(resources.String(IDS_ABOUTBOX + 1).has_value());  // same bundle, no string
    EXPECT_FALSE(resources.String(kAppTitleString).has_value());    // the name comes from the executable
}

TEST_F(CompiledResourcesTest, IconGroupBecomesAnIcoFileOfItsThirteenImages)
{
    const auto file = resources.IconFile(IDR_MAINFRAME);
    ASSERT_TRUE(file.has_value());
    const auto word = [&](std::size_t at) { return (*file)[at] | (*file)[at + 1] << 8; };
    const auto dword = [&](std::size_t at) { return static_cast<std::size_t>(word(at) | word(at + 2) << 16); };
    ASSERT_GE(file->size(), 6u);
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(word(2), 1);
    ASSERT_EQ(word(4), 13);
    // The images follow the directory one after another, and fill the file.
    std::size_t expectedOffset = 6 + 16 * 13;
    for (std::size_t i = 0; i < 13; ++i) {
        const std::size_t entry = 6 + 16 * i;
        EXPECT_EQ(dword(entry + 12), expectedOffset) << "image " << i;
        expectedOffset += dword(entry + 8);
    }
    EXPECT_EQ(expectedOffset, file->size());
    // The last image, 256 px, is stored as PNG.
    const std::size_t last = dword(6 + 16 * 12 + 12);
    EXPECT_EQ(std::string(file->begin() + static_cast<std::ptrdiff_t>(last) + 1,
                          file->begin() + static_cast<std::ptrdiff_t>(last) + 4), "PNG");
}

TEST_F(CompiledResourcesTest, CutTemplatesAndFilesAreReportedNotReadPast)
{
    const auto dialog = resources.Find(CompiledResources::kDialog, IDD_BRAMBLET_DIALOG);
    ASSERT_TRUE(dialog.has_value());
    for (std::size_t size = 0; size < dialog->size(); ++size) {
        const std::vector<std::uint8_t> cut(dialog->begin(), dialog->begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(ParseDialogTemplate(cut), ResourceFormatError) << size << " bytes";
    }
    std::vector<std::uint8_t> file = ReadBytes(BRAMBLET_RES);
    file.resize(file.size() - 4);  // into the last resource, past its padding
    EXPECT_THROW(CompiledResources{file}, ResourceFormatError);
}

}  // namespace
