/*
 * Drives the controller's version operations on a document and checks what each one leaves behind.
 * A version can hold two roles: the applied one is what slot 0 shows and edits, the current one is
 * a separate mark. The tests fill the list, run an operation, then compare the ids, both roles,
 * the name in slot 0 and the notification codes. Reading the codes also uses them up, so a bare
 * posted() before a step keeps the codes of the setup out of the next check.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BfTestDevelopedDocument.h"

namespace bf_document_controller_versions_test {

namespace {

using Codes = std::vector<int32_t>;

class BfDocumentControllerVersionsTest : public BfTestDevelopedDocument {
protected:
    // The ids come in list order, so comparing them checks the place of a version as well as its
    // presence.
    std::vector<int32_t> ids() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < document->versions().count(); ++i)
            out.push_back(document->versions().versionIdAt(i));
        return out;
    }
    int32_t current() const { return document->versions().currentVersionId(); }
    int32_t applied() const { return document->versions().appliedVersionId(); }
};

TEST_F(BfDocumentControllerVersionsTest, AnAddedCopyIsEditedWithoutRenderingAgain)
{
    const BfTestLevelChain full = addLevel(0, 3, 64, 48);
    // The list, then the current id (1), then the applied id (2).
    addVersions({0, 1, 2}, 1, 2);
    setSlotName(0, u"v2");
    posted();

    int32_t added = -1;
    EXPECT_EQ(controller->addVersion(document, 2, &added), XP_OK);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(ids(), (Codes{0, 1, 2, 3}));
    EXPECT_EQ(applied(), 3);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(versionName(3), u"v2");
    EXPECT_EQ(slotName(0), u"v2");
    // 20010 is absent here, unlike after a switch: the copy has the contents slot 0 already holds,
    // so the finished engine and display tiles stay valid.
    EXPECT_EQ(posted(), Codes{20023});
    EXPECT_TRUE(isDone(full.engine));
    EXPECT_TRUE(isDone(full.display));

    // Undo: the copy goes, the version edited before is shown again.
    EXPECT_EQ(controller->removeAddedVersion(document, 3, 1, 1), XP_OK);
    // The last two arguments name the versions that take the roles. Both are 1, so slot 0 goes
    // from v2 to v1 and 20010 is posted too.
    EXPECT_EQ(ids(), (Codes{0, 1, 2}));
    EXPECT_EQ(applied(), 1);
    EXPECT_EQ(slotName(0), u"v1");
    EXPECT_EQ(posted(), (Codes{20010, 20023}));
    EXPECT_EQ(effectOf(), 7);

    // Ids not in the list change nothing and post nothing.
    added = -1;
    EXPECT_EQ(controller->addVersion(document, 7, &added), XP_OK);
    EXPECT_EQ(added, -1);
    EXPECT_EQ(controller->removeAddedVersion(document, 7, 0, 0), XP_OK);
    EXPECT_EQ(controller->deleteVersion(document, 7), XP_OK);
    EXPECT_EQ(controller->switchAppliedVersion(document, 7), XP_OK);
    EXPECT_EQ(controller->setCurrentVersion(document, 7), XP_OK);
    EXPECT_EQ(controller->restoreDeletedVersion(document, XpSharedPtr<BfVersionData>(), 0, 0), XP_OK);
    EXPECT_EQ(ids(), (Codes{0, 1, 2}));
    EXPECT_EQ(applied(), 1);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(posted(), Codes{});
}

TEST_F(BfDocumentControllerVersionsTest, TheVersionBeforeADeletedOneTakesItsRoles)
{
    const BfTestLevelChain full = addLevel(0, 3, 64, 48);
    // The gap is deliberate: the version before 3 is its neighbour in the list, 1, not the id 3 -
    // 1 = 2.
    addVersions({0, 1, 3}, 3, 3);
    setSlotName(0, u"v3");
    posted();
    // Taken before the delete, because restoring needs the version data itself and the list no
    // longer has it by then.
    const XpSharedPtr<BfVersionData> kept = document->versions().findVersion(3);

    EXPECT_EQ(controller->deleteVersion(document, 3), XP_OK);
    EXPECT_EQ(ids(), (Codes{0, 1}));
    EXPECT_EQ(applied(), 1);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(slotName(0), u"v1");
    // Slot 0 now holds v1, so the result rendered for v3 no longer counts as done.
    EXPECT_FALSE(isDone(full.engine));
    EXPECT_EQ(posted(), (Codes{20010, 20023}));
    EXPECT_EQ(effectOf(), 7);

    // Undo brings it back under its id, edited and current again.
    EXPECT_EQ(controller->restoreDeletedVersion(document, kept, 3, 3), XP_OK);
    EXPECT_EQ(ids(), (Codes{0, 1, 3}));
    EXPECT_EQ(applied(), 3);
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(slotName(0), u"v3");
    EXPECT_EQ(posted(), (Codes{20010, 20023}));

    // A version in no role goes without touching slot 0; undone likewise.
    const XpSharedPtr<BfVersionData> one = document->versions().findVersion(1);
    EXPECT_EQ(controller->deleteVersion(document, 1), XP_OK);
    EXPECT_EQ(ids(), (Codes{0, 3}));
    EXPECT_EQ(applied(), 3);
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(posted(), Codes{20023});
    EXPECT_EQ(controller->restoreDeletedVersion(document, one, 3, 3), XP_OK);
    // Version 1 returns between 0 and 3 rather than at the end of the list.
    EXPECT_EQ(ids(), (Codes{0, 1, 3}));
    EXPECT_EQ(posted(), Codes{20023});

    // The lowest version has none before it to take its roles: while it is
    // current or edited it stays.
    EXPECT_EQ(controller->switchAppliedVersion(document, 0), XP_OK);
    posted();
    // Version 0 is only applied here, 3 is still current: one role is enough to refuse the delete.
    EXPECT_EQ(controller->deleteVersion(document, 0), XP_E_FAIL);
    EXPECT_EQ(ids(), (Codes{0, 1, 3}));
    EXPECT_EQ(applied(), 0);
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(controller->switchAppliedVersion(document, 1), XP_OK);
    EXPECT_EQ(controller->setCurrentVersion(document, 1), XP_OK);
    EXPECT_EQ(controller->deleteVersion(document, 0), XP_OK);
    EXPECT_EQ(ids(), (Codes{1, 3}));
}

TEST_F(BfDocumentControllerVersionsTest, TheVersionLeftKeepsTheEditsOfSlotZero)
{
    addLevel(0, 3, 64, 48);
    addVersions({0, 1, 2}, 0, 1);
    setSlotName(0, u"edited");
    posted();

    EXPECT_EQ(controller->switchAppliedVersion(document, 2), XP_OK);
    // The edit was made in slot 0 alone; leaving version 1 is what stores it there.
    EXPECT_EQ(versionName(1), u"edited");
    EXPECT_EQ(slotName(0), u"v2");
    EXPECT_EQ(applied(), 2);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(posted(), (Codes{20010, 20023}));

    EXPECT_EQ(controller->switchAppliedVersion(document, 1), XP_OK);
    EXPECT_EQ(slotName(0), u"edited");
    posted();
    EXPECT_EQ(controller->switchAppliedVersion(document, 1), XP_OK);
    EXPECT_EQ(posted(), Codes{});

    // The current version is only a mark: slot 0 stays as it is.
    EXPECT_EQ(controller->setCurrentVersion(document, 0), XP_OK);
    // Version 0 was current already, so nothing is posted.
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(controller->setCurrentVersion(document, 2), XP_OK);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(slotName(0), u"edited");
    EXPECT_EQ(posted(), Codes{20023});
}

TEST_F(BfDocumentControllerVersionsTest, VersionOperationsEndAComparisonFirst)
{
    addLevel(0, 3, 64, 48);
    addVersions({0, 1, 2}, 0, 1);
    int32_t added = 0;
    struct Case {
        const char* name;
        std::function<XpResult()> run;
        Codes codes;
    };
    // The cases share one document and depend on their order: the switch makes 2 the applied
    // version, so deleting it hands slot 0 to version 1 and posts 20010. Even the id that is not
    // in the list ends the comparison.
    const std::vector<Case> cases = {
        {"add", [&] { return controller->addVersion(document, 1, &added); }, {20016, 20023}},
        {"switch", [&] { return controller->switchAppliedVersion(document, 2); }, {20016, 20010, 20023}},
        {"delete", [&] { return controller->deleteVersion(document, 2); }, {20016, 20010, 20023}},
        {"nothing to remove", [&] { return controller->removeAddedVersion(document, 9, 0, 0); }, {20016}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(controller->enterCompareMode(document), XP_OK);
        // Drops the codes posted by entering the comparison.
        posted();
        EXPECT_EQ(c.run(), XP_OK);
        EXPECT_FALSE(document->viewSettings().isCompareMode());
        // 20016 comes first: the comparison is over before the version change is announced.
        EXPECT_EQ(posted(), c.codes);
        EXPECT_FALSE(dataOf<bool>(20016, 0, true));
    }

    // Changing the current version leaves the comparison on.
    ASSERT_EQ(controller->enterCompareMode(document), XP_OK);
    posted();
    EXPECT_EQ(controller->setCurrentVersion(document, 1), XP_OK);
    EXPECT_TRUE(document->viewSettings().isCompareMode());
    EXPECT_EQ(posted(), Codes{20023});
}

} // namespace

} // namespace bf_document_controller_versions_test
