#pragma once
// BfConverterFullSizeRead: the steps that bring in the full size of a JPEG
// document which its open left unread (BfDocumentReaderJPEG), ahead of the
// steps that convert it. Its source and destination are a tile of the
// level's engine pixmap.
//
// The document controller runs one that reads in a transaction of its own,
// which the conversions that need the level wait for: Role::ReadWhole for a
// conversion of the whole level (an export, a print), Role::ReadInView for
// a window that converts the tiles around the part it shows. A read that
// fails is told to the user as a warning naming the file (code 10002). Each
// tile of those conversions starts with one that widens it (Role::Widen):
// a tile already done passes, one whose rows a window's read holds is
// widened into the engine planes, and any other fails with 0x8402 and
// stays undone, so that no tile is converted from a level the read did not
// fill.

#include <atomic>

#include "framework/BfConverter.h"

class BfConverterFullSizeRead final : public BfConverter {
public:
    enum class Role { ReadWhole, ReadInView, Widen };

    explicit BfConverterFullSizeRead(Role role) : m_role(role) {}

    // 0 once the level (or the tile) is read; the read's failure (0x8115
    // after cancel); 0x8402 for a tile with nothing to widen it from.
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;
    // Stops a read under way between rows; the level stays unread.
    XpResult cancel() override;

private:
    const Role m_role;
    std::atomic<bool> m_cancelled{false};
};
