/*
 * Paints histogram curves for several channels into a 32-bit pixmap and hands the finished picture
 * out through a shared pointer. draw() copies the settings under m_lock, paints a fresh picture
 * without that lock and then puts it in place with install(), so a caller still holding the
 * earlier picture sees it unchanged. m_drawLock lets one of create(), clear() and draw() run at a
 * time and is taken before m_lock. The counts come from a document's image or from histograms
 * handed in, whichever source was set last. create() has to succeed first, because draw() and
 * clear() take their size from the picture already there.
 */
#include "framework/BfHistogramImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapCache.h"
#include "imaging/XpHistogram.h"
#include "imaging/XpPixmap.h"

namespace {

struct Colour {
    uint8_t red, green, blue;
};

// The pixel rows of a 32-bit pixmap, blue-green-red-alpha; every access is
// bounds-checked, so lines on tiny pixmaps simply fall outside.
class Canvas {
public:
    // Anything but a 32-bit plane with data leaves the canvas invalid with zero size, and then
    // at() refuses every pixel and drawing does nothing. The plane pointer is borrowed, so the
    // pixmap must outlive the canvas.
    explicit Canvas(const BfPixmapCache& pixmap)
    {
        const XpPixmapBase* storage = pixmap.pixels();
        const XpPlaneBase* plane = storage ? storage->GetPlane(0) : nullptr;
        if (plane && plane->GetData() && plane->GetBitsPerPixel() == 32) {
            m_plane = plane;
            m_width = plane->GetWidth();
            m_height = plane->GetHeight();
        }
    }

