/*
 * Paints tiles, frames, badges and text into the bitmap of the screen. Callers work in units; the
 * fills and pictures are converted to pixels by toPixels, while text is handed on together with
 * the scale. drawTile combines these steps for one record and chooses between a state badge, a
 * picture and an empty frame. Without a screen that has pixels, the drawing calls return without
 * effect.
 */
#include "browser/BbUIDrawVisitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "browser/BbApplication.h"
#include "browser/BbBadgeManager.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIScreen.h"
#include "uikit/LfPixmapDraw.h"
#include "uikit/LfPixmapText.h"
#include "uikit/LfTextManager.h"

namespace browser {

namespace {

const XpColor kWhite(255, 255, 255);
const XpColor kBlack(0, 0, 0);
const XpColor kPlaceholderFrame(224, 223, 223);
const XpColor kFailedFrame(179, 179, 179);
constexpr int32_t kLargeTile = 160;
constexpr int32_t kStackTextHeight = 14;

// Distance of a corner badge from the edge, so that small tiles lose no room to it: 31 gives 0, 32
// gives 1 and 60 gives 2.
int32_t insetOf(int32_t extent)
{
    return extent < 32 ? 0 : (extent < 60 ? 1 : 2);
}

} // namespace

BbUIDrawVisitor::BbUIDrawVisitor()
{
    // Without an application there are no text and badge managers, so each use of the two pointers
    // tests them first.
    if (BbApplication* application = BbApplication::getInstance()) {
        m_texts = &application->getTextManager();
        m_badges = &application->getBadgeManager();
    }
}

XpColor BbUIDrawVisitor::blendOver(const XpColor& background, const XpColor& color, int32_t opacity)
{
    // Opacity counts in 256ths: over 0, a value of 200 becomes 100 at 128 and 199 at 255. Only 256
    // would give the colour exactly.
    auto mix = [opacity](int32_t bg, int32_t c) { return bg + (((c - bg) * opacity) >> 8); };
    return XpColor(mix(background.GetRed(), color.GetRed()), mix(background.GetGreen(), color.GetGreen()),
                   mix(background.GetBlue(), color.GetBlue()), mix(background.GetAlpha(), color.GetAlpha()));
}

bool BbUIDrawVisitor::isInClip(const BbUIObject& object) const
{
    // Goes by the previous level and bounds, the same level that drawTile paints with. An object
    // at level 0 is invisible and needs no drawing.
    return object.getPreviousDisplayLevel() > 0 && object.getPreviousBounds().Intersects(m_clipRect);
}

void BbUIDrawVisitor::clear()
{
    if (!m_screen || !m_screen->hasPixels())
        return;
    const XpColor& background = m_screen->getBackgroundColor();
    XpPixmapBgrBitmap& pixmap = *m_screen->getPixmap();
    // White has the same value in all three channels, so the plane can be filled bytewise in one
    // go, including the padding at the row ends.
    if (background.GetRed() == 255 && background.GetGreen() == 255 && background.GetBlue() == 255) {
        const XpPlaneBase* plane = pixmap.GetPlane(0);
        std::memset(plane->GetData(), 255, std::size_t(plane->GetStride()) * std::size_t(plane->GetHeight()));
        return;
    }
    // The size of the bitmap is already in pixels; fillRect would scale it a second time.
    fillPixels(XpRect(0, 0, pixmap.GetWidth(), pixmap.GetHeight()), background);
}

XpRect BbUIDrawVisitor::toPixels(const XpRect& rect) const
{
    const double scale = m_screen ? m_screen->getScale() : 1.0;
    if (scale == 1.0)
        return rect;
    // Each edge is rounded by itself and not the width, so that rectangles sharing an edge still
    // meet without a gap. At a scale of 1.5 an edge at 3 lands on 5 for both neighbours.
    auto at = [scale](int32_t v) { return int32_t(std::lround(v * scale)); };
    return XpRect(at(rect.left), at(rect.top), at(rect.right), at(rect.bottom));
}

void BbUIDrawVisitor::fillRect(const XpRect& rect, const XpColor& color)
{
    fillPixels(toPixels(rect), color);
}

void BbUIDrawVisitor::fillPixels(const XpRect& pixels, const XpColor& color)
{
    if (!m_screen || !m_screen->hasPixels())
        return;
    XpPixmapBgrBitmap& pixmap = *m_screen->getPixmap();
    XpRect area;
    // Cuts the area down to the bitmap, as the loops below write to the rows without any further
    // check.
    if (!area.Intersect(pixels, XpRect(0, 0, pixmap.GetWidth(), pixmap.GetHeight())))
        return;
    const auto blue = uint8_t(color.GetBlue()), green = uint8_t(color.GetGreen()), red = uint8_t(color.GetRed());
    for (int32_t y = area.top; y < area.bottom; ++y) {
        XpPixelBGR<uint8_t>* row = pixmap.GetPixelRow(y);
        for (int32_t x = area.left; x < area.right; ++x) {
            row[x].blue = blue;
            row[x].green = green;
            row[x].red = red;
        }
    }
}

void BbUIDrawVisitor::frameRect(const XpRect& rect, const XpColor& color)
{
    if (rect.IsEmpty())
        return;
    // The right and bottom edges lie just outside a rectangle, hence the -1: the frame is one unit
    // thick and stays within rect.
    fillRect(XpRect(rect.left, rect.top, rect.right, rect.top + 1), color);
    fillRect(XpRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), color);
    fillRect(XpRect(rect.left, rect.top, rect.left + 1, rect.bottom), color);
    fillRect(XpRect(rect.right - 1, rect.top, rect.right, rect.bottom), color);
}

