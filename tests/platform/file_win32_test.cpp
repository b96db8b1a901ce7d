// The Win32 file layer: share modes guard the source, names are UTF-16 end to
// end, offsets are 64-bit, and every error names the file.
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include "file.h"
#include "file_bytes.h"
#include "scratch_dir.h"
#include "system_error_win32.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRead = CFile::modeRead | CFile::shareDenyNone;
constexpr unsigned kCreate = CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive;
const Bytes kContent = {'k', 'e', 'e', 'p'};

// Another spelling of the file at `path`, made in `dir`.
using Spelling = std::string (*)(const ScratchDir& dir, const std::string& path);

// A spelling is a function because some need more than text: they first make a folder or a link in
// the scratch folder.
struct SpellingCase {
    const char* name;
    Spelling spell;
};

std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ForwardSlashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer. All but the
// hard link reach the same directory entry; the link is a second entry for the same file, which
// comparing names would miss.
const SpellingCase kSpellings[] = {
    {"SameName", [](const ScratchDir&, const std::string& path) { return path; }},
    {"OtherCase", [](const ScratchDir&, const std::string& path) { return Upper(path); }},
    {"DotDot",
     [](const ScratchDir& dir, const std::string&) {
         fs::create_directory(dir.Path() / "sub");
         return dir / "sub\\..\\cam.bin";
     }},
    {"ForwardSlashes", [](const ScratchDir&, const std::string& path) { return ForwardSlashes(path); }},
    {"HardLink",
     [](const ScratchDir& dir, const std::string& path) {
         const std::string link = dir / "link.bin";
         fs::create_hard_link(PathFromUtf8(path), PathFromUtf8(link));
         return link;
     }},
};

class ShareModeTest : public testing::TestWithParam<SpellingCase> {};

// The source is open for reading: creating it as the destination, by any
// name that reaches it, fails before anything is emptied.
TEST_P(ShareModeTest, RefusesToCreateTheOpenSourceAndLeavesItIntact)
{
    ScratchDir dir;
    const std::string path = dir / "cam.bin";
    WriteBytes(path, kContent);
    // Called after the file is written, since a hard link can only be made to a file that exists.
    const std::string destination = GetParam().spell(dir, path);

    CFile source;
    CFileException error;
    ASSERT_TRUE(source.Open(path, kRead, &error)) << error.Description();
    CFile created;
    EXPECT_FALSE(created.Open(destination, kCreate, &error));
    // The error has the destination as it was spelled, not the name under which the source was
    // opened.
    EXPECT_EQ(error.Description(), destination + ": " + SystemErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(created.IsOpen());
    EXPECT_EQ(ReadBytes(path), kContent);

    source.Close();
    // Shows that the open source alone caused the refusal: the same spelling is accepted after
    // Close.
    EXPECT_TRUE(created.Open(destination, kCreate, &error)) << "free once the source is closed: " << error.Description();
}

INSTANTIATE_TEST_SUITE_P(Spellings, ShareModeTest, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

// A handle of another program, sharing everything, still keeps the file.
TEST(ShareMode, RefusesAFileAnotherProgramHoldsOpen)
{
    ScratchDir dir;
    const std::string path = dir / "cam.bin.new";
    WriteBytes(path, kContent);
    // This handle allows every kind of sharing, so it would not stand in the way by itself. The
    // refusal must come from CFile asking for access that no other open handle may have, since
    // Windows checks the share modes in both directions.
    const HANDLE other = ::CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    CFile created;
    CFileException error;
    EXPECT_FALSE(created.Open(path, kCreate, &error));
    EXPECT_EQ(error.Description(), path + ": " + SystemErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadBytes(path), kContent);
    ::CloseHandle(other);
}

// While the destination is being written, nobody else can open it to read.
// A new destination has no name until it is complete; an existing one is
// held with share mode 0 until the copy replaces it.
TEST(ShareMode, TheDestinationIsExclusiveWhileWritten)
{
    ScratchDir dir;
    const std::string path = dir / "cam.bin.new";
    CFile destination;
    CFileException error;
    ASSERT_TRUE(destination.Open(path, kCreate, &error)) << error.Description();
    destination.Write(kContent.data(), kContent.size());
    CFile reader;
    // First round: the name does not exist yet, so the reader is told that the file is missing and
    // not that it is in use.
    EXPECT_FALSE(reader.Open(path, kRead, &error));
    EXPECT_EQ(error.Description(), path + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND));
    destination.Close();
    EXPECT_EQ(ReadBytes(path), kContent);

    // Second round, with the name now taken by the finished file: the same reader gets a sharing
    // violation instead.
    ASSERT_TRUE(destination.Open(path, kCreate, &error)) << error.Description();
    destination.Write("new", 3);
    EXPECT_FALSE(reader.Open(path, kRead, &error));
    EXPECT_EQ(error.Description(), path + ": " + SystemErrorText(ERROR_SHARING_VIOLATION));
    destination.Abandon();
    EXPECT_EQ(ReadBytes(path), kContent) << "an abandoned copy replaces nothing";
    // Only the finished file may be left, so the abandoned copy must have removed whatever it was
    // written under.
    EXPECT_EQ(FolderEntries(Utf8FromPath(dir.Path())), std::vector<std::string>{"cam.bin.new"});
}

TEST(FileNames, AreUtf16EndToEnd)
{
    ScratchDir dir;
    // The characters take 2, 3 and 4 bytes in UTF-8. The last one lies beyond U+FFFF and becomes a
    // surrogate pair in UTF-16.
    const std::string name = "cam\xC3\xA9ra-\xE2\x82\xAC-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x93\xB7.bin";  // caméra-€-日本-📷
    const std::string path = dir / name;
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path, kCreate, &error)) << error.Description();
    file.Write(kContent.data(), kContent.size());
    file.Close();

    // The expected name is written a second time as a wide literal and looked up directly through
    // Windows. Opening the file through CFile alone would also succeed if both opens converted the
    // name in the same wrong way.
    const std::wstring wide = dir.Path().wstring() + L"\\cam\u00E9ra-\u20AC-\u65E5\u672C-\U0001F4F7.bin";
    EXPECT_NE(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << "created under its UTF-16 name";
    ASSERT_TRUE(file.Open(path, kRead, &error)) << error.Description();
    Bytes back(kContent.size());
    EXPECT_EQ(file.Read(back.data(), back.size()), kContent.size());
    EXPECT_EQ(back, kContent);
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, kContent.size());
}