    bool isValid() const { return m_plane != nullptr; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    void fillWhite()
    {
        // Going through GetRow for each row assumes nothing about the distance between rows. The
        // value 255 in all four bytes is opaque white.
        for (int32_t y = 0; y < m_height; ++y)
            std::memset(m_plane->GetRow(y), 255, static_cast<size_t>(m_width) * 4);
    }

    void set(int32_t x, int32_t y, Colour c)
    {
        if (uint8_t* p = at(x, y)) {
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
            p[3] = 255;
        }
    }

    // old + ((target - old) x alpha) >> 8 per colour byte (an arithmetic
    // shift: darker targets round down), opaque afterwards.
    void blend(int32_t x, int32_t y, Colour c, int32_t alpha)
    {
        if (uint8_t* p = at(x, y)) {
            p[0] = mix(p[0], c.blue, alpha);
            p[1] = mix(p[1], c.green, alpha);
            p[2] = mix(p[2], c.red, alpha);
            p[3] = 255;
        }
    }

private:
    // The subtraction needs the signed type, as a darker target gives a negative difference. With
    // old 255, target 0 and alpha 128 the product is -32640, shifted to -128, so the result is
    // 127. For alpha from 0 to 256 the result stays between old and target, and only 256 is sure
    // to reach the target.
    static uint8_t mix(uint8_t old, uint8_t target, int32_t alpha)
    {
        return static_cast<uint8_t>(old + (((static_cast<int32_t>(target) - old) * alpha) >> 8));
    }

    uint8_t* at(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return nullptr;
        return m_plane->GetRow(y) + static_cast<ptrdiff_t>(x) * 4;
    }

    const XpPlaneBase* m_plane = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

enum class Stroke { solid, dashed };

// Steps along the major axis (x on a tie) from the smaller to the larger
// coordinate, leaving out the end point with the larger one, with a
// midpoint error term for the minor axis. A line of one point sets it
// opaque. Solid lines blend every pixel at alpha; dashed ones set pixels
// 3-6, 11-14, ... of the line.
void drawLine(Canvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour c, Stroke stroke,
              int32_t alpha)
{
    if (x0 == x1 && y0 == y1) {
        canvas.set(x0, y0, c);
        return;
    }
    const bool alongX = std::abs(x1 - x0) >= std::abs(y1 - y0);
    int32_t major0 = alongX ? x0 : y0, major1 = alongX ? x1 : y1;
    int32_t minor0 = alongX ? y0 : x0, minor1 = alongX ? y1 : x1;
    // Both pairs are swapped together so that each end point keeps its own coordinates. The end
    // left out therefore depends on the coordinates, not on the order in which the caller gave the
    // points.
    if (major0 > major1) {
        std::swap(major0, major1);
        std::swap(minor0, minor1);
    }
    const int32_t majorDelta = major1 - major0;
    const int32_t minorDelta = std::abs(minor1 - minor0);
    const int32_t minorStep = minor1 >= minor0 ? 1 : -1;
    // Starting at half the major distance centres the minor steps. From (0,0) to (4,2) the error
    // starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
    int32_t error = majorDelta / 2;
    int32_t minor = minor0;
    int32_t counter = 0;
    for (int32_t major = major0; major < major1; ++major, ++counter) {
        const int32_t x = alongX ? major : minor;
        const int32_t y = alongX ? minor : major;
        if (stroke == Stroke::solid)
            canvas.blend(x, y, c, alpha);
        else if (((counter + 1) & 4) != 0)
            canvas.set(x, y, c);
        // The minor distance is at most the major one, so a single correction brings the error
        // back to zero or above.
        error -= minorDelta;
        if (error < 0) {
            minor += minorStep;
            error += majorDelta;
        }
    }
}

} // namespace

BfHistogramImage::BfHistogramImage() = default;

BfHistogramImage::~BfHistogramImage() = default;

// Works on its arguments alone and takes no lock. On failure it returns a null pointer, with the
// reason in result if the caller passed one.
XpSharedPtr<BfPixmapCache> BfHistogramImage::blankPixmap(int32_t width, int32_t height, int32_t flags,
                                                          XpResult* result)
{
    XpSharedPtr<BfPixmapCache> pixmap;
    // Starts as a failure, so that an exception from new or from allocate() leaves the right code
    // behind.
    XpResult allocated = XP_E_OUT_OF_MEMORY;
    try {
        pixmap.reset(new BfPixmapCache(6));
        allocated = pixmap->allocate(width, height);
    } catch (const std::bad_alloc&) {
    }
    // An allocation that reports success but has no usable 32-bit plane counts as failed, so
    // whoever gets a pixmap from here can draw on it.
    if (allocated == XP_OK && !Canvas(*pixmap).isValid())
        allocated = XP_E_OUT_OF_MEMORY;
    if (result)
        *result = allocated;
    if (allocated != XP_OK)
        return XpSharedPtr<BfPixmapCache>();
    Canvas canvas(*pixmap);
    canvas.fillWhite();
    if (flags & kGrid) {
        const Colour grey{200, 200, 200};
        const int32_t w = canvas.width();
        const int32_t h = canvas.height();
        for (int32_t k = 1; k <= 3; ++k) {
            // The vertical lines divide the columns between the one-pixel side borders: a width of
            // 258 gives x = 65, 129 and 193. Dashed lines set their pixels opaque, so the alpha
            // passed along has no effect on them.
            const int32_t x = k * (w - 2) / 4 + 1;
            drawLine(canvas, x, 0, x, h - 1, grey, Stroke::dashed, 255);
            const int32_t y = k * h / 4;
            drawLine(canvas, 0, y, w - 3, y, grey, Stroke::dashed, 255);
        }
    }
    return pixmap;
}

void BfHistogramImage::drawChannel(BfPixmapCache& pixmap, const XpHistogram& histogram, const Channel& channel,
                                   int32_t alpha, int32_t flags)
{
    Canvas canvas(pixmap);
    const int32_t w = canvas.width();
    const int32_t h = canvas.height();
    // One pixel column at each side is kept free of the fill.
    const int32_t columns = w - 2;
    if (!canvas.isValid() || columns <= 0)
        return;

    const uint32_t total = histogram.Sum(0, XpHistogram::kBins);
    // The count that reaches the top row grows with the square root of the total, so one tall bin
    // does not flatten the rest. A total of 10000 gives 3 x 100 - 1 = 299.
    const int64_t top = std::max<int64_t>(3 * static_cast<int64_t>(std::sqrt(static_cast<double>(total))), 1) - 1;
    // An empty histogram ends here, which also keeps rowOf from dividing by zero.
    if (top <= 0)
        return;

    std::vector<uint32_t> largest(static_cast<size_t>(columns), 0);
    std::vector<bool> hasBin(static_cast<size_t>(columns), false);
    for (uint32_t bin = 0; bin < XpHistogram::kBins; ++bin) {
        // With 128 columns, bins 0 and 1 share column 0 and bin 255 lands in column 127, so the
        // index stays below the column count. The largest count of the shared bins is kept, so a
        // narrow peak survives on a small picture.
        const size_t column = static_cast<size_t>(static_cast<uint64_t>(bin) * static_cast<uint32_t>(columns) / 256);
        largest[column] = std::max(largest[column], histogram[bin]);
        hasBin[column] = true;
    }
    // Wider than the bins (a palette at twice the scale), a column between
    // two bins' columns shows the bin under it, not a gap.
    for (int32_t column = 0; column < columns; ++column)
        if (!hasBin[static_cast<size_t>(column)])
            largest[static_cast<size_t>(column)] =
                histogram[static_cast<uint32_t>(static_cast<uint64_t>(column) * 256 / static_cast<uint32_t>(columns))];
    // Row of a column's top; counts above the top give negative rows.
    const auto rowOf = [&](int32_t column) {
        // A count of zero gives row h, just below the picture. With h 100, top 299 and a count of
        // 150 the row is 100 x 149 / 299 = 49.
        return static_cast<int32_t>(static_cast<int64_t>(h) * (top - largest[static_cast<size_t>(column)]) / top);
    };

    const Colour c{channel.red, channel.green, channel.blue};
    if (flags & kFill) {
        for (int32_t column = 0; column < columns; ++column) {
            // Counts above the top start at row 0 instead of a negative row. An empty column
            // starts at h and paints nothing.
            for (int32_t y = std::max(rowOf(column), 0); y < h; ++y)
                canvas.blend(column + 1, y, c, alpha);
        }
    }
    if (flags & kOutline) {
        // The outline rises from the bottom row and joins each column to the height of the one
        // before with a vertical line. Where two heights are equal, drawLine() gets a single point
        // and sets it opaque whatever the alpha.
        int32_t previous = h - 1;
        for (int32_t column = 1; column < columns; ++column) {
            // The upper limit matters for empty columns, whose row h lies outside the picture.
            const int32_t row = std::clamp(rowOf(column), 0, h - 1);
            drawLine(canvas, column, previous, column, row, c, Stroke::solid, alpha);
            previous = row;
        }
    }
}

void BfHistogramImage::install(const XpSharedPtr<BfPixmapCache>& pixmap)
{
    XpSharedPtr<BfPixmapCache> old;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        old = m_pixmap;
        m_pixmap = pixmap;
    }
    // The old picture goes, outside the lock, when its last painter is done.
}

XpResult BfHistogramImage::create(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> drawing(m_drawLock);
    XpResult result = XP_OK;
    // flags() and install() each take m_lock themselves, and a std::mutex cannot be locked twice
    // by one thread, so m_lock must not be held here. When the allocation fails a null pointer is
    // installed: the former picture goes too, and draw() does nothing until a later create()
    // succeeds.
    install(blankPixmap(width, height, flags(), &result));
    return result;
}

bool BfHistogramImage::hasPixmap() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pixmap && m_pixmap->pixels() && m_pixmap->width() > 0;
}