void BbUIDrawVisitor::drawFrame(const XpRect& rect, const XpColor& fill, const XpColor& frame)
{
    frameRect(rect, frame);
    fillRect(XpRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1), fill);
}

void BbUIDrawVisitor::drawText(const XpString& text, const XpRect& rect, int32_t height, uint32_t flags,
                               const XpColor& color)
{
    if (!m_screen || !m_screen->hasPixels() || !m_texts)
        return;
    lfDrawTextOnPixmap(*m_texts, m_textOwner, *m_screen->getPixmap(), text, rect, height, color, flags,
                       m_screen->getScale());
}

void BbUIDrawVisitor::drawTextAt(const XpString& text, int32_t x, int32_t y, int32_t height, uint32_t flags,
                                 const XpColor& color)
{
    // The rectangle is only a point, so the text must not be clipped to it.
    drawText(text, XpRect(x, y, x, y), height, flags | LF_TEXT_NOCLIP, color);
}

void BbUIDrawVisitor::drawPixmap(const XpPixmapBase& pixmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !m_screen || !m_screen->hasPixels())
        return;
    XpPixmapBase& target = *m_screen->getPixmap();
    // Placed in the screen's pixels, so that a picture larger than its place
    // in units gives the screen all the pixels it has room for.
    const XpRect place = toPixels(XpRect(dx, dy, dx + dw, dy + dh));
    dx = place.left;
    dy = place.top;
    dw = place.Width();
    dh = place.Height();
    // Rounding can leave nothing of a small place: one unit at 0 becomes 0 pixels wide at a scale
    // of 0.4.
    if (dw <= 0 || dh <= 0)
        return;
    // Smoothing is used only when the picture is shrunk in both directions, judged by the size in
    // pixels after scaling.
    const bool smooth = m_smooth > 0 && dw < pixmap.GetWidth() && dh < pixmap.GetHeight();
    switch (pixmap.GetBitsPerPixel(0)) {
    case 32:
        (smooth ? lfDrawPixmap32Smooth : lfDrawPixmap32)(target, dx, dy, dw, dh, pixmap, sx, sy, sw, sh, opacity);
        break;
    case 24:
        (smooth ? lfDrawPixmap24Smooth : lfDrawPixmap24)(target, dx, dy, dw, dh, pixmap, sx, sy, sw, sh, opacity);
        break;
    // Pixmaps of other depths are not drawn.
    default:
        break;
    }
}

void BbUIDrawVisitor::drawPixmapAt(const XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t w, int32_t h,
                                   int32_t opacity)
{
    drawPixmap(pixmap, x, y, w, h, 0, 0, pixmap.GetWidth(), pixmap.GetHeight(), opacity);
}

void BbUIDrawVisitor::drawPixmapInRect(const XpPixmapBase& pixmap, const XpRect& rect, bool keepAspect,
                                       int32_t opacity)
{
    if (!keepAspect) {
        drawPixmapAt(pixmap, rect.left, rect.top, rect.Width(), rect.Height(), opacity);
        return;
    }
    int32_t fw = 0, fh = 0;
    xpFitSize(pixmap.GetWidth(), pixmap.GetHeight(), rect.Width(), rect.Height(), fw, fh);
    // Centres the fitted picture: 75 units in a width of 100 leave 12 on the left and 13 on the
    // right.
    drawPixmapAt(pixmap, rect.left + (rect.Width() - fw) / 2, rect.top + (rect.Height() - fh) / 2, fw, fh, opacity);
}

void BbUIDrawVisitor::drawCornerBadge(const XpSharedPtr<XpPixmapBase>& badge, int32_t right, int32_t bottom)
{
    // The given point is the lower right corner of the badge. It keeps its own size and full
    // opacity, even on a tile that is partly faded.
    if (badge)
        drawPixmapAt(*badge, right - badge->GetWidth(), bottom - badge->GetHeight(), badge->GetWidth(),
                     badge->GetHeight(), 255);
}

