#pragma once
// A new orientation of a document as an undoable command (code 10005).
// Orientations are quarter turns counter-clockwise, 0..3. Consecutive turns
// merge into one step that keeps the orientation from before the first.

#include "framework/BfCommand.h"

class BfCommandRotate : public BfCommand {
public:
    // The old orientation is the document's orientation now.
    BfCommandRotate(XpSharedPtr<BfDocument> document, int32_t newOrientation);

    int32_t getId() const override;
    XpResult redo() override;
    XpResult undo() override;
    XpResult execute() override;
    // Takes a later rotation's new orientation; 0x8000 for anything else.
    XpResult merge(XpSharedPtr<BfCommand> next) override;

    int32_t oldOrientation() const { return m_oldOrientation; }
    int32_t newOrientation() const { return m_newOrientation; }

private:
    int32_t m_oldOrientation = 0;
    int32_t m_newOrientation = 0;
};

// One quarter turn clockwise: new orientation = (current − 1) & 3.
class BfCommandRotateRight90 final : public BfCommandRotate {
public:
    explicit BfCommandRotateRight90(XpSharedPtr<BfDocument> document);
};

// One quarter turn counter-clockwise: new orientation = (current + 1) & 3.
class BfCommandRotateLeft90 final : public BfCommandRotate {
public:
    explicit BfCommandRotateLeft90(XpSharedPtr<BfDocument> document);
};
