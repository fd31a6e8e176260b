#pragma once
// BfImage: one image slot of a document. Slot 0 holds the image being
// developed, slot 1 the comparison image.
//
// For each zoom level the slot keeps the pixmaps of the conversion chain
// that turns the file's data into displayable or savable pixels, keyed by
// type code, with the level's size, image rectangle, margin and 16:9
// rectangle. Levels: 3 full size, 1 preview (about a fifth of a RAW image,
// at most 640 pixels wide for JPEG and TIFF), 0 small; the readers do not
// fill level 2. A pixmap still to be computed holds its source, so a level
// holds chains such as RAW data (4) -> engine result (5) -> display (6).
//
// The slot also keeps its histograms (whole image and selected area, each
// red, green, blue, luminance), its development parameters, the two
// transactions that render into it, and, while comparing, a link to the
// other slot of the document.
//
// Threads: the level map is read by the user-interface thread, the convert
// workers and the writers, and changed by the reader and the controller
// under the document's locks; every operation on it also takes the slot's
// level lock, which is the innermost lock of a document (nothing else is
// locked while it is held). The histograms are counted by display
// converters on the workers and read by the views: hold histogramLock()
// around any use of the references, or use the copying operations. The
// transaction pointers and the partner link may be read and set anywhere;
// the parameters guard themselves.
//
// The two transactions hold the document; whoever closes a document empties
// them (setConversion and setSelectionHistogram with empty pointers), or
// the document stays alive.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfPixmap.h"
#include "framework/BfTransaction.h"
#include "imaging/XpHistogram.h"

class BfImage {
public:
    static constexpr int32_t kLevelSmall = 0;
    static constexpr int32_t kLevelPreview = 1;
    static constexpr int32_t kLevelFull = 3;

    // Histogram channels.
    static constexpr int32_t kHistogramCount = 4; // red, green, blue, luminance

    // No levels, zero histograms, no partner, no transactions, default
    // parameters.
    BfImage();
    virtual ~BfImage();
    BfImage(const BfImage&) = delete;
    BfImage& operator=(const BfImage&) = delete;

    // --- Pixmaps and levels ---

    // Stores the pixmap under its type in the level (replacing the one of
    // that type, creating the level) and tells it its level. A pixmap
    // without a source also sets the level's size to its own, the image
    // rectangle to the whole pixmap and the margin to 0. Null does nothing.
    void setPixmap(const XpSharedPtr<BfPixmap>& pixmap, int32_t level);
    // Empty when the level or the type is missing.
    XpSharedPtr<BfPixmap> pixmap(int32_t type, int32_t level) const;
    // The level's first pixmap, by ascending type, that has no source: the
    // data the level is computed from. Empty when there is none.
    XpSharedPtr<BfPixmap> completePixmap(int32_t level) const;
    // The end of the level's conversion chain: the lowest type that is
    // neither a source-less pixmap nor the source of another pixmap of the
    // level. For 4 -> 5 -> 6 the type-6 pixmap; empty for a level that only
    // holds source-less pixmaps.
    XpSharedPtr<BfPixmap> bestPixmap(int32_t level) const;
    bool hasPixmap(int32_t type, int32_t level) const;
    bool hasLevel(int32_t level) const;

    // Level records; empty rectangles and 0 for a missing level. The
    // setters create the level.
    XpRect levelImageRect(int32_t level) const;
    int32_t levelMargin(int32_t level) const;
    XpSize levelSize(int32_t level) const;
    void setLevelImageRect(int32_t level, const XpRect& rect);
    void setLevelMaskRect(int32_t level, const XpRect& rect);
    void setLevelMargin(int32_t level, int32_t margin);

    // The level's image rectangle turned by the orientation of the pixmap
    // of that type within the level's size; unturned when the type is
    // missing, empty when the level is.
    XpRect pixmapRect(int32_t type, int32_t level) const;
    // The same, turned by `orientation` while the level has no pixmap of
    // the type: the rectangle the pixmap will have once it is made with
    // that orientation (the display of a turned picture before its first
    // conversion).
    XpRect pixmapRect(int32_t type, int32_t level, int32_t orientation) const;
    // The same for the level's 16:9 rectangle.
    XpRect pixmapMaskRect(int32_t type, int32_t level) const;
    // The engine's name for pixmapMaskRect.
    XpRect maskRect(int32_t type, int32_t level) const { return pixmapMaskRect(type, level); }

    // Map a rectangle or a point from one level to another through the
    // pixmaps of the type: x' = m2 + (W2 - 2 m2) (x - m1) / (W1 - 2 m1),
    // y likewise with heights (W the pixmaps' widths, m the levels'
    // margins; integer arithmetic, truncated). True at once for equal
    // levels; false, leaving the value unchanged, when a pixmap is missing
    // or has no area inside its margins.
    bool convertRect(XpRect& rect, int32_t type, int32_t fromLevel, int32_t toLevel) const;
    bool convertPoint(XpPoint& point, int32_t type, int32_t fromLevel, int32_t toLevel) const;

