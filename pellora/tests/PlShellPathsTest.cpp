// The installed programs pellora finds and the comparison of saved
// workspace images.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/XpRegistry.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "pellora/common/PlShellPaths.h"

namespace pl_shell_paths_test {

using namespace pellora;

namespace {

// Keeps the registry store in the test's own folder while a test runs, so the converter entries it
// writes go there and not into the default store. TearDown sets the folder back to an empty name.
class PlShellPathsTest : public xpfixtures::XpTempDirTest {
protected:
    void SetUp() override { XpRegistry::SetStoreFolder(Path("registry")); }
    void TearDown() override { XpRegistry::SetStoreFolder(XpString()); }

    // Writes both values under one root, so a second call for the same root replaces the first. A
    // failed ASSERT leaves only this helper; the test itself goes on.
    static void install(int32_t root, const XpString& location, const XpString& name)
    {
        XpRegistry* key = XpRegistry::Open(kPlConverterKey, root, XP_REGISTRY_READ_WRITE);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->SetString(u"InstalledLocation", location), XP_OK);
        EXPECT_EQ(key->SetString(u"ExeName", name), XP_OK);
        XpRegistry::Close(key);
    }
    void executable(const std::string& name)
    {
        Write(name, "#!/bin/sh\n");
        ::chmod(Native(name).c_str(), 0755);
    }
};

} // namespace

TEST_F(PlShellPathsTest, ConverterIsInstalledOverriddenBesideOrOnThePath)
{
    // PATH names just the test's bin folder, so a converter installed on the machine that runs the
    // test cannot answer.
    const xpfixtures::ScopedEnv path("PATH", Native("bin"));
    // Nothing anywhere: no converter, and no Tethra program on this system.
    EXPECT_TRUE(plGetConverterProgramPath(Path("app")).IsEmpty());
    EXPECT_TRUE(plGetTethraProgramPath().IsEmpty());

    // Each step adds a place that wins over those before it, and none is taken away: PATH, then
    // the given folder, the machine's entry, the user's entry.
    executable("bin/tessaro");
    EXPECT_EQ(plGetConverterProgramPath(Path("app")), Path("bin/tessaro"));
    executable("app/tessaro");
    EXPECT_EQ(plGetConverterProgramPath(Path("app")), Path("app/tessaro"));

    install(XP_REGISTRY_LOCAL_MACHINE, u"/opt/vize/tessaro", u"tessaro-2");
    // No such file is made here: the answer is the location, a slash and the name.
    EXPECT_EQ(plGetConverterProgramPath(Path("app")), XpString(u"/opt/vize/tessaro/tessaro-2"));
    install(XP_REGISTRY_CURRENT_USER, u"/home/u/tessaro", u"tessaro");
    EXPECT_EQ(plGetConverterProgramPath(Path("app")), XpString(u"/home/u/tessaro/tessaro"));
    // An entry without a file name names nothing.
    install(XP_REGISTRY_CURRENT_USER, u"/home/u/tessaro", u"");
    // The lookup falls back from the user's entry to the machine's, not straight to the files.
    EXPECT_EQ(plGetConverterProgramPath(Path("app")), XpString(u"/opt/vize/tessaro/tessaro-2"));
    EXPECT_FALSE(plGetProgramFilePath().IsEmpty());
}

TEST_F(PlShellPathsTest, FilesDifferByBlocksAndAnyFailureCountsAsDifferent)
{
    std::string big(200 * 1024, 'x');
    Write("a", big);
    Write("b", big);
    EXPECT_FALSE(plFilesDiffer(Path("a"), Path("b")));
    // The size and the first 153600 bytes stay equal, so only a comparison that reads on finds the
    // change.
    big[150 * 1024] = 'y';   // in the third block
    Write("c", big);
    EXPECT_TRUE(plFilesDiffer(Path("a"), Path("c")));
    Write("short", "x");
    EXPECT_TRUE(plFilesDiffer(Path("a"), Path("short")));
    EXPECT_TRUE(plFilesDiffer(Path("a"), Path("missing")));
    // False means that both files were read and found equal, so a missing file differs even from
    // itself.
    EXPECT_TRUE(plFilesDiffer(Path("missing"), Path("missing")));
    Write("empty1", "");
    Write("empty2", "");
    EXPECT_FALSE(plFilesDiffer(Path("empty1"), Path("empty2")));
}

} // namespace pl_shell_paths_test
