#pragma once
// BbBadgeManager: the small pictures that mark tiles, in eight slots, made
// on first use. Slots 2 and 3 mark a picture that could not be read and a
// file that has vanished, 4 and 5 the same for movies (drawn in code: a
// crossed frame, a frame with a question bar, each with film holes for
// movies); the other slots, the corner badge among them, stay empty.
//
// Owned by the browser application; used by drawing, which the view's lock
// serialises.

#include <cstdint>
#include <vector>

#include "base/XpSharedPtr.h"
#include "imaging/XpPixmap.h"

namespace browser {

class BbContents;

class BbBadgeManager {
public:
    static constexpr int32_t kSlotCount = 8;

    virtual ~BbBadgeManager() = default;

    // Slot 0 to 7; empty for any other index.
    XpSharedPtr<XpPixmapBase> getBadge(int32_t index);
    // The mark of a record whose current version could not be read (state
    // -1: slot 2, or 4 for a movie) or whose file is gone (-2: 3, or 5);
    // empty otherwise. A movie has bit 29 of its file type set.
    XpSharedPtr<XpPixmapBase> getStateBadge(const BbContents& contents);
    // Always empty.
    XpSharedPtr<XpPixmapBase> getCornerBadge(const BbContents& contents);

private:
    void load();

    std::vector<XpSharedPtr<XpPixmapBase>> m_badges;
    bool m_loaded = false;
};

} // namespace browser
