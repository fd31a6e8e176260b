#pragma once
// RawVersionPreviewList: the previews and dates of the versions stored in
// a .QM2 file, read straight from the file without the engine, with the
// index of the current version; for version thumbnails and for picking a
// version's preview.
//
// The constructor fills the list on the caller's thread before anyone else
// sees it. previewAt, rotateAll and the destructor take the list's lock;
// count, at and currentIndex do not, so the list must not be rotated while
// another thread walks its items.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "imaging/XpPixmap.h"

namespace vize_moriva {

class RawVersionPreviewList {
public:
    // One version: its preview (null for a placeholder) and its two dates
    // (empty for a placeholder).
    class Item {
    public:
        Item(std::unique_ptr<XpPixmapBgra> preview, const XpString& first, const XpString& second)
            : m_preview(std::move(preview)), m_firstDate(first), m_secondDate(second)
        {
        }
        const XpPixmapBgra* preview() const { return m_preview.get(); }
        const XpString& firstDate() const { return m_firstDate; }
        const XpString& secondDate() const { return m_secondDate; }

    private:
        friend class RawVersionPreviewList;
        std::unique_ptr<XpPixmapBgra> m_preview;
        XpString m_firstDate;
        XpString m_secondDate;
    };

    // Reads the versions of the file at `path`. single: only version `index`
    // is decoded, at full size and as stored; the others become
    // placeholders. Otherwise every preview is decoded at a quarter of its
    // size and turned upright for the file's orientation. A preview that
    // cannot be decoded gives no item (the following versions move up). A
    // file that cannot be read, or has no versions, gives an empty list.
    RawVersionPreviewList(const XpString& path, bool single, int32_t index);
    ~RawVersionPreviewList();
    RawVersionPreviewList(const RawVersionPreviewList&) = delete;
    RawVersionPreviewList& operator=(const RawVersionPreviewList&) = delete;

    int32_t count() const { return static_cast<int32_t>(m_items.size()); }
    // Item i; null outside the list.
    const Item* at(int32_t i) const;
    // The stored index of the current version; -1 when the file names no
    // valid one.
    int32_t currentIndex() const { return m_currentIndex; }
    // A copy of item i's preview; null for a placeholder or an index
    // outside the list.
    std::unique_ptr<XpPixmapBgra> previewAt(int32_t i);
    // Turns every preview by a rotation code: 0 none, 1, 2, 3 quarter turns
    // (the EXIF orientations 1, 8, 3 and 6); only the two low bits count.
    void rotateAll(int32_t rotation);

private:
    std::vector<std::unique_ptr<Item>> m_items;
    int32_t m_currentIndex = -1;
    XpCriticalSection m_lock;
};

} // namespace vize_moriva
