/*
 * Keeps the pixmaps of one image, sorted by level and type, with their geometry, two sets of
 * histograms and the transactions working on them. Within a level, pixmaps form chains: source()
 * leads from a computed pixmap to the one it is made from, and invalidation spreads along these
 * links. Levels, histograms and transactions each have their own lock, and no method here holds
 * two of them at once. m_levelLock is taken again by nested calls on the same thread, so it must
 * allow that. copyToPartner() lets two images share the same pixmap objects, and unlinkPartner()
 * parts them again.
 */
#include "framework/BfImage.h"

#include <algorithm>

#include "BfGuardedPointer.h"

namespace {

// How long a slot waits for its conversion before going on with whatever is
// complete.
constexpr int32_t kConversionWaitSeconds = 60;

// One coordinate mapped between levels: m2 + inner2 x (v - m1) / inner1,
// truncated, kept within 32 bits.
int32_t mapCoordinate(int32_t v, int32_t fromMargin, int64_t fromInner, int32_t toMargin, int64_t toInner)
{
    // The caller makes sure that fromInner is not zero. With v 110, margin 10 and inner size 200
    // on one side and margin 5 and inner size 100 on the other, the result is 5 + 100 x 100 / 200
    // = 55. Multiplying before dividing keeps the precision, and 64 bits hold the product.
    const int64_t mapped = toMargin + toInner * (static_cast<int64_t>(v) - fromMargin) / fromInner;
    return static_cast<int32_t>(std::clamp<int64_t>(mapped, INT32_MIN, INT32_MAX));
}

void assignHistograms(XpHistogram (&to)[BfImage::kHistogramCount], const XpHistogram (&from)[BfImage::kHistogramCount])
{
    for (int32_t i = 0; i < BfImage::kHistogramCount; ++i)
        to[i].Assign(from[i]);
}

} // namespace

BfImage::BfImage() = default;

BfImage::~BfImage()
{
    // A partner that still points here would be left dangling.
    if (BfImage* partner = m_partner.exchange(nullptr)) {
        // The partner's link is cleared only if it still points here, as it may have been linked
        // to another image since. A failed exchange overwrites self, so it has to be a local copy.
        BfImage* self = this;
        partner->m_partner.compare_exchange_strong(self, nullptr);
    }
}

// --- Pixmaps and levels ---------------------------------------------------------

const BfImage::Level* BfImage::findLevel(int32_t level) const
{
    // Callers hold m_levelLock: the pointer leads into the map and is good only while the level
    // stays in it.
    const auto found = m_levels.find(level);
    return found == m_levels.end() ? nullptr : &found->second;
}

void BfImage::setPixmap(const XpSharedPtr<BfPixmap>& pixmap, int32_t level)
{
    if (!pixmap)
        return;
    // Declared before the guard and so destroyed after it, which means that a pixmap losing its
    // last owner here is deleted outside the lock.
    XpSharedPtr<BfPixmap> replaced;
    XpSingleLock guard(&m_levelLock);
    // Creates the level if it is not there yet.
    Level& record = m_levels[level];
    XpSharedPtr<BfPixmap>& entry = record.pixmaps[pixmap->type()];
    replaced = entry;
    entry = pixmap;
    pixmap->setLevel(level);
    // A pixmap without a source sets the geometry of its level: a 600 x 400 one gives size 600 x
    // 400, an image rect covering all of it and margin 0. An own rect or margin must therefore be
    // set after this call, or it is overwritten. The mask rect is left alone.
    if (!pixmap->source()) {
        record.size = XpSize(pixmap->width(), pixmap->height());
        record.imageRect = XpRect(0, 0, pixmap->width(), pixmap->height());
        record.margin = 0;
    }
}

XpSharedPtr<BfPixmap> BfImage::pixmap(int32_t type, int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    const Level* record = findLevel(level);
    if (!record)
        return XpSharedPtr<BfPixmap>();
    const auto found = record->pixmaps.find(type);
    return found == record->pixmaps.end() ? XpSharedPtr<BfPixmap>() : found->second;
}

XpSharedPtr<BfPixmap> BfImage::completePixmap(int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    if (const Level* record = findLevel(level)) {
        // The map runs in order of type, so among several complete pixmaps the one with the lowest
        // type number is returned.
        for (const auto& [type, pixmap] : record->pixmaps) {
            if (pixmap->isComplete())
                return pixmap;
        }
    }
    return XpSharedPtr<BfPixmap>();
}

