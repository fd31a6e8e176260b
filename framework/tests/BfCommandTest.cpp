#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "framework/BfCommand.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfDocument.h"
#include "framework/BfNotificationCode.h"

namespace bf_command_test {

namespace {

// A command that logs what is done to it. Commands of one code absorb each
// other, as the development commands of one parameter do.
class TestCommand final : public BfCommand {
public:
    TestCommand(XpSharedPtr<BfDocument> document, int32_t id, std::string name, std::vector<std::string>* log)
        : BfCommand(std::move(document)), m_id(id), m_name(std::move(name)), m_log(log)
    {
    }

    int32_t getId() const override { return m_id; }
    XpResult redo() override { return run("redo"); }
    XpResult undo() override { return run("undo"); }
    XpResult execute() override { return run("execute"); }
    XpResult merge(XpSharedPtr<BfCommand> next) override
    {
        if (!next || next->getId() != m_id)
            return XP_E_FAIL;
        m_log->push_back(m_name + " absorbs " + static_cast<TestCommand*>(next.get())->m_name);
        return XP_OK;
    }

    // Every operation fails with this code from now on.
    XpResult failWith = XP_OK;

private:
    XpResult run(const char* what)
    {
        if (failWith != XP_OK)
            return failWith;
        m_log->push_back(m_name + " " + what);
        return XP_OK;
    }

    const int32_t m_id;
    const std::string m_name;
    std::vector<std::string>* const m_log;
};

constexpr int32_t kExposure = 10011;
constexpr int32_t kContrast = 10010;

class BfCommandTest : public ::testing::Test {
protected:
    // Closing a document clears its history; until then its commands keep
    // it alive.
    ~BfCommandTest() override { document->commandHistory().clear(); }

    XpSharedPtr<TestCommand> make(const std::string& name, int32_t id = kExposure)
    {
        return XpSharedPtr<TestCommand>(new TestCommand(document, id, name, &log));
    }

    XpSharedPtr<BfCommand> wrap(const XpSharedPtr<BfCommand>& command)
    {
        return XpSharedPtr<BfCommand>(new BfCommandUnfinished(command));
    }

    XpResult execute(const XpSharedPtr<BfCommand>& command) { return document->commandProcessor().execute(command); }
    XpResult undo() { return document->commandProcessor().undo(history().topUndo()); }
    XpResult redo() { return document->commandProcessor().redo(history().topRedo()); }
    BfCommandHistory& history() { return document->commandHistory(); }

    // Executes commands named "A", "B", ... of distinct codes.
    std::vector<XpSharedPtr<TestCommand>> executeSeveral(int count)
    {
        std::vector<XpSharedPtr<TestCommand>> commands;
        for (int i = 0; i < count; ++i) {
            commands.push_back(make(std::string(1, static_cast<char>('A' + i)), 10100 + i));
            EXPECT_EQ(execute(commands.back()), XP_OK);
        }
        return commands;
    }

    BfTestApplication application;
    BfTestBusRecorder posted{application};
    XpSharedPtr<BfDocument> document{new BfDocument(1)};
    std::vector<std::string> log;
};

TEST_F(BfCommandTest, UnfinishedCommandsOfOneEditMergeIntoOneEntry)
{
    const auto first = make("first");
    const auto second = make("second");
    const XpSharedPtr<BfCommand> wrapper1 = wrap(first);
    const XpSharedPtr<BfCommand> wrapper2 = wrap(second);
    EXPECT_EQ(wrapper1->getDocument().get(), document.get());

    document->viewSettings().setViewMode(1);
    ASSERT_EQ(execute(wrapper1), XP_OK);
    EXPECT_EQ(document->viewSettings().viewMode(), 0);
    ASSERT_EQ(execute(wrapper2), XP_OK);

    EXPECT_EQ(log, (std::vector<std::string>{"first execute", "second execute", "first absorbs second"}));
    EXPECT_EQ(history().undoCount(), 1);
    EXPECT_EQ(history().topUndo().get(), wrapper1.get());

    const auto seen = posted.flush();
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i]->getCode(), bfNotificationHistoryChanged);
        EXPECT_EQ(seen[i]->getDocument().get(), document.get());
        EXPECT_TRUE(seen[i]->isPropagating());
    }
    EXPECT_EQ(seen[0]->getData().get(), wrapper1.get());
    EXPECT_EQ(seen[1]->getData().get(), wrapper2.get());

    // The drag ends: the wrapped command becomes the undo step, and the next
    // drag of the same slider starts a step of its own.
    history().commitUnfinished();
    EXPECT_EQ(history().topUndo().get(), first.get());
    ASSERT_EQ(execute(wrap(make("third"))), XP_OK);
    EXPECT_EQ(history().undoCount(), 2);
}

