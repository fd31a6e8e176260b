/*
 * Sets up, level by level, the chain of pixmaps that leads from an image's data to the destination
 * type. prepareLevelPixmaps walks the levels, lays a tile grid over data that has none, and calls
 * pixmapForLevel, which reuses a pixmap the image already holds or creates one with a copy of the
 * tile layout. Raw data gets an engine pixmap in between, which views planes owned by the RAW
 * file's side; other data leads straight to the destination.
 */
#include "framework/convert/BfChainPixmaps.h"

#include "engine/core/RawImageFile.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfPixmapRGB_16.h"
#include "framework/BfPixmapRGB_8.h"
#include "framework/convert/BfTileLayout.h"

XpSharedPtr<BfPixmap> createPixmap(int32_t type)
{
    switch (type) {
    case BfPixmap::kTypeRgb8:
        return bfNewPixmap<BfPixmapRGB_8>();
    case BfPixmap::kTypeRgb16:
        return bfNewPixmap<BfPixmapRGB_16>();
    case BfPixmap::kTypeRawData:
        return bfNewPixmap<BfPixmapQMT>();
    case BfPixmap::kTypeEngine:
        return bfNewPixmap<BfPixmapMoriva>();
    default:
        if (type >= BfPixmap::kTypeDisplay && type <= BfPixmap::kTypeLastCache)
            return bfNewPixmap<BfPixmapCache>(type);
        return XpSharedPtr<BfPixmap>();
    }
}

int32_t bfEngineLevelOf(int32_t imageLevel)
{
    // Engine levels count the other way round: image level 0 maps to engine level 2, level 1 to 1,
    // and level 2 or above to 0.
    return imageLevel <= 0 ? 2 : imageLevel == 1 ? 1 : 0;
}

XpSharedPtr<BfPixmap> pixmapForLevel(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, int32_t type,
                                     int32_t level, const XpSharedPtr<BfPixmap>& source, int32_t width,
                                     int32_t height, const BfTileArray& layout, int32_t rotation)
{
    if (!document)
        return XpSharedPtr<BfPixmap>();
    BfImage& image = document->image(imageIndex);
    // An existing pixmap is returned as it stands; the size, layout, source and rotation passed in
    // are then ignored.
    if (XpSharedPtr<BfPixmap> existing = image.pixmap(type, level))
        return existing;
    XpSharedPtr<BfPixmap> pixmap = createPixmap(type);
    if (!pixmap)
        return pixmap;
    // An odd rotation is a quarter turn and swaps the sides: a 600 x 400 source gives a 400 x 600
    // pixmap.
    const bool turned = (rotation & 1) != 0;
    // A pixmap without pixels keeps no tiles: no task is made for it.
    const bool allocated = pixmap->allocate(turned ? height : width, turned ? width : height) == XP_OK;
    pixmap->setSource(source);
    pixmap->setOrientation(rotation);
    if (allocated) {
        // The layout comes in unturned coordinates, so it is copied first and then turned, with
        // the unturned width and height.
        if (!copyTileLayout(pixmap, layout, pixmap->tiles()))
            return XpSharedPtr<BfPixmap>();
        rotateTileLayout(pixmap->tiles(), width, height, rotation);
    }
    image.setPixmap(pixmap, level);
    return pixmap;
}

namespace {

// Lets the engine pixmap view the developed planes of the engine level that
// shows the image level; false when the RAW file has none.
bool viewEnginePlanes(BfDocument& document, BfPixmapMoriva& engine, int32_t imageLevel)
{
    vize_moriva::TWPixmap* view = engine.twPixmap();
    vize_moriva::RawImageFile* file = document.rawFile();
    if (!view || !file)
        return false;
    const int32_t engineLevel = bfEngineLevelOf(imageLevel);
    vize_moriva::PlaneBuffer* red = file->resultPlane(1, engineLevel);
    vize_moriva::PlaneBuffer* green = file->resultPlane(2, engineLevel);
    vize_moriva::PlaneBuffer* blue = file->resultPlane(3, engineLevel);
    // All three planes are checked before the attach, so a missing one leaves the view as it was.
    if (!red || !green || !blue)
        return false;
    view->attachPlanes(red, green, blue);
    return true;
}

} // namespace

bool prepareLevelPixmaps(const XpSharedPtr<BfDocument>& document, int32_t destinationType, int32_t imageIndex,
                         bool noRotation)
{
    if (!document)
        return false;
    BfImage& image = document->image(imageIndex);
    const int32_t rotation = noRotation ? 0 : document->imageInformation().orientation();
    int32_t done = 0;
    for (int32_t level = 0; level <= BfImage::kLevelFull; ++level) {
        const XpSharedPtr<BfPixmap> data = image.completePixmap(level);
        if (!data) {
            // A level without complete data has nothing to prepare and counts as done.
            ++done;
            continue;
        }
        if (data->tiles().empty()) {
            // Level 0 takes the whole pixmap as its tile size; the other levels take the
            // document's.
            const XpSize tileSize =
                level == 0 ? XpSize(data->width(), data->height()) : document->imageInformation().tileSize();
            // A failed grid skips the level without counting it: later levels are still prepared,
            // but the result is false.
            if (buildTileGrid(data, tileSize, data->tiles(), image.levelMargin(level)) != XP_OK)
                continue;
            // The pixmap is already complete, so its new tiles are marked done at once.
            data->tiles().setAllDone();
        }
        if (data->type() == BfPixmap::kTypeRawData) {
            // The engine pixmap stays unturned (rotation 0); the rotation is applied in the step
            // to the destination.
            const XpSharedPtr<BfPixmap> engine = pixmapForLevel(document, imageIndex, BfPixmap::kTypeEngine, level,
                                                                data, data->width(), data->height(), data->tiles(), 0);
            if (!engine)
                continue;
            // Missing engine planes end the whole call, so the levels after this one are not
            // visited.
            if (!viewEnginePlanes(*document, static_cast<BfPixmapMoriva&>(*engine), level))
                return false;
            if (pixmapForLevel(document, imageIndex, destinationType, level, engine, data->width(), data->height(),
                               engine->tiles(), rotation))
                ++done;
            continue;
        }
        if (pixmapForLevel(document, imageIndex, destinationType, level, data, data->width(), data->height(),
                           data->tiles(), rotation))
            ++done;
    }
    return done == BfImage::kLevelFull + 1;
}
