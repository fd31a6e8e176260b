/*
 * Drives a map from document path to an integer, and the path comparison it keys on. A value goes
 * in with set and comes out with take, which removes it, while find reads it in place. Both answer
 * an optional, so a stored 0 differs from no entry. The last test shares one map between a writing
 * and a taking thread that add no lock of their own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "framework/BfPendingVersions.h"

namespace bf_pending_versions_test {

namespace {

TEST(BfPendingVersionsTest, LookingUpNeverCreatesAnEntry)
{
    BfPendingVersions map;
    EXPECT_FALSE(map.find(u"/p/a.qm2"));
    EXPECT_FALSE(map.take(u"/p/a.qm2"));
    EXPECT_EQ(map.count(), 0);

    map.set(u"/p/a.qm2", 3);
    // A second set for the same path replaces the 3, and the stored 0 must still be found as a
    // value.
    map.set(u"/p/a.qm2", 0);
    EXPECT_EQ(map.find(u"/p/a.qm2"), 0);
    EXPECT_EQ(map.take(u"/p/a.qm2"), 0);
    EXPECT_FALSE(map.take(u"/p/a.qm2"));
    EXPECT_EQ(map.count(), 0);
}

// Paths compare by the documents' one identity rule: exactly, case
// counting, after one spelling of the path.
TEST(BfPendingVersionsTest, PathsCompareExactlyAsLinuxNamesAre)
{
    EXPECT_FALSE(bfSameDocumentPath(u"/Photos/IMG_1.QM2", u"/photos/img_1.qm2"));
    EXPECT_FALSE(bfSameDocumentPath(u"/Photos/IMG_1.QM2", u"/Photos/IMG_2.QM2"));
    EXPECT_TRUE(bfSameDocumentPath(u"/Photos//./raw/../IMG_1.QM2", u"/Photos/IMG_1.QM2"));
    struct Case {
        const char16_t* path;
        const char16_t* identity;
    };
    // In a/../../b the first .. cancels a and the second has nothing left to cancel, so it stays;
    // directly above the root it is dropped instead. An empty path stays empty, but a path that
    // cancels out becomes a single dot.
    for (const Case& c : std::vector<Case>{{u"", u""},
                                           {u"/", u"/"},
                                           {u"/a/b/", u"/a/b"},
                                           {u"/../a", u"/a"},
                                           {u"a/../../b", u"../b"},
                                           {u"./a//b/.", u"a/b"},
                                           {u"/a/./", u"/a"},
                                           {u"a/..", u"."}})
        EXPECT_EQ(bfDocumentIdentity(c.path), XpString(c.identity)) << XpString(c.path);

    BfPendingVersions map;
    map.set(u"/Photos/IMG_1.QM2", 4);
    EXPECT_EQ(map.find(u"/photos/img_1.qm2"), std::nullopt);
    EXPECT_EQ(map.find(u"/Photos/./IMG_1.QM2"), 4);
    map.set(u"/Photos/img_1.qm2", 5);  // another file
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.take(u"/Photos/IMG_1.QM2"), 4);
    map.erase(u"/photos/img_1.qm2");
    EXPECT_EQ(map.count(), 1);
    map.erase(u"/Photos/img_1.qm2");
    EXPECT_EQ(map.count(), 0);
}

// The user-interface thread fills it while reader threads take from it.
TEST(BfPendingVersionsTest, WritersAndReadersOnTwoThreads)
{
    BfPendingVersions map;
    constexpr int kPaths = 500;
    std::thread writer([&] {
        for (int i = 0; i < kPaths; ++i) {
            XpString path;
            path.Format(u"/p/%d.qm2", i);
            map.set(path, i);
        }
    });
    int taken = 0;
    // The reader may get ahead of the writer and then asks for the same path again. The limit on
    // rounds turns a lost entry into a failed count instead of an endless loop.
    for (int round = 0; taken < kPaths && round < 1000000; ++round) {
        XpString path;
        path.Format(u"/p/%d.qm2", taken);
        if (const auto key = map.take(path)) {
            EXPECT_EQ(*key, taken);
            ++taken;
        }
    }
    writer.join();
    EXPECT_EQ(taken, kPaths);
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(&pendingVersionByPath(), &pendingVersionByPath());
}

} // namespace

} // namespace bf_pending_versions_test
