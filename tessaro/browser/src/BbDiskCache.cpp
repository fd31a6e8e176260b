/*
 * Keeps a JPEG thumbnail and a histogram per path as separately named entries of an XpDiskCache. A
 * thumbnail is scaled to the configured box and encoded in memory until it fits the size limit,
 * and only then written to its entry. Histogram entries hold three leading histograms before the
 * real one, so writeHistogram and readHistogram must keep the same layout. Entries are opened,
 * used and closed within a single call.
 */
#include "tessaro_browser/BbDiskCache.h"

#include <memory>

#include "base/XpGeometry.h"
#include "base/XpMemoryFile.h"
#include "imaging/XpHistogram.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpScale.h"

namespace tessaro_browser {

namespace {

constexpr const char16_t* kThumbnail = u"Thumbnail";
constexpr const char16_t* kHistogram = u"Histogram";
constexpr XpResult kNoRecord = 0x8105;
// Covers two cases: no quality brings the thumbnail within kRecordBytes, or OpenEntry yields no
// entry to write to.
constexpr XpResult kFull = 0x8109;
constexpr XpResult kNoPicture = 0x8402;
constexpr uint64_t kRecordBytes = 4096;

} // namespace

BbDiskCache::BbDiskCache(int32_t thumbnailWidth, int32_t thumbnailHeight)
    : BbDiskCache(XpDiskCache::PrivateCacheFolder(u"vize/tessaro"), thumbnailWidth, thumbnailHeight)
{
}

BbDiskCache::BbDiskCache(const XpString& folder, int32_t thumbnailWidth, int32_t thumbnailHeight)
    : XpDiskCache(folder, u"Vize", u"tessaro", u"BrowserDiskCache"), m_width(thumbnailWidth),
      m_height(thumbnailHeight)
{
}

bool BbDiskCache::isThumbnailCached(const XpString& path)
{
    return Contains(path, kThumbnail);
}

// An empty pointer stands for a missing entry, a failed open or a reader that produced no pixmap,
// so callers cannot tell these apart.
XpSharedPtr<XpPixmapBase> BbDiskCache::readThumbnail(const XpString& path)
{
    const XpSharedPtr<XpAbstractFile> view = OpenEntry(path, kThumbnail, true);
    if (!view || view->Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    XpImageIoJpeg reader;
    std::unique_ptr<XpPixmapBgra> pixmap = reader.ReadImageReduced(*view, 0, 1, nullptr, false, false);
    view->Close();
    return XpSharedPtr<XpPixmapBase>(pixmap.release());
}

XpResult BbDiskCache::writeThumbnail(const XpString& path, const XpPixmapBase& pixmap, const XpDateTime* created,
                                     const XpDateTime* modified)
{
    // Scaling works from XpPixmapBgra here, so other pixmap types are refused with kNoPicture, as
    // are empty pictures, before their size reaches xpFitSize.
    const auto* source = dynamic_cast<const XpPixmapBgra*>(&pixmap);
    if (!source || source->GetWidth() <= 0 || source->GetHeight() <= 0)
        return kNoPicture;
    int32_t width = 0;
    int32_t height = 0;
    xpFitSize(source->GetWidth(), source->GetHeight(), m_width, m_height, width, height);
    XpPixmapBgra small;
    XpResult result = small.Allocate(width, height);
    if (result == XP_OK)
        result = xpScalePixmapInto(small, *source);
    if (result != XP_OK)
        return result;
    // Encoded aside first: a stream that does not fit never reaches the
    // record, so no record is left half written.
    XpMemoryFile stream;
    bool fits = false;
    // Tries the qualities in array order and keeps the first that fits. If the first gives 5000
    // bytes and the second 3900, the second is stored; exactly 4096 still fits. The size test
    // relies on Open starting the stream afresh on each pass.
    for (const int32_t quality : kQualities) {
        stream.Open(XP_FILE_WRITE, 0);
        result = xpEncodeJpeg(small, stream, quality);
        if (result != XP_OK)
            return result;
        if (static_cast<uint64_t>(stream.GetSize()) <= kRecordBytes) {
            fits = true;
            break;
        }
    }
    if (!fits) {
        // Drops a thumbnail stored earlier for this path, so that later reads do not return an
        // outdated picture.
        Remove(path, kThumbnail);
        return kFull;
    }
    const XpSharedPtr<XpAbstractFile> view = OpenEntry(path, kThumbnail, false);
    if (!view)
        return kFull;
    result = view->Open(XP_FILE_WRITE, XP_SHARE_READ);
    if (result != XP_OK)
        return result;
    // Times are set only when both are supplied. If SetTimes fails, the write below is skipped and
    // the entry is removed.
    if (created && modified) {
        const XpDateTime now = XpDateTime::Now();
        result = view->SetTimes(created, modified, &now);
    }
    if (result == XP_OK)
        result = view->Write(stream.GetBuffer(), static_cast<uint64_t>(stream.GetSize()), nullptr);
    // Closes after a failure too, and before Remove, so the entry is not removed while this view
    // is open.
    const XpResult closed = view->Close();
    if (result != XP_OK) {
        Remove(path, kThumbnail);
        return result;
    }
    return closed;
}

XpResult BbDiskCache::readHistogram(const XpString& path, XpHistogram& histogram)
{
    const XpSharedPtr<XpAbstractFile> view = OpenEntry(path, kHistogram, true);
    if (!view)
        return kNoRecord;
    XpResult result = view->Open(XP_FILE_READ, XP_SHARE_READ);
    if (result != XP_OK)
        return result;
    // Reading moves through the entry in order, so three histograms are read and discarded to
    // reach the fourth. A failure among them ends the loop and leaves the caller's histogram
    // untouched.
    XpHistogram scratch;
    for (int i = 0; i < 3 && result == XP_OK; ++i)
        result = scratch.Read(*view);
    if (result == XP_OK)
        result = histogram.Read(*view);
    const XpResult closed = view->Close();
    // An earlier read error takes precedence over the result of closing.
    return result != XP_OK ? result : closed;
}

XpResult BbDiskCache::writeHistogram(const XpString& path, const XpHistogram& histogram)
{
    const XpSharedPtr<XpAbstractFile> view = OpenEntry(path, kHistogram, false);
    if (!view)
        return kFull;
    XpResult result = view->Open(XP_FILE_WRITE, XP_SHARE_READ);
    if (result != XP_OK)
        return result;
    const XpHistogram zero;
    // Passes 0, 1 and 2 fill the leading places, putting the real histogram fourth, where
    // readHistogram expects it. Changing this count means changing the reader's too.
    for (int i = 0; i < 3 && result == XP_OK; ++i)
        result = zero.Write(*view);
    if (result == XP_OK)
        result = histogram.Write(*view);
    const XpResult closed = view->Close();
    return result != XP_OK ? result : closed;
}

} // namespace tessaro_browser