XpSharedPtr<BfPixmapCache> BfHistogramImage::pixmap() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pixmap;
}

int32_t BfHistogramImage::flags() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_flags;
}

void BfHistogramImage::setFlags(int32_t flags)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_flags = flags;
}

// New entries go to the back of the list, which draw() paints first and later ones cover.
// Duplicate numbers are not refused; the methods that look up a channel act on the first entry
// that matches.
void BfHistogramImage::addChannel(int32_t channel, uint8_t red, uint8_t green, uint8_t blue)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_channels.push_back(Channel{true, channel, red, green, blue});
}

void BfHistogramImage::bringChannelToFront(int32_t channel)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = std::find_if(m_channels.begin(), m_channels.end(),
                                    [channel](const Channel& entry) { return entry.channel == channel; });
    // The entries in front of the found one move back by one and keep their order: 0, 1, 2 becomes
    // 2, 0, 1 when 2 is brought forward. An unknown channel changes nothing.
    if (found != m_channels.end())
        std::rotate(m_channels.begin(), found, found + 1);
}

void BfHistogramImage::setChannelVisible(int32_t channel, bool visible)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (Channel& entry : m_channels) {
        if (entry.channel == channel) {
            entry.visible = visible;
            return;
        }
    }
}

void BfHistogramImage::setSource(XpSharedPtr<BfDocument> document, int32_t imageIndex, bool selectedArea)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_document.swap(document);
        // The histograms handed in earlier stay stored but are no longer used.
        m_ownCounts = false;
        m_imageIndex = imageIndex;
        m_selectedArea = selectedArea;
    }
    // The previous source is let go here, outside the lock.
}

