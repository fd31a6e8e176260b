/*
 * Checks the tree that finds records by identity. Adding an identity splits it into levels and
 * makes the folders missing on the way, and a search goes down the same levels by exact name.
 * Folder names keep their closing slash, so a file and a folder can otherwise have the same name.
 * A removed folder leaves the tree together with what is below it, but stays whole for whoever
 * still holds it.
 */
#include <gtest/gtest.h>

#include "tessaro_browser/BbContentsTree.h"
#include "tessaro_browser/BbUrl.h"

namespace bb_contents_tree_test {

using namespace tessaro_browser;

TEST(BbContentsTreeTest, AddingAnIdentityMakesEveryLevelAboveIt)
{
    BbContentsTree tree;
    // The root has an empty identity and exists in a new tree, before anything is added.
    const XpSharedPtr<BbContents> searchRoot = tree.find(u"");
    ASSERT_TRUE(searchRoot);
    EXPECT_TRUE(searchRoot->identity().IsEmpty());
    EXPECT_TRUE(tree.find(u"file://").IsNull());

    EXPECT_EQ(tree.addIdentity(u"file:///home/u/x.jpg"), XP_OK);
    EXPECT_EQ(tree.addIdentity(u"file:///home/u/x.jpg"), kBbChildExists);
    struct Level {
        const char16_t* identity;
        const char16_t* name;
        bool folder;
    };
    const Level levels[] = {
        {u"file://", u"file://", true}, {u"file:///", u"/", true},         {u"file:///home/", u"home/", true},
        {u"file:///home/u/", u"u/", true}, {u"file:///home/u/x.jpg", u"x.jpg", false},
    };
    for (const Level& level : levels) {
        const XpSharedPtr<BbContents> record = tree.find(level.identity);
        ASSERT_TRUE(record) << XpString(level.identity).ToUtf8();
        EXPECT_EQ(record->identity(), XpString(level.identity));
        EXPECT_EQ(record->name(), XpString(level.name));
        EXPECT_EQ(record->isFolder(), level.folder);
        EXPECT_TRUE(record->self().sharesCounterWith(record));
    }
    EXPECT_TRUE(tree.contains(u"file:///home/"));
    // Without the closing slash this is another name, not the folder.
    EXPECT_FALSE(tree.contains(u"file:///home"));
    // Case is respected all the way down.
    EXPECT_TRUE(tree.find(u"file:///Home/u/x.jpg").IsNull());
    EXPECT_TRUE(tree.find(u"FILE:///home/u/x.jpg").IsNull());
    EXPECT_EQ(tree.add(u"y.jpg", u"file:///home/u/"), XP_OK);
    EXPECT_TRUE(tree.contains(u"file:///home/u/y.jpg"));
}

TEST(BbContentsTreeTest, RemovedRecordsLiveOnWhileHeld)
{
    BbContentsTree tree;
    ASSERT_EQ(tree.addIdentity(u"file:///p/q/r.jpg"), XP_OK);
    const XpSharedPtr<BbContents> q = tree.find(u"file:///p/q/");
    // Neither a missing record nor the root can be removed.
    EXPECT_EQ(tree.remove(u"file:///p/nothing.jpg"), kBbFailed);
    EXPECT_EQ(tree.remove(u""), kBbFailed);
    EXPECT_EQ(tree.remove(u"file:///p/q/"), XP_OK);
    EXPECT_TRUE(tree.find(u"file:///p/q/").IsNull());
    EXPECT_TRUE(tree.find(u"file:///p/q/r.jpg").IsNull());
    ASSERT_TRUE(q);
    // The removed folder keeps its child and the child its parent, so r can still build its full
    // identity from the levels above.
    const XpSharedPtr<BbContents> r = q->findChild(u"r.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->identity(), XpString(u"file:///p/q/r.jpg"));
    EXPECT_EQ(r->parent().get(), q.get());
    EXPECT_TRUE(tree.contains(u"file:///p/"));
}

TEST(BbContentsTreeTest, SiblingsWhoseNamesArePrefixesAreEachFound)
{
    BbContentsTree tree;
    // "a.tif" begins "a.tiff", and "x.jpg" begins "x.jpg/y.jpg". A search that took the first
    // child whose name is a prefix could end at the wrong record.
    const XpString identities[] = {u"file:///d/a.tif", u"file:///d/a.tiff", u"file:///d/x.jpg",
                                   u"file:///d/x.jpg/y.jpg"};
    for (const XpString& identity : identities)
        ASSERT_EQ(tree.addIdentity(identity), XP_OK) << identity.ToUtf8();
    for (const XpString& identity : identities) {
        const XpSharedPtr<BbContents> record = tree.find(identity);
        ASSERT_TRUE(record) << identity.ToUtf8();
        EXPECT_EQ(record->identity(), identity);
    }
    const XpSharedPtr<BbContents> folder = tree.find(u"file:///d/x.jpg/");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isFolder());
    EXPECT_FALSE(tree.find(u"file:///d/x.jpg")->isFolder());

    ASSERT_EQ(tree.addIdentity(u"file:///d/x.jpg/z.jpg"), XP_OK);
    // The second file goes into the existing folder "x.jpg/", so the pointer fetched earlier sees
    // both children.
    EXPECT_EQ(folder->children()->size(), 2u);
    EXPECT_TRUE(folder->findChild(u"z.jpg"));
    // The four are a.tif, a.tiff, x.jpg and the folder x.jpg/.
    EXPECT_EQ(tree.find(u"file:///d/")->children()->size(), 4u);
}

TEST(BbContentsTreeTest, NextLevelOfAnIdentity)
{
    EXPECT_EQ(BbContentsVisitorFindContents::nextLevel(u"file:///a/"), XpString(u"file://"));
    EXPECT_EQ(BbContentsVisitorFindContents::nextLevel(u"/a/"), XpString(u"/"));
    EXPECT_EQ(BbContentsVisitorFindContents::nextLevel(u"a.tiff"), XpString(u"a.tiff"));
    EXPECT_EQ(BbContentsVisitorFindContents::nextLevel(u"x.jpg/y"), XpString(u"x.jpg/"));
}

} // namespace bb_contents_tree_test
