#pragma once
// Undoable commands.
//
// Every edit of a document is a command that knows how to execute, undo and
// redo itself. The document's command processor runs commands and records
// them in the document's history: an undo stack, a redo stack and the depth
// at which the document was last saved. After every command it ran, undid
// or redid, the processor posts notification 20008 with the command, and the
// windows refresh what depends on the history.
//
// While the user drags a slider, each intermediate value travels wrapped in
// an unfinished command (code 10001, BfCommandUnfinished); consecutive
// wrappers merge into one history entry, and when the drag ends the wrapper
// is replaced by the command it wraps (commitUnfinished).
//
// Commands run on the user-interface thread. The history may also be read
// from other threads (windows painting); every history operation takes the
// history's lock.

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "framework/BfObject.h"

class BfDocument;

// Command codes share the numbering of bfNotificationCode.
class BfCommand : public BfObject {
public:
    // Records the version applied to the document now. A command without a
    // document belongs to no version (-1); the processor refuses it.
    explicit BfCommand(XpSharedPtr<BfDocument> document);
    ~BfCommand() override;
    BfCommand(const BfCommand&) = delete;
    BfCommand& operator=(const BfCommand&) = delete;

    // The command's code.
    virtual int32_t getId() const = 0;
    // Applies the command again after an undo; 0 or a result code.
    virtual XpResult redo() = 0;
    // Reverts it; 0 or a result code.
    virtual XpResult undo() = 0;
    // Applies it the first time; 0 or a result code.
    virtual XpResult execute() = 0;
    // 0 when this command has absorbed next, which is then not recorded;
    // non-zero when it refuses.
    virtual XpResult merge(XpSharedPtr<BfCommand> next) = 0;
    // The version whose development parameters were applied to the document
    // when the command was made.
    virtual int32_t getVersionId() const { return m_versionId; }

    XpSharedPtr<BfDocument> getDocument() const { return m_document; }

private:
    const XpSharedPtr<BfDocument> m_document;
    int32_t m_versionId = -1;
};

// Runs commands and records them in their document's history. It holds no
// state and takes no lock of its own. Each operation answers 0x8000 for a
// null command or one without a document, and the command's own result when
// it fails; a failed command leaves the history unchanged and posts nothing.
class BfCommandProcessor {
public:
    BfCommandProcessor() = default;
    virtual ~BfCommandProcessor() = default;
    BfCommandProcessor(const BfCommandProcessor&) = delete;
    BfCommandProcessor& operator=(const BfCommandProcessor&) = delete;

    // Executes the command and records it: an unfinished command that the
    // unfinished command on top of the undo stack absorbs is not recorded,
    // nor is a command with code 10027.
    XpResult execute(const XpSharedPtr<BfCommand>& command);
    // Undoes the command, which the caller takes from topUndo, and moves it
    // onto the redo stack.
    XpResult undo(const XpSharedPtr<BfCommand>& command);
    // Redoes the command, which the caller takes from topRedo, and moves it
    // back onto the undo stack.
    XpResult redo(const XpSharedPtr<BfCommand>& command);
};

// The undo and redo stacks of one document, without a size limit, and the
// undo depth at which the document was last saved (-1 once that state can
// no longer be reached). A fresh history counts as saved.
//
// Positions of the whole history run in chronological order: the undo stack
// from bottom to top, then the redo stack from top to bottom. Index
// operations outside the stacks answer empty pointers.
class BfCommandHistory {
public:
    BfCommandHistory() = default;
    virtual ~BfCommandHistory();
    BfCommandHistory(const BfCommandHistory&) = delete;
    BfCommandHistory& operator=(const BfCommandHistory&) = delete;

    bool canUndo() const;
    bool canRedo() const;
    int32_t undoCount() const;
    int32_t redoCount() const;
    int32_t count() const;

    // The undo depth differs from the saved position.
    bool isModified() const;
    // The current undo depth becomes the saved position.
    void markSaved();
    int32_t getSavedPosition() const;

    // The next command to undo or to redo; empty when there is none.
    XpSharedPtr<BfCommand> topUndo() const;
    XpSharedPtr<BfCommand> topRedo() const;
    // Entry i counted from the top of the stack (0 = the next to undo, or to
    // redo).
    XpSharedPtr<BfCommand> undoCommandAt(int32_t index) const;
    XpSharedPtr<BfCommand> redoCommandAt(int32_t index) const;
    // Entry at a position of the whole history.
    XpSharedPtr<BfCommand> commandAt(int32_t position) const;

    // Records a new command: the redo stack is dropped, and when the saved
    // state lay among the dropped commands it becomes unreachable. Null is
    // ignored.
    void push(const XpSharedPtr<BfCommand>& command);
    // Empties both stacks; the saved state becomes unreachable (the document
    // is being closed).
    void clear();
    // Move the top entry of one stack onto the other; nothing when the
    // source is empty.
    void moveUndoToRedo();
    void moveRedoToUndo();

    // Replaces an unfinished command on top of the undo stack by the command
    // it wraps: the edit in progress becomes an ordinary undo step.
    void commitUnfinished();
    // Removes an unfinished command on top of the undo stack, without
    // undoing it, when the command it wraps has the given code.
    void discardUnfinished(int32_t code);

    // Whether a change made to the given version has not been saved: whether
    // a command of that version lies between the saved position and the
    // current one. While the saved state is unreachable, every command of
    // the history counts.
    bool hasUnsavedChangeOfVersion(int32_t versionId) const;

private:
    // Both stacks bottom first: the last entry is the top.
    std::vector<XpSharedPtr<BfCommand>> m_undo;
    std::vector<XpSharedPtr<BfCommand>> m_redo;
    mutable XpCriticalSection m_lock;
    int32_t m_savedPosition = 0;
};