TEST_F(BfCommandTest, UnfinishedCommandsOfDifferentEditsStaySeparate)
{
    ASSERT_EQ(execute(wrap(make("exposure", kExposure))), XP_OK);
    ASSERT_EQ(execute(wrap(make("contrast", kContrast))), XP_OK);
    EXPECT_EQ(history().undoCount(), 2);

    // Only a wrapper of the given code is discarded, without being undone.
    history().discardUnfinished(kExposure);
    EXPECT_EQ(history().undoCount(), 2);
    history().discardUnfinished(kContrast);
    EXPECT_EQ(history().undoCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"exposure execute", "contrast execute"}));

    // A plain command on top is neither committed nor discarded.
    history().commitUnfinished();
    const auto plain = make("plain", kExposure);
    ASSERT_EQ(execute(plain), XP_OK);
    history().commitUnfinished();
    history().discardUnfinished(kExposure);
    EXPECT_EQ(history().topUndo().get(), plain.get());
    EXPECT_EQ(history().undoCount(), 2);
}

TEST_F(BfCommandTest, UnrecordedCommandRunsAndPostsButLeavesBothStacks)
{
    const auto commands = executeSeveral(2);
    ASSERT_EQ(undo(), XP_OK);
    posted.flush();

    const auto unrecorded = make("unrecorded", bfCommandUnrecorded);
    ASSERT_EQ(execute(unrecorded), XP_OK);
    EXPECT_EQ(log.back(), "unrecorded execute");
    EXPECT_EQ(history().undoCount(), 1);
    ASSERT_EQ(history().redoCount(), 1);
    EXPECT_EQ(history().topRedo().get(), commands[1].get());

    const auto seen = posted.flush();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->getCode(), bfNotificationHistoryChanged);
    EXPECT_EQ(seen[0]->getData().get(), unrecorded.get());
}

TEST_F(BfCommandTest, UndoAndRedoMoveBetweenTheStacks)
{
    const auto commands = executeSeveral(2);
    ASSERT_EQ(undo(), XP_OK);
    ASSERT_EQ(undo(), XP_OK);
    ASSERT_EQ(redo(), XP_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"A execute", "B execute", "B undo", "A undo", "A redo"}));
    EXPECT_EQ(history().topUndo().get(), commands[0].get());
    EXPECT_EQ(history().topRedo().get(), commands[1].get());
    EXPECT_TRUE(history().canUndo());
    EXPECT_TRUE(history().canRedo());

    const auto seen = posted.flush();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2]->getData().get(), commands[1].get());
    EXPECT_EQ(seen[4]->getData().get(), commands[0].get());
}

