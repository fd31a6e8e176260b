/*
 * Runs document commands against a prepared document and checks three things: the document's
 * state, the undo history and the rules by which commands merge. Most commands go through the
 * document's processor, which executes them and decides whether the history grows; undo and redo
 * then go through the controller. Merging is also tried directly on command objects, to show which
 * values survive it. The state under test is shared: slot 0's parameters, the version list and the
 * orientation carry over from one block of a test to the next, so the order of steps within a test
 * matters.
 */
#include <gtest/gtest.h>

#include "BfTestDevelopedDocument.h"
#include "framework/BfCommandColorMode.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandRotate.h"
#include "framework/BfCommandTrimming.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfCommandVersion.h"

namespace bf_command_document_test {

namespace {

using Codes = std::vector<int32_t>;

// Shorthands over the developed-document fixture, whose document and controller the tests use
// directly.
class BfCommandDocumentTest : public BfTestDevelopedDocument {
protected:
    // The raw command goes into a shared pointer here, so the tests do not delete it. A test that
    // reads its pointer after the run relies on the history still holding the command.
    XpResult run(BfCommand* command) { return document->commandProcessor().execute(XpSharedPtr<BfCommand>(command)); }
    BfCommandHistory& history() { return document->commandHistory(); }
    int32_t orientation() const { return document->imageInformation().orientation(); }

    // One step of a drag: the development view's wrapped command.
    XpResult drag(int32_t id, const char16_t* name)
    {
        // The wrapper marks the change as still in progress, which lets the next drag of the same
        // id fold into the step on top of the history.
        return run(new BfCommandUnfinished(XpSharedPtr<BfCommand>(new BfCommandDevelopment(document, id, named(name)))));
    }
};

// A right turn steps the orientation down by one, modulo 4: from 0 it goes to 3, 2, 1. A left turn
// steps it up, so 3 wraps to 0.
TEST_F(BfCommandDocumentTest, QuarterTurnsFollowTheDocumentsOrientation)
{
    addLevel(0, 3, 40, 30);
    std::vector<int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run(new BfCommandRotateRight90(document)), XP_OK);
        seen.push_back(orientation());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(history().undoCount(), 3); // turns are steps of their own
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(orientation(), 2);
    EXPECT_EQ(controller->redo(document), XP_OK);
    EXPECT_EQ(orientation(), 1);

    // Set directly, without a command, so the commands built below take 3 as their old
    // orientation. They are only constructed and merged, not run.
    document->imageInformation().setOrientation(3);
    BfCommandRotateLeft90 left(document);
    EXPECT_EQ(left.oldOrientation(), 3);
    EXPECT_EQ(left.newOrientation(), 0);

    // Merged, a turn keeps the orientation from before the first.
    BfCommandRotate first(document, 0);
    EXPECT_EQ(first.merge(XpSharedPtr<BfCommand>(new BfCommandRotate(document, 2))), XP_OK);
    EXPECT_EQ(first.oldOrientation(), 3);
    EXPECT_EQ(first.newOrientation(), 2);
    // A command of another kind and an empty pointer are both refused.
    EXPECT_EQ(first.merge(XpSharedPtr<BfCommand>(new BfCommandColorMode(document, 2))), XP_E_FAIL);
    EXPECT_EQ(first.merge(XpSharedPtr<BfCommand>()), XP_E_FAIL);
}

TEST_F(BfCommandDocumentTest, ATrimmingDrawnOnATurnedDisplayIsStoredUnturned)
{
    const BfTestLevelChain full = addLevel(0, 3, 400, 300);
    full.display->rotateTo(1); // shown 300 x 400
    BfCommandTrimming* trimming = new BfCommandTrimming(document, XpRect(10, 20, 110, 220));
    // The expected rectangle is computed separately with the size as shown, 300 x 400. The 100 x
    // 200 selection covers 200 x 100 of the unturned image.
    XpRect unturned(10, 20, 110, 220);
    unturned.RotateBack(1, 300, 400);
    // Checked before the run: the constructor has already turned the rectangle back, using the
    // display's rotation at that moment.
    EXPECT_EQ(trimming->newRect(), unturned);
    EXPECT_EQ(trimming->oldRect(), XpRect(0, 0, 400, 300));
    EXPECT_EQ(run(trimming), XP_OK);
    EXPECT_EQ(document->image(0).levelImageRect(3), unturned);
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(document->image(0).levelImageRect(3), XpRect(0, 0, 400, 300));

    // Without that level the old rectangle is empty.
    const XpSharedPtr<BfDocument> bare = documents->createDocument(BfDocument::kKindRaw, false);
    EXPECT_EQ(BfCommandTrimming(bare, XpRect(1, 2, 3, 4)).oldRect(), XpRect());
}

TEST_F(BfCommandDocumentTest, ADragIsOneUndoStepUntilItIsCommitted)
{
    addLevel(0, 3, 40, 30);
    addVersions({0}, 0, 0);
    setSlotName(0, u"before");

    // Only the last of the ten steps carries the name e10, so finding it proves that the merged
    // step holds the newest parameters, while the undo must go back past all ten to the name from
    // before the first.
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(drag(10011, i == 10 ? u"e10" : u"e"), XP_OK);
    ASSERT_EQ(history().undoCount(), 1);
    const auto* wrapper = dynamic_cast<const BfCommandUnfinished*>(history().topUndo().get());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->command()->getId(), 10011);
    EXPECT_EQ(slotName(0), u"e10");
    EXPECT_EQ(versionName(0), u"e10");
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(slotName(0), u"before");
    EXPECT_EQ(versionName(0), u"before");
    EXPECT_EQ(controller->redo(document), XP_OK);
    EXPECT_EQ(slotName(0), u"e10");