// Dumps of several GiB: offsets past 4 GiB reach the right bytes. The file
// is sparse, so it costs no disk space.
TEST(FileSeek, ReachesOffsetsPast4GiBAndReadsNothingBeyondTheEnd)
{
    ScratchDir dir;
    const std::string path = dir / "large.bin";
    // This is 5,368,709,123. Cut to 32 bits it would be 1,073,741,827, which lies in the empty
    // part of the file and reads as zeros, so a lost upper half shows up in the content.
    constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 3;
    {
        // Share mode 0 keeps everyone else out, so the handle has to be closed at the end of this
        // block before CFile can open the file.
        const HANDLE handle = ::CreateFileW(PathFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // DeviceIoControl needs a place for the byte count when no OVERLAPPED is given. Its result
        // is not checked: on a file system without sparse files the test works the same but takes
        // up the space.
        DWORD ignored = 0;
        ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(kFar);
        DWORD written = 0;
        // The result is kept and asserted only after CloseHandle, because a failing ASSERT returns
        // at once and would leave the handle open.
        const bool wrote = ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) &&
                           ::WriteFile(handle, kContent.data(), static_cast<DWORD>(kContent.size()), &written, nullptr);
        ::CloseHandle(handle);
        ASSERT_TRUE(wrote);
    }
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path, kRead, &error)) << error.Description();
    EXPECT_EQ(file.Seek(kFar), kFar);
    Bytes back(8);
    // Eight bytes are asked for and four are left, so the read must come back short instead of
    // failing.
    EXPECT_EQ(file.Read(back.data(), back.size()), kContent.size());
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 4), kContent);
    // A seek past the end succeeds and gives the position asked for; only the read shows that
    // nothing is there.
    EXPECT_EQ(file.Seek(kFar + 1000), kFar + 1000);
    EXPECT_EQ(file.Read(back.data(), back.size()), 0u);
}

