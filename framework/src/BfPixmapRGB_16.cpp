/*
 * A pixmap stored as XpPixmapRgb16; the base class sizes and copies the storage that createStorage
 * supplies.
 */
#include "framework/BfPixmapRGB_16.h"

#include <new>

#include "imaging/XpPixmap.h"

BfPixmapRGB_16::BfPixmapRGB_16() = default;

BfPixmapRGB_16::~BfPixmapRGB_16() = default;

XpSharedPtr<BfPixmap> BfPixmapRGB_16::clone() const
{
    return copyTo(bfNewPixmap<BfPixmapRGB_16>());
}

XpResult BfPixmapRGB_16::createStorage()
{
    return adoptStorage(new (std::nothrow) XpPixmapRgb16);
}