TEST_F(BfCommandTest, FailingCommandsAndMissingCommandsChangeNothing)
{
    // Undo on an empty history: the caller passes the empty top.
    EXPECT_EQ(undo(), XP_E_FAIL);
    EXPECT_EQ(redo(), XP_E_FAIL);
    EXPECT_EQ(execute(XpSharedPtr<BfCommand>()), XP_E_FAIL);
    // A command without a document cannot be recorded and is not run.
    const XpSharedPtr<TestCommand> orphan(new TestCommand(XpSharedPtr<BfDocument>(), kExposure, "orphan", &log));
    EXPECT_EQ(orphan->getVersionId(), -1);
    EXPECT_EQ(execute(orphan), XP_E_FAIL);
    EXPECT_TRUE(log.empty());

    const auto commands = executeSeveral(2);
    ASSERT_EQ(undo(), XP_OK);
    posted.flush();
    document->viewSettings().setViewMode(1);

    const auto failing = make("failing");
    failing->failWith = 0x8402;
    EXPECT_EQ(execute(failing), 0x8402);
    commands[0]->failWith = 0x8101;
    EXPECT_EQ(undo(), 0x8101);
    commands[1]->failWith = 0x8103;
    EXPECT_EQ(redo(), 0x8103);

    EXPECT_EQ(history().undoCount(), 1);
    EXPECT_EQ(history().redoCount(), 1);
    EXPECT_EQ(history().topRedo().get(), commands[1].get());
    EXPECT_EQ(document->viewSettings().viewMode(), 1);
    EXPECT_TRUE(posted.flush().empty());
}

