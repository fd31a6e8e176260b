/*
 * Draws four state marks in memory and hands out the one that fits a record. The first getBadge
 * call fills the slot table through load; getStateBadge picks a slot from the movie bit and the
 * failed or missing state, and gives an empty pointer for other states.
 */
#include "browser/BbBadgeManager.h"

#include <cstdlib>
#include <memory>

#include "browser/BbContents.h"

namespace browser {

namespace {

constexpr int32_t kBadgeSize = 24;
constexpr int32_t kMovieBit = 0x20000000;

// A 24 x 24 mark: a dark frame on a light ground with a red cross (could
// not be read) or a grey bar (gone); movies get film holes along the top
// and bottom.
XpSharedPtr<XpPixmapBase> makeBadge(bool missing, bool movie)
{
    auto* badge = new XpPixmapBgraBitmap();
    XpSharedPtr<XpPixmapBase> held(badge);
    if (badge->Allocate(kBadgeSize, kBadgeSize) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    const int32_t last = kBadgeSize - 1;
    for (int32_t y = 0; y < kBadgeSize; ++y) {
        XpPixelBGRA<uint8_t>* row = badge->GetPixelRow(y);
        for (int32_t x = 0; x < kBadgeSize; ++x) {
            uint8_t b = 240, g = 240, r = 240, a = 255;
            const bool edge = x == 0 || y == 0 || x == last || y == last;
            // With last at 23 the holes lie in rows 2 and 21, at columns 2, 6, 10 and so on to 22.
            const bool hole = movie && (y == 2 || y == last - 2) && x % 4 == 2;
            if (edge) {
                b = g = r = 96;
            } else if (hole) {
                b = g = r = 64;
            } else if (!missing && x >= 6 && x <= last - 6 && (std::abs(x - y) <= 1 || std::abs(x + y - last) <= 1)) {
                // Both diagonals, three pixels thick, within columns 6 to 17: column 10 is red in
                // rows 9 to 11 and, where x + y is close to 23, in rows 12 to 14.
                b = 40, g = 40, r = 200;
            } else if (missing && y >= 10 && y <= 13 && x >= 6 && x <= last - 6) {
                b = g = r = 128;
            }
            row[x].blue = b;
            row[x].green = g;
            row[x].red = r;
            row[x].alpha = a;
        }
    }
    return held;
}

} // namespace

void BbBadgeManager::load()
{
    m_badges.assign(kSlotCount, XpSharedPtr<XpPixmapBase>());
    m_badges[2] = makeBadge(false, false);
    m_badges[3] = makeBadge(true, false);
    m_badges[4] = makeBadge(false, true);
    m_badges[5] = makeBadge(true, true);
    // Set even when a drawing could not be allocated: that slot stays empty and getBadge does not
    // try again.
    m_loaded = true;
}

XpSharedPtr<XpPixmapBase> BbBadgeManager::getBadge(int32_t index)
{
    if (!m_loaded)
        load();
    // The cast turns -1 into 4294967295, so one comparison refuses both ends.
    if (static_cast<uint32_t>(index) >= m_badges.size())
        return XpSharedPtr<XpPixmapBase>();
    return m_badges[static_cast<std::size_t>(index)];
}

XpSharedPtr<XpPixmapBase> BbBadgeManager::getStateBadge(const BbContents& contents)
{
    const bool movie = (contents.getFileType() & kMovieBit) != 0;
    switch (contents.getVersionState(-1)) {
    case bbVersionFailed:
        return getBadge(movie ? 4 : 2);
    case bbVersionMissing:
        return getBadge(movie ? 5 : 3);
    default:
        return XpSharedPtr<XpPixmapBase>();
    }
}

XpSharedPtr<XpPixmapBase> BbBadgeManager::getCornerBadge(const BbContents&)
{
    return XpSharedPtr<XpPixmapBase>();
}

} // namespace browser
