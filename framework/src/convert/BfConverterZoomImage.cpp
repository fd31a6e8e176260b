#include "framework/convert/BfConverterZoomImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfTile.h"
#include "BfConvertPixels.h"

using bf_convert_pixels::bgraRow;
using bf_convert_pixels::clipToPixmap;

namespace {

// How long a placeholder waits for its source area.
constexpr int kSourcePolls = 100;
constexpr auto kSourcePollInterval = std::chrono::milliseconds(1);

// Fills map[from..to) with the source index of every destination index:
// inner sizes (less both margins) of the source and destination, their
// margins, and the source's full size for the clamp.
void fillMap(std::vector<int32_t>& map, int32_t from, int32_t to, int32_t destinationMargin,
             int32_t destinationInner, int32_t sourceMargin, int32_t sourceInner, int32_t sourceSize,
             BfConverterZoomImage::Mapping mapping)
{
    from = std::max(from, 0);
    to = std::min(to, static_cast<int32_t>(map.size()));
    const int64_t half = mapping == BfConverterZoomImage::Mapping::Rounded ? destinationInner / 2 : 0;
    for (int32_t i = from; i < to; ++i) {
        const int64_t mapped =
            (static_cast<int64_t>(i - destinationMargin) * sourceInner + half) / destinationInner + sourceMargin;
        map[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp<int64_t>(mapped, 0, sourceSize - 1));
    }
}

} // namespace

BfConverterZoomImage::BfConverterZoomImage(Mapping mapping) : m_mapping(mapping) {}

BfConverterZoomImage::~BfConverterZoomImage() = default;

XpResult BfConverterZoomImage::prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters)
{
    if (!document || !document->isLoaded() || !parameters)
        return XP_E_FAIL;
    const BfZoomParameters& zoom = *static_cast<const BfZoomParameters*>(parameters);
    const BfImage& image = document->image(imageIndex);
    const XpSharedPtr<BfPixmap> source = image.pixmap(zoom.pixmapType, zoom.sourceLevel);
    const XpSharedPtr<BfPixmap> destination = image.pixmap(zoom.pixmapType, zoom.destinationLevel);
    if (!source || !destination)
        return XP_E_FAIL;

    const int32_t sm = image.levelMargin(zoom.sourceLevel);
    const int32_t dm = image.levelMargin(zoom.destinationLevel);
    const int32_t sw = source->width();
    const int32_t sh = source->height();
    const int32_t dw = destination->width();
    const int32_t dh = destination->height();
    const int32_t swInner = sw - 2 * sm;
    const int32_t shInner = sh - 2 * sm;
    const int32_t dwInner = dw - 2 * dm;
    const int32_t dhInner = dh - 2 * dm;
    // Nothing to map from or to: no maps, so every convert skips.
    m_columnMap.clear();
    m_rowMap.clear();
    if (swInner <= 0 || shInner <= 0 || dwInner <= 0 || dhInner <= 0)
        return XP_E_FAIL;
    const XpRect area = image.pixmapRect(destination->type(), destination->level());

    try {
        m_columnMap.assign(static_cast<size_t>(dw), -1);
        m_rowMap.assign(static_cast<size_t>(dh), -1);
    } catch (const std::bad_alloc&) {
        m_columnMap.clear();
        m_rowMap.clear();
        return XP_E_OUT_OF_MEMORY;
    }
    fillMap(m_columnMap, area.left, area.right, dm, dwInner, sm, swInner, sw, m_mapping);
    fillMap(m_rowMap, area.top, area.bottom, dm, dhInner, sm, shInner, sh, m_mapping);
    m_imageIndex = imageIndex;
    return XP_OK;
}

int32_t BfConverterZoomImage::columnFor(int32_t x) const
{
    return x >= 0 && x < static_cast<int32_t>(m_columnMap.size()) ? m_columnMap[static_cast<size_t>(x)] : -1;
}

int32_t BfConverterZoomImage::rowFor(int32_t y) const
{
    return y >= 0 && y < static_cast<int32_t>(m_rowMap.size()) ? m_rowMap[static_cast<size_t>(y)] : -1;
}

XpResult BfConverterZoomImage::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                       XpSharedPtr<BfTile> destination)
{
    if (!document || !source || !destination)
        return XP_E_MISSING_OBJECT;
    const XpSharedPtr<BfPixmap> from = source->pixmap().lock();
    const XpSharedPtr<BfPixmap> to = destination->pixmap().lock();
    if (!from || !to || m_columnMap.empty() || m_rowMap.empty())
        return XP_E_MISSING_OBJECT;

    const BfImage& image = document->image(m_imageIndex);
    XpRect r;
    r.Intersect(source->rect(), image.pixmapRect(from->type(), from->level()));
    XpRect t;
    t.Intersect(destination->rect(), image.pixmapRect(to->type(), to->level()));

    bool ready = false;
    for (int poll = 0; poll < kSourcePolls && !m_cancelled.load(std::memory_order_acquire); ++poll) {
        if (from->tiles().isAreaDone(r)) {
            ready = true;
            break;
        }
        std::this_thread::sleep_for(kSourcePollInterval);
    }
    if (!ready || m_cancelled.load(std::memory_order_acquire))
        return XP_E_MISSING_OBJECT;

    // The pixmaps may have been replaced since prepare: copy only what both
    // hold.
    t = clipToPixmap(t, *to);
    // The stand-in goes only where the destination's own tiles are not
    // developed yet: waiting for its source, this copy may come after some
    // of them, and would otherwise cover them for good. A tile is tested
    // and copied into under its write lock; one held is being developed
    // right now and is left alone.
    const int32_t sourceWidth = from->width();
    auto copy = [&](const XpRect& part) {
        for (int32_t y = part.top; y < part.bottom; ++y) {
            if (m_mapping == Mapping::Truncated && document->fullSizeRendered() == 1)
                return false;
            uint8_t* out = bgraRow(*to, y);
            const uint8_t* in = bgraRow(*from, rowFor(y));
            if (!out || !in)
                continue;
            for (int32_t x = part.left; x < part.right; ++x) {
                const int32_t sx = columnFor(x);
                if (sx >= 0 && sx < sourceWidth)
                    std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), in + 4 * static_cast<ptrdiff_t>(sx), 4);
            }
        }
        return true;
    };
    if (to->tiles().empty()) {
        copy(t);
        return BF_CONVERT_PLACEHOLDER;
    }
    for (const XpSharedPtr<BfTile>& tile : to->tiles()) {
        XpRect part;
        if (!tile || tile->isDone() || !part.Intersect(tile->rect(), t))
            continue;
        std::unique_lock<std::mutex> writing(tile->writeLock(), std::try_to_lock);
        if (!writing.owns_lock() || tile->isDone())
            continue;
        // A conversion withdrawn for newer settings copies no more.
        if (m_cancelled.load(std::memory_order_acquire) || !copy(part))
            break;
    }
    return BF_CONVERT_PLACEHOLDER;
}

XpResult BfConverterZoomImage::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
    return XP_OK;
}
