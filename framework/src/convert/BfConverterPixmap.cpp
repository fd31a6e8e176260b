/*
 * Holds the tile checks shared by the converters from engine pixels to output pixels. lockTiles
 * turns two tiles into pixmap pointers and rectangles in a TileJob, and checkTile then tests those
 * rectangles against the planes and fills in the data pointer and stride. After XP_OK on a job
 * that is not empty, the source rectangle lies inside all three planes, and so does the
 * destination rectangle inside its plane if there is a destination.
 */
#include "framework/convert/BfConverterPixmap.h"

#include <cstdint>

namespace {

// r lies inside a width x height frame.
bool inside(const XpRect& r, int32_t width, int32_t height)
{
    // right and bottom are exclusive, so a rectangle that ends exactly at width still fits.
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// A rectangle with right equal to left is empty but not inverted.
bool inverted(const XpRect& r)
{
    return r.right < r.left || r.bottom < r.top;
}

// The plane holds every row and column of r.
bool covers(const XpPlaneBase* plane, const XpRect& r)
{
    return plane && plane->GetData() && inside(r, plane->GetWidth(), plane->GetHeight());
}

} // namespace

BfConverterPixmapBase::BfConverterPixmapBase(int32_t orientation, int32_t optionFlags)
    : m_orientation(orientation), m_optionFlags(optionFlags)
{
}

BfConverterPixmapBase::~BfConverterPixmapBase() = default;

XpResult BfConverterPixmapBase::prepare(XpSharedPtr<BfDocument>, int32_t imageIndex, const void*)
{
    m_imageIndex = imageIndex;
    return XP_OK;
}

XpResult BfConverterPixmapBase::lockTiles(const XpSharedPtr<BfTile>& source, const XpSharedPtr<BfTile>& destination,
                                          TileJob& job)
{
    if (!source || !destination)
        return XP_E_MISSING_OBJECT;
    // Tiles refer to their pixmaps weakly; the locked pointers keep both pixmaps alive as long as
    // the job holds them.
    job.source = source->pixmap().lock();
    job.destination = destination->pixmap().lock();
    if (!job.source || !job.destination)
        return XP_E_MISSING_OBJECT;
    job.sourceRect = source->rect();
    job.destinationRect = destination->rect();
    return XP_OK;
}

XpResult BfConverterPixmapBase::checkTile(const BfPixmapMoriva& source, const XpPixmapBase* destination,
                                          int32_t pixelBytes, int32_t pixelAlign, TileJob& job) const
{
    const XpRect& s = job.sourceRect;
    const XpRect& d = job.destinationRect;
    // The unsigned cast turns negative values into large ones, so one comparison admits just 0 to
    // 3.
    if (static_cast<uint32_t>(m_orientation) > 3)
        return BF_CONVERT_INVALID_ARG;
    // No rows or no columns (right <= left or bottom <= top): nothing to
    // convert, whatever the destination rectangle.
    job.empty = s.IsEmpty();
    // Returns before planes and data are set, so the caller has to test job.empty before it uses
    // them.
    if (job.empty)
        return XP_OK;

    const vize_moriva::TWPixmap* planes = source.twPixmap();
    if (!planes || !covers(&planes->red(), s) || !covers(&planes->green(), s) || !covers(&planes->blue(), s))
        return BF_CONVERT_INVALID_ARG;
    job.planes = planes;
    if (!destination)
        return XP_OK; // the instance writes nothing

    const bool across = (m_orientation & 1) != 0;
    const XpPlaneBase* plane = destination->GetPlane(0);
    // Odd orientations swap the sides: a 64 x 32 source needs a 32 x 64 destination. The base
    // address and the stride both have to be multiples of pixelAlign, as only the two together
    // align the start of every row.
    if (inverted(d) || d.Width() != (across ? s.Height() : s.Width()) ||
        d.Height() != (across ? s.Width() : s.Height()) || !covers(plane, d) ||
        plane->GetBitsPerPixel() != 8 * pixelBytes || plane->GetStride() % pixelAlign != 0 ||
        reinterpret_cast<uintptr_t>(plane->GetData()) % pixelAlign != 0)
        return BF_CONVERT_INVALID_ARG;
    job.data = plane->GetData();
    job.stride = plane->GetStride();
    return XP_OK;
}