TEST_F(BfCommandTest, PositionsRunThroughTheUndoStackThenTheRedoStack)
{
    const auto commands = executeSeveral(4); // A B C D
    ASSERT_EQ(undo(), XP_OK);
    ASSERT_EQ(undo(), XP_OK); // undo stack A B, redo stack C on top of D

    EXPECT_EQ(history().count(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(history().commandAt(i).get(), commands[static_cast<size_t>(i)].get()) << i;
    EXPECT_EQ(history().undoCommandAt(0).get(), commands[1].get());
    EXPECT_EQ(history().undoCommandAt(1).get(), commands[0].get());
    EXPECT_EQ(history().redoCommandAt(0).get(), commands[2].get());
    EXPECT_EQ(history().redoCommandAt(1).get(), commands[3].get());

    for (const int32_t outside : {-1, 4, 1000})
        EXPECT_FALSE(history().commandAt(outside)) << outside;
    EXPECT_FALSE(history().undoCommandAt(2));
    EXPECT_FALSE(history().undoCommandAt(-1));
    EXPECT_FALSE(history().redoCommandAt(2));
}

TEST_F(BfCommandTest, SavedPositionFollowsUndoRedoAndNewCommands)
{
    EXPECT_FALSE(history().isModified()); // a fresh document counts as saved
    executeSeveral(2);
    EXPECT_TRUE(history().isModified());
    history().markSaved();
    EXPECT_EQ(history().getSavedPosition(), 2);

    // Undo twice and redo twice: back at the saved state.
    ASSERT_EQ(undo(), XP_OK);
    ASSERT_EQ(undo(), XP_OK);
    EXPECT_TRUE(history().isModified());
    ASSERT_EQ(redo(), XP_OK);
    ASSERT_EQ(redo(), XP_OK);
    EXPECT_FALSE(history().isModified());

    // Undo once, then a new command cuts the saved state off for good.
    ASSERT_EQ(undo(), XP_OK);
    ASSERT_EQ(execute(make("new")), XP_OK);
    EXPECT_EQ(history().getSavedPosition(), -1);
    EXPECT_EQ(history().redoCount(), 0);
    EXPECT_TRUE(history().isModified());
    ASSERT_EQ(undo(), XP_OK);
    EXPECT_TRUE(history().isModified());
    history().markSaved();
    EXPECT_FALSE(history().isModified());

    // A new command at the saved position keeps it reachable.
    ASSERT_EQ(execute(make("newer")), XP_OK);
    EXPECT_EQ(history().getSavedPosition(), 1);
    ASSERT_EQ(undo(), XP_OK);
    EXPECT_FALSE(history().isModified());

    history().clear();
    EXPECT_EQ(history().count(), 0);
    EXPECT_EQ(history().getSavedPosition(), -1);
    EXPECT_TRUE(history().isModified());
}

TEST_F(BfCommandTest, UnsavedChangesOfAVersionLieBetweenSavedAndCurrentPosition)
{
    // A B C made while the versions 1, 2, 3 were applied; saved; then D of
    // version 4.
    std::vector<XpSharedPtr<BfCommand>> commands;
    for (int32_t version = 1; version <= 4; ++version) {
        document->versions().setAppliedVersionId(version);
        commands.push_back(make(std::string(1, static_cast<char>('A' + version - 1)), 10100 + version));
        EXPECT_EQ(commands.back()->getVersionId(), version);
        ASSERT_EQ(execute(commands.back()), XP_OK);
        if (version == 3)
            history().markSaved();
    }
    // Done since saving: position 3.
    EXPECT_TRUE(history().hasUnsavedChangeOfVersion(4));
    EXPECT_FALSE(history().hasUnsavedChangeOfVersion(3));

    // Saved at 3, now at 1: positions 1 and 2 only.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(undo(), XP_OK);
    const std::vector<std::pair<int32_t, bool>> cases = {{1, false}, {2, true}, {3, true}, {4, false}, {9, false}};
    for (const auto& [version, unsaved] : cases)
        EXPECT_EQ(history().hasUnsavedChangeOfVersion(version), unsaved) << version;

    // At the saved position nothing is unsaved.
    ASSERT_EQ(redo(), XP_OK);
    ASSERT_EQ(redo(), XP_OK);
    for (int32_t version = 1; version <= 4; ++version)
        EXPECT_FALSE(history().hasUnsavedChangeOfVersion(version)) << version;

    // Once the saved state is unreachable, every recorded command counts.
    ASSERT_EQ(undo(), XP_OK);
    document->versions().setAppliedVersionId(5);
    ASSERT_EQ(execute(make("E", 10105)), XP_OK);
    ASSERT_EQ(history().getSavedPosition(), -1);
    for (const auto& [version, unsaved] :
         std::vector<std::pair<int32_t, bool>>{{1, true}, {2, true}, {3, false}, {5, true}, {9, false}})
        EXPECT_EQ(history().hasUnsavedChangeOfVersion(version), unsaved) << version;
}

TEST_F(BfCommandTest, WrapperForwardsToTheWrappedCommand)
{
    const auto wrapped = make("wrapped");
    document->versions().setAppliedVersionId(7);
    BfCommandUnfinished wrapper(wrapped);
    EXPECT_EQ(wrapper.getId(), bfCommandUnfinished);
    EXPECT_EQ(wrapper.command().get(), wrapped.get());
    EXPECT_EQ(wrapper.getVersionId(), 7); // taken when the wrapper is made
    EXPECT_EQ(wrapper.execute(), XP_OK);
    EXPECT_EQ(wrapper.undo(), XP_OK);
    EXPECT_EQ(wrapper.redo(), XP_OK);
    wrapped->failWith = 0x8601;
    EXPECT_EQ(wrapper.redo(), 0x8601);
    EXPECT_EQ(log, (std::vector<std::string>{"wrapped execute", "wrapped undo", "wrapped redo"}));

    // Only another wrapper is absorbed, and only when the wrapped command
    // absorbs its command.
    EXPECT_EQ(wrapper.merge(make("plain")), XP_E_FAIL);
    EXPECT_EQ(wrapper.merge(wrap(make("other", kContrast))), XP_E_FAIL);
    EXPECT_EQ(wrapper.merge(XpSharedPtr<BfCommand>()), XP_E_FAIL);
    EXPECT_EQ(wrapper.merge(wrap(make("same"))), XP_OK);

    BfCommandUnfinished empty{XpSharedPtr<BfCommand>()};
    EXPECT_FALSE(empty.getDocument());
    EXPECT_EQ(empty.execute(), XP_E_FAIL);
    EXPECT_EQ(empty.merge(wrap(make("same"))), XP_E_FAIL);
}

} // namespace

} // namespace bf_command_test
