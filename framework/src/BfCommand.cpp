/*
 * Runs commands and keeps a document's undo and redo stacks. The processor executes a command
 * first and records it when that succeeds; undo and redo run the step and then move an entry
 * between the stacks. Both stacks are stored bottom first, so together they form one line of
 * positions: the undo stack upwards, then the redo stack downwards. The saved position is a depth
 * on that line. BfCommandHistory guards this state with m_lock, which is not held while a command
 * runs.
 */
#include "framework/BfCommand.h"

#include <algorithm>
#include <utility>

#include "framework/BfApplicationServices.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"

namespace {

using CommandStack = std::vector<XpSharedPtr<BfCommand>>;

int32_t depthOf(const CommandStack& stack)
{
    return static_cast<int32_t>(stack.size());
}

// Entry i from the top of a stack kept bottom first.
XpSharedPtr<BfCommand> fromTop(const CommandStack& stack, int32_t index)
{
    // With three entries, index 0 gives stack[2], index 2 gives stack[0] and index 3 gives null.
    if (index < 0 || index >= depthOf(stack))
        return XpSharedPtr<BfCommand>();
    return stack[stack.size() - 1 - static_cast<size_t>(index)];
}

void moveTop(CommandStack& from, CommandStack& to)
{
    if (from.empty())
        return;
    to.push_back(std::move(from.back()));
    from.pop_back();
}

// After a command ran, undid or redid: the view returns to normal and the
// windows learn that the history changed.
void afterCommand(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfCommand>& command)
{
    document->viewSettings().setViewMode(0);
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationHistoryChanged, command, false, true)));
}

// Undo and redo: runs the step on the command and, when it succeeds, moves
// the command from one stack of its document's history onto the other.
XpResult replay(const XpSharedPtr<BfCommand>& command, XpResult (BfCommand::*step)(),
                void (BfCommandHistory::*move)())
{
    const XpSharedPtr<BfDocument> document = command ? command->getDocument() : XpSharedPtr<BfDocument>();
    if (!document)
        return XP_E_FAIL;
    // The step runs before the move, so a failed undo or redo leaves both stacks as they were. The
    // move takes whatever lies on top, so the caller has to pass the top command of the matching
    // stack.
    const XpResult result = ((*command).*step)();
    if (result != XP_OK)
        return result;
    (document->commandHistory().*move)();
    afterCommand(document, command);
    return XP_OK;
}

// The unfinished command on top of the undo stack; null when the top is
// anything else.
const BfCommandUnfinished* unfinishedOnTop(const CommandStack& undo)
{
    // The returned raw pointer is valid just as long as the stack entry, so callers keep m_lock
    // while they use it.
    if (undo.empty() || undo.back()->getId() != bfCommandUnfinished)
        return nullptr;
    return dynamic_cast<const BfCommandUnfinished*>(undo.back().get());
}

} // namespace

// --- BfCommand --------------------------------------------------------------

BfCommand::BfCommand(XpSharedPtr<BfDocument> document) : m_document(std::move(document))
{
    // The version is noted at construction, so that hasUnsavedChangeOfVersion can later match the
    // command to the version applied at that time.
    if (m_document)
        m_versionId = m_document->versions().appliedVersionId();
}

BfCommand::~BfCommand() = default;

// --- BfCommandProcessor -----------------------------------------------------

XpResult BfCommandProcessor::execute(const XpSharedPtr<BfCommand>& command)
{
    const XpSharedPtr<BfDocument> document = command ? command->getDocument() : XpSharedPtr<BfDocument>();
    if (!document)
        return XP_E_FAIL;
    const XpResult result = command->execute();
    if (result != XP_OK)
        return result;

    BfCommandHistory& history = document->commandHistory();
    const int32_t id = command->getId();
    bool absorbed = false;
    if (id == bfCommandUnfinished) {
        // An unfinished command that follows another one is merged into it, so a run of them takes
        // one undo entry. When the merge is refused, the command is pushed as a new entry.
        const XpSharedPtr<BfCommand> top = history.topUndo();
        absorbed = top && top->getId() == bfCommandUnfinished && top->merge(command) == XP_OK;
    }
    // A command with the id bfCommandUnrecorded has run by now but gets no entry.
    if (!absorbed && id != bfCommandUnrecorded)
        history.push(command);

    afterCommand(document, command);
    return XP_OK;
}

XpResult BfCommandProcessor::undo(const XpSharedPtr<BfCommand>& command)
{
    return replay(command, &BfCommand::undo, &BfCommandHistory::moveUndoToRedo);
}

XpResult BfCommandProcessor::redo(const XpSharedPtr<BfCommand>& command)
{
    return replay(command, &BfCommand::redo, &BfCommandHistory::moveRedoToUndo);
}

// --- BfCommandHistory -------------------------------------------------------

BfCommandHistory::~BfCommandHistory() = default;

bool BfCommandHistory::canUndo() const
{
    XpSingleLock guard(&m_lock);
    return !m_undo.empty();
}

bool BfCommandHistory::canRedo() const
{
    XpSingleLock guard(&m_lock);
    return !m_redo.empty();
}

int32_t BfCommandHistory::undoCount() const
{
    XpSingleLock guard(&m_lock);
    return depthOf(m_undo);
}

