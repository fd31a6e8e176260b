#pragma once
// The browser's thumbnail and histogram records in the disk cache.
//
// "Thumbnail": one baseline JPEG stream of the picture fitted into the
// thumbnail size (160 x 120 in the browser), encoded at quality 64, or at
// a lower quality when that stream would not fit the record's 4,096 bytes;
// when even the lowest quality does not fit, no record is kept, so a record
// that the cache vouches for always decodes.
// "Histogram": exactly 4,096 bytes, four histograms of 256 little-endian
// 32-bit counts; the first three are zero, the fourth is the luminance
// histogram.
//
// The records are read and written on the command executor's thread.

#include "base/XpDiskCache.h"
#include "base/XpSharedPtr.h"

class XpHistogram;
class XpPixmapBase;

namespace tessaro_browser {

class BbDiskCache : public XpDiskCache {
public:
    // The records lie in the user's private cache folder "vize/tessaro"
    // (off when that cannot be made).
    BbDiskCache(int32_t thumbnailWidth, int32_t thumbnailHeight);
    // In a given folder (tests).
    BbDiskCache(const XpString& folder, int32_t thumbnailWidth, int32_t thumbnailHeight);

    bool isThumbnailCached(const XpString& path);
    // Empty when there is no valid record or it does not decode.
    XpSharedPtr<XpPixmapBase> readThumbnail(const XpString& path);
    // created and modified are the source file's times when the picture was
    // read; both null: the times when the record is written. 0x8109 when no
    // record can be made or no quality fits.
    XpResult writeThumbnail(const XpString& path, const XpPixmapBase& pixmap, const XpDateTime* created,
                            const XpDateTime* modified);

    // 0x8105 without a valid record.
    XpResult readHistogram(const XpString& path, XpHistogram& histogram);
    XpResult writeHistogram(const XpString& path, const XpHistogram& histogram);

    // The qualities tried, best first.
    static constexpr int32_t kQualities[] = {64, 48, 32, 20, 10, 5, 1};

private:
    const int32_t m_width;
    const int32_t m_height;
};

} // namespace tessaro_browser
