// The descriptions of file errors: one line naming the file and the cause,
// within the length limit, on every platform.
#include <string>

#include <gtest/gtest.h>

#include "file.h"

namespace {

// Looks at lead and continuation bytes only, which is enough to notice a character cut in half
// when a long name is shortened.
bool IsValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >> 4
        // is 0xE, so 3. A continuation byte in lead position, such as 0xA9, gives 0 and is
        // refused.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

struct DescriptionCase {
    const char* name;
    std::string fileName;
    std::string cause;
};

class FileDescriptionTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(FileDescriptionTest, NamesFileAndCauseWithinTheLimit)
{
    const DescriptionCase& c = GetParam();
    const std::string description = CFileException(c.fileName, c.cause).Description();
    EXPECT_LE(description.size(), CFileException::kMaxDescription);
    EXPECT_TRUE(IsValidUtf8(description));
    EXPECT_EQ(description.find('\n'), std::string::npos);
    EXPECT_TRUE(description.ends_with(": " + c.cause)) << description;
    EXPECT_EQ(description.substr(0, 8), c.fileName.substr(0, 8)) << "the name's beginning stays";
    // The 2 stands for ": ". A description that fits must come out unshortened, so shortening too
    // early fails here.
    if (c.fileName.size() + c.cause.size() + 2 <= CFileException::kMaxDescription) {
        EXPECT_EQ(description, c.fileName + ": " + c.cause);
    }
}

std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The case at the limit adds up to 1007 bytes of name, 2 of separator and 14 of cause, 1023
// together. The multibyte name repeats a 2-byte and a 3-byte character 700 times, 3500 bytes, so a
// cut made by byte count alone can fall inside a character.
INSTANTIATE_TEST_SUITE_P(
    Names, FileDescriptionTest,
    testing::Values(
        DescriptionCase{"Short", "/dumps/cam.bin", "No such file or directory"},
        DescriptionCase{"ExactlyAtTheLimit", "/" + std::string(1023 - 2 - 14 - 1, 'a'), "Is a directory"},
        DescriptionCase{"LongAscii", "/" + std::string(3000, 'a') + "/cam.bin", "No space left on device"},
        DescriptionCase{"LongMultibyte", "/dumps/" + Repeated("\xC3\xA9\xE2\x82\xAC", 700) + ".bin",
                        "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A name may hold any byte but "/" and NUL. Control characters are shown as
// "?", so that a description stays one line and a name cannot forge a status
// line of its own.
TEST(FileDescription, ShowsControlCharactersOfTheNameAsQuestionMarks)
{
    // Each control byte becomes one question mark: the line feed gives the first, "\r\t\x1B" the
    // three in a row, and 0x7F the last. The printable "[2K" of the escape sequence stays.
    const CFileException error("/dumps/cam\nData successfully patched!\r\t\x1B[2K\x7F.bin", "No such file or directory");
    EXPECT_EQ(error.Description(), "/dumps/cam?Data successfully patched!???[2K?.bin: No such file or directory");
    EXPECT_EQ(error.FileName(), "/dumps/cam\nData successfully patched!\r\t\x1B[2K\x7F.bin") << "the name itself stays";
}
