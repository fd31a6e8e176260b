// The built converter ends when it is asked to, with a RAW file open and its
// palettes shown: by File > Exit, by the window's close box, by the
// session's end signal; and when its display goes. The next start is never
// refused: it opens its file. The program runs driven by the test
// (ui/UiTestDriver.h), headless or on an X server of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/DrivenProgram.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/XvfbServer.h"
#include "fixtures/raw/RawFileWriter.h"
#include "XpTestPaths.h"

namespace tessaro_ending_test {

namespace {

using xpfixtures::DrivenProgram;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TessaroEndingTest : public xpfixtures::XpTempDirTest {
protected:
    TessaroEndingTest()
    {
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile({.width = 1200, .height = 800});
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        m_raw = WriteBytes("pictures/scene.VZK", raw.bytes).ToUtf8();
    }

    // Up with the file open in a window of its own, the palettes around it.
    static std::string waitForTheFile(DrivenProgram& child)
    {
        return child.waitFor("windows", [](const std::string& a) {
            return Contains(a, "main=1") && Contains(a, "modal=-") && Contains(a, "scene.VZK");
        });
    }

    std::string m_raw;
};

} // namespace

TEST_F(TessaroEndingTest, EndingEndsTheProgramInEveryState)
{
    int run = 0;
    for (const char* way : {"exit", "close", "signal"}) {
        SCOPED_TRACE(way);
        DrivenProgram child(*this, "run" + std::to_string(++run), {TESSARO_TEST_PROGRAM, m_raw});
        ASSERT_TRUE(child.started());
        const std::string up = waitForTheFile(child);
        ASSERT_TRUE(Contains(up, "scene.VZK")) << up << "\n" << child.errors();
        if (std::string(way) == "exit")
            EXPECT_EQ(child.ask("menu 57665"), "menu 57665 done");
        else if (std::string(way) == "close")
            EXPECT_EQ(child.ask("close"), "close sent");
        else
            ::kill(child.pid(), SIGTERM);
        ASSERT_TRUE(child.waitForEnd()) << "still running; " << child.ask("windows") << "\n" << child.errors();
        EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0)
            << "ended with " << child.status() << "\n" << child.errors();
    }
    // The next start is the first instance again and opens its file.
    DrivenProgram last(*this, "last", {TESSARO_TEST_PROGRAM, "--export", Native("out.JPG"), m_raw});
    ASSERT_TRUE(last.waitForEnd()) << last.errors();
    EXPECT_TRUE(WIFEXITED(last.status()) && WEXITSTATUS(last.status()) == 0) << last.errors();
    EXPECT_TRUE(std::filesystem::exists(Native("out.JPG"))) << last.output() << last.errors();
}

TEST_F(TessaroEndingTest, ADisplayThatGoesEndsTheProgram)
{
    xpfixtures::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no X server can be started here";
    DrivenProgram child(*this, "run", {TESSARO_TEST_PROGRAM, m_raw}, server.Display());
    ASSERT_TRUE(child.started());
    const std::string up = waitForTheFile(child);
    ASSERT_TRUE(Contains(up, "scene.VZK")) << up << "\n" << child.errors();
    server.Stop();
    ASSERT_TRUE(child.waitForEnd()) << "still running without its display\n" << child.errors();
    // Its end: the X11 layer's, told and with 1, or the broken pipe's when
    // the loss shows first in a write to the display.
    const int status = child.status();
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 1) << child.errors();
        EXPECT_TRUE(Contains(child.errors(), "X11 connection broke")) << child.errors();
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "ended with " << status << "\n"
                                                                        << child.errors();
    }
    // Its lock went with it: the next start is the first instance.
    DrivenProgram next(*this, "next", {TESSARO_TEST_PROGRAM, "--export", Native("out.JPG"), m_raw});
    ASSERT_TRUE(next.waitForEnd()) << next.errors();
    EXPECT_TRUE(WIFEXITED(next.status()) && WEXITSTATUS(next.status()) == 0) << next.errors();
    EXPECT_TRUE(std::filesystem::exists(Native("out.JPG")));
}

} // namespace tessaro_ending_test