XpSharedPtr<BfPixmap> BfImage::bestPixmap(int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    const Level* record = findLevel(level);
    if (!record)
        return XpSharedPtr<BfPixmap>();
    // What is left once every source-less pixmap and every source of another
    // pixmap is taken out is the end of the chain.
    std::map<int32_t, XpSharedPtr<BfPixmap>> ends = record->pixmaps;
    // Take type 1 without a source, 2 made from 1 and 3 made from 2. The first two rounds erase 1,
    // the third erases 2, and 3 remains. A level holding only source-less pixmaps gives a null
    // pointer, and of several chain ends the lowest type wins.
    for (const auto& [type, pixmap] : record->pixmaps) {
        const XpSharedPtr<BfPixmap> source = pixmap->source();
        ends.erase(source ? source->type() : type);
    }
    return ends.empty() ? XpSharedPtr<BfPixmap>() : ends.begin()->second;
}

bool BfImage::hasPixmap(int32_t type, int32_t level) const
{
    return static_cast<bool>(pixmap(type, level));
}

bool BfImage::hasLevel(int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    return findLevel(level) != nullptr;
}

XpRect BfImage::levelImageRect(int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    const Level* record = findLevel(level);
    return record ? record->imageRect : XpRect();
}

int32_t BfImage::levelMargin(int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    const Level* record = findLevel(level);
    return record ? record->margin : 0;
}

XpSize BfImage::levelSize(int32_t level) const
{
    XpSingleLock guard(&m_levelLock);
    const Level* record = findLevel(level);
    return record ? record->size : XpSize();
}

void BfImage::setLevelImageRect(int32_t level, const XpRect& rect)
{
    XpSingleLock guard(&m_levelLock);
    // Like the two setters below, this creates a missing level, so hasLevel() can be true for a
    // level without a single pixmap.
    m_levels[level].imageRect = rect;
}

void BfImage::setLevelMaskRect(int32_t level, const XpRect& rect)
{
    XpSingleLock guard(&m_levelLock);
    m_levels[level].maskRect = rect;
}

void BfImage::setLevelMargin(int32_t level, int32_t margin)
{
    XpSingleLock guard(&m_levelLock);
    m_levels[level].margin = margin;
}

XpRect BfImage::turnedRect(int32_t type, int32_t level, XpRect Level::*which, int32_t orientationIfMissing) const
{
    XpSingleLock guard(&m_levelLock);
    const Level* record = findLevel(level);
    if (!record)
        return XpRect();
    // A copy is turned, so the stored rect stays in the level's own orientation.
    XpRect rect = record->*which;
    const auto found = record->pixmaps.find(type);
    // When the level has no pixmap of this type, the orientation passed by the caller is used
    // instead.
    const int32_t orientation = found != record->pixmaps.end() ? found->second->orientation() : orientationIfMissing;
    rect.Rotate(orientation, record->size.x, record->size.y);
    return rect;
}

XpRect BfImage::pixmapRect(int32_t type, int32_t level) const
{
    return turnedRect(type, level, &Level::imageRect);
}

XpRect BfImage::pixmapRect(int32_t type, int32_t level, int32_t orientation) const
{
    return turnedRect(type, level, &Level::imageRect, orientation);
}

XpRect BfImage::pixmapMaskRect(int32_t type, int32_t level) const
{
    return turnedRect(type, level, &Level::maskRect);
}

bool BfImage::pixmapsOf(int32_t type, int32_t fromLevel, int32_t toLevel, const BfPixmap*& from,
                        const BfPixmap*& to, int32_t& fromMargin, int32_t& toMargin) const
{
    const Level* fromRecord = findLevel(fromLevel);
    const Level* toRecord = findLevel(toLevel);
    if (!fromRecord || !toRecord)
        return false;
    const auto fromEntry = fromRecord->pixmaps.find(type);
    const auto toEntry = toRecord->pixmaps.find(type);
    if (fromEntry == fromRecord->pixmaps.end() || toEntry == toRecord->pixmaps.end())
        return false;
    // Plain pointers that own nothing: they are good only while the caller keeps m_levelLock.
    from = fromEntry->second.get();
    to = toEntry->second.get();
    fromMargin = fromRecord->margin;
    toMargin = toRecord->margin;
    // Without area inside its margins a level maps nowhere (and would
    // divide by zero).
    return from->width() - 2 * static_cast<int64_t>(fromMargin) > 0 &&
           from->height() - 2 * static_cast<int64_t>(fromMargin) > 0;
}