struct OpenFailureCase {
    const char* name;
    unsigned flags;
    const char* fileName;  // inside the scratch folder, which holds a folder "dumps"
    DWORD expectedError;   // 0: the name is a folder
};

class OpenFailureTest : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, NamesTheFileAndTheCause)
{
    ScratchDir dir;
    fs::create_directory(dir.Path() / "dumps");
    const std::string path = dir / GetParam().fileName;
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(path, GetParam().flags, &error));
    // Zero is free to mark the folder cases because Windows uses it for success, so no failed call
    // has it as its cause.
    const std::string cause = GetParam().expectedError == 0 ? "the name is a folder, not a file"
                                                            : SystemErrorText(GetParam().expectedError);
    EXPECT_EQ(error.Description(), path + ": " + cause);
    EXPECT_FALSE(file.IsOpen());
}

// The two missing cases differ on purpose: a missing last part gives ERROR_FILE_NOT_FOUND, a
// missing folder on the way ERROR_PATH_NOT_FOUND. A folder is refused with the same words for
// reading and for creating.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    testing::Values(OpenFailureCase{"MissingSource", kRead, "cam.bin", ERROR_FILE_NOT_FOUND},
                    OpenFailureCase{"SourceInAMissingFolder", kRead, "none\\cam.bin", ERROR_PATH_NOT_FOUND},
                    OpenFailureCase{"SourceIsAFolder", kRead, "dumps", 0},
                    OpenFailureCase{"DestinationIsAFolder", kCreate, "dumps", 0},
                    OpenFailureCase{"DestinationInAMissingFolder", kCreate, "none\\cam.bin", ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading a console would hold the run waiting for input that never comes.
TEST(FileNames, ADeviceIsRefusedAsSource)
{
    CFile file;
    CFileException error;
    // Windows gives this name to the null device in whatever folder it is used, so no scratch
    // folder is needed. Opening it would succeed, which is why CFile has to look at the kind of
    // file as well.
    EXPECT_FALSE(file.Open("NUL", kRead, &error));
    EXPECT_EQ(error.Description(), "NUL: the name is a device or a pipe, not a file on a disk");
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileNames, ThatAreNotUtf8AreRefusedByName)
{
    CFile file;
    CFileException error;
    // The byte 0xFF occurs nowhere in valid UTF-8. The message still has the name byte for byte,
    // so the user can tell which one was meant.
    EXPECT_FALSE(file.Open("cam\xFF.bin", kRead, &error));
    EXPECT_EQ(error.Description(), "cam\xFF.bin: " + SystemErrorText(ERROR_NO_UNICODE_TRANSLATION));
}

// The file name is a std::string, unlike in OpenFailureCase, because one case builds it at run
// time.
struct StatusCase {
    const char* name;
    std::string fileName;  // inside the scratch folder, which holds cam.bin and a folder "dumps"
    bool exists;
    bool isDirectory;
};

class GetStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(GetStatusTest, TellsWhetherTheNameExists)
{
    ScratchDir dir;
    WriteBytes(dir / "cam.bin", kContent);
    fs::create_directory(dir.Path() / "dumps");
    CFileStatus status;
    EXPECT_EQ(CFile::GetStatus(dir / GetParam().fileName, status), GetParam().exists);
    // For a missing name nothing is expected of the status, so its fields are looked at only when
    // the name exists.
    if (GetParam().exists) {
        EXPECT_EQ(status.m_isDirectory, GetParam().isDirectory);
    }
}

// "*.bin" would match cam.bin if the lookup expanded wildcards, as the FindFirstFile calls do. The
// name of 300 characters is longer than MAX_PATH and must simply count as missing.
INSTANTIATE_TEST_SUITE_P(
    Names, GetStatusTest,
    testing::Values(StatusCase{"File", "cam.bin", true, false}, StatusCase{"Folder", "dumps", true, true},
                    StatusCase{"OtherCase", "CAM.BIN", true, false}, StatusCase{"Missing", "cam.bin.new", false, false},
                    StatusCase{"WildcardsAreNotExpanded", "*.bin", false, false},
                    StatusCase{"NameOf260CharactersOrMore", std::string(300, 'a'), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
