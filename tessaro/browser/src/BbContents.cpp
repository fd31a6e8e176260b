/*
 * Holds the browser's tree of records: items for files and composites that own a set of children
 * ordered by name. A child refers to its parent weakly, so the tree is kept alive from the top
 * down. Each record guards its changing fields with its own lock, and the getters return copies or
 * shared pointers that stay usable after it is released. Slow work such as formatting tags,
 * rendering a histogram or freeing pictures is done outside that lock.
 */
#include "tessaro_browser/BbContents.h"

#include <cmath>

#include "framework/BfTagValueFormatter.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagManager.h"
#include "tessaro_browser/BbContentsVisitor.h"

namespace tessaro_browser {

namespace {

constexpr int32_t kTagExposureTime = BfTagValueFormatter::kTagExposureTime;
constexpr int32_t kTagDateTimeOriginal = BfTagValueFormatter::kTagDateTimeOriginal;
constexpr int32_t kTagShutterSpeedValue = BfTagValueFormatter::kTagShutterSpeedValue;
constexpr int32_t kTagFlash = BfTagValueFormatter::kTagFlash;

XpString identityOf(const XpString& name, const XpSharedPtr<BbContents>& parent)
{
    return parent ? parent->identity() + name : name;
}

} // namespace

// The name is the whole key of a child set, so two children of one name cannot stand side by side.
// Both pointers are dereferenced, so a null must be kept out of the set and out of lookups.
bool LessContents::operator()(const XpSharedPtr<BbContents>& a, const XpSharedPtr<BbContents>& b) const
{
    return a->name().Compare(b->name()) < 0;
}

BbContents::BbContents(const XpString& name, const XpSharedPtr<BbContents>& parent)
    : m_parent(parent), m_identity(identityOf(name, parent)), m_name(name)
{
}

BbContents::~BbContents() = default;

XpSharedPtr<BbContents> BbContents::parent() const
{
    return m_parent.lock();
}

// Finds the shared pointer that owns this record by looking its name up in the parent. The result
// is null for a record without a living parent, for one no longer among the children and for one
// whose name is now held by another record.
XpSharedPtr<BbContents> BbContents::self() const
{
    // The parent is asked without holding this record's lock: locks are
    // only ever taken from a folder towards its children.
    const XpSharedPtr<BbContents> up = parent();
    if (!up)
        return XpSharedPtr<BbContents>();
    XpSharedPtr<BbContents> found = up->findChild(m_name);
    return found.get() == this ? found : XpSharedPtr<BbContents>();
}

// The child methods here answer for a record that can have no children; BbContentsComposite
// replaces them.
XpSharedPtr<BbContents> BbContents::findChild(const XpString&) const
{
    return XpSharedPtr<BbContents>();
}

BbContentsSetPtr BbContents::children() const
{
    return BbContentsSetPtr();
}

XpResult BbContents::addChild(const XpSharedPtr<BbContents>&)
{
    return kBbFailed;
}

void BbContents::removeChild(const XpSharedPtr<BbContents>&) {}

XpResult BbContents::clearChildren()
{
    return kBbFailed;
}

XpString BbContents::path() const
{
    XpSingleLock lock(&m_lock);
    return m_path;
}

void BbContents::setPath(const XpString& path)
{
    XpSingleLock lock(&m_lock);
    m_path = path;
}

XpString BbContents::displayName() const
{
    XpSingleLock lock(&m_lock);
    return m_displayName;
}

void BbContents::setDisplayName(const XpString& name)
{
    XpSingleLock lock(&m_lock);
    m_displayName = name;
}

uint64_t BbContents::size() const
{
    XpSingleLock lock(&m_lock);
    return m_size;
}

void BbContents::setSize(uint64_t size)
{
    XpSingleLock lock(&m_lock);
    m_size = size;
}

int32_t BbContents::fileType() const
{
    XpSingleLock lock(&m_lock);
    return m_fileType;
}

void BbContents::setFileType(int32_t fileType)
{
    XpSingleLock lock(&m_lock);
    m_fileType = fileType;
}

XpDateTime BbContents::date() const
{
    XpSingleLock lock(&m_lock);
    return m_date;
}

void BbContents::setDate(const XpDateTime& date)
{
    // Built before the lock is taken; the field and the property are then changed together, so the
    // date column can't disagree with date().
    XpSharedPtr<BbPropertyBase> property(new BbPropertyDateTime(date));
    XpSingleLock lock(&m_lock);
    m_date = date;
    m_properties[kBbPropertyLastWriteDate] = property;
}

bool BbContents::isRaw() const
{
    // Read once, so the comparisons see one value even if another thread sets the type meanwhile.
    const int32_t type = fileType();
    return type == kBbFileTypeQmt || type == kBbFileTypeQm2 || type == kBbFileTypeVzk;
}

bool BbContents::isQmtOrQm2() const
{
    const int32_t type = fileType();
    return type == kBbFileTypeQmt || type == kBbFileTypeQm2;
}

XpSharedPtr<XpPixmapBase> BbContents::thumbnail() const
{
    XpSingleLock lock(&m_lock);
    return m_thumbnail;
}

void BbContents::setThumbnail(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    // Declared before the lock because locals are destroyed in reverse order: the lock is released
    // first, and a last reference to the old picture is dropped after it.
    XpSharedPtr<XpPixmapBase> old;
    XpSingleLock lock(&m_lock);
    old = m_thumbnail; // released after the lock
    m_thumbnail = pixmap;
}

XpSharedPtr<XpPixmapBase> BbContents::largeImage() const
{
    XpSingleLock lock(&m_lock);
    return m_largeImage;
}

void BbContents::setLargeImage(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    XpSharedPtr<XpPixmapBase> old;
    XpSingleLock lock(&m_lock);
    old = m_largeImage;
    m_largeImage = pixmap;
}

void BbContents::clearImages()
{
    // These two take the pictures out by swap and, standing before the lock, free them once it is
    // released.
    XpSharedPtr<XpPixmapBase> thumbnail;
    XpSharedPtr<XpPixmapBase> largeImage;
    XpSingleLock lock(&m_lock);
    thumbnail.swap(m_thumbnail);
    largeImage.swap(m_largeImage);
}

XpHistogram BbContents::histogram() const
{
    XpSingleLock lock(&m_lock);
    return m_histogram;
}

void BbContents::setHistogram(const XpHistogram& histogram)
{
    XpSingleLock lock(&m_lock);
    m_histogram = histogram;
}

XpSharedPtr<XpPixmapBase> BbContents::histogramImage(int32_t width, int32_t height) const
{
    // Rendering works on a copy, so the lock is not held while the picture is drawn.
    const XpHistogram counts = histogram();
    return XpSharedPtr<XpPixmapBase>(xpRenderHistogram(counts, width, height));
}

XpSharedPtr<BbPropertyBase> BbContents::property(int32_t id) const
{
    XpSingleLock lock(&m_lock);
    const auto found = m_properties.find(id);
    return found == m_properties.end() ? XpSharedPtr<BbPropertyBase>() : found->second;
}

// Storing a null pointer makes property() answer as if the id had never been set.
void BbContents::setProperty(int32_t id, const XpSharedPtr<BbPropertyBase>& property)
{
    XpSingleLock lock(&m_lock);
    m_properties[id] = property;
}

void BbContents::readTags(const XpSharedPtr<XpTiffTagManager>& tagManager, const std::vector<int32_t>& columns)
{
    readTags(tagManager, columns, BfTagValueFormatter::applicationStrings());
}

// Turns the requested columns into properties that carry a text to show and a number or date to
// sort by. A column whose tag is missing makes no property, except the shutter speed, which always
// gets one.
void BbContents::readTags(const XpSharedPtr<XpTiffTagManager>& tagManager, const std::vector<int32_t>& columns,
                          const BfStringsManager* strings)
{
    if (!tagManager)
        return;
    // The texts are made without the record's lock; the properties are
    // stored together under it.
    const BfTagValueFormatter formatter(tagManager, strings);
    std::map<int32_t, XpSharedPtr<BbPropertyBase>> made;
    for (const int32_t id : columns) {
        if (id == kTagShutterSpeedValue) {
            // Always in seconds, so that exposures sort and show alike.
            double value = 0.0;
            XpString text;
            if (tagManager->FindTag(kTagShutterSpeedValue, true)) {
                // The tag holds the negative base-2 logarithm of the time in seconds: a value of 7
                // gives 2^-7, that is 0.0078125 or 1/128 s. Without the tag, the exposure time,
                // already in seconds, takes its place under the same id.
                value = std::pow(2.0, -static_cast<double>(formatter.numericValue(kTagShutterSpeedValue)));
                text = formatter.formatTag(kTagShutterSpeedValue);
            } else {
                value = static_cast<double>(formatter.numericValue(kTagExposureTime));
                text = formatter.formatTag(kTagExposureTime);
            }
            made[id] = XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(text, value));
            continue;
        }
        // Tag numbers have 16 bits. Without this test the cast below would wrap, and 65537 would
        // read tag 1.
        if (id <= 0 || id > 0xFFFF)
            continue;
        const uint16_t tag = static_cast<uint16_t>(id);
        const XpTiffTagDataBase* data = tagManager->FindTag(tag, true);
        if (!data)
            continue;
        if (id == kTagDateTimeOriginal) {
            XpDateTime date;
            // A text that does not parse to a valid date makes no property.
            if (date.Parse(data->GetElementText(0)) && date.IsValid())
                made[id] = XpSharedPtr<BbPropertyBase>(new BbPropertyDateTime(date));
        } else if (id == kTagFlash) {
            // The second line is the one shown; with fewer lines the text stays empty, but the
            // number is stored all the same.
            std::vector<XpString> lines;
            formatter.appendTagLines(tag, lines);
            made[id] = XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(
                lines.size() >= 2 ? lines[1] : XpString(), static_cast<double>(formatter.numericValue(tag))));
        } else {
            made[id] = XpSharedPtr<BbPropertyBase>(
                new BbPropertyTiffTag(formatter.formatTag(tag), static_cast<double>(formatter.numericValue(tag))));
        }
    }
    XpSingleLock lock(&m_lock);
    // Ids that made nothing this time keep the property they had from an earlier read.
    for (auto& [id, property] : made)
        m_properties[id] = property;
}

