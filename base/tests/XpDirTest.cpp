/*
 * Exercises folder enumeration, the size and count taken over a whole tree, and the attributes of
 * a folder, against real entries made in a temporary directory. An enumeration starts with
 * FindFirst, hands out entries through FindNext until an empty pointer comes, and ends with
 * FindClose. Entries are made through std::filesystem or the fixture's Write and then looked at
 * through XpDir, so the two sides check each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpDir.h"
#include "base/XpFile.h"
#include "fixtures/XpTempDir.h"

namespace xp_dir_test {

namespace {

namespace fs = std::filesystem;

class XpDirTest : public xpfixtures::XpTempDirTest {
protected:
    void MakeFile(const std::string& name, size_t size = 0) const { Write(name, std::string(size, 'x')); }

    // The names handed out by an enumeration with the filter, sorted.
    static std::vector<std::string> Listed(XpDir& dir, int32_t flags, const XpString& pattern)
    {
        // Runs one complete enumeration and reduces each entry to its last path component. The
        // names are sorted because a file system promises no particular order.
        std::vector<std::string> names;
        EXPECT_EQ(dir.FindFirst(flags, pattern), XP_OK);
        while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext())
            names.push_back(fs::path(entry->GetPath().ToUtf8()).filename().string());
        // Reaching the end does not close the enumeration, so FindClose still succeeds here.
        EXPECT_EQ(dir.FindClose(), XP_OK);
        std::sort(names.begin(), names.end());
        return names;
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(XpDirTest, EmptyFolder)
{
    XpDir dir(Root());
    EXPECT_EQ(dir.FindFirst(XP_DIR_ALL, XpString()), XP_OK);
    EXPECT_FALSE(dir.FindNext());
    EXPECT_FALSE(dir.FindNext());
    EXPECT_EQ(dir.FindClose(), XP_OK);
    EXPECT_EQ(dir.CountEntries(true), 0);
    // An empty folder has size 0, which differs from the -1 of a folder that cannot be read.
    EXPECT_EQ(dir.GetSize(), 0);
    EXPECT_TRUE(dir.IsDirectory());
    EXPECT_FALSE(dir.IsFile());
}

TEST_F(XpDirTest, FilterByKindAndName)
{
    MakeFile("a.jpg");
    MakeFile("b.JPG");
    MakeFile("c.jpg.txt");
    MakeFile("img_1.cr2");
    fs::create_directory(Native("sub.jpg"));
    fs::create_directory(Native("other"));

    XpDir dir(Root());
    // The comparison respects case, so b.JPG is left out, and c.jpg.txt fails because the text
    // must be at the very end.
    EXPECT_EQ(Listed(dir, XP_DIR_FILES | XP_DIR_NAME_ENDS, XpString(u".jpg")), (Names{"a.jpg"}));
    EXPECT_EQ(Listed(dir, XP_DIR_ALL | XP_DIR_NAME_ENDS, XpString(u".jpg")), (Names{"a.jpg", "sub.jpg"}));
    EXPECT_EQ(Listed(dir, XP_DIR_FOLDERS, XpString()), (Names{"other", "sub.jpg"}));
    EXPECT_EQ(Listed(dir, XP_DIR_ALL | XP_DIR_NAME_BEGINS, XpString(u"img_")), (Names{"img_1.cr2"}));
    EXPECT_EQ(Listed(dir, XP_DIR_ALL | XP_DIR_NAME_EQUALS, XpString(u"other")), (Names{"other"}));
    // The first name test decides when several are set.
    EXPECT_EQ(Listed(dir, XP_DIR_ALL | XP_DIR_NAME_EQUALS | XP_DIR_NAME_BEGINS, XpString(u"img_")), Names{});
    // With neither files nor folders asked for, nothing qualifies, even though no name test is
    // set.
    EXPECT_EQ(Listed(dir, 0, XpString()), Names{});
}

TEST_F(XpDirTest, EntriesAreFoldersOrFilesWithTheirFullPath)
{
    MakeFile("photo.jpg", 3);
    fs::create_directory(Native("photos.old"));

    // The trailing slash must not turn up doubled in the entries' paths, which are compared in
    // full below.
    XpDir dir(Root() + u"/");
    ASSERT_EQ(dir.FindFirst(XP_DIR_FOLDERS, XpString()), XP_OK);
    const XpSharedPtr<XpAbstractFSObj> folder = dir.FindNext();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->IsDirectory());
    EXPECT_NE(dynamic_cast<XpDir*>(folder.get()), nullptr);
    EXPECT_EQ(folder->GetPath(), Path("photos.old"));
    // The title drops the last dot and what follows it, for folders too.
    EXPECT_EQ(folder->GetTitle(), u"photos");
    EXPECT_FALSE(dir.FindNext());

    // A second FindFirst starts a new enumeration without a FindClose in between.
    ASSERT_EQ(dir.FindFirst(XP_DIR_FILES, XpString()), XP_OK);
    const XpSharedPtr<XpAbstractFSObj> file = dir.FindNext();
    ASSERT_TRUE(file);
    auto* asFile = dynamic_cast<XpFile*>(file.get());
    ASSERT_NE(asFile, nullptr);
    // Files are handed out closed, and the size is available without opening them.
    EXPECT_FALSE(asFile->IsOpen());
    EXPECT_EQ(file->GetPath(), Path("photo.jpg"));
    EXPECT_EQ(file->GetSize(), 3);

    // Entries outlive the folder object.
    XpSharedPtr<XpAbstractFSObj> kept;
    {
        XpDir scoped(Root());
        scoped.FindFirst(XP_DIR_FILES, XpString());
        kept = scoped.FindNext();
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetSize(), 3);
}

TEST_F(XpDirTest, SizeAndCountOverATree)
{
    fs::create_directory(Native("sub"));
    MakeFile("sub/ten", 10);
    MakeFile("sub/twenty", 20);
    MakeFile("five", 5);

    XpDir dir(Root());
    EXPECT_EQ(dir.GetSize(), 35);
    // Without recursion the two entries of the root count, sub and five; with it, the two files
    // inside sub are added.
    EXPECT_EQ(dir.CountEntries(false), 2);
    EXPECT_EQ(dir.CountEntries(true), 4);
}

TEST_F(XpDirTest, LinksAreNeverFollowed)
{
    fs::create_directory(Native("tree"));
    MakeFile("tree/five", 5);
    MakeFile("outside", 1000);
    fs::create_directory(Native("elsewhere"));
    MakeFile("elsewhere/big", 1000);
    // A loop back to the tree itself, a link out of it and a dangling link.
    fs::create_directory_symlink(Native("tree"), Native("tree/loop"));
    fs::create_directory_symlink(Native("elsewhere"), Native("tree/away"));
    fs::create_symlink(Native("nowhere"), Native("tree/dangling"));

    XpDir tree(Path("tree"));
    // The four are five, loop, away and dangling. Each link counts as one entry and is not
    // entered, otherwise loop would never end.
    EXPECT_EQ(tree.CountEntries(true), 4);
    // Just the five bytes of the regular file: links to folders and the dangling link add nothing.
    EXPECT_EQ(tree.GetSize(), 5);
    EXPECT_EQ(Listed(tree, XP_DIR_FOLDERS, XpString()), Names{});
    // Links to folders are listed among the files, so code that descends into listed folders
    // cannot leave the tree.
    EXPECT_EQ(Listed(tree, XP_DIR_FILES, XpString()), (Names{"away", "dangling", "five", "loop"}));

    // A link to a file still reads as that file.
    fs::create_symlink(Native("outside"), Native("tree/picture"));
    // The 1000 bytes of outside are added to the five, since a link to a file counts with its
    // target's size.
    EXPECT_EQ(tree.GetSize(), 1005);
}

TEST_F(XpDirTest, StateErrorsAndMissingFolders)
{
    XpDir dir(Root());
    EXPECT_EQ(dir.FindClose(), XP_E_FILE_STATE);
    EXPECT_FALSE(dir.FindNext());

    XpDir missing(Path("missing"));
    EXPECT_EQ(missing.FindFirst(XP_DIR_ALL, XpString()), XP_E_FILE_PATH_NOT_FOUND);
    // A failed FindFirst leaves no enumeration open, so there is nothing to close.
    EXPECT_EQ(missing.FindClose(), XP_E_FILE_STATE);
    EXPECT_EQ(missing.GetSize(), -1);
    // The count has no failure value: a missing folder gives 0, just like an empty one.
    EXPECT_EQ(missing.CountEntries(true), 0);

    MakeFile("file");
    XpDir notAFolder(Path("file"));
    EXPECT_EQ(notAFolder.FindFirst(XP_DIR_ALL, XpString()), XP_E_FILE_PATH_NOT_FOUND);
}

TEST_F(XpDirTest, FindNextAfterTheEndStaysEmptyUntilRestarted)
{
    MakeFile("one");
    XpDir dir(Root());
    ASSERT_EQ(dir.FindFirst(XP_DIR_ALL, XpString()), XP_OK);
    EXPECT_TRUE(dir.FindNext());
    EXPECT_FALSE(dir.FindNext());
    EXPECT_FALSE(dir.FindNext());
    ASSERT_EQ(dir.FindFirst(XP_DIR_ALL, XpString()), XP_OK);
    EXPECT_TRUE(dir.FindNext());
}

TEST_F(XpDirTest, AttributesAndTimesOfTheFolder)
{
    fs::create_directory(Native(".hidden.d"));
    XpDir hidden(Path(".hidden.d"));
    // The leading dot of the name is what makes the folder hidden.
    EXPECT_TRUE(hidden.IsHidden());
    EXPECT_FALSE(hidden.IsReadOnly());

    XpDateTime modified;
    // Null pointers stand for times the caller does not want.
    EXPECT_EQ(hidden.GetTimes(nullptr, &modified, nullptr), XP_OK);
    EXPECT_TRUE(modified.IsValid());

    XpDir missing(Path("missing"));
    // A missing folder is reported here as a file not found, whereas FindFirst reports a path not
    // found.
    EXPECT_EQ(missing.GetTimes(nullptr, &modified, nullptr), XP_E_FILE_NOT_FOUND);
}

} // namespace xp_dir_test
