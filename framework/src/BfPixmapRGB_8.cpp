/*
 * Supplies XpPixmapRgb8 storage to the base pixmap, whose allocate and copyTo do the sizing and
 * copying.
 */
#include "framework/BfPixmapRGB_8.h"

#include <new>

#include "imaging/XpPixmap.h"

BfPixmapRGB_8::BfPixmapRGB_8() = default;

BfPixmapRGB_8::~BfPixmapRGB_8() = default;

XpSharedPtr<BfPixmap> BfPixmapRGB_8::clone() const
{
    return copyTo(bfNewPixmap<BfPixmapRGB_8>());
}

XpResult BfPixmapRGB_8::createStorage()
{
    return adoptStorage(new (std::nothrow) XpPixmapRgb8);
}
