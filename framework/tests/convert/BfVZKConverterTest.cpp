// The conversion of a .VZK file into a .QM2 file on a worker thread: the
// name of the output, the notifications on the bus and the result. The
// maker's program is replaced by a shell script that speaks its protocol.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../BfTestApplication.h"
#include "../BfTestBusRecorder.h"
#include "../BfTestFiles.h"
#include "fixtures/Eventually.h"
#include "fixtures/ShellWord.h"
#include "framework/BfNotification.h"
#include "framework/convert/BfVZKConverter.h"

namespace bf_vzk_converter_test {

namespace {

namespace fs = std::filesystem;

std::string utf8(const XpString& text)
{
    return text.ToUtf8();
}

std::string contents(const XpString& path)
{
    std::ifstream in(utf8(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What reached the bus, as (code, percent) pairs; percent -1 for
// notifications that are not progress.
std::vector<std::pair<int32_t, int32_t>> seen(BfTestBusRecorder& recorder)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& n : recorder.flush()) {
        EXPECT_TRUE(n->getDocument().IsNull());
        const auto* progress = dynamic_cast<const BfNotificationProgress*>(n.get());
        out.emplace_back(n->getCode(), progress ? progress->getPercent() : -1);
    }
    return out;
}

class BfVZKConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(utf8(m_files.file("temp")).c_str(), 0700), 0);
        m_source = m_files.write("IMG0001.VZK", "vzk");
    }

    // A stand-in program: it runs the shell commands, then writes the
    // protocol bytes.
    XpString program(const std::string& commands, const std::string& output)
    {
        const XpString path =
            m_files.write("converter.sh", "#!/bin/sh\n" + commands + "\nprintf '%s' " + xpfixtures::ShellWord(output) + "\n");
        ::chmod(utf8(path).c_str(), 0755);
        return path;
    }
    XpString temp() const { return m_files.file("temp"); }
    XpString temp(const std::string& name) const { return m_files.file("temp/" + name); }

    BfTestApplication m_application;
    BfTestBusRecorder m_recorder{m_application};
    BfTestFolder m_files;
    XpString m_source;
};

// A converter whose worker thread cannot be started.
class NoThreadConverter : public BfVZKConverter {
public:
    using BfVZKConverter::BfVZKConverter;

protected:
    XpThread* createWorker() override { return nullptr; }
};

} // namespace

TEST_F(BfVZKConverterTest, WritesTheNextFreeNameAndReportsProgressAndEnd)
{
    std::ofstream(utf8(temp("IMG000100000000.QM2"))) << "taken";
    BfVZKConverter converter(program("printf 'qm2' > \"$2\"", "+++C"), temp());
    XpString output;
    ASSERT_EQ(converter.start(m_source, output), XP_OK);
    EXPECT_EQ(output, temp("IMG000100000001.QM2"));
    EXPECT_EQ(converter.sourcePath(), m_source);
    EXPECT_EQ(converter.outputPath(), output);

    EXPECT_EQ(converter.wait(), XP_OK);
    EXPECT_EQ(converter.wait(), XP_OK) << "nothing left to wait for";
    EXPECT_EQ(contents(output), "qm2");
    EXPECT_EQ(contents(temp("IMG000100000000.QM2")), "taken");
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {20039, 1}, {20039, 2}, {20039, 3}, {20040, -1}};
    EXPECT_EQ(seen(m_recorder), expected);
}

TEST_F(BfVZKConverterTest, FailureIsTheResultOfTheFirstWaitOnly)
{
    const struct {
        const char* output;
        XpResult result;
        std::vector<std::pair<int32_t, int32_t>> notifications;
    } cases[] = {
        {"++E304", XP_E_OUT_OF_MEMORY, {{20039, 1}, {20039, 2}, {20040, -1}}},
        {"EF", XP_E_NOT_THIS_FORMAT, {{20040, -1}}},
        {"+", XP_E_FILE_EOF, {{20039, 1}, {20040, -1}}}, // ended without a word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        BfVZKConverter converter(program("", c.output), temp());
        XpString output;
        ASSERT_EQ(converter.start(m_source, output), XP_OK);
        EXPECT_EQ(converter.wait(), c.result);
        EXPECT_EQ(converter.wait(), XP_OK);
        EXPECT_EQ(seen(m_recorder), c.notifications);
    }
}

