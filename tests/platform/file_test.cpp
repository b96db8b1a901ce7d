#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file.h"
#include "file_bytes.h"
#include "scratch_dir.h"

namespace {

constexpr unsigned kCreate = CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive;

// Another writer of the destination, by this program or another one, must make
// the exclusive creation fail without emptying the file.
enum class Holder { CFileWriter, CFileReader, ForeignLock };

class ExclusiveCreationTest : public testing::TestWithParam<Holder> {};

TEST_P(ExclusiveCreationTest, IsRefusedWhileTheFileIsHeldAndLeavesItIntact)
{
    ScratchDir dir;
    const std::string path = dir / "cam.bin.new";
    const Bytes content = {'k', 'e', 'e', 'p'};
    WriteBytes(path, content);

    CFile holder;
    CFileException error;
    int foreignDescriptor = -1;
    switch (GetParam()) {
    case Holder::CFileWriter:
        ASSERT_TRUE(holder.Open(path, kCreate, &error)) << error.Description();
        holder.Write(content.data(), content.size());
        break;
    case Holder::CFileReader:
        ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyNone, &error)) << error.Description();
        break;
    case Holder::ForeignLock:
        // What another process's run does: an exclusive lock on the file.
        foreignDescriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(foreignDescriptor, 0);
        ASSERT_EQ(::flock(foreignDescriptor, LOCK_EX | LOCK_NB), 0);
        break;
    }

    CFile second;
    EXPECT_FALSE(second.Open(path, kCreate, &error));
    EXPECT_EQ(error.Description(), path + ": the file is in use (open in this or another program)");
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ReadBytes(path), content);

    if (foreignDescriptor >= 0)
        ::close(foreignDescriptor);
    holder.Close();
    EXPECT_TRUE(second.Open(path, kCreate, &error)) << "free again once the holder is gone: " << error.Description();
}

INSTANTIATE_TEST_SUITE_P(Holders, ExclusiveCreationTest,
                         testing::Values(Holder::CFileWriter, Holder::CFileReader, Holder::ForeignLock),
                         [](const auto& info) {
                             switch (info.param) {
                             case Holder::CFileWriter:
                                 return std::string("AnotherWriter");
                             case Holder::CFileReader:
                                 return std::string("AReader");
                             case Holder::ForeignLock:
                                 return std::string("AnotherProgramsLock");
                             }
                             return std::string();
                         });

TEST(FileSeek, BeyondTheEndIsAllowedAndReadsNothing)
{
    ScratchDir dir;
    const std::string path = dir / "short.bin";
    WriteBytes(path, {1, 2, 3});
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error)) << error.Description();
    EXPECT_EQ(file.Seek(1000), 1000u);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

}  // namespace
