#pragma once
// The wrapper of a command whose edit is still in progress (code 10001).
//
// While the user drags a slider, every intermediate value is executed as a
// wrapped command. Consecutive wrappers merge, so that the whole drag is one
// history entry, and when the drag ends the history replaces the wrapper by
// the command it wraps (BfCommandHistory::commitUnfinished).

#include "framework/BfCommand.h"

class BfCommandUnfinished final : public BfCommand {
public:
    // The wrapper edits the wrapped command's document.
    explicit BfCommandUnfinished(XpSharedPtr<BfCommand> command);
    ~BfCommandUnfinished() override;

    int32_t getId() const override;
    // Forward to the wrapped command; 0x8000 without one.
    XpResult redo() override;
    XpResult undo() override;
    XpResult execute() override;
    // Absorbs a following wrapper when the wrapped command absorbs that
    // wrapper's command; 0x8000 for anything else.
    XpResult merge(XpSharedPtr<BfCommand> next) override;

    XpSharedPtr<BfCommand> command() const { return m_command; }

private:
    const XpSharedPtr<BfCommand> m_command;
};
