#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "FdxTestSupport.h"

#include "base/XpFile.h"
#include "base/XpMemoryFile.h"
#include "fundix/FdxText.h"

namespace fdx_text_test {

namespace {

// A stream over a copy of the bytes that counts the reads made of it.
class CountingStream final : public XpMemoryFile {
public:
    explicit CountingStream(const std::string& bytes) : XpMemoryFile(copy(bytes), bytes.size(), true) {}
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override
    {
        ++reads;
        return XpMemoryFile::Read(buffer, count, countRead);
    }
    int64_t reads = 0;

private:
    static void* copy(const std::string& bytes)
    {
        void* block = malloc(bytes.size() + 1);
        memcpy(block, bytes.data(), bytes.size());
        return block;
    }
};

class FdxTextTest : public ::testing::Test {
protected:
    // The file of the bytes, open for reading with the mode.
    void openWith(const std::string& bytes, int32_t mode)
    {
        std::ofstream(folder.path("t.txt"), std::ios::binary) << bytes;
        file.Close();
        ASSERT_EQ(file.OpenPath(XpString::FromUtf8(folder.path("t.txt")), mode, XP_SHARE_READ), XP_OK);
    }
    // Every character up to the end of the stream, and the answer that ended it.
    std::string readChars(XpResult& end)
    {
        std::string out;
        char ch = 0;
        while ((end = fdxGetChar(file, ch)) == XP_OK)
            out += ch;
        return out;
    }

    FdxTestFolder folder;
    XpFile file;
};

} // namespace

TEST_F(FdxTextTest, TextModeReadsCrLfAsLfAndKeepsOtherBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32_t mode;
        std::string read;
    };
    const Case cases[] = {
        {"CR LF in text mode", "a\r\nb", XP_FILE_READ | FDX_FILE_TEXT, "a\nb"},
        {"a lone CR: the byte after it is read again", "a\rb", XP_FILE_READ | FDX_FILE_TEXT, "a\rb"},
        {"CR as the last byte is lost", "a\r", XP_FILE_READ | FDX_FILE_TEXT, "a"},
        {"CR CR LF", "\r\r\n", XP_FILE_READ | FDX_FILE_TEXT, "\r\n"},
        {"outside text mode", "a\r\nb", XP_FILE_READ, "a\r\nb"},
    };
    for (const Case& c : cases) {
        openWith(c.bytes, c.mode);
        XpResult end = XP_OK;
        EXPECT_EQ(readChars(end), c.read) << c.what;
        EXPECT_EQ(end, XP_E_FILE_EOF) << c.what;
    }
    // Another stream than a disk file has no text mode.
    XpMemoryFile memory;
    EXPECT_FALSE(fdxIsTextMode(memory));
}

TEST_F(FdxTextTest, WritingLfWritesCrLfInTextModeOnly)
{
    for (const int32_t mode : {XP_FILE_WRITE | FDX_FILE_TEXT, XP_FILE_WRITE}) {
        XpFile out;
        ASSERT_EQ(out.OpenPath(XpString::FromUtf8(folder.path("w.txt")), mode, 0), XP_OK);
        EXPECT_EQ(fdxPutString(out, "one\ntwo\n"), XP_OK);
        EXPECT_EQ(fdxPutString(out, nullptr), XP_E_FILE_ARG);
        out.Close();
        EXPECT_EQ(folder.read("w.txt"), (mode & FDX_FILE_TEXT) ? "one\r\ntwo\r\n" : "one\ntwo\n");
    }
}

TEST_F(FdxTextTest, ReadLineEndsAtLfOrTheEndAndRefusesWhatDoesNotFit)
{
    char buffer[16] = {};
    openWith("x\r\nlong line\r\nend", XP_FILE_READ | FDX_FILE_TEXT);
    EXPECT_EQ(fdxReadLine(file, nullptr, 16), XP_E_FILE_ARG);
    EXPECT_EQ(fdxReadLine(file, buffer, 1), XP_E_FILE_ARG);
    // Size 2 holds no character and the terminator of a one-character line.
    EXPECT_EQ(fdxReadLine(file, buffer, 2), FDX_E_LINE_TOO_LONG);
    file.Seek(0, XP_SEEK_BEGIN);
    EXPECT_EQ(fdxReadLine(file, buffer, 16), XP_OK);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(fdxReadLine(file, buffer, 16), XP_OK);
    EXPECT_STREQ(buffer, "long line");
    EXPECT_EQ(fdxReadLine(file, buffer, 16), XP_OK);
    EXPECT_STREQ(buffer, "end");
    // At the very end: an empty line.
    EXPECT_EQ(fdxReadLine(file, buffer, 16), XP_OK);
    EXPECT_STREQ(buffer, "");
}

TEST_F(FdxTextTest, ReadLineStringGrowsItsBufferByDoublingUpToALimit)
{
    // 300 characters: one retry, at 512.
    const std::string line(300, 'q');
    CountingStream text(line + "\nnext");
    XpStringA read;
    EXPECT_EQ(fdxReadLineString(text, read), XP_OK);
    EXPECT_EQ(std::string(read.GetString()), line);
    EXPECT_EQ(text.reads, 255 + 301); // 255 characters, then the line again with its end
    EXPECT_EQ(fdxReadLineString(text, read), XP_OK);
    EXPECT_EQ(std::string(read.GetString()), "next");

    // Ten megabytes without a line end: refused once the buffer reached the
    // limit, having read each doubling once.
    CountingStream binary(std::string(10 << 20, 'b'));
    EXPECT_EQ(fdxReadLineString(binary, read), FDX_E_LINE_TOO_LONG);
    EXPECT_LT(binary.reads, 2 * int64_t(FDX_MAX_LINE));
    EXPECT_EQ(binary.Tell(), 0);

    // The longest line read.
    CountingStream longest(std::string(FDX_MAX_LINE - 2, 'l'));
    EXPECT_EQ(fdxReadLineString(longest, read), XP_OK);
    EXPECT_EQ(read.GetLength(), FDX_MAX_LINE - 2);
}

} // namespace fdx_text_test
