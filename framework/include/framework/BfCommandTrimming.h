#pragma once
// A new trimming rectangle as an undoable command (code 10025). Rectangles
// are kept in the unturned level-3 coordinates of slot 0.

#include "base/XpGeometry.h"
#include "framework/BfCommand.h"

class BfCommandTrimming final : public BfCommand {
public:
    // rect as the user sees it on the level-3 display pixmap; it is turned
    // back by that pixmap's orientation. The old rectangle is slot 0's
    // level-3 image rectangle (empty without that level).
    BfCommandTrimming(XpSharedPtr<BfDocument> document, const XpRect& rect);

    int32_t getId() const override;
    XpResult redo() override;
    XpResult undo() override;
    XpResult execute() override;
    // Takes a later trimming's new rectangle; 0x8000 for anything else.
    XpResult merge(XpSharedPtr<BfCommand> next) override;

    const XpRect& oldRect() const { return m_oldRect; }
    const XpRect& newRect() const { return m_newRect; }

private:
    XpRect m_oldRect;
    XpRect m_newRect;
};
