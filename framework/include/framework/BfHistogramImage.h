#pragma once
// BfHistogramImage: the histograms of one document image drawn into a small
// display pixmap (32-bit blue-green-red-alpha): up to four channel curves
// (red, green, blue, luminance), each filled and outlined in its own colour
// and blended over white, with an optional dashed grid. The channel in
// front is drawn last and more opaque.
//
// Each drawing goes into a new pixmap, which then replaces the shown one
// under a short lock: a painter keeps the pixmap it got from pixmap() and
// never sees it change, while a dispatcher thread draws the next one. The
// settings (flags, channels, source) may be changed from any thread; a
// drawing uses the settings found when it starts. Drawings, clears and
// creations run one at a time.
//
// The histograms are read from the source document's image slot: those of
// the whole image or those of the selected area. Whoever calls draw holds
// the document's read lock, which keeps them stable.

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "imaging/XpHistogram.h"

class BfDocument;
class BfPixmapCache;
class XpHistogram;

class BfHistogramImage {
public:
    // Flags: what draw paints.
    static constexpr int32_t kOutline = 1;
    static constexpr int32_t kFill = 2;
    static constexpr int32_t kGrid = 4;
    // Channels.
    static constexpr int32_t kRed = 0;
    static constexpr int32_t kGreen = 1;
    static constexpr int32_t kBlue = 2;
    static constexpr int32_t kLuminance = 3;

    // No pixmap, all three flags, no channels, no source.
    BfHistogramImage();
    virtual ~BfHistogramImage();
    BfHistogramImage(const BfHistogramImage&) = delete;
    BfHistogramImage& operator=(const BfHistogramImage&) = delete;

    // Makes a cleared pixmap of the size in place of the present one: 0, or
    // the allocation's code (0x8401, 0x8102), which leaves no pixmap.
    XpResult create(int32_t width, int32_t height);
    bool hasPixmap() const;
    // The finished picture, for painting; never drawn into again. Empty
    // without one.
    XpSharedPtr<BfPixmapCache> pixmap() const;

    int32_t flags() const;
    void setFlags(int32_t flags);

    // Appends a visible channel at the back.
    void addChannel(int32_t channel, uint8_t red, uint8_t green, uint8_t blue);
    // Moves the channel to the front, the others keeping their order.
    void bringChannelToFront(int32_t channel);
    void setChannelVisible(int32_t channel, bool visible);

    // The document (kept alive while it is the source), its image slot
    // (0 or 1) and whether the selected area's histograms are drawn.
    void setSource(XpSharedPtr<BfDocument> document, int32_t imageIndex, bool selectedArea);
    XpSharedPtr<BfDocument> sourceDocument() const;
    int32_t sourceImageIndex() const;
    bool sourceSelectedArea() const;
    // Counts of the four channels to draw in place of a document's (a
    // picture that is no document, such as a preview); a document set
    // later takes their place again.
    void setSourceHistograms(const XpHistogram (&counts)[4]);

    // Replaces the picture by an empty one of the same size: white, with
    // the grid when its flag is set. Nothing without a pixmap.
    void clear();
    // Replaces the picture by the histograms of the source, the visible
    // channels from the back to the front. Nothing without a pixmap or
    // without a loaded source document or counts of its own. 0.
    int32_t draw();

private:
    struct Channel {
        bool visible;
        int32_t channel;
        uint8_t red, green, blue;
    };

    // A new white pixmap of the size, with the grid when flags ask for it;
    // empty, with the allocation's code in *result, when it cannot be made.
    static XpSharedPtr<BfPixmapCache> blankPixmap(int32_t width, int32_t height, int32_t flags, XpResult* result);
    static void drawChannel(BfPixmapCache& pixmap, const XpHistogram& histogram, const Channel& channel,
                            int32_t alpha, int32_t flags);
    void install(const XpSharedPtr<BfPixmapCache>& pixmap);

    // Serialises create, clear and draw.
    std::mutex m_drawLock;
    // Guards the members below; held only briefly.
    mutable std::mutex m_lock;
    XpSharedPtr<BfPixmapCache> m_pixmap;
    int32_t m_flags = kOutline | kFill | kGrid;
    std::vector<Channel> m_channels; // the front entry first
    XpSharedPtr<BfDocument> m_document;
    int32_t m_imageIndex = 0;
    bool m_selectedArea = false;
    // Counts given directly; used while there is no source document.
    bool m_ownCounts = false;
    XpHistogram m_counts[4];
};
