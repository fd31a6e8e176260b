#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/XpLineFifo.h"
#include "fixtures/XpTempDir.h"

namespace xp_line_fifo_test {

namespace {

class XpLineFifoTest : public xpfixtures::XpTempDirTest {};

void Put(int fd, const std::string& text) { ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size())); }

} // namespace

// Lines come whole whatever the writes' pieces; a writer that goes and a
// second that comes leave the pipe readable; nothing blocks when nothing
// was written.
TEST_F(XpLineFifoTest, TakesWholeLinesFromEveryWriter)
{
    const std::string path = Native("requests");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    XpLineFifo fifo(path.c_str());
    ASSERT_TRUE(fifo.IsOpen());
    EXPECT_TRUE(fifo.TakeLines().empty());

    int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Put(writer, "menu 57601\nke");
    EXPECT_EQ(fifo.TakeLines(), std::vector<std::string>{"menu 57601"});
    Put(writer, "ys Ctrl+Q\n\n");
    EXPECT_EQ(fifo.TakeLines(), (std::vector<std::string>{"keys Ctrl+Q", ""}));
    ::close(writer);

    writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Put(writer, "windows\n");
    EXPECT_EQ(fifo.TakeLines(), std::vector<std::string>{"windows"});
    ::close(writer);

    EXPECT_FALSE(XpLineFifo(Native("missing").c_str()).IsOpen());
    EXPECT_FALSE(XpLineFifo("").IsOpen());
}

} // namespace xp_line_fifo_test