void BbUIDrawVisitor::drawTile(const BbUIObject& object, const XpRect& rect, bool showVersionStack)
{
    const auto* tile = dynamic_cast<const BbUIObjectContents*>(&object);
    if (!tile || !tile->getContents())
        return;
    const BbContents& contents = *tile->getContents();
    const int32_t opacity = object.getPreviousDisplayLevel();
    const int32_t w = rect.Width();
    const int32_t h = rect.Height();
    const int32_t version = object.getVersionIndex();
    // A corner badge needs 24 units both ways and 48 in at least one: 48 x 24 is enough, 40 x 40
    // is not.
    const bool cornerRoom = (w >= 48 || h >= 48) && w >= 24 && h >= 24;

    // A negative state replaces the picture by a badge in the middle of a frame. If there is no
    // badge for it, the tile stays blank without even a frame.
    if (contents.getVersionState(version) < 0) {
        const XpSharedPtr<XpPixmapBase> badge = m_badges ? m_badges->getStateBadge(contents)
                                                         : XpSharedPtr<XpPixmapBase>();
        if (!badge)
            return;
        const XpColor background = m_screen ? m_screen->getBackgroundColor() : kWhite;
        // drawFrame knows no opacity, so the colours are mixed with the background beforehand to
        // let the frame fade along with the badge.
        drawFrame(rect, blendOver(background, kWhite, opacity), blendOver(background, kFailedFrame, opacity));
        if (w <= 2 || h <= 2)
            return;
        const int32_t inset = insetOf(h);
        int32_t bw = badge->GetWidth(), bh = badge->GetHeight();
        // The badge is only ever reduced, to leave 2 units free on each side; a smaller one keeps
        // its size.
        if (bw > w - 4 || bh > h - 4)
            xpFitSize(badge->GetWidth(), badge->GetHeight(), w - 4, h - 4, bw, bh);
        drawPixmapAt(*badge, rect.left + (w - bw) / 2, rect.top + (h - bh) / 2, bw, bh, opacity);
        if (cornerRoom && m_badges)
            drawCornerBadge(m_badges->getCornerBadge(contents), rect.right - inset, rect.bottom - inset);
        return;
    }

    XpSharedPtr<XpPixmapBase> picture;
    // A version has only its thumbnail. For the item itself, a tile over 160 in either direction,
    // such as 200 x 120, prefers the large image, and a smaller one the thumbnail; each falls back
    // on the other.
    if (version != -1) {
        picture = contents.getThumbnail(version);
    } else if (w > kLargeTile || h > kLargeTile) {
        picture = contents.getLargeImage();
        if (!picture)
            picture = contents.getThumbnail(-1);
    } else {
        picture = contents.getThumbnail(-1);
        if (!picture)
            picture = contents.getLargeImage();
    }
    if (!picture) {
        drawFrame(rect, kWhite, kPlaceholderFrame);
        return;
    }
    if (w <= 2 || h <= 2)
        return;
    const int32_t inset = insetOf(std::min(w, h));
    int32_t fw = 0, fh = 0;
    xpFitSize(picture->GetWidth(), picture->GetHeight(), w, h, fw, fh);
    const int32_t x = rect.left + (w - fw) / 2;
    const int32_t y = rect.top + (h - fh) / 2;
    drawPixmapAt(*picture, x, y, fw, fh, opacity);

    const auto versions = static_cast<uint32_t>(contents.getVersionCount());
    if (showVersionStack && contents.getVersionPreviews() && versions > 1) {
        if (versions <= 99 && m_texts) {
            XpString count;
            count.Format(u"%d", int32_t(versions));
            const XpSize size = m_texts->measureText(count, kStackTextHeight);
            // The box is 4 units wider and 2 higher than the text, and the shrinking below takes
            // exactly that away again. A text of 12 x 14 gets a box of 16 x 16 in the upper right
            // corner of the picture.
            XpRect label(x + fw - size.x - 4, y, x + fw, y + size.y + 2);
            drawFrame(label, kBlack, kWhite);
            label.InflateEdges(-2, -1, -2, -1);
            drawText(count, label, kStackTextHeight, LF_TEXT_RIGHT, kWhite);
        }
        // The two strips suggest a second sheet behind the picture and meet at its lower right
        // corner, 4 units out in both directions. The pair for more than two versions ends 8 units
        // out. They are placed by the picture and not held within rect.
        fillRect(XpRect(XpPoint(x + 5, y + fh + 2), XpSize(fw - 1, 2)), kWhite);
        fillRect(XpRect(XpPoint(x + fw + 2, y + 5), XpSize(2, fh - 1)), kWhite);
        if (versions > 2) {
            fillRect(XpRect(XpPoint(x + 10, y + fh + 6), XpSize(fw - 2, 2)), kWhite);
            fillRect(XpRect(XpPoint(x + fw + 6, y + 10), XpSize(2, fh - 2)), kWhite);
        }
    }
    if (cornerRoom && m_badges)
        drawCornerBadge(m_badges->getCornerBadge(contents), x + fw - inset, y + fh - inset);
}

} // namespace browser
