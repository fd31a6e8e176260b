/*
 * Exercises the pixmaps that lie between a document's decoded data and what is shown. A document
 * slot gets a data pixmap per level; the preparation cuts it into tiles, puts an engine pixmap in
 * between for RAW data, and stores a pixmap of the requested type that points back to its source.
 * The tests check that these are made once and then reused, that tiles follow the turn and belong
 * to the right pixmap, and that a clone shares no samples with its original.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"
#include "framework/convert/BfChainPixmaps.h"
#include "framework/convert/BfTileLayout.h"
#include "../BfTestRawFile.h"
#include "engine/core/PlaneBuffer.h"

namespace bf_chain_pixmaps_test {

namespace {

XpSharedPtr<BfDocument> newDocument()
{
    return XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
}

TEST(BfChainPixmapsTest, CreatesEveryKnownTypeAndNothingElse)
{
    for (int32_t type : {1, 2, 4, 5, 6, 7, 8, 9}) {
        const XpSharedPtr<BfPixmap> pixmap = createPixmap(type);
        ASSERT_TRUE(pixmap) << type;
        EXPECT_EQ(pixmap->type(), type);
        // Creation gives no storage; that comes with allocate.
        EXPECT_EQ(pixmap->pixels(), nullptr);
    }
    // 3 lies between known types, so the choice cannot be a plain range check; the others lie just
    // outside 1 to 9 or below it.
    for (int32_t type : {-1, 0, 3, 10})
        EXPECT_FALSE(createPixmap(type)) << type;
}

TEST(BfChainPixmapsTest, LevelPixmapIsMadeOnceTurnedWithItsTiles)
{
    const XpSharedPtr<BfDocument> document = newDocument();
    XpSharedPtr<BfPixmap> data(new BfPixmapMoriva);
    ASSERT_EQ(data->allocate(400, 300), XP_OK);
    ASSERT_EQ(buildTileGrid(data, XpSize(256, 256), data->tiles(), 0), XP_OK);
    // The data's tiles are done, so the isDone check below shows that the new pixmap's tiles start
    // undone instead of copying this state.
    data->tiles().setAllDone();
    document->image(0).setPixmap(data, 1);

    const XpSharedPtr<BfPixmap> shown =
        pixmapForLevel(document, 0, 6, 1, data, 400, 300, data->tiles(), 1);
    ASSERT_TRUE(shown);
    // The size passed in is the unturned 400 x 300; orientation 1 swaps the sides.
    EXPECT_EQ(shown->width(), 300);
    EXPECT_EQ(shown->height(), 400);
    EXPECT_EQ(shown->orientation(), 1);
    EXPECT_EQ(shown->level(), 1);
    EXPECT_EQ(shown->source().get(), data.get());
    // The pixmap is also stored in the document's slot under type 6 and level 1, where later
    // requests find it.
    EXPECT_EQ(document->image(0).pixmap(6, 1).get(), shown.get());
    ASSERT_EQ(shown->tiles().size(), data->tiles().size());
    for (size_t i = 0; i < shown->tiles().size(); ++i) {
        XpRect turned = data->tiles()[i]->rect();
        // Rotate takes the size of the whole unturned image, not that of the tile.
        turned.Rotate(1, 400, 300);
        EXPECT_EQ(shown->tiles()[i]->rect(), turned) << i;
        EXPECT_FALSE(shown->tiles()[i]->isDone());
        // A tile refers weakly to its pixmap, and here that must be the new one, not the data it
        // was derived from.
        EXPECT_EQ(shown->tiles()[i]->pixmap().lock().get(), shown.get());
    }

    // Asked again, the level's pixmap is answered as it is.
    EXPECT_EQ(pixmapForLevel(document, 0, 6, 1, data, 100, 100, data->tiles(), 0).get(), shown.get());
    // createPixmap knows no type 3, so there is nothing to answer.
    EXPECT_FALSE(pixmapForLevel(document, 0, 3, 1, data, 400, 300, data->tiles(), 0));
}

TEST(BfChainPixmapsTest, PreparesEveryLevelOnceCuttingTheDataIntoTiles)
{
    const XpSharedPtr<BfDocument> document = newDocument();
    BfImage& image = document->image(0);
    // Each row is level, width, height; level 2 is left out on purpose.
    const int32_t sizes[][3] = {{0, 120, 80}, {1, 600, 400}, {3, 1200, 800}};
    for (const auto& size : sizes) {
        XpSharedPtr<BfPixmap> data(new BfPixmapMoriva);
        ASSERT_EQ(data->allocate(size[1], size[2]), XP_OK);
        image.setPixmap(data, size[0]);
    }
    image.setLevelMargin(1, 8);
    document->imageInformation().setOrientation(1);

    // Level 2 has no data and counts as done.
    ASSERT_TRUE(prepareLevelPixmaps(document, 6, 0, true));
    std::vector<XpSharedPtr<BfPixmap>> made;
    for (const auto& size : sizes) {
        const XpSharedPtr<BfPixmap> data = image.completePixmap(size[0]);
        EXPECT_TRUE(data->tiles().allDone());
        const XpSharedPtr<BfPixmap> shown = image.pixmap(6, size[0]);
        ASSERT_TRUE(shown) << size[0];
        EXPECT_EQ(shown->width(), size[1]);
        // The document's orientation is 1, but the last argument of the preparation was true,
        // which asks for no turning.
        EXPECT_EQ(shown->orientation(), 0);
        EXPECT_FALSE(shown->tiles().empty());
        // Holding the pixmaps keeps them alive, so the address comparison below cannot be fooled
        // by a new pixmap at an old address.
        made.push_back(shown);
    }
    EXPECT_FALSE(image.pixmap(6, 2));
    // The smallest level is one tile; the others the document's tile size
    // inside their margin.
    ASSERT_EQ(image.completePixmap(0)->tiles().size(), 1u);
    EXPECT_EQ(image.completePixmap(0)->tiles()[0]->rect(), XpRect(0, 0, 120, 80));
    // The margin cuts the first tile from the left and top, while its right and bottom stay on the
    // 256 grid: it is 248 wide, not 256.
    EXPECT_EQ(image.completePixmap(1)->tiles()[0]->rect(), XpRect(8, 8, 256, 256));
    // 1200 / 256 rounds up to 5 columns and 800 / 256 to 4 rows, so 20 tiles.
    EXPECT_EQ(image.completePixmap(3)->tiles().size(), 20u);

    // This time turning is allowed, yet the pixmaps already made are kept as they are.
    ASSERT_TRUE(prepareLevelPixmaps(document, 6, 0, false));
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(image.pixmap(6, sizes[i][0]).get(), made[i].get());

    // Turned by the document's orientation when asked to.
    const XpSharedPtr<BfDocument> turned = newDocument();
    XpSharedPtr<BfPixmap> data(new BfPixmapMoriva);
    ASSERT_EQ(data->allocate(400, 300), XP_OK);
    turned->image(0).setPixmap(data, 3);
    turned->imageInformation().setOrientation(1);
    ASSERT_TRUE(prepareLevelPixmaps(turned, 1, 0, false));
    EXPECT_EQ(turned->image(0).pixmap(1, 3)->width(), 300);
}

TEST(BfChainPixmapsTest, RawLevelGetsAnEnginePixmapViewingTheDevelopedPlanes)
{
    const XpSharedPtr<BfDocument> document = newDocument();
    auto* file = new BfTestRawFile;
    ASSERT_TRUE(document->setRawFile(file));
    vize_moriva::PlaneBuffer planes[3];
    for (int32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(planes[k].allocate(800, 532, 0), 0);
        // The first index is the engine level: bfEngineLevelOf(1) is 1, and the raw pixmap below
        // is set at image level 1.
        file->developed[1][k] = &planes[k];
    }
    XpSharedPtr<BfPixmap> raw(new BfPixmapQMT);
    ASSERT_EQ(raw->allocate(800, 532), XP_OK);
    document->image(0).setPixmap(raw, 1);

    ASSERT_TRUE(prepareLevelPixmaps(document, 6, 0, true));
    // Preparing type 6 from raw data of type 4 also leaves an engine pixmap of type 5 in the slot,
    // and the shown one is derived from that.
    const XpSharedPtr<BfPixmap> engine = document->image(0).pixmap(5, 1);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->source().get(), raw.get());
    const vize_moriva::TWPixmap* view = static_cast<BfPixmapMoriva&>(*engine).twPixmap();
    ASSERT_NE(view, nullptr);
    // Equal addresses, not equal samples: the engine pixmap looks into the developed planes
    // without copying. Row 531 is the last of 532.
    EXPECT_EQ(view->red().row(0), planes[0].pixel(0, 0));
    EXPECT_EQ(view->green().row(531), planes[1].pixel(0, 531));
    EXPECT_EQ(view->blue().row(0), planes[2].pixel(0, 0));
    EXPECT_EQ(engine->width(), 800);
    EXPECT_EQ(engine->height(), 532);
    const XpSharedPtr<BfPixmap> shown = document->image(0).pixmap(6, 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->source().get(), engine.get());
    EXPECT_EQ(shown->tiles().size(), engine->tiles().size());

    // A level whose engine planes are missing stops the preparation.
    const XpSharedPtr<BfDocument> undeveloped = newDocument();
    ASSERT_TRUE(undeveloped->setRawFile(new BfTestRawFile));
    XpSharedPtr<BfPixmap> small(new BfPixmapQMT);
    ASSERT_EQ(small->allocate(266, 176), XP_OK);
    undeveloped->image(0).setPixmap(small, 0);
    EXPECT_FALSE(prepareLevelPixmaps(undeveloped, 6, 0, true));
    // The failure leaves no shown pixmap behind for a later request to find.
    EXPECT_FALSE(undeveloped->image(0).pixmap(6, 0));

    // Engine levels of the image levels.
    EXPECT_EQ(bfEngineLevelOf(0), 2);
    EXPECT_EQ(bfEngineLevelOf(1), 1);
    // Image levels 2 and 3 share engine level 0, so the mapping cannot be turned round.
    EXPECT_EQ(bfEngineLevelOf(2), 0);
    EXPECT_EQ(bfEngineLevelOf(3), 0);
}

TEST(BfChainPixmapsTest, EngineCloneOwnsItsPlanesAndKeepsTheTiles)
{
    XpSharedPtr<BfPixmap> engine(new BfPixmapMoriva);
    ASSERT_EQ(engine->allocate(64, 32), XP_OK);
    ASSERT_EQ(buildTileGrid(engine, XpSize(16, 16), engine->tiles(), 0), XP_OK);
    // One marked sample; the clone must hold the same value at another address.
    static_cast<BfPixmapMoriva&>(*engine).twPixmap()->red().row(3)[5] = 1234;
    const XpSharedPtr<BfPixmap> copy = engine->clone();
    ASSERT_TRUE(copy);
    vize_moriva::TWPixmap* planes = static_cast<BfPixmapMoriva&>(*copy).twPixmap();
    EXPECT_NE(planes->red().row(3), static_cast<BfPixmapMoriva&>(*engine).twPixmap()->red().row(3));
    EXPECT_EQ(planes->red().row(3)[5], 1234);
    ASSERT_EQ(copy->tiles().size(), engine->tiles().size());
    for (size_t i = 0; i < copy->tiles().size(); ++i) {
        EXPECT_EQ(copy->tiles()[i]->rect(), engine->tiles()[i]->rect());
        // A cloned tile that still referred to the original would lead a converter back to the
        // wrong planes.
        EXPECT_EQ(copy->tiles()[i]->pixmap().lock().get(), copy.get());
    }
}

} // namespace

} // namespace bf_chain_pixmaps_test