    // Another parameter without a commit: a step of its own.
    ASSERT_EQ(drag(10010, u"c1"), XP_OK);
    ASSERT_EQ(drag(10010, u"c2"), XP_OK);
    EXPECT_EQ(history().undoCount(), 2);

    // After the commit the same parameter starts a new step.
    history().commitUnfinished();
    // Once committed, the top of the history reports the parameter's own id, and c3 can no longer
    // merge into it. Undoing c3 therefore stops at c2, not at e10.
    EXPECT_EQ(history().topUndo()->getId(), 10010);
    ASSERT_EQ(drag(10010, u"c3"), XP_OK);
    EXPECT_EQ(history().undoCount(), 3);
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(slotName(0), u"c2");
}

TEST_F(BfCommandDocumentTest, EachParameterRecomputesWhatItAffects)
{
    const BfTestLevelChain full = addLevel(0, 3, 40, 30);
    struct Case {
        int32_t id;
        int32_t flags;
    };
    for (const Case c : {Case{10011, 7}, Case{10012, 3}, Case{10017, 3}, Case{10021, 2}, Case{10033, 3},
                         Case{10038, 3}, Case{10037, 7}, Case{10023, 7}, Case{10099, 7}})
        EXPECT_EQ(BfCommandDevelopment::effectFlagsOf(c.id), c.flags) << c.id;

    // A tone curve changes the display conversion only, and so does its
    // undo.
    setSlotName(0, u"flat");
    EXPECT_EQ(run(new BfCommandDevelopment(document, 10021, named(u"curve"))), XP_OK);
    // Called to empty the list of posted codes, so that the comparison after the undo sees only
    // what the undo posted. Marking the display done serves the same end: the undo has to clear it
    // again.
    posted();
    markDone(full.display);
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(slotName(0), u"flat");
    // The engine stage stays done because the flags for 10021 are 2; only the display has to be
    // converted again.
    EXPECT_TRUE(isDone(full.engine));
    EXPECT_FALSE(isDone(full.display));
    EXPECT_EQ(posted(), (Codes{20010, 20008}));
    EXPECT_EQ(effectOf(), 2);

    // A merged command takes the later one's parameters and flags, never
    // those of another parameter.
    BfCommandDevelopment exposure(document, 10011, named(u"a"));
    EXPECT_EQ(exposure.merge(XpSharedPtr<BfCommand>(new BfCommandDevelopment(document, 10011, named(u"b")))), XP_OK);
    EXPECT_EQ(exposure.newParameters()->GetName(), u"b");
    EXPECT_EQ(exposure.oldParameters()->GetName(), u"flat");
    // A refused merge must leave the command as it was, hence the second look at the name b.
    EXPECT_EQ(exposure.merge(XpSharedPtr<BfCommand>(new BfCommandDevelopment(document, 10010, named(u"c")))),
              XP_E_FAIL);
    EXPECT_EQ(exposure.newParameters()->GetName(), u"b");
}

