#pragma once
// BfConverterFullSizeRead: the step that reads the full size of a JPEG
// document which its open left unread (BfDocumentReaderJPEG), ahead of the
// steps that convert it. Its source and destination are a tile of the
// level's engine pixmap.
//
// The document controller runs one that reads (Role::Read) in a
// transaction of its own, which the conversions that need the level wait
// for; a read that fails is told to the user as a warning naming the file
// (code 10002). Each tile of those conversions starts with one that only
// checks (Role::Check), so that no tile is converted from a level the read
// did not fill (it then fails with 0x8402, and the tile stays undone).

#include <atomic>

#include "framework/BfConverter.h"

class BfConverterFullSizeRead final : public BfConverter {
public:
    enum class Role { Read, Check };

    explicit BfConverterFullSizeRead(Role role) : m_role(role) {}

    // 0 once the level is read; the read's failure (0x8115 after cancel);
    // 0x8402 for a check of a level that is not read.
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;
    // Stops a read under way between rows; the level stays unread.
    XpResult cancel() override;

private:
    const Role m_role;
    std::atomic<bool> m_cancelled{false};
};
