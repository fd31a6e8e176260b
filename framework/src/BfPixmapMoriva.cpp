/*
 * A pixmap stored as a TWPixmap, with its colour space set at construction. clone duplicates the
 * pixels through TWPixmap's own Clone before the new object exists, which leaves copyTo with the
 * attributes alone.
 */
#include "framework/BfPixmapMoriva.h"

#include <new>

using vize_moriva::TWPixmap;

namespace {

constexpr int32_t kWideGamutRgb = 3;

} // namespace

BfPixmapMoriva::BfPixmapMoriva()
{
    setColorSpace(kWideGamutRgb);
}

BfPixmapMoriva::BfPixmapMoriva(TWPixmap* enginePixels)
{
    setColorSpace(kWideGamutRgb);
    setPixels(enginePixels);
}

BfPixmapMoriva::~BfPixmapMoriva() = default;

XpSharedPtr<BfPixmap> BfPixmapMoriva::clone() const
{
    const TWPixmap* from = twPixmap();
    TWPixmap* planes = from ? from->Clone() : nullptr;
    if (from && !planes)
        return XpSharedPtr<BfPixmap>();
    XpSharedPtr<BfPixmap> copy = bfNewPixmap<BfPixmapMoriva>(planes);
    if (!copy) {
        // No pixmap has taken over the planes, so they are still owned here.
        delete planes;
        return copy;
    }
    return copyTo(copy);
}

XpResult BfPixmapMoriva::createStorage()
{
    return adoptStorage(new (std::nothrow) TWPixmap);
}

XpSharedPtr<BfPixmap> BfPixmapMoriva::copyTo(const XpSharedPtr<BfPixmap>& target) const
{
    return copyAttributesTo(target);
}
