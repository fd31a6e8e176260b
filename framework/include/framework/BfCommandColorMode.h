#pragma once
// A new colour mode of slot 0 as an undoable command (code 10024), made
// after the user confirmed the change and executed directly, never wrapped.

#include "framework/BfCommand.h"

class BfCommandColorMode final : public BfCommand {
public:
    // The old mode is that of slot 0's parameters now.
    BfCommandColorMode(XpSharedPtr<BfDocument> document, int32_t newMode);

    int32_t getId() const override;
    XpResult execute() override;
    XpResult redo() override;
    XpResult undo() override;
    // Takes a later colour-mode command's new mode; 0x8000 otherwise.
    XpResult merge(XpSharedPtr<BfCommand> next) override;

    int32_t oldMode() const { return m_oldMode; }
    int32_t newMode() const { return m_newMode; }

private:
    int32_t m_oldMode = 0;
    int32_t m_newMode = 0;
};