TEST_F(BfCommandDocumentTest, MergedColourModesKeepTheFirstOldMode)
{
    addLevel(0, 3, 40, 30);
    document->image(0).developmentParameters().SetColorMode(1);
    BfCommandColorMode* first = new BfCommandColorMode(document, 2);
    EXPECT_EQ(first->oldMode(), 1);
    EXPECT_EQ(run(first), XP_OK);
    const XpSharedPtr<BfCommand> second(new BfCommandColorMode(document, 3));
    // Executed directly, so the processor neither records nor merges it. The explicit merge then
    // joins modes 1 to 2 and 2 to 3 into one step from 1 to 3, and undo skips the 2 in between.
    EXPECT_EQ(second->execute(), XP_OK);
    EXPECT_EQ(first->merge(second), XP_OK);
    EXPECT_EQ(first->oldMode(), 1);
    EXPECT_EQ(first->newMode(), 3);
    EXPECT_EQ(document->image(0).developmentParameters().GetColorMode(), 3);
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(document->image(0).developmentParameters().GetColorMode(), 1);
    EXPECT_EQ(controller->redo(document), XP_OK);
    EXPECT_EQ(document->image(0).developmentParameters().GetColorMode(), 3);
}

TEST_F(BfCommandDocumentTest, VersionCommandsAreStepsOfTheirOwn)
{
    addLevel(0, 3, 40, 30);
    // Versions 0, 1 and 2 exist and 1 is the one being edited, so the added copy gets id 3.
    addVersions({0, 1, 2}, 0, 1);
    setSlotName(0, u"v1");

    // Adding, and undoing the add, shows the version edited before.
    BfCommandVersionAdd* add = new BfCommandVersionAdd(document, 1);
    EXPECT_EQ(add->getVersionId(), -1);
    EXPECT_EQ(run(add), XP_OK);
    EXPECT_EQ(add->addedId(), 3);
    // Changes slot 0 after the add, so the undo has to bring v1 back rather than merely leave it
    // in place.
    setSlotName(0, u"edited copy");
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(document->versions().count(), 3);
    EXPECT_EQ(document->versions().appliedVersionId(), 1);
    EXPECT_EQ(slotName(0), u"v1");
    EXPECT_EQ(controller->redo(document), XP_OK);
    EXPECT_EQ(document->versions().appliedVersionId(), 3);

    // Switching the edited version is done at once and never recorded.
    const int32_t steps = history().undoCount();
    EXPECT_EQ(run(new BfCommandVersionEdit(document, 2)), XP_OK);
    EXPECT_EQ(document->versions().appliedVersionId(), 2);
    EXPECT_EQ(history().undoCount(), steps);

    // Changing the current version leaves slot 0 alone.
    EXPECT_EQ(run(new BfCommandVersionChangeCurrent(document, 2)), XP_OK);
    EXPECT_EQ(document->versions().currentVersionId(), 2);
    // Slot 0 holds v2 because of the switch to version 2 above, not because version 2 became
    // current.
    EXPECT_EQ(slotName(0), u"v2");

    // Two version commands in a row stay two steps.
    EXPECT_EQ(run(new BfCommandVersionChangeCurrent(document, 1)), XP_OK);
    EXPECT_EQ(history().undoCount(), steps + 2);
    const XpSharedPtr<BfCommand> again(new BfCommandVersionChangeCurrent(document, 0));
    // Even two commands of the same kind refuse to merge here, unlike turns of the display or
    // colour modes.
    EXPECT_EQ(history().topUndo()->merge(again), XP_E_FAIL);

    // Deleting the edited version and undoing: back under its id, edited
    // and shown.
    EXPECT_EQ(run(new BfCommandVersionDelete(document, 2)), XP_OK);
    EXPECT_EQ(document->versions().appliedVersionId(), 1);
    EXPECT_FALSE(document->versions().findVersion(2));
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_TRUE(document->versions().findVersion(2));
    EXPECT_EQ(document->versions().appliedVersionId(), 2);
    EXPECT_EQ(document->versions().currentVersionId(), 1);
    EXPECT_EQ(slotName(0), u"v2");

    // A version that does not exist: nothing to delete, nothing to restore.
    BfCommandVersionDelete* missing = new BfCommandVersionDelete(document, 8);
    EXPECT_EQ(run(missing), XP_OK);
    // Undone on the command itself, not through the controller, so the history does not move. The
    // count of 4 is versions 0 to 2 plus the re-added 3.
    EXPECT_EQ(missing->undo(), XP_OK);
    EXPECT_EQ(document->versions().count(), 4);

    // A delete the controller refuses (the lowest version while it is
    // current) is not recorded.
    EXPECT_EQ(run(new BfCommandVersionChangeCurrent(document, 0)), XP_OK);
    // Taken after version 0 was made current, so that step is not mistaken for one recorded by the
    // refused delete.
    const int32_t before = history().undoCount();
    EXPECT_EQ(run(new BfCommandVersionDelete(document, 0)), XP_E_FAIL);
    EXPECT_EQ(history().undoCount(), before);
    EXPECT_TRUE(document->versions().findVersion(0));
}

} // namespace

} // namespace bf_command_document_test
