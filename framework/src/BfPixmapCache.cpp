/*
 * A BGRA pixmap that can be turned in quarter steps and painted. Rotation fills a second storage
 * and hands it to replacePixels, which also turns the tiles and records the orientation; a failure
 * before that leaves the pixmap as it was. Drawing passes the first plane's rows to the paint
 * target by pointer.
 */
#include "framework/BfPixmapCache.h"

#include <memory>
#include <new>

#include "imaging/XpPixmap.h"
#include "platform/XpPaintTarget.h"

BfPixmapCache::BfPixmapCache(int32_t typeCode) : m_typeCode(typeCode) {}

BfPixmapCache::~BfPixmapCache() = default;

XpSharedPtr<BfPixmap> BfPixmapCache::clone() const
{
    return copyTo(bfNewPixmap<BfPixmapCache>(m_typeCode));
}

XpResult BfPixmapCache::createStorage()
{
    return adoptStorage(new (std::nothrow) XpPixmapBgra);
}

void BfPixmapCache::rotateTo(int32_t orientation)
{
    // The mask folds the difference into 0 to 3 counter-clockwise quarter turns, also when it is
    // negative: from 3 to 0 gives -3 & 3 = 1.
    const int32_t turns = (orientation - this->orientation()) & 3;
    if (turns == 0)
        return;
    const auto* from = dynamic_cast<const XpPixmapBgra*>(pixels());
    std::unique_ptr<XpPixmapBgra> turned(new (std::nothrow) XpPixmapBgra);
    // Pixels of another storage class cannot be read as BGRA. A pixmap without pixels goes on and
    // still gets its new orientation.
    if (!turned || (pixels() && !from))
        return;
    if (from && from->GetData()) {
        const int32_t w = from->GetWidth();
        const int32_t h = from->GetHeight();
        // Quarter turns swap the sides; a half turn keeps them.
        const bool across = turns != 2;
        if (turned->Allocate(across ? h : w, across ? w : h) != XP_OK)
            return;
        for (int32_t y = 0; y < h; ++y) {
            const XpPixelBGRA<uint8_t>* row = from->GetPixelRow(y);
            for (int32_t x = 0; x < w; ++x) {
                switch (turns) {
                case 1: // a quarter turn counter-clockwise: the right column becomes the top row
                    turned->GetPixelRow(w - 1 - x)[y] = row[x];
                    break;
                case 2:
                    turned->GetPixelRow(h - 1 - y)[w - 1 - x] = row[x];
                    break;
                default:
                    // Clockwise, the left column becomes the top row: in a 3 x 2 image, x = 2, y =
                    // 0 lands in row 2, column 1.
                    turned->GetPixelRow(x)[h - 1 - y] = row[x];
                    break;
                }
            }
        }
    }
    replacePixels(orientation & 3, turned.release());
}

void BfPixmapCache::draw(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight) const
{
    const XpPixmapBase* storage = pixels();
    const XpPlaneBase* plane = storage ? storage->GetPlane(0) : nullptr;
    if (!plane || !plane->GetData() || plane->GetBitsPerPixel() != 32)
        return;
    const XpPixelRows rows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride()};
    target.StretchBits(x, y, width, height, rows, sourceX, sourceY, sourceWidth, sourceHeight);
}

void BfPixmapCache::drawUnscaled(XpPaintTarget& target, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY,
                                 int32_t width, int32_t height) const
{
    // Equal source and target sizes make the stretch one to one.
    draw(target, x, y, width, height, sourceX, sourceY, width, height);
}