bool BfImage::convertRect(XpRect& rect, int32_t type, int32_t fromLevel, int32_t toLevel) const
{
    // Equal levels succeed at once, without a check that the level or the type exists.
    if (fromLevel == toLevel)
        return true;
    XpSingleLock guard(&m_levelLock);
    const BfPixmap* from = nullptr;
    const BfPixmap* to = nullptr;
    int32_t m1 = 0, m2 = 0;
    if (!pixmapsOf(type, fromLevel, toLevel, from, to, m1, m2))
        return false;
    // Coordinates are mapped between the areas inside the margins, so the margins themselves are
    // not scaled. Only the source area is checked for being above zero, since only it is divided
    // by.
    const int64_t w1 = from->width() - 2 * static_cast<int64_t>(m1);
    const int64_t h1 = from->height() - 2 * static_cast<int64_t>(m1);
    const int64_t w2 = to->width() - 2 * static_cast<int64_t>(m2);
    const int64_t h2 = to->height() - 2 * static_cast<int64_t>(m2);
    rect = XpRect(mapCoordinate(rect.left, m1, w1, m2, w2), mapCoordinate(rect.top, m1, h1, m2, h2),
                  mapCoordinate(rect.right, m1, w1, m2, w2), mapCoordinate(rect.bottom, m1, h1, m2, h2));
    return true;
}

bool BfImage::convertPoint(XpPoint& point, int32_t type, int32_t fromLevel, int32_t toLevel) const
{
    // A rect without extent sends the point through the same arithmetic. When the conversion
    // fails, the caller's point is unchanged.
    XpRect rect(point.x, point.y, point.x, point.y);
    if (!convertRect(rect, type, fromLevel, toLevel))
        return false;
    point = XpPoint(rect.left, rect.top);
    return true;
}

void BfImage::setPixmapColorSpace(int32_t type, int32_t colorSpace)
{
    XpSingleLock guard(&m_levelLock);
    for (auto& [number, record] : m_levels) {
        const auto found = record.pixmaps.find(type);
        if (found != record.pixmaps.end())
            found->second->setColorSpace(colorSpace);
    }
}

void BfImage::removePixmapType(int32_t type)
{
    std::vector<XpSharedPtr<BfPixmap>> removed; // let go after the lock
    XpSingleLock guard(&m_levelLock);
    for (auto& [number, record] : m_levels) {
        const auto found = record.pixmaps.find(type);
        if (found != record.pixmaps.end()) {
            removed.push_back(found->second);
            record.pixmaps.erase(found);
        }
    }
}

void BfImage::removePixmap(int32_t type, int32_t level)
{
    // Declared before the guard, so the pixmap is let go after the lock is released.
    XpSharedPtr<BfPixmap> removed;
    XpSingleLock guard(&m_levelLock);
    const auto record = m_levels.find(level);
    if (record == m_levels.end())
        return;
    const auto found = record->second.pixmaps.find(type);
    if (found != record->second.pixmaps.end()) {
        removed = found->second;
        // The level record stays with its size, rects and margin even when its last pixmap goes.
        // Only removeLevel(), clearLevels() and an exchange by copyToPartner() take records away.
        record->second.pixmaps.erase(found);
    }
}

void BfImage::removeLevel(int32_t level)
{
    LevelMap removed;
    XpSingleLock guard(&m_levelLock);
    // extract() moves the whole record out without copying it, and its pixmaps are let go with
    // removed, after the lock.
    const auto found = m_levels.find(level);
    if (found != m_levels.end())
        removed.insert(m_levels.extract(found));
}

void BfImage::clearLevels()
{
    LevelMap removed;
    XpSingleLock guard(&m_levelLock);
    removed.swap(m_levels);
}

