/*
 * Runs CFile against real files in scratch folders: exclusive creation, the hidden name a file has
 * until it is closed, copies from file to file, and seeking past the end. The creation tests hold
 * a file in different ways or watch the folder through inotify, so that they see the steps on disk
 * as well as the result. The copy tests replace the process-wide table of descriptor calls to
 * choose between the system's copy and the buffered one, and put the old table back afterwards.
 * The full-disk test needs a small tmpfs and is skipped where none can be mounted.
 */
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file.h"
#include "file_bytes.h"
#include "file_descriptor_calls.h"
#include "scratch_dir.h"
#include "small_tmpfs.h"
#include "utf8_path.h"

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

    // Declared outside the switch so that the holder chosen there still holds the file when the
    // second creation is tried.
    CFile holder;
    CFileException error;
    int foreignDescriptor = -1;
    switch (GetParam()) {
    case Holder::CFileWriter:
        // The writer's bytes equal those already in the file, so the later check of the content
        // holds before and after this holder is closed.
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
        // A flock lock belongs to the open file description, not to the process. A lock taken here
        // through a separate open therefore conflicts just as another program's would. LOCK_NB
        // makes a failure show at once instead of waiting.
        ASSERT_EQ(::flock(foreignDescriptor, LOCK_EX | LOCK_NB), 0);
        break;
    }

    CFile second;
    EXPECT_FALSE(second.Open(path, kCreate, &error));
    // A reader gets a message of its own, since the likely mistake is naming the source as
    // destination; a writer and a foreign lock share the other one.
    EXPECT_EQ(error.Description(), path + (GetParam() == Holder::CFileReader
                                               ? ": it is the source file, which is open for reading"
                                               : ": the file is in use (open in this or another program)"));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ReadBytes(path), content);

    // Closing the only descriptor of that open releases its lock, which the last creation below
    // depends on.
    if (foreignDescriptor >= 0)
        ::close(foreignDescriptor);
    // In the foreign-lock case this file was never opened, so Close has to accept that too.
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
                             // Reached only for a value outside the enumeration.
                             return std::string();
                         });

// A created file is written under a hidden name beside its own and gets its
// name only when closed; the file it replaces is never opened for writing to
// any effect. Abandoned, it leaves nothing, and the old file stays.
std::vector<std::string> FolderEvents(int watch)
{
    std::vector<std::string> events;
    // The bytes are read as inotify_event structures below, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    // The descriptor has to be non-blocking: the loop ends when read fails because no event is
    // queued, and a blocking one would wait there forever.
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            std::string name = event->name;
            // The marker is 18 characters long. Keeping it and putting "*" for the digits behind
            // it makes names comparable from run to run: ".new.bin.bramblet-partial-0012ab34"
            // becomes ".new.bin.bramblet-partial-*".
            if (const auto partial = name.find(".bramblet-partial-"); partial != std::string::npos)
                name = name.substr(0, partial + 18) + "*";
            // What is neither a creation, a move nor a deletion is taken for a modification, the
            // one other event the test's watch asks for.
            const char* kind = event->mask & IN_CREATE      ? "create "
                               : event->mask & IN_MOVED_FROM ? "from "
                               : event->mask & IN_MOVED_TO   ? "to "
                               : event->mask & IN_DELETE     ? "delete "
                                                             : "modify ";
            events.push_back(kind + name);
            // Records vary in size: len counts the name with its padding, so the next record
            // starts behind both.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return events;
}