// The set exists from the start and is later replaced but not reset, so the other methods use it
// without a null check.
BbContentsComposite::BbContentsComposite(const XpString& name, const XpSharedPtr<BbContents>& parent)
    : BbContents(name, parent), m_children(new BbContentsSet())
{
}

XpSharedPtr<BbContents> BbContentsComposite::findChild(const XpString& name) const
{
    // The set is searched by record, so a throwaway item carries the name. It needs no parent, as
    // the comparison looks at names alone.
    const XpSharedPtr<BbContents> probe(new BbContentsItem(name, XpSharedPtr<BbContents>()));
    XpSingleLock lock(&m_lock);
    const auto found = m_children->find(probe);
    return found == m_children->end() ? XpSharedPtr<BbContents>() : *found;
}

// Hands out the current set itself, not a copy. The caller can walk it without a lock, because
// addChild() and removeChild() copy a set that someone else holds before changing it.
BbContentsSetPtr BbContentsComposite::children() const
{
    XpSingleLock lock(&m_lock);
    return m_children;
}

// Must be called with m_lock held, and the reference used before it is released. If a reader holds
// the set, the count is 2: the copy becomes the current set and the reader keeps the old one
// unchanged.
BbContentsSet& BbContentsComposite::writableChildren()
{
    // Every holder got the set through this lock, so a count of 1 means
    // nobody else can be reading it.
    if (m_children.useCount() > 1)
        m_children = BbContentsSetPtr(new BbContentsSet(*m_children));
    return *m_children;
}

