/*
 * Checks a keeper that holds pixmaps in three separate stores: thumbnails, large images and spare
 * images. Capacities are computed from the memory size and the tile size, and a full thumbnail
 * store drops the entry unused for longest. The remaining tests check that keys are unique and
 * that a removed pixmap is really released.
 */
#include <gtest/gtest.h>

#include <list>
#include <set>

#include "browser/BbPixmapKeeper.h"
#include "imaging/XpPixmap.h"

namespace bb_pixmap_keeper_test {

using namespace browser;

namespace {

XpSharedPtr<XpPixmapBase> pixmap()
{
    XpSharedPtr<XpPixmapBase> made(new XpPixmapRgb8());
    made->Allocate(2, 2);
    return made;
}

constexpr uint64_t kHalfGiB = 536870912;

} // namespace

TEST(BbPixmapKeeper, CapacitiesFollowMemoryAndTileSize)
{
    struct Case {
        uint64_t memory;
        int32_t width, height;
        BbKeeperCapacities expected;
    };
    // The first number is a x m / 921600 rounded down, for example 3 x 536870912 / 921600 = 1747.
    // The second follows the tile's own size at three bytes a pixel: 160 x 160 x 3 = 76800 gives
    // 436. The third does not depend on the tile size.
    const Case cases[] = {
        // (a, f) = (3, 1) for small tiles.
        {kHalfGiB, 160, 160, {1747, 436, 238}},
        // r = 1.0: (1, 3); 3 x m / 16 / 921600 = 109.
        {kHalfGiB, 640, 480, {582, 109, 238}},
        // r = 0.64: (2, 2); 2 x m / 16 / 589824 = 113.
        {kHalfGiB, 512, 384, {1165, 113, 238}},
        // A small machine keeps half as many (thumbnails at least 550).
        {134217728, 640, 480, {550, 13, 29}},
        {209715199, 160, 160, {550, 85, 46}},
        {209715200, 160, 160, {682, 170, 93}},
    };
    // The last two rows lie one byte apart, at the limit for a small machine. Just below it 170
    // and 93 are halved to 85 and 46, while 682 would become 341 and is raised to 550.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " " << c.width << "x" << c.height);
        EXPECT_EQ(BbPixmapKeeper::computeCapacities(c.memory, {c.width, c.height}), c.expected);
    }

    // A new keeper starts with 160 x 160 tiles, so it has the capacities of the first row.
    BbPixmapKeeper keeper(kHalfGiB);
    EXPECT_EQ(keeper.getCapacities(), (BbKeeperCapacities{1747, 436, 238}));
    EXPECT_EQ(keeper.getTileSize(), (XpPointTemplate<int32_t>{160, 160}));
    keeper.setTileSize({640, 480});
    EXPECT_EQ(keeper.getCapacities(), (BbKeeperCapacities{582, 109, 238}));
    keeper.setTileSize({640, 480});
    EXPECT_EQ(keeper.getCapacities(), (BbKeeperCapacities{582, 109, 238}));
}

TEST(BbPixmapKeeper, DropsTheLeastRecentlyUsed)
{
    // 550 thumbnails at most.
    BbPixmapKeeper keeper(134217728);
    ASSERT_EQ(keeper.getCapacities().thumbnails, 550u);
    for (int32_t id = 0; id < 550; ++id)
        keeper.addThumbnail(BbPixmapKeeper::thumbnailKey(id, 0), pixmap());
    EXPECT_EQ(keeper.thumbnailCount(), 550u);

    // Re-adding replaces and moves to the back.
    keeper.addThumbnail(BbPixmapKeeper::thumbnailKey(3, 0), pixmap());
    EXPECT_EQ(keeper.thumbnailCount(), 550u);
    EXPECT_EQ(keeper.thumbnailKeys().back(), BbPixmapKeeper::thumbnailKey(3, 0));

    // The 551st evicts the front, unless the front was used since.
    keeper.touchThumbnail(BbPixmapKeeper::thumbnailKey(0, 0));
    // Entry 3 was added again and entry 0 touched, so the order is now 1, 2, 4 and so on, ending
    // in 3, 0. This insert drops 1 and the next drops 2.
    keeper.addThumbnail(BbPixmapKeeper::thumbnailKey(1000, 0), pixmap());
    EXPECT_EQ(keeper.thumbnailCount(), 550u);
    EXPECT_TRUE(keeper.holdsThumbnail(BbPixmapKeeper::thumbnailKey(0, 0)));
    EXPECT_FALSE(keeper.holdsThumbnail(BbPixmapKeeper::thumbnailKey(1, 0)));
    keeper.addThumbnail(BbPixmapKeeper::thumbnailKey(1001, 0), pixmap());
    EXPECT_FALSE(keeper.holdsThumbnail(BbPixmapKeeper::thumbnailKey(2, 0)));
    EXPECT_TRUE(keeper.holdsThumbnail(BbPixmapKeeper::thumbnailKey(3, 0)));

    // Touching an absent key changes nothing.
    keeper.touchThumbnail(BbPixmapKeeper::thumbnailKey(99999, 0));
    EXPECT_EQ(keeper.thumbnailCount(), 550u);
}

TEST(BbPixmapKeeper, ThumbnailKeysNeverCollide)
{
    std::set<BbPixmapKeeper::Key> keys;
    // The ids lie on both sides of 24 bits and reach the largest int32_t, where a key packed too
    // tightly would lose bits. A repeated key makes insert return false.
    for (int32_t id : {0, 1, 0xFFFFFF, 0x1000000, 0x1000001, 0x7FFFFFFF})
        for (int32_t version = 0; version < 32; ++version)
            EXPECT_TRUE(keys.insert(BbPixmapKeeper::thumbnailKey(id, version)).second) << id << " " << version;
    // Version 0 shares its key with the whole image, so code may use either function for it.
    EXPECT_EQ(BbPixmapKeeper::thumbnailKey(7, 0), BbPixmapKeeper::imageKey(7));
}

TEST(BbPixmapKeeper, RemovingReleasesThePixmap)
{
    BbPixmapKeeper keeper(kHalfGiB);
    XpSharedPtr<XpPixmapBase> held = pixmap();
    // A weak pointer does not keep the pixmap alive. Once the test's own pointer is reset, the
    // keeper is the only owner, and lock shows whether it still holds on.
    const XpWeakPtr<XpPixmapBase> thumbnail(held);
    keeper.addThumbnail(BbPixmapKeeper::thumbnailKey(5, 1), held);
    held.reset();
    EXPECT_TRUE(thumbnail.lock());
    keeper.removeThumbnail(BbPixmapKeeper::thumbnailKey(5, 1));
    EXPECT_FALSE(thumbnail.lock());

    XpSharedPtr<XpPixmapBase> large = pixmap();
    const XpWeakPtr<XpPixmapBase> weakLarge(large);
    keeper.addLargeImage(BbPixmapKeeper::imageKey(5), large);
    // Uses the same key as the large image. The stores are separate, so both entries exist, and
    // clearing the spare images leaves the large one in place.
    keeper.addSpareImage(BbPixmapKeeper::imageKey(5), pixmap());
    large.reset();
    EXPECT_EQ(keeper.largeImageCount(), 1u);
    EXPECT_EQ(keeper.spareImageCount(), 1u);
    keeper.clearSpareImages();
    EXPECT_EQ(keeper.spareImageCount(), 0u);
    keeper.removeLargeImage(BbPixmapKeeper::imageKey(5));
    EXPECT_FALSE(weakLarge.lock());
}

} // namespace bb_pixmap_keeper_test