std::vector<XpSharedPtr<BfPixmap>> BfImage::allPixmaps() const
{
    // Takes no lock itself; each of its callers holds m_levelLock.
    std::vector<XpSharedPtr<BfPixmap>> all;
    for (const auto& [number, record] : m_levels) {
        for (const auto& [type, pixmap] : record.pixmaps)
            all.push_back(pixmap);
    }
    return all;
}

// --- Invalidation -----------------------------------------------------------------

void BfImage::invalidateAll()
{
    XpSingleLock guard(&m_levelLock);
    // Complete pixmaps are skipped in this pass, but propagateInvalidation() may still clear them
    // if a source of theirs has open tiles.
    for (const XpSharedPtr<BfPixmap>& pixmap : allPixmaps()) {
        if (!pixmap->isComplete())
            pixmap->tiles().clearAllDone();
    }
    propagateInvalidation();
}

void BfImage::invalidateType(int32_t type)
{
    XpSingleLock guard(&m_levelLock);
    for (const XpSharedPtr<BfPixmap>& pixmap : allPixmaps()) {
        // Unlike invalidateAll(), this clears complete pixmaps of the type too.
        if (pixmap->type() == type)
            pixmap->tiles().clearAllDone();
    }
    // Comes after the clearing, because it looks for sources that are no longer done and carries
    // that on to the pixmaps made from them.
    propagateInvalidation();
}

void BfImage::propagateInvalidation()
{
    XpSingleLock guard(&m_levelLock);
    const std::vector<XpSharedPtr<BfPixmap>> all = allPixmaps();
    for (const XpSharedPtr<BfPixmap>& pixmap : all) {
        // A chain is never longer than the number of pixmaps; the bound
        // also ends a walk that a faulty link turned into a loop.
        size_t steps = all.size();
        // Each pixmap looks down its own chain for a source with open tiles and, on finding one,
        // loses its done mark as well. If 3 is made from 2 and 2 from 1, open tiles in 1 clear 2,
        // and also 3 as long as 2 is not complete.
        for (XpSharedPtr<BfPixmap> source = pixmap->source(); source && steps > 0; source = source->source(), --steps) {
            if (!source->tiles().allDone()) {
                pixmap->tiles().clearAllDone();
                break;
            }
            // A source that is complete and done ends the walk; what lies behind it does not count
            // for this pixmap.
            if (source->isComplete())
                break;
        }
    }
}

// --- Histograms -------------------------------------------------------------------

void BfImage::clearHistograms()
{
    XpSingleLock guard(&m_histogramLock);
    for (XpHistogram& histogram : m_histograms)
        histogram.Clear();
}

void BfImage::clearSelectedHistograms()
{
    XpSingleLock guard(&m_histogramLock);
    for (XpHistogram& histogram : m_selectedHistograms)
        histogram.Clear();
}

void BfImage::addHistograms(const XpHistogram (&counts)[kHistogramCount])
{
    XpSingleLock guard(&m_histogramLock);
    // Adds to what is there, so counts of separate parts can be handed in one after another. A new
    // count has to begin with clearHistograms().
    for (int32_t i = 0; i < kHistogramCount; ++i)
        m_histograms[i].Add(counts[i]);
}

void BfImage::addSelectedHistograms(const XpHistogram (&counts)[kHistogramCount])
{
    XpSingleLock guard(&m_histogramLock);
    for (int32_t i = 0; i < kHistogramCount; ++i)
        m_selectedHistograms[i].Add(counts[i]);
}

void BfImage::setSelectedHistograms(const XpHistogram (&counts)[kHistogramCount])
{
    XpSingleLock guard(&m_histogramLock);
    // Replaces all counts in one hold of the lock, so a reader never meets the cleared state that
    // separate clear and add calls would leave in between.
    assignHistograms(m_selectedHistograms, counts);
}

void BfImage::copyHistograms(XpHistogram (&out)[kHistogramCount]) const
{
    XpSingleLock guard(&m_histogramLock);
    assignHistograms(out, m_histograms);
}

void BfImage::copySelectedHistograms(XpHistogram (&out)[kHistogramCount]) const
{
    XpSingleLock guard(&m_histogramLock);
    assignHistograms(out, m_selectedHistograms);
}

// --- Partner and transactions -------------------------------------------------------