TEST_F(BfVZKConverterTest, WithoutTheMakersProgramTheEndIsStillReported)
{
    BfVZKConverter converter(XpString(), temp());
    XpString output;
    ASSERT_EQ(converter.start(m_source, output), XP_OK);
    EXPECT_EQ(converter.wait(), XP_E_FILE_NOT_FOUND);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{20040, -1}};
    EXPECT_EQ(seen(m_recorder), expected);
}

TEST_F(BfVZKConverterTest, ProgressIsPostedAsWholePercent)
{
    BfVZKConverter converter(program("", "C"), temp());
    converter.Progress(37.9);
    converter.Progress(99.999);
    converter.Progress(0.0);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{20039, 37}, {20039, 99}, {20039, 0}};
    EXPECT_EQ(seen(m_recorder), expected);
}

TEST_F(BfVZKConverterTest, NothingStartsWhenNoOutputCanBeMade)
{
    // A folder that does not exist, and one that is a file.
    for (const XpString& folder : {m_files.file("missing"), m_source}) {
        SCOPED_TRACE(utf8(folder));
        BfVZKConverter converter(program("touch \"$2.ran\"", "C"), folder);
        XpString output(u"untouched");
        EXPECT_EQ(converter.start(m_source, output), XP_E_FILE_FAIL);
        EXPECT_EQ(output, u"untouched");
        EXPECT_EQ(converter.wait(), XP_OK);
    }
    EXPECT_TRUE(seen(m_recorder).empty());
    EXPECT_TRUE(fs::is_empty(utf8(temp())));
}

TEST_F(BfVZKConverterTest, WorkerThatCannotStartIsAnErrorAndLeavesNoFile)
{
    NoThreadConverter converter(program("", "C"), temp());
    XpString output(u"untouched");
    EXPECT_EQ(converter.start(m_source, output), XP_E_SYNC_SYSTEM);
    EXPECT_EQ(output, u"untouched");
    EXPECT_EQ(converter.wait(), XP_OK);
    EXPECT_TRUE(fs::is_empty(utf8(temp())));
    EXPECT_TRUE(seen(m_recorder).empty());
}

TEST_F(BfVZKConverterTest, OneConversionAtATime)
{
    // The program waits on a pipe until the test lets it go, so the first
    // conversion is surely running when the second start comes.
    const std::string gate = utf8(m_files.file("gate"));
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    XpString output;
    {
        BfVZKConverter converter(program("read line < " + xpfixtures::ShellWord(gate), "+C"), temp());
        ASSERT_EQ(converter.start(m_source, output), XP_OK);
        XpString second(u"untouched");
        EXPECT_EQ(converter.start(m_source, second), XP_E_FAIL);
        EXPECT_EQ(second, u"untouched");
        EXPECT_EQ(converter.outputPath(), output);
        // Opened once the program reads the pipe (a program that never
        // does fails the test instead of holding it).
        int writer = -1;
        EXPECT_TRUE(xpfixtures::Eventually([&] {
            writer = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        }));
        if (writer >= 0) {
            EXPECT_EQ(::write(writer, "go\n", 3), 3);
            ::close(writer);
        }
        // The destructor waits for the running conversion.
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {{20039, 1}, {20040, -1}};
    EXPECT_EQ(seen(m_recorder), expected);
    EXPECT_EQ(output, temp("IMG000100000000.QM2"));
}

} // namespace bf_vzk_converter_test
