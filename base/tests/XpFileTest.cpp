/*
 * Drives XpFile through opening, reading, writing, seeking, resizing and stamping real files in a
 * temporary directory. An object is bound to a path and goes between closed and open: reads, seeks
 * and resizing need it open, while size and stamps can also be asked of the path when it is
 * closed. Read, Write, Seek and SetLength share one position, which ReadAt leaves alone. Many
 * checks compare the object's answers with what the file system reports by name.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "fixtures/XpTempDir.h"

namespace xp_file_test {

namespace {

namespace fs = std::filesystem;

class XpFileTest : public xpfixtures::XpTempDirTest {
protected:
    // A file of `size` bytes 0, 1, 2, ... (mod 256).
    void MakeFile(const std::string& name, size_t size) const
    {
        // Each byte holds its own offset, so the value read tells where a read began. The sizes
        // used here stay below 256, where no value repeats.
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i);
        Write(name, bytes);
    }

    // Asks the file system by name, independent of any XpFile object. It throws when the file is
    // missing, which fails the test.
    uintmax_t SizeOnDisk(const std::string& name) const { return fs::file_size(Native(name)); }
};

} // namespace

TEST_F(XpFileTest, OpenModesCreateKeepOrEmptyTheFile)
{
    XpFile file(Path("missing"));
    EXPECT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(fs::exists(Native("missing")));

    XpFile created(Path("new"));
    EXPECT_EQ(created.Open(XP_FILE_WRITE, XP_SHARE_READ), XP_OK);
    EXPECT_TRUE(fs::exists(Native("new")));
    EXPECT_EQ(created.GetSize(), 0);

    MakeFile("ten", 10);
    XpFile kept(Path("ten"));
    // Reading and writing together keeps the ten bytes; writing alone, further down, empties the
    // file at Open, before any Write.
    EXPECT_EQ(kept.Open(XP_FILE_READ_WRITE, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(kept.GetSize(), 10);
    EXPECT_EQ(kept.Close(), XP_OK);
    EXPECT_EQ(SizeOnDisk("ten"), 10u);

    XpFile emptied(Path("ten"));
    EXPECT_EQ(emptied.Open(XP_FILE_WRITE, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(SizeOnDisk("ten"), 0u);

    XpFile both(Path("made-by-3"));
    EXPECT_EQ(both.Open(XP_FILE_READ_WRITE | XP_FILE_RANDOM, XP_SHARE_READ), XP_OK);
    EXPECT_TRUE(fs::exists(Native("made-by-3")));
}

TEST_F(XpFileTest, CreateNewOpensOnlyAFileItMade)
{
    XpFile made(Path("fresh"));
    ASSERT_EQ(made.Open(XP_FILE_READ_WRITE | XP_FILE_CREATE_NEW, XP_SHARE_READ), XP_OK);
    uint64_t written = 0;
    EXPECT_EQ(made.Write("abc", 3, &written), XP_OK);
    // Write left the position at 3, so without going back the read would start behind the data and
    // meet the end.
    EXPECT_EQ(made.Seek(0, 0), XP_OK);
    char back[3] = {};
    uint64_t read = 0;
    EXPECT_EQ(made.Read(back, 3, &read), XP_OK);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(made.Close(), XP_OK);

    // A file, a folder or a link of that name is never opened instead.
    MakeFile("taken", 4);
    fs::create_directory(Native("folder"));
    // The link dangles: an open that followed it would create "elsewhere", which is checked below.
    fs::create_symlink(Native("elsewhere"), Native("link"));
    for (const char* name : {"taken", "folder", "link"}) {
        XpFile file(Path(name));
        EXPECT_EQ(file.Open(XP_FILE_WRITE | XP_FILE_CREATE_NEW, XP_SHARE_READ), XP_E_FILE_EXISTS) << name;
        EXPECT_FALSE(file.IsOpen());
    }
    // A plain open for writing would have emptied this file, so the four bytes show that the
    // refusal came first.
    EXPECT_EQ(SizeOnDisk("taken"), 4u);
    EXPECT_FALSE(fs::exists(Native("elsewhere")));
}

TEST_F(XpFileTest, OpenFailuresAnswerTheirCodes)
{
    // The same missing folder gives a different code for each mode: XP_E_FILE_CREATE_FAILED for
    // reading and writing, XP_E_FILE_FAIL for writing alone.
    XpFile noFolder3(Path("nowhere/file"));
    EXPECT_EQ(noFolder3.Open(XP_FILE_READ_WRITE, XP_SHARE_READ), XP_E_FILE_CREATE_FAILED);
    XpFile noFolder2(Path("nowhere/file"));
    EXPECT_EQ(noFolder2.Open(XP_FILE_WRITE, XP_SHARE_READ), XP_E_FILE_FAIL);
    EXPECT_FALSE(noFolder2.IsOpen());

    MakeFile("f", 4);
    XpFile noMode(Path("f"));
    // This flag asks for neither reading nor writing, so Open refuses it even though the file
    // exists.
    EXPECT_EQ(noMode.Open(XP_FILE_SEQUENTIAL, XP_SHARE_READ), XP_E_FILE_ARG);
    EXPECT_FALSE(noMode.IsOpen());

    // A folder is not a file.
    fs::create_directory(Native("folder"));
    XpFile folder(Path("folder"));
    EXPECT_EQ(folder.Open(XP_FILE_READ, XP_SHARE_READ), XP_E_FILE_ACCESS);
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_EQ(folder.GetSize(), -1);

    // A path with a NUL cannot reach the system.
    XpFile nul(XpString(u"a\0b", 3));
    // The explicit length of 3 keeps the NUL inside the string. A system call would take the path
    // to end there and look for "a" instead.
    EXPECT_EQ(nul.Open(XP_FILE_READ, XP_SHARE_READ), XP_E_FILE_ARG);
}

TEST_F(XpFileTest, SecondOpenIsRefusedAndTheFirstStays)
{
    MakeFile("f", 16);
    XpFile file(Path("f"));
    ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    ASSERT_EQ(file.Seek(3, XP_SEEK_BEGIN), XP_OK);
    // Opening for writing empties a file, so the refusal has to come before the file is touched.
    // Size 16 and the next byte, 3, show that contents and position survived.
    EXPECT_EQ(file.Open(XP_FILE_WRITE, XP_SHARE_READ), XP_E_FILE_ALREADY_OPEN);
    EXPECT_EQ(SizeOnDisk("f"), 16u);
    uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1, nullptr), XP_OK);
    EXPECT_EQ(byte, 3);
}

TEST_F(XpFileTest, ReadChecksArgumentsStateAndEnd)
{
    MakeFile("f", 20);
    XpFile file(Path("f"));
    uint8_t buffer[8] = {};
    // Starts at 99 so that a zero afterwards must have been stored by the failing call.
    uint64_t got = 99;
    EXPECT_EQ(file.Read(buffer, 8, &got), XP_E_FILE_STATE);
    EXPECT_EQ(got, 0u);

    ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(file.Read(buffer, 0, &got), XP_E_FILE_ARG);
    EXPECT_EQ(file.Read(nullptr, 8, &got), XP_E_FILE_ARG);

    // Four before the end of 20 bytes is offset 16. A read of 8 then gets bytes 16 to 19 and
    // answers XP_E_FILE_EOF with a count of 4, so callers must look at the count as well as the
    // code.
    ASSERT_EQ(file.Seek(-4, XP_SEEK_END), XP_OK);
    EXPECT_EQ(file.Read(buffer, 8, &got), XP_E_FILE_EOF);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer[0], 16);
    EXPECT_EQ(buffer[3], 19);
    EXPECT_EQ(file.Tell(), 20);
    EXPECT_EQ(file.Read(buffer, 1, &got), XP_E_FILE_EOF);
    EXPECT_EQ(got, 0u);

    // Writing through a file opened for reading is refused.
    EXPECT_EQ(file.Write(buffer, 1, nullptr), XP_E_FILE_ACCESS);
}

// A read at an offset leaves the position alone, so that threads can read
// parts of one open file at once; it checks what Read checks.
TEST_F(XpFileTest, ReadAtLeavesThePositionAndReportsTheEnd)
{
    MakeFile("f", 20);
    XpFile file(Path("f"));
    uint8_t buffer[8] = {};
    uint64_t got = 99;
    EXPECT_EQ(file.ReadAt(0, buffer, 8, &got), XP_E_FILE_STATE);
    EXPECT_EQ(got, 0u);

    ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(file.ReadAt(0, buffer, 0, &got), XP_E_FILE_ARG);
    EXPECT_EQ(file.ReadAt(0, nullptr, 8, &got), XP_E_FILE_ARG);
    // A negative offset is an argument error, whereas one beyond the end, such as 40 below, counts
    // as end of file with nothing read.
    EXPECT_EQ(file.ReadAt(-1, buffer, 8, &got), XP_E_FILE_ARG);

    ASSERT_EQ(file.Seek(3, XP_SEEK_BEGIN), XP_OK);
    // Bytes 10 to 17 lie within the file, so the read is complete and the position stays at 3.
    EXPECT_EQ(file.ReadAt(10, buffer, 8, &got), XP_OK);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[7], 17);
    EXPECT_EQ(file.Tell(), 3);
    // 16 + 8 passes the end at 20, so only 4 bytes arrive.
    EXPECT_EQ(file.ReadAt(16, buffer, 8, &got), XP_E_FILE_EOF);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer[3], 19);
    EXPECT_EQ(file.ReadAt(40, buffer, 8, &got), XP_E_FILE_EOF);
    EXPECT_EQ(got, 0u);
    // Read goes on from the position it left.
    EXPECT_EQ(file.Read(buffer, 2, &got), XP_OK);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(file.Tell(), 5);
}

TEST_F(XpFileTest, CloseTwiceAndSetFilePathClose)
{
    MakeFile("a", 1);
    MakeFile("b", 2);
    XpFile file;
    EXPECT_EQ(file.Close(), XP_E_FILE_NOT_OPEN);
    ASSERT_EQ(file.OpenPath(Path("a"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
    // OpenPath moves to the other file, closing the first.
    ASSERT_EQ(file.OpenPath(Path("b"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(file.GetFilePath(), Path("b"));
    // The size tells the files apart: "a" has one byte, "b" has two.
    EXPECT_EQ(file.GetSize(), 2);
    EXPECT_EQ(file.Close(), XP_OK);
    EXPECT_EQ(file.Close(), XP_E_FILE_NOT_OPEN);
    // Tell has no result code to give, so -1 stands for a closed file.
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Seek(0, XP_SEEK_BEGIN), XP_E_FILE_STATE);
    EXPECT_EQ(file.SetLength(0), XP_E_FILE_STATE);
}

TEST_F(XpFileTest, SetLengthMovesOnlyAPositionBeyondTheEnd)
{
    MakeFile("f", 10);
    XpFile file(Path("f"));
    ASSERT_EQ(file.Open(XP_FILE_READ_WRITE, XP_SHARE_READ), XP_OK);

    ASSERT_EQ(file.Seek(8, XP_SEEK_BEGIN), XP_OK);
    // The position 8 lies beyond the new end and is pulled back to 5.
    EXPECT_EQ(file.SetLength(5), XP_OK);
    EXPECT_EQ(file.Tell(), 5);
    EXPECT_EQ(file.GetSize(), 5);

    // Seeking past the end, here 8 in a file of 5 bytes, is allowed. Growing to 20 then leaves the
    // position where it is.
    ASSERT_EQ(file.Seek(8, XP_SEEK_BEGIN), XP_OK);
    EXPECT_EQ(file.SetLength(20), XP_OK);
    EXPECT_EQ(file.Tell(), 8);
    EXPECT_EQ(file.GetSize(), 20);
    // The extension reads as zeros.
    uint8_t tail[15] = {};
    // From the old end at 5 to the new one at 20 are 15 bytes, the size of the buffer.
    ASSERT_EQ(file.Seek(5, XP_SEEK_BEGIN), XP_OK);
    ASSERT_EQ(file.Read(tail, sizeof tail, nullptr), XP_OK);
    for (uint8_t b : tail)
        EXPECT_EQ(b, 0);

    XpFile reader(Path("f"));
    ASSERT_EQ(reader.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(reader.SetLength(1), XP_E_FILE_ACCESS);
    EXPECT_EQ(reader.GetSize(), 20);
}

TEST_F(XpFileTest, SeekRefusesPositionsBeforeTheStart)
{
    MakeFile("f", 10);
    XpFile file(Path("f"));
    ASSERT_EQ(file.Open(XP_FILE_READ_WRITE, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(file.Seek(4, XP_SEEK_BEGIN), XP_OK);
    EXPECT_EQ(file.Seek(2, XP_SEEK_CURRENT), XP_OK);
    EXPECT_EQ(file.Tell(), 6);
    // 10 - 11 is -1, before the start. The next seek would add INT64_MAX to 6 and overflow. Both
    // are refused and leave the position at 6.
    EXPECT_EQ(file.Seek(-11, XP_SEEK_END), XP_E_FILE_ARG);
    EXPECT_EQ(file.Seek(INT64_MAX, XP_SEEK_CURRENT), XP_E_FILE_ARG);
    EXPECT_EQ(file.Tell(), 6);
    // Any other origin counts from the start.
    EXPECT_EQ(file.Seek(3, 17), XP_OK);
    EXPECT_EQ(file.Tell(), 3);
}

TEST_F(XpFileTest, SizesAndPositionsBeyondFourGigabytes)
{
    XpFile file(Path("sparse"));
    ASSERT_EQ(file.Open(XP_FILE_READ_WRITE, XP_SHARE_READ), XP_OK);
    // 5 GiB plus 7 is 5368709127, more than 32 bits can hold. The shift is done on an int64_t
    // because it would overflow an int.
    const int64_t far = (int64_t{5} << 30) + 7;
    // Nothing is written before this offset, so the gap is a hole that takes little space on file
    // systems with sparse files.
    ASSERT_EQ(file.Seek(far, XP_SEEK_BEGIN), XP_OK);
    ASSERT_EQ(file.WriteUInt32(0xCAFEF00Du, XP_ORDER_LITTLE_ENDIAN), XP_OK);
    EXPECT_EQ(file.Tell(), far + 4);
    EXPECT_EQ(file.GetSize(), far + 4);
    ASSERT_EQ(file.Seek(-4, XP_SEEK_END), XP_OK);
    uint32_t value = 0;
    EXPECT_EQ(file.ReadUInt32(&value), XP_OK);
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_EQ(file.Close(), XP_OK);
    // Now closed, the object answers from the path, and the size must be as wide there.
    EXPECT_EQ(file.GetSize(), far + 4);
}

// A write the device does not take in full is a failure, with the count of
// what was written.
TEST_F(XpFileTest, ShortWriteIsAnError)
{
    XpFile file(Path("limited"));
    ASSERT_EQ(file.Open(XP_FILE_WRITE, XP_SHARE_READ), XP_OK);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    limited.rlim_cur = 100;
    // Passing the size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    // Of the 150 bytes 100 fit under the limit, so both the count and the position must end at
    // 100.
    std::vector<uint8_t> data(150, 0x5A);
    uint64_t written = 0;
    const XpResult result = file.Write(data.data(), data.size(), &written);

    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler belong to the whole process, so both are put back before the checks, which
    // could otherwise end the test early.
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, XP_E_FILE_DISK_FULL);
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(file.Tell(), 100);
}

TEST_F(XpFileTest, GetSizeOfAClosedFile)
{
    XpFile missing(Path("missing"));
    // -1 keeps a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(missing.GetSize(), -1);
    MakeFile("f", 33);
    XpFile closed(Path("f"));
    EXPECT_EQ(closed.GetSize(), 33);
}

TEST_F(XpFileTest, StampsSetOnAnOpenFileAreWrittenAtClose)
{
    MakeFile("f", 3);
    XpFile file(Path("f"));
    const XpDateTime stamp(int64_t{1136073600}); // 2006-01-01 00:00:00 UTC
    const XpDateTime other(int64_t{1262304000}); // 2010-01-01 00:00:00 UTC

    ASSERT_EQ(file.Open(XP_FILE_READ_WRITE, XP_SHARE_READ), XP_OK);
    // The arguments are creation, modification and access stamp, in that order; a null leaves that
    // stamp out.
    EXPECT_EQ(file.SetTimes(&other, &stamp, nullptr), XP_OK);
    XpDateTime modified;
    ASSERT_EQ(file.GetTimes(nullptr, &modified, nullptr), XP_OK);
    // While the file is open the stamp is only kept by the object, so the disk still shows another
    // time.
    EXPECT_NE(modified.ToTime64(), stamp.ToTime64());

    EXPECT_EQ(file.Close(), XP_OK);
    EXPECT_EQ(file.GetModificationTime().ToTime64(), stamp.ToTime64());

    // Kept stamps are written again after a later close.
    ::utimensat(AT_FDCWD, Native("f").c_str(), nullptr, 0);
    // The call above set the stamps to the present. This open is for reading and sets none, so
    // finding 2006 again shows that the object wrote its kept stamp.
    ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    EXPECT_EQ(file.Close(), XP_OK);
    EXPECT_EQ(file.GetModificationTime().ToTime64(), stamp.ToTime64());

    // On a closed file they are written at once; the access stamp as well.
    XpFile closed(Path("f"));
    EXPECT_EQ(closed.SetTimes(nullptr, &other, &stamp), XP_OK);
    XpDateTime accessed;
    ASSERT_EQ(closed.GetTimes(nullptr, &modified, &accessed), XP_OK);
    EXPECT_EQ(modified.ToTime64(), other.ToTime64());
    EXPECT_EQ(accessed.ToTime64(), stamp.ToTime64());
    // The creation stamp cannot be set here and is passed over.
    EXPECT_EQ(closed.SetTimes(&stamp, nullptr, nullptr), XP_OK);
    EXPECT_TRUE(closed.GetCreationTime().IsValid());
}

TEST_F(XpFileTest, StampsOfAMissingFile)
{
    XpFile missing(Path("missing"));
    XpDateTime stamp;
    EXPECT_EQ(missing.GetTimes(&stamp, nullptr, nullptr), XP_E_FILE_NOT_FOUND);
    // The getter returns no code, so a failed lookup shows as an invalid time.
    EXPECT_FALSE(missing.GetModificationTime().IsValid());
    const XpDateTime when(int64_t{1136073600});
    EXPECT_EQ(missing.SetTimes(nullptr, &when, nullptr), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpFileTest, TitleAndAttributesComeFromThePath)
{
    MakeFile("photo.tar.gz", 1);
    XpFile file(Path("photo.tar.gz"));
    // Only the last extension is dropped.
    EXPECT_EQ(file.GetTitle(), XpString(u"photo.tar"));
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_FALSE(file.IsHidden());
    EXPECT_FALSE(file.IsReadOnly());
    fs::permissions(Native("photo.tar.gz"), fs::perms::owner_read);
    // The same object sees the new permissions, so the answer is not one remembered from the
    // earlier call.
    EXPECT_TRUE(file.IsReadOnly());

    MakeFile(".hidden", 1);
    EXPECT_TRUE(XpFile(Path(".hidden")).IsHidden());
    // A missing file simply answers false, so this does not tell whether a file exists.
    EXPECT_FALSE(XpFile(Path("missing")).IsReadOnly());
}

} // namespace xp_file_test