void BfImage::copyToPartner(BfImage& target)
{
    // Without this check the slot would become its own partner.
    if (&target == this)
        return;
    // Each slot's lock is taken on its own, never both at once, so two
    // slots copying onto each other cannot deadlock.
    LevelMap levels;
    {
        XpSingleLock guard(&m_levelLock);
        // The records are copied, but their shared pointers lead to the same pixmaps. From here on
        // rects and margins are separate while pixel data and tile states are common to both
        // images.
        levels = m_levels;
    }
    {
        XpSingleLock guard(&target.m_levelLock);
        // The target's former levels end up in the local map and are let go when the method
        // returns, outside the lock.
        target.m_levels.swap(levels);
    }
    XpHistogram histograms[kHistogramCount];
    XpHistogram selected[kHistogramCount];
    copyHistograms(histograms);
    copySelectedHistograms(selected);
    {
        XpSingleLock guard(&target.m_histogramLock);
        assignHistograms(target.m_histograms, histograms);
        assignHistograms(target.m_selectedHistograms, selected);
    }
    target.m_partner.store(this, std::memory_order_release);
    m_partner.store(&target, std::memory_order_release);
    // Both images then refer to the same running transactions, so waitForConversion() works on
    // either.
    target.setConversion(conversionTransaction());
    target.setSelectionHistogram(selectionHistogramTransaction());
    target.m_parameters = m_parameters;
}

XpResult BfImage::unlinkPartner(bool keepShared)
{
    if (BfImage* partner = m_partner.exchange(nullptr, std::memory_order_acq_rel)) {
        BfImage* self = this;
        partner->m_partner.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
    // Only this image's pointers are dropped; the partner keeps its own to the same transactions.
    setConversion(XpSharedPtr<BfTransaction>());
    setSelectionHistogram(XpSharedPtr<BfTransaction>());
    if (keepShared)
        return XP_OK;

    XpSingleLock guard(&m_levelLock);
    for (auto& [number, record] : m_levels) {
        // Walk down from the end of the chain; each computed pixmap is
        // replaced by a clone, linked to the clone before it.
        XpSharedPtr<BfPixmap> previousClone;
        // Takes m_levelLock a second time. It returns a null pointer for a level with source-less
        // pixmaps only, and such a level stays as it is.
        XpSharedPtr<BfPixmap> current = bestPixmap(number);
        // The step count ends the walk even if the source links form a loop.
        for (size_t steps = record.pixmaps.size(); current && steps > 0; --steps) {
            // With 3 made from 2 and 2 made from 1, this clones 3, then 2, links the new 3 to the
            // new 2 and stops at 1.
            XpSharedPtr<BfPixmap> source = current->source();
            if (!source)
                break;
            XpSharedPtr<BfPixmap> clone = current->clone();
            // Running out of memory ends the walk halfway: the link to the partner is already
            // gone, and clones made so far stay in place.
            if (!clone)
                return XP_E_OUT_OF_MEMORY;
            clone->setLevel(number);
            // Takes the place of the shared pixmap in this image only. The original lives on
            // through current for the rest of the round.
            record.pixmaps[clone->type()] = clone;
            if (previousClone)
                previousClone->setSource(clone);
            previousClone = clone;
            current = source;
        }
        // The clone's source is already the first source-less pixmap, which
        // stays shared with the partner.
    }
    return XP_OK;
}

void BfImage::setConversion(const XpSharedPtr<BfTransaction>& transaction)
{
    bfReplaceGuarded(m_transactionLock, m_conversion, transaction);
}

XpSharedPtr<BfTransaction> BfImage::conversionTransaction() const
{
    return bfCopyGuarded(m_transactionLock, m_conversion);
}

void BfImage::setSelectionHistogram(const XpSharedPtr<BfTransaction>& transaction)
{
    bfReplaceGuarded(m_transactionLock, m_selectionHistogram, transaction);
}

XpSharedPtr<BfTransaction> BfImage::selectionHistogramTransaction() const
{
    return bfCopyGuarded(m_transactionLock, m_selectionHistogram);
}

void BfImage::waitForConversion() const
{
    // The local copy keeps the transaction alive during the wait, and no lock is held meanwhile,
    // so setConversion() is not blocked. Nothing is returned: after a timeout the conversion may
    // still be running, so callers must check for themselves what is complete.
    if (const XpSharedPtr<BfTransaction> conversion = conversionTransaction())
        conversion->waitForCompletion(kConversionWaitSeconds);
}