    // Sets the colour space of the pixmaps of the type in every level.
    void setPixmapColorSpace(int32_t type, int32_t colorSpace);
    // Removes the pixmaps of the type from every level.
    void removePixmapType(int32_t type);
    void removePixmap(int32_t type, int32_t level);
    void removeLevel(int32_t level);
    // Removes every level; the pixmaps are let go.
    void clearLevels();

    // --- Invalidation ---

    // Clears the done flags of every pixmap that has a source, then
    // propagates.
    void invalidateAll();
    // Clears the done flags of the pixmaps of the type, then propagates.
    void invalidateType(int32_t type);
    // For every pixmap with a source: when a pixmap up its chain of sources
    // is not complete (some tile not done), its own done flags are cleared.
    // The walk stops at the first pixmap without a source.
    void propagateInvalidation();

    // --- Histograms ---

    // Channel 0 to 3 (red, green, blue, luminance); use under
    // histogramLock().
    XpHistogram& histogram(int32_t index) { return m_histograms[index & 3]; }
    XpHistogram& selectedHistogram(int32_t index) { return m_selectedHistograms[index & 3]; }
    XpCriticalSection& histogramLock() const { return m_histogramLock; }
    void clearHistograms();
    void clearSelectedHistograms();
    // Adds four channel counts (red, green, blue, luminance) to the
    // whole-image or the selected-area histograms, under the lock.
    void addHistograms(const XpHistogram (&counts)[kHistogramCount]);
    void addSelectedHistograms(const XpHistogram (&counts)[kHistogramCount]);
    // Replaces the four selected-area histograms with the counts, under the
    // lock, so that a reader sees the old or the new counts, never a mix.
    void setSelectedHistograms(const XpHistogram (&counts)[kHistogramCount]);
    // Copies of the four whole-image or selected-area histograms, taken
    // under the lock.
    void copyHistograms(XpHistogram (&out)[kHistogramCount]) const;
    void copySelectedHistograms(XpHistogram (&out)[kHistogramCount]) const;

    // --- Partner and transactions ---

    // Starts a comparison: target takes copies of this slot's level map (the
    // pixmaps themselves are shared), histograms, transaction pointers and
    // parameters, and the two slots become partners.
    void copyToPartner(BfImage& target);
    // Ends the link on both sides and empties this slot's transactions.
    // Unless keepShared, the slot then gets its own copies of the pixmaps it
    // computes: in each level, the chain from bestPixmap down to the first
    // source-less pixmap is cloned and relinked, the source-less pixmap
    // staying shared. 0, or 0x8401 when a clone cannot be made (the walk
    // stops there; what was cloned so far stays).
    XpResult unlinkPartner(bool keepShared);
    bool hasPartner() const { return m_partner.load(std::memory_order_acquire) != nullptr; }

    // The conversion rendering into this slot, and the running
    // selected-area histogram; empty when none.
    void setConversion(const XpSharedPtr<BfTransaction>& transaction);
    XpSharedPtr<BfTransaction> conversionTransaction() const;
    void setSelectionHistogram(const XpSharedPtr<BfTransaction>& transaction);
    XpSharedPtr<BfTransaction> selectionHistogramTransaction() const;
    // Waits at most 60 seconds for the slot's conversion, when it has one.
    void waitForConversion() const;

    // --- Parameters ---

    BfDevelopmentParameters& developmentParameters() { return m_parameters; }
    const BfDevelopmentParameters& developmentParameters() const { return m_parameters; }
    // A copy taken under the parameters' locks.
    void setDevelopmentParameters(const BfDevelopmentParameters& parameters) { m_parameters = parameters; }

private:
    struct Level {
        std::map<int32_t, XpSharedPtr<BfPixmap>> pixmaps; // by type code, ascending
        XpSize size;
        XpRect imageRect;
        int32_t margin = 0;
        XpRect maskRect;
    };
    using LevelMap = std::map<int32_t, Level>;

    // With m_levelLock held.
    const Level* findLevel(int32_t level) const;
    XpRect turnedRect(int32_t type, int32_t level, XpRect Level::*which, int32_t orientationIfMissing = 0) const;
    bool pixmapsOf(int32_t type, int32_t fromLevel, int32_t toLevel, const BfPixmap*& from, const BfPixmap*& to,
                   int32_t& fromMargin, int32_t& toMargin) const;
    std::vector<XpSharedPtr<BfPixmap>> allPixmaps() const;

    LevelMap m_levels;
    XpHistogram m_histograms[kHistogramCount];
    XpHistogram m_selectedHistograms[kHistogramCount];
    std::atomic<BfImage*> m_partner{nullptr};
    mutable std::mutex m_transactionLock; // guards the two pointers below
    XpSharedPtr<BfTransaction> m_conversion;
    XpSharedPtr<BfTransaction> m_selectionHistogram;
    BfDevelopmentParameters m_parameters;
    mutable XpCriticalSection m_levelLock;
    mutable XpCriticalSection m_histogramLock;
};
