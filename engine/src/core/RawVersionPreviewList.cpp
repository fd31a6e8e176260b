/*
 * Reads the preview JPEGs stored with a raw file's versions into a list of pixmaps, each with two
 * date texts. The constructor does all the file reading; later calls work only on the pixmaps in
 * memory. previewAt and rotateAll take the same lock, so a copy is never made while a turn is
 * replacing the pixmap.
 */
#include "engine/core/RawVersionPreviewList.h"

#include <algorithm>
#include <new>

#include "base/XpFile.h"
#include "engine/core/RawVersionList.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"

namespace vize_moriva {

namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagFirstDate = 0xD100;
constexpr uint16_t kTagSecondDate = 0xD101;
constexpr int32_t kThumbnailReduction = 4;

uint16_t orientationOf(const XpTiffTagManager& tags)
{
    const XpTiffTagIFD* ifd0 = tags.IfdAt(0);
    if (!ifd0)
        return 1;
    const auto* value = ifd0->FindTagOf<XpTiffTagTypeShort>(kTagOrientation);
    // A missing tag gives 0 and a missing IFD gives 1; both fall outside the 2 to 8 range that
    // makes the constructor turn a preview.
    return value && value->GetCount() > 0 ? (*value)[0] : 0;
}

} // namespace

RawVersionPreviewList::RawVersionPreviewList(const XpString& path, bool single, int32_t index)
{
    XpFile file;
    XpTiffTagManager tags;
    if (openStoredTags(path, file, tags) != 0)
        return;
    try {
        const uint16_t orientation = orientationOf(tags);
        const StoredVersions stored = storedVersionsOf(tags);
        m_currentIndex = stored.count > 0 ? stored.current : -1;
        // Clamped before the cast, since a negative size would turn into a huge unsigned limit.
        const uint64_t size = uint64_t(std::max<int64_t>(file.GetSize(), 0));
        for (int32_t i = 0; i < stored.count; ++i) {
            if (single && i != index) {
                // Empty items hold the places before the wanted one: with index 2, two of them are
                // pushed first, so its preview lands at position 2.
                m_items.push_back(std::make_unique<Item>(nullptr, XpString(), XpString()));
                continue;
            }
            uint64_t offset = 0;
            uint64_t length = 0;
            if (!storedVersionJpeg(tags, i, size, offset, length))
                continue;
            XpImageIoJpeg jpeg;
            std::unique_ptr<XpPixmapBgra> preview =
                jpeg.ReadEmbeddedImage(file, int64_t(offset), length, single ? 1 : kThumbnailReduction);
            if (!preview)
                continue;
            // Stored as the samples are: the orientation (a turn, and the
            // flip of a mirror image) makes it upright. A turn that fails
            // keeps the pixmap as it is.
            if (!single && orientation >= 2 && orientation <= 8)
                preview = jpeg.ApplyOrientation(std::move(preview), orientation);
            const XpTiffTagIFD* ifd = tags.PrivateEntryIfd(uint32_t(i));
            m_items.push_back(
                std::make_unique<Item>(std::move(preview), storedAsciiText(ifd, kTagFirstDate), storedAsciiText(ifd, kTagSecondDate)));
        }
    } catch (const std::bad_alloc&) {
        // What was read stays.
    }
    file.Close();
}

RawVersionPreviewList::~RawVersionPreviewList()
{
    XpSingleLock guard(&m_lock);
    m_items.clear();
}

const RawVersionPreviewList::Item* RawVersionPreviewList::at(int32_t i) const
{
    // Takes no lock itself. The pointer belongs to the list, so use it only while the item is sure
    // to stay.
    return i >= 0 && i < count() ? m_items[size_t(i)].get() : nullptr;
}

std::unique_ptr<XpPixmapBgra> RawVersionPreviewList::previewAt(int32_t i)
{
    XpSingleLock guard(&m_lock);
    const Item* item = at(i);
    if (!item || !item->m_preview)
        return nullptr;
    // The caller owns this copy, which stays valid when rotateAll later replaces the stored
    // pixmap.
    return std::unique_ptr<XpPixmapBgra>(item->m_preview->Clone());
}

void RawVersionPreviewList::rotateAll(int32_t rotation)
{
    // The mask wraps quarter turns into 0 to 3, negatives too: 5 becomes 1 and -1 becomes 3.
    const uint16_t orientation = xpOrientationFromRotation(rotation & 3);
    if (orientation == 1)
        return;
    XpSingleLock guard(&m_lock);
    XpImageIoJpeg turner;
    for (auto& item : m_items) {
        if (!item->m_preview)
            continue;
        item->m_preview = turner.ApplyOrientation(std::move(item->m_preview), orientation);
    }
}

} // namespace vize_moriva