TEST(ExclusiveCreation, WritesUnderATemporaryNameUntilClosed)
{
    ScratchDir dir;
    const std::string existing = dir / "old.bin";
    WriteBytes(existing, {'o', 'l', 'd'});
    // A mode set explicitly, so that the last check can tell kept permissions from default ones.
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    // The watch starts after old.bin has been written and its mode set; otherwise those steps
    // would show up in the expected events.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_MODIFY | IN_CREATE | IN_MOVE | IN_DELETE), 0);

    CFileException error;
    // The new name comes first and the existing one second, so old.bin still reads "old" before
    // Close in both rounds and reads "new" only after the second.
    for (const std::string& path : {dir / "new.bin", existing}) {
        CFile file;
        ASSERT_TRUE(file.Open(path, kCreate, &error)) << error.Description();
        file.Write("new", 3);
        EXPECT_EQ(ReadBytes(existing), (Bytes{'o', 'l', 'd'})) << "nothing is replaced before Close";
        file.Close();
        EXPECT_EQ(ReadBytes(path), (Bytes{'n', 'e', 'w'})) << path;
    }
    struct stat info {};
    ASSERT_EQ(::stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replaced file's permissions are kept";

    // No "modify old.bin" may appear: the old file is replaced by a rename and its own bytes are
    // not written to. The sequence also fixes the order, the data first and the final name last.
    EXPECT_EQ(FolderEvents(watch),
              (std::vector<std::string>{"create .new.bin.bramblet-partial-*", "modify .new.bin.bramblet-partial-*",
                                        "from .new.bin.bramblet-partial-*", "to new.bin",
                                        "create .old.bin.bramblet-partial-*", "modify .old.bin.bramblet-partial-*",
                                        "from .old.bin.bramblet-partial-*", "to old.bin"}));

    // The first round calls Abandon and the second leaves the scope with the file still open.
    // Neither calls Close, so both must discard the four bytes and remove the hidden file.
    for (const bool byDestructor : {false, true}) {
        CFile file;
        ASSERT_TRUE(file.Open(existing, kCreate, &error)) << error.Description();
        file.Write("gone", 4);
        if (!byDestructor)
            file.Abandon();
    }
    EXPECT_EQ(ReadBytes(existing), (Bytes{'n', 'e', 'w'})) << "an abandoned file replaces nothing";
    EXPECT_EQ(FolderEntries(Utf8FromPath(dir.Path())), (std::vector<std::string>{"new.bin", "old.bin"}));
    ::close(watch);
}

// The hidden name stays within 255 bytes whatever the name it stands for.
TEST(ExclusiveCreation, PartialNamesAreRecognisableAndShortEnough)
{
    // The number is written as eight hexadecimal digits, so 0xabc becomes 00000abc, and the folder
    // stays in front of the added dot.
    EXPECT_EQ(CFile::PartialName("dir/cam.bin", 0xabc), "dir/.cam.bin.bramblet-partial-00000abc");
    EXPECT_EQ(CFile::PartialName("cam.bin", 1), ".cam.bin.bramblet-partial-00000001");
    const std::string longName(255, 'x');
    const std::string partial = CFile::PartialName("/a/" + longName, 2);
    // The 3 takes off "/a/". Of the 255 bytes left for the name, the dot and the 26-byte suffix
    // take 27, so at most 228 of the original name remain.
    EXPECT_EQ(partial.size() - 3, 255u);
    EXPECT_TRUE(partial.ends_with(".bramblet-partial-00000002"));
}

// Copies between files through the system, or, where it refuses, through reads
// and writes of the buffer: the same bytes either way, from both positions on.
enum class Copier { System, RefusedBySystem };

// Global because the replacement calls are plain functions and cannot carry state; SetUp clears it
// for each test.
std::uint64_t g_copiedBySystem = 0;

// Does the real copy and adds up the bytes it reports; a failure, which returns -1, adds nothing.
ssize_t CountedCopy(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count, unsigned flags)
{
    const ssize_t copied = ::copy_file_range(in, inOffset, out, outOffset, count, flags);
    g_copiedBySystem += copied > 0 ? static_cast<std::uint64_t>(copied) : 0;
    return copied;
}

// EXDEV is what the system reports when it cannot copy between two file systems, so CopyTo has to
// go on with reads and writes.
ssize_t RefuseCopy(int, off_t*, int, off_t*, std::size_t, unsigned)
{
    errno = EXDEV;
    return -1;
}

class CopyToTest : public testing::TestWithParam<Copier> {
protected:
    void SetUp() override
    {
        g_copiedBySystem = 0;
        m_before = SubstituteFileDescriptorCalls(
            {::read, GetParam() == Copier::System ? CountedCopy : RefuseCopy, ::close});
    }
    // The table outlives the test, so without this later tests would go on using the replaced
    // calls.
    void TearDown() override { SubstituteFileDescriptorCalls(m_before); }

    FileDescriptorCalls m_before{};
    ScratchDir m_dir;
};

TEST_P(CopyToTest, CopiesFromPositionToPositionUntilTheSourceEnds)
{
    Bytes content((3 << 20) + 4321);
    // The i / 251 term shifts the sequence again and again, so it does not simply repeat every 256
    // bytes and a block copied to the wrong place is noticed.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    WriteBytes(m_dir / "from.bin", content);
    CFile from;
    CFile to;
    CFileException error;
    ASSERT_TRUE(from.Open(m_dir / "from.bin", CFile::modeRead | CFile::shareDenyNone, &error)) << error.Description();
    ASSERT_TRUE(to.Open(m_dir / "to.bin", kCreate, &error)) << error.Description();
    // An odd size makes the buffered copy end in partial rounds: 5000 bytes are six full buffers
    // and 338 bytes.
    std::uint8_t buffer[777];

    // Both files start away from 0, the destination at 4 and the source at 10, so a copy that
    // ignored either position would give other bytes.
    to.Write("head", 4);
    from.Seek(10);
    EXPECT_EQ(from.CopyTo(to, 0, buffer), 0u);
    EXPECT_EQ(from.CopyTo(to, 5000, buffer), 5000u);
    // The request of 4 MiB exceeds what is left. The source has 3,150,049 bytes, of which 10 were
    // skipped and 5000 copied, so 3,145,039 remain.
    EXPECT_EQ(from.CopyTo(to, 4 << 20, buffer), content.size() - 5010) << "up to the end of the source";
    EXPECT_EQ(from.CopyTo(to, 1, buffer), 0u);
    to.Close();

    Bytes expected = {'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), content.begin() + 10, content.end());
    EXPECT_TRUE(ReadBytes(m_dir / "to.bin") == expected);
    if (GetParam() == Copier::System) {
        // Asks for more than 1 MiB rather than the whole amount, leaving room for some of it to go
        // through the buffer.
        EXPECT_GT(g_copiedBySystem, 1u << 20) << "the system copied next to nothing";
    } else {
        EXPECT_EQ(g_copiedBySystem, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Copiers, CopyToTest, testing::Values(Copier::System, Copier::RefusedBySystem),
                         [](const auto& info) { return info.param == Copier::System ? "System" : "RefusedBySystem"; });

// An error of a copy names the file at fault: a full disk the destination.
TEST(CopyTo, NamesTheDestinationWhenItsDiskIsFull)
{
    ScratchDir dir;
    std::string whyNot;
    // The disk holds 64 KiB and the source has 256 KiB, so the copy must run out of space. The
    // source lies outside the small disk.
    std::optional<SmallTmpfs> disk = SmallTmpfs::Mount(dir / "full", 64 * 1024, whyNot);
    if (!disk)
        GTEST_SKIP() << whyNot;
    WriteBytes(dir / "from.bin", Bytes(256 * 1024, 0x42));
    CFile from;
    CFile to;
    CFileException error;
    ASSERT_TRUE(from.Open(dir / "from.bin", CFile::modeRead | CFile::shareDenyNone, &error)) << error.Description();
    const std::string destination = disk->Folder() + "/to.bin";
    ASSERT_TRUE(to.Open(destination, kCreate, &error)) << error.Description();
    std::uint8_t buffer[4096];
    try {
        from.CopyTo(to, 256 * 1024, buffer);
        ADD_FAILURE() << "the full disk was not reported";
    } catch (const CFileException& raised) {
        // The message has the destination's own name, although the bytes were going to the hidden
        // one.
        EXPECT_EQ(raised.Description(), destination + ": write failed: No space left on device");
    }
}

TEST(FileSeek, BeyondTheEndIsAllowedAndReadsNothing)
{
    ScratchDir dir;
    const std::string path = dir / "short.bin";
    WriteBytes(path, {1, 2, 3});
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error)) << error.Description();
    // Seek returns the new position even when it lies past the three bytes of the file; the read
    // from there returns 0 and does not throw.
    EXPECT_EQ(file.Seek(1000), 1000u);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

}  // namespace
