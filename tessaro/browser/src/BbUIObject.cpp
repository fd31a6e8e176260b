/*
 * Backs one tile of the browser: it supplies the texts, part rectangles, hit tests and cached
 * cells of a single contents record. Texts put into m_texts at construction come before the
 * record's own properties, which are looked up on each call. Part rectangles come from the shared
 * layout relative to the tile's corner and are shifted by m_bounds. Only the cell cache is guarded
 * by m_lock here. The two function objects at the end order and find tiles.
 */
#include "tessaro_browser/BbUIObject.h"

#include "base/XpSystem.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfStringsManager.h"
#include "tessaro_browser/BbUIObjectLayout.h"

namespace tessaro_browser {

namespace {

// A part the layout left empty stays the null rectangle instead of gaining a position at the
// tile's corner.
XpRect moved(const XpRect& relative, const XpRect& bounds)
{
    if (relative.IsEmpty())
        return XpRect();
    return XpRect(relative.left + bounds.left, relative.top + bounds.top, relative.right + bounds.left,
                  relative.bottom + bounds.top);
}

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the edge
// shared by two adjoining tiles hits just one of them.
bool contains(const XpRect& r, const XpPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

const char16_t* BbUIObject::typeLabelKey(int32_t fileType)
{
    switch (fileType) {
    case kBbFileTypeJpeg:
        return u"Strings/FileFilter/Jpeg/Type";
    case kBbFileTypeTiff:
        return u"Strings/FileFilter/Tiff/Type";
    case kBbFileTypeQmt:
        return u"Strings/FileFilter/Qmt/Type";
    case kBbFileTypeQm2:
        return u"Strings/FileFilter/Qm2/Type";
    case kBbFileTypeVzk:
        return u"Strings/FileFilter/Vzk/Type";
    default:
        return nullptr;
    }
}

BbUIObject::BbUIObject(const XpSharedPtr<BbContents>& contents) : BbUIObject(contents, nullptr) {}

// Without a strings table the label comes from bfGetString. A file type that typeLabelKey does not
// know still stores an empty label under 2, so text(2) does not go on to ask the record.
BbUIObject::BbUIObject(const XpSharedPtr<BbContents>& contents, const BfStringsManager* strings)
    : m_contents(contents)
{
    if (!m_contents)
        return;
    m_texts[3] = m_contents->displayName();
    XpString label;
    if (const char16_t* key = typeLabelKey(m_contents->fileType()))
        label = strings ? strings->getString(key) : bfGetString(key);
    m_texts[2] = label;
}

XpString BbUIObject::identity() const
{
    return m_contents ? m_contents->identity() : XpString();
}

bool BbUIObject::isRaw() const
{
    return m_contents && m_contents->isRaw();
}

XpRect BbUIObject::thumbnailRect() const
{
    return moved(bbUIObjectLayout().thumbnailRect(), m_bounds);
}

XpRect BbUIObject::histogramRect() const
{
    return moved(bbUIObjectLayout().histogramRect(), m_bounds);
}

XpRect BbUIObject::textAreaRect() const
{
    return moved(bbUIObjectLayout().textAreaRect(), m_bounds);
}

// Hit rectangles narrow the test to parts of the tile; while there are none, as after a relayout,
// the full bounds count.
bool BbUIObject::hitTest(const XpPoint& point, bool wholeTile) const
{
    if (m_hitRects.empty() || wholeTile)
        return contains(m_bounds, point);
    for (const XpRect& rect : m_hitRects)
        if (contains(rect, point))
            return true;
    return false;
}

// Unlike hitTest this does not fall back to the bounds: a tile without hit rectangles meets no
// band. Edges that merely touch do not count.
bool BbUIObject::intersects(const XpRect& rect) const
{
    for (const XpRect& hit : m_hitRects)
        if (hit.left < rect.right && rect.left < hit.right && hit.top < rect.bottom && rect.top < hit.bottom)
            return true;
    return false;
}

XpString BbUIObject::text(int32_t key) const
{
    const auto own = m_texts.find(key);
    if (own != m_texts.end())
        return own->second;
    if (!m_contents)
        return XpString();
    const XpSharedPtr<BbPropertyBase> property = m_contents->property(key);
    return property ? property->text() : XpString();
}

bool BbUIObject::cachedText(int32_t key, const XpRect& rect, XpString& text)
{
    XpSingleLock lock(&m_lock);
    const auto found = m_cells.find(key);
    // Only the size must match. A cell cached at 100 by 16 is still good after its tile moved, and
    // takes over the new position; a changed column width makes it a miss.
    if (found == m_cells.end() || found->second.rect.Width() != rect.Width() ||
        found->second.rect.Height() != rect.Height())
        return false;
    found->second.rect = rect;
    text = found->second.text;
    return true;
}

XpSize BbUIObject::cachedSize(int32_t key)
{
    XpSingleLock lock(&m_lock);
    const auto found = m_cells.find(key);
    return found == m_cells.end() ? XpSize() : found->second.size;
}

void BbUIObject::cacheCell(int32_t key, const XpString& text, const XpRect& rect, const XpSize& size)
{
    XpSingleLock lock(&m_lock);
    m_cells[key] = Cell{text, rect, size};
}

void BbUIObject::clearCellCache()
{
    XpSingleLock lock(&m_lock);
    m_cells.clear();
}

// --- Sort keys ----------------------------------------------------------------

namespace {

// An invalid date counts as 0, the same as a missing one, so both kinds sort together.
double dayNumber(const XpDateTime& date)
{
    return date.IsValid() ? date.GetValue() : 0.0;
}

// The numeric value of a key, with the value a missing one counts as.
bool numericKey(int32_t key, double& missing)
{
    switch (key) {
    case 33437:
    case 34855:
    case 37377:
        missing = 0.0;
        return true;
    case 37380:
        // Low enough that records without this value sort apart from those with zero or a small
        // negative one.
        missing = -1000.0;
        return true;
    default:
        return false;
    }
}

} // namespace

// Descending order swaps the operands instead of negating the result. Equal tiles thus compare
// false both ways, as std::stable_sort requires, and keep their order in either direction.
bool BbUIObjectCompareBinary::operator()(const BbUIObjectPtr& a, const BbUIObjectPtr& b) const
{
    const XpSharedPtr<BbContents> ca = a ? a->contents() : XpSharedPtr<BbContents>();
    const XpSharedPtr<BbContents> cb = b ? b->contents() : XpSharedPtr<BbContents>();
    if (!ca || !cb)
        return false;
    const XpSharedPtr<BbContents>& first = m_ascending ? ca : cb;
    const XpSharedPtr<BbContents>& second = m_ascending ? cb : ca;
    const BbUIObjectPtr& firstObject = m_ascending ? a : b;
    const BbUIObjectPtr& secondObject = m_ascending ? b : a;
    double missing = 0.0;
    switch (m_key) {
    case 3:
        return xpCompareFileNamesLogical(first->name(), second->name()) < 0;
    case 4:
        return first->size() < second->size();
    case 7:
        return dayNumber(first->date()) < dayNumber(second->date());
    case 36867: {
        const auto pa = first->property(m_key);
        const auto pb = second->property(m_key);
        return (pa ? dayNumber(pa->dateValue()) : 0.0) < (pb ? dayNumber(pb->dateValue()) : 0.0);
    }
    default:
        break;
    }
    if (numericKey(m_key, missing)) {
        const auto pa = first->property(m_key);
        const auto pb = second->property(m_key);
        return (pa ? pa->realValue() : missing) < (pb ? pb->realValue() : missing);
    }
    // Other keys compare by the text shown, so digits in them sort as characters.
    return firstObject->text(m_key).Compare(secondObject->text(m_key)) < 0;
}

bool BbUIObjectCompareUnary::operator()(const BbUIObjectPtr& object) const
{
    if (!object || !object->contents())
        return false;
    if (m_test == kNameTest)
        return object->contents()->name() == m_name;
    if (m_test == kHitTest)
        return object->hitTest(m_point, m_wholeTile);
    return false;
}

} // namespace tessaro_browser
