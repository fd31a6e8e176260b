/*
 * Counts pictures in temporary folders with FolderCheck and checks the totals, the questions asked
 * and the flags left behind. The fixture installs a message box host that answers from preset
 * values and logs each question, so no box waits for a user. Paths are walked in the order given,
 * and a FolderCheck keeps its count and answers across the paths of one call. Further walks within
 * a test therefore use a FolderCheck of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PelloraTestFixtures.h"
#include "base/XpResult.h"
#include "fixtures/XpTempDir.h"
#include "pellora/workspace/FolderCheck.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/common/PlMessageBoxHost.h"

namespace folder_check_test {

using namespace pellora;

namespace {

// Answers each box by its type and keeps "type:text" of every one shown.
class AnsweringBoxes : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        // Any type other than the import limit gets the sub-folder answer. In these tests 4 lets
        // the import go on and 8 declines.
        return type == kPlBoxTypeImportLimit ? limitAnswer : subFolderAnswer;
    }
    int32_t limitAnswer = 4;
    int32_t subFolderAnswer = 4;
    std::vector<std::string> shown;
};

class FolderCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        // The host that was installed before is kept so that TearDown can put it back.
        previous = setPlMessageBoxHost(&boxes);
    }
    void TearDown() override
    {
        // boxes is a member and dies with the fixture, so the host pointer must be taken back
        // before then.
        setPlMessageBoxHost(previous);
        destroyPlApplication();
    }
    void images(const std::string& folder, int count)
    {
        for (int i = 0; i < count; ++i)
            files.Write(folder + "/img" + std::to_string(i) + ".jpg", "");
    }
    XpResult check(const std::vector<std::string>& names)
    {
        std::vector<XpString> paths;
        for (const std::string& name : names)
            paths.push_back(files.Path(name));
        return folderCheck.checkPaths(paths);
    }
    // The expected strings have the form that AnsweringBoxes::show records, the box type, a colon
    // and the text, so a wrong type fails as well as a wrong text.
    static std::string limitBox() { return "8204:There are 1,000 or more pictures to add. Adding them may take a long time. Go on?"; }
    static std::string subFolderBox() { return "4108:The folder holds sub-folders. Add their pictures as well?"; }

    xpfixtures::XpTempDir resources{"PlCheckResources"};
    xpfixtures::XpTempDir files{"PlCheck"};
    AnsweringBoxes boxes;
    PlMessageBoxHost* previous = nullptr;
    FolderCheck folderCheck;
};

} // namespace

TEST_F(FolderCheckTest, TheThousandthImageAsksAtOnceAndCountingStops)
{
    images("a", 999);
    // Were this file counted, the total would be 1000 and the limit question would appear.
    files.Write("a/notes.txt", "");
    EXPECT_EQ(check({"a"}), XP_OK);
    EXPECT_EQ(folderCheck.getCount(), 999);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(folderCheck.isLimitReached());

    // Six more images: the question comes once, at the 1,000th.
    images("b", 1005);
    FolderCheck second;
    EXPECT_EQ(second.checkPaths({files.Path("b")}), XP_OK);
    // The folder holds 1005 pictures; a count of 1000 shows that the walk stopped at the limit and
    // left five unvisited. Answering 4 leaves the limit flag set but does not cancel.
    EXPECT_EQ(second.getCount(), 1000);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{limitBox()});
    EXPECT_TRUE(second.isLimitReached());
    EXPECT_FALSE(second.isCancelled());

    // "No" abandons the import, and nothing more is asked of further paths.
    boxes.shown.clear();
    boxes.limitAnswer = 8;
    // A folder with a sub-folder would normally bring up the sub-folder question. That only the
    // limit box is logged shows that "c" was never examined.
    files.Write("c/sub/x.jpg", "");
    FolderCheck third;
    EXPECT_EQ(third.checkPaths({files.Path("b"), files.Path("c")}), XP_OK);
    EXPECT_TRUE(third.isCancelled());
    EXPECT_EQ(boxes.shown, std::vector<std::string>{limitBox()});
}

TEST_F(FolderCheckTest, TheSubFolderQuestionComesOnceAndNoKeepsEverySubFolderOut)
{
    files.Write("top/a.jpg", "");
    files.Write("top/s1/b.jpg", "");
    files.Write("top/s1/s2/c.jpg", "");
    files.Write("top/s3/d.jpg", "");
    files.Write("other/s4/e.jpg", "");

    EXPECT_EQ(check({"top", "other"}), XP_OK);
    // Both given folders have sub-folders, yet one answer serves for the whole call.
    EXPECT_EQ(boxes.shown, std::vector<std::string>{subFolderBox()});
    EXPECT_TRUE(folderCheck.includeSubFolders());
    EXPECT_EQ(folderCheck.getCount(), 5);

    boxes.shown.clear();
    boxes.subFolderAnswer = 8;
    FolderCheck without;
    EXPECT_EQ(without.checkPaths({files.Path("top"), files.Path("other")}), XP_OK);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{subFolderBox()});
    EXPECT_FALSE(without.includeSubFolders());
    // Only top/a.jpg lies directly in a given folder; "other" has nothing but its sub-folder and
    // adds 0.
    EXPECT_EQ(without.getCount(), 1);
}

TEST_F(FolderCheckTest, ExtensionsCountInAnyCaseAndMissingPathsFail)
{
    // Only the last extension of the last path component decides: "/p.jpg/x" has its .jpg in a
    // folder name, and "a.jpg.txt" ends in .txt. None of these paths needs to exist.
    struct Case {
        const char16_t* name;
        bool counted;
    } cases[] = {{u"/p/a.JPG", true},  {u"/p/a.Jpe", true},   {u"/p/a.QM2", true},  {u"/p/a.qmt", true},
                 {u"/p/a.vzk", true},  {u"/p/a.tiff", true},  {u"/p/a.TIF", true},  {u"/p/a.jpeg", true},
                 {u"/p/a.bmp", false}, {u"/p/noext", false},  {u"/p.jpg/x", false}, {u"/p/a.jpg.txt", false}};
    for (const Case& c : cases)
        EXPECT_EQ(FolderCheck::isCountedName(c.name), c.counted) << XpString(c.name).ToUtf8();

    files.Write("mix/a.JPG", "");
    files.Write("mix/b.Jpe", "");
    files.Write("mix/c.QM2", "");
    files.Write("mix/d.bmp", "");
    files.Write("mix/noext", "");
    files.Write("mix/.hidden.jpg", "");   // the import leaves hidden files out
    EXPECT_EQ(check({"mix", "mix/a.JPG"}), XP_OK);
    // The folder gives three (a.JPG, b.Jpe, c.QM2), and a.JPG named on its own is counted again,
    // which makes four.
    EXPECT_EQ(folderCheck.getCount(), 4);

    FolderCheck missing;
    EXPECT_EQ(missing.checkPaths({files.Path("mix"), files.Path("gone"), files.Path("mix/a.JPG")}),
              XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(missing.getCount(), 3);   // the path after the missing one is not looked at
}

TEST_F(FolderCheckTest, LinksToFoldersAreNotFollowedSoALoopEnds)
{
    files.Write("root/a.jpg", "");
    files.Write("root/sub/b.jpg", "");
    files.Write("elsewhere/c.jpg", "");
    // The first link points back to its own ancestor, so following it would never end. The second
    // leads to a folder outside the tree, and following it would raise the count from 2 to 3.
    std::filesystem::create_directory_symlink(files.Dir() / "root", files.Dir() / "root/sub/back");
    std::filesystem::create_directory_symlink(files.Dir() / "elsewhere", files.Dir() / "root/away");

    EXPECT_EQ(check({"root"}), XP_OK);
    EXPECT_TRUE(folderCheck.includeSubFolders());
    EXPECT_EQ(folderCheck.getCount(), 2);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{subFolderBox()});

    // A folder given twice is walked once.
    FolderCheck twice;
    EXPECT_EQ(twice.checkPaths({files.Path("root"), files.Path("root/sub")}), XP_OK);
    // root/sub was already walked as part of root, so naming it again adds nothing, unlike a
    // single file, which counts each time it is named.
    EXPECT_EQ(twice.getCount(), 2);
}

} // namespace folder_check_test
