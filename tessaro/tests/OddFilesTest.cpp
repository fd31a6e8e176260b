// A file the converter cannot show gets one true reason, the one pellora
// gives for it too: a CMYK JPEG is a kind of picture not supported, a RAW
// file whose header gives an impossible size is damaged, a PNG under a JPEG
// name is not what its name says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainFrameProgramFixture.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/OddFiles.h"

namespace odd_files_test {

namespace {

class OddFilesTest : public MainFrameProgramFixture {
protected:
    ~OddFilesTest() override { QuintaraDoc::resetServices(); }

    // As the program opens a file named on its command line.
    void OpenAsTheCommandLine(const std::string& path) { windows->open(XpString::FromUtf8(path)); }
};

} // namespace

TEST_F(OddFilesTest, OddFilesGetOneTrueMessage)
{
    Start();
    for (const xpfixtures::OddFile& odd : xpfixtures::MakeOddFiles()) {
        SCOPED_TRACE(odd.name);
        ASSERT_FALSE(odd.bytes.empty());
        const std::string path = Native("pictures/" + odd.name);
        ASSERT_EQ(xpfixtures::SaveRawFile(odd.bytes, path), "");
        messages.clear();
        prompts.clear();
        OpenAsTheCommandLine(path);
        EXPECT_TRUE(WaitFor([this] { return !messages.empty() || !prompts.empty(); }));
        EXPECT_TRUE(WaitFor([this] { return app->documents().empty(); })) << "no window stays for it";
        SettlePrompts();
        std::vector<std::string> said = messages;
        said.insert(said.end(), prompts.begin(), prompts.end());
        ASSERT_EQ(said.size(), 1u) << "one message";
        EXPECT_EQ(said[0], odd.name + " cannot be opened. " + odd.reason);
    }
}

} // namespace odd_files_test