int32_t BfCommandHistory::redoCount() const
{
    XpSingleLock guard(&m_lock);
    return depthOf(m_redo);
}

int32_t BfCommandHistory::count() const
{
    XpSingleLock guard(&m_lock);
    return depthOf(m_undo) + depthOf(m_redo);
}

bool BfCommandHistory::isModified() const
{
    XpSingleLock guard(&m_lock);
    // A saved position of -1 matches no depth, so after clear the document counts as modified
    // until markSaved.
    return depthOf(m_undo) != m_savedPosition;
}

void BfCommandHistory::markSaved()
{
    XpSingleLock guard(&m_lock);
    m_savedPosition = depthOf(m_undo);
}

int32_t BfCommandHistory::getSavedPosition() const
{
    XpSingleLock guard(&m_lock);
    return m_savedPosition;
}

XpSharedPtr<BfCommand> BfCommandHistory::topUndo() const
{
    XpSingleLock guard(&m_lock);
    return fromTop(m_undo, 0);
}

XpSharedPtr<BfCommand> BfCommandHistory::topRedo() const
{
    XpSingleLock guard(&m_lock);
    return fromTop(m_redo, 0);
}

XpSharedPtr<BfCommand> BfCommandHistory::undoCommandAt(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    return fromTop(m_undo, index);
}

XpSharedPtr<BfCommand> BfCommandHistory::redoCommandAt(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    return fromTop(m_redo, index);
}

XpSharedPtr<BfCommand> BfCommandHistory::commandAt(int32_t position) const
{
    XpSingleLock guard(&m_lock);
    if (position < 0)
        return XpSharedPtr<BfCommand>();
    // With A and B on the undo stack, and D below C on the redo stack, positions 0 to 3 give A, B,
    // C, D.
    if (position < depthOf(m_undo))
        return m_undo[static_cast<size_t>(position)];
    // Past the undo stack the history continues with the next command to
    // redo.
    return fromTop(m_redo, position - depthOf(m_undo));
}

void BfCommandHistory::push(const XpSharedPtr<BfCommand>& command)
{
    if (!command)
        return;
    XpSingleLock guard(&m_lock);
    // The saved state lies among the redo entries about to be dropped and cannot be reached again.
    // Saved at depth 3 and undone to 1, a new command sets the position to -1; saved at 1 with
    // depth 1, the position stays and the depth becomes 2.
    if (m_savedPosition != -1 && depthOf(m_undo) < m_savedPosition)
        m_savedPosition = -1;
    m_redo.clear();
    m_undo.push_back(command);
}

void BfCommandHistory::clear()
{
    XpSingleLock guard(&m_lock);
    m_savedPosition = -1;
    m_undo.clear();
    m_redo.clear();
}

void BfCommandHistory::moveUndoToRedo()
{
    XpSingleLock guard(&m_lock);
    moveTop(m_undo, m_redo);
}

void BfCommandHistory::moveRedoToUndo()
{
    XpSingleLock guard(&m_lock);
    moveTop(m_redo, m_undo);
}

void BfCommandHistory::commitUnfinished()
{
    XpSingleLock guard(&m_lock);
    const BfCommandUnfinished* wrapper = unfinishedOnTop(m_undo);
    if (!wrapper)
        return;
    // This copy keeps the inner command alive when the assignment below drops the wrapper that
    // holds it. The depth does not change, so the saved position still fits.
    XpSharedPtr<BfCommand> wrapped = wrapper->command();
    if (wrapped)
        m_undo.back() = std::move(wrapped);
}

void BfCommandHistory::discardUnfinished(int32_t code)
{
    XpSingleLock guard(&m_lock);
    const BfCommandUnfinished* wrapper = unfinishedOnTop(m_undo);
    if (!wrapper)
        return;
    const XpSharedPtr<BfCommand> wrapped = wrapper->command();
    // The entry is dropped without being undone and does not go to the redo stack.
    if (wrapped && wrapped->getId() == code)
        m_undo.pop_back();
}

bool BfCommandHistory::hasUnsavedChangeOfVersion(int32_t versionId) const
{
    XpSingleLock guard(&m_lock);
    const int32_t depth = depthOf(m_undo);
    const int32_t total = depth + depthOf(m_redo);
    if (m_savedPosition == depth)
        return false;

    // The positions whose commands differ between the saved state and now.
    int32_t first = 0;
    // With no saved position (-1) neither branch below applies, and the whole history is searched,
    // redo entries included.
    int32_t end = total;
    if (m_savedPosition > depth) {
        // Undone since saving. (Discarding an unfinished command may have
        // left the saved position beyond the history.)
        first = depth;
        // Saved at 5 with depth 3 and total 5, positions 3 and 4 are searched; a saved position of
        // 6 is cut to 5.
        end = std::min(m_savedPosition, total);
    } else if (m_savedPosition >= 0) {
        // Done since saving.
        first = m_savedPosition;
        // Saved at 2 with depth 4, positions 2 and 3 are searched.
        end = depth;
    }
    for (int32_t position = first; position < end; ++position) {
        // commandAt locks m_lock again on the same thread, so this lock has to allow nesting.
        const XpSharedPtr<BfCommand> command = commandAt(position);
        if (command && command->getVersionId() == versionId)
            return true;
    }
    return false;
}