XpResult BbContentsComposite::addChild(const XpSharedPtr<BbContents>& child)
{
    if (!child)
        return kBbFailed;
    XpSingleLock lock(&m_lock);
    // Tested before writableChildren(), so a refused child costs no copy of the set. A different
    // record of the same name is refused too.
    if (m_children->count(child))
        return kBbChildExists;
    writableChildren().insert(child);
    return XP_OK;
}

void BbContentsComposite::removeChild(const XpSharedPtr<BbContents>& child)
{
    if (!child)
        return;
    XpSingleLock lock(&m_lock);
    // The match is by name here as well, not by pointer.
    if (m_children->count(child))
        writableChildren().erase(child);
}

XpResult BbContentsComposite::clearChildren()
{
    // Swapped in rather than clearing the old set, which readers may still be walking. The old set
    // leaves with this local after the lock is released, so children freed with it are destroyed
    // outside the lock.
    BbContentsSetPtr fresh(new BbContentsSet());
    XpSingleLock lock(&m_lock);
    m_children.swap(fresh);
    return XP_OK;
}

void BbContentsComposite::accept(BbContentsVisitor& visitor)
{
    const XpSharedPtr<BbContents> me = self(); // the parent's lock before this one is taken
    XpSingleLock lock(&m_lock);
    // The visitor runs under this record's lock, so other threads wait for its fields until the
    // visit ends. It receives null when self() finds no owner.
    visitor.visit(me);
}

BbContentsItem::BbContentsItem(const XpString& name, const XpSharedPtr<BbContents>& parent)
    : BbContents(name, parent)
{
}

// Works as the composite's accept() does, lock and possible null included; children are not
// visited from either.
void BbContentsItem::accept(BbContentsVisitor& visitor)
{
    const XpSharedPtr<BbContents> me = self(); // the parent's lock before this one is taken
    XpSingleLock lock(&m_lock);
    visitor.visit(me);
}

} // namespace tessaro_browser