void BfHistogramImage::setSourceHistograms(const XpHistogram (&counts)[4])
{
    XpSharedPtr<BfDocument> previous;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int32_t c = 0; c < 4; ++c)
            m_counts[c] = counts[c];
        m_ownCounts = true;
        // The document has to go, since draw() uses the stored counts only when there is none. It
        // ends up in previous, which is destroyed after the guard.
        m_document.swap(previous);
    }
}

XpSharedPtr<BfDocument> BfHistogramImage::sourceDocument() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_document;
}

int32_t BfHistogramImage::sourceImageIndex() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageIndex;
}

bool BfHistogramImage::sourceSelectedArea() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_selectedArea;
}

void BfHistogramImage::clear()
{
    std::lock_guard<std::mutex> drawing(m_drawLock);
    const XpSharedPtr<BfPixmapCache> shown = pixmap();
    if (!shown || !shown->pixels())
        return;
    // Only the picture is blanked; channels and source stay, so the next draw() shows the curves
    // again. If no blank picture can be made, the old one stays.
    if (XpSharedPtr<BfPixmapCache> blank = blankPixmap(shown->width(), shown->height(), flags(), nullptr))
        install(blank);
}

// Returns 0 on every path, so the result does not tell whether a new picture was installed.
int32_t BfHistogramImage::draw()
{
    std::lock_guard<std::mutex> drawing(m_drawLock);
    XpSharedPtr<BfPixmapCache> shown;
    XpSharedPtr<BfDocument> document;
    std::vector<Channel> channels;
    int32_t flags, imageIndex;
    bool selectedArea;
    bool ownCounts;
    XpHistogram histograms[BfImage::kHistogramCount];
    {
        // Everything is copied in one hold of the lock, so the settings belong together and
        // setters need not wait for the painting.
        std::lock_guard<std::mutex> guard(m_lock);
        shown = m_pixmap;
        document = m_document;
        channels = m_channels;
        flags = m_flags;
        imageIndex = m_imageIndex;
        selectedArea = m_selectedArea;
        ownCounts = m_ownCounts && !document;
        if (ownCounts) {
            for (int32_t c = 0; c < BfImage::kHistogramCount; ++c)
                histograms[c] = m_counts[c];
        }
    }
    // With nothing to draw from, the present picture is left as it is.
    if (!shown || !shown->pixels() || (!ownCounts && (!document || !document->isLoaded())))
        return 0;
    XpSharedPtr<BfPixmapCache> picture = blankPixmap(shown->width(), shown->height(), flags, nullptr);
    if (!picture)
        return 0;

    if (!ownCounts) {
        // The local shared pointer keeps the document, and so this reference, alive even if
        // setSource() replaces the source meanwhile.
        const BfImage& image = document->image(imageIndex);
        if (selectedArea)
            image.copySelectedHistograms(histograms);
        else
            image.copyHistograms(histograms);
    }

    const auto front = std::find_if(channels.begin(), channels.end(), [](const Channel& c) { return c.visible; });
    // Painting runs from the back of the list to its start, so the front channel lies on top.
    for (auto entry = channels.rbegin(); entry != channels.rend(); ++entry) {
        if (!entry->visible)
            continue;
        // base() of a reverse iterator points one past its element, hence the step back before
        // comparing. The front visible channel is blended at about half strength, the others at a
        // quarter.
        const int32_t alpha = (entry.base() - 1) == front ? 128 : 64;
        // The mask keeps the index within 0 to 3, so channel 5 would read histogram 1.
        drawChannel(*picture, histograms[entry->channel & 3], *entry, alpha, flags);
    }
    install(picture);
    return 0;
}
