#include "pellora/browser/PlUIDrawVisitorTile.h"

#include <mutex>

#include "base/XpDateTime.h"
#include "browser/BbApplication.h"
#include "browser/BbContents.h"
#include "browser/BbContentsProperty.h"
#include "browser/BbCore.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIScreen.h"
#include "browser/XfApplication.h"
#include "imaging/XpBitmap.h"
#include "pellora/common/PlBitmapFolder.h"
#include "pellora/common/PlFramework.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "uikit/LfTextManager.h"

using namespace browser;

namespace pellora {

namespace {

const XpColor kWhite(255, 255, 255);
const XpColor kBlack(0, 0, 0);
const XpColor kSelection(0, 133, 208);
const XpColor kCurrentShade(153, 153, 153);
const XpColor kOtherShade(204, 204, 204);
const XpColor kHeaderLine(191, 191, 191);
// The mark of a rating that lives in the workspace only: an orange box
// right of the rating marks, hollow but for its middle, so that it reads
// apart from the stars and the dots.
const XpColor kWorkspaceOnlyMark(230, 120, 0);

constexpr int32_t kHeaderTextHeight = 18;
constexpr int32_t kCaptionTextHeight = 10;
constexpr uint32_t kCaptionTextFlags = LF_TEXT_SHORTEN | LF_TEXT_VCENTER;
constexpr int32_t kMarkSize = 10;
constexpr int32_t kMarkStep = 14;
constexpr int32_t kMarks = 5;
// The backdrop of a version stack: as far below the tile as its caption
// rows reach, and that much beyond it towards its neighbours.
constexpr int32_t kStackBelow = 48;
constexpr int32_t kStackReach = 5;

// The rating bitmaps, read once for the run and again when the folder of
// the bitmaps is set.
struct BitmapCache {
    std::mutex lock;
    bool loaded = false;
    uint64_t folderChanges = 0;
    std::shared_ptr<XpPixmapBase> star;
    std::shared_ptr<XpPixmapBase> dot;
};

BitmapCache& bitmapCache()
{
    static BitmapCache cache;
    return cache;
}

void ratingBitmaps(std::shared_ptr<XpPixmapBase>* star, std::shared_ptr<XpPixmapBase>* dot)
{
    BitmapCache& cache = bitmapCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const uint64_t changes = plBitmapFolderChanges();
    if (!cache.loaded || cache.folderChanges != changes) {
        const XpString folder = plBitmapFolder();
        cache.star = plLoadBitmap(folder, u"RateStarSmall");
        cache.dot = plLoadBitmap(folder, u"RateDotSmall");
        cache.loaded = true;
        cache.folderChanges = changes;
    }
    *star = cache.star;
    *dot = cache.dot;
}

// Whether the workspace's accessor holds the record's rating for it alone.
bool ratingInWorkspaceOnly(const BbContents& contents)
{
    BbCore* core = BbApplication::getInstanceCore();
    const auto* accessor = core ? dynamic_cast<const PlDatabaseAccessor*>(core->getDatabaseAccessor()) : nullptr;
    return accessor && accessor->isRatingInWorkspaceOnly(contents);
}

// The format of a header's count, built on first use.
const XpString& countFormat()
{
    static const XpString format = XpString(u" - ") + getBrowserString(u"I/Strings/MediaFilesCount");
    return format;
}

} // namespace

XpRect ratingRect(const XpRect& tile)
{
    return XpRect(tile.left + 4, tile.bottom + 30, tile.left + 70, tile.bottom + 42);
}

int32_t ratingIndexAt(const XpRect& tile, int32_t x)
{
    const int32_t centre = (tile.left + 4 + tile.left + 70) / 2;
    const int32_t index = (x - centre + 35) / kMarkStep;
    if (index < 0)
        return -1;
    return index > 4 ? 4 : index;
}

PlUIDrawVisitorTile::PlUIDrawVisitorTile(int32_t mode, const PlUIStyleContents* style)
    : m_mode(mode), m_style(style)
{
    init();
}

PlUIDrawVisitorTile::PlUIDrawVisitorTile(int32_t mode, const PlUIStyleContents* style, LfTextManager* texts,
                                         BbBadgeManager* badges)
    : BbUIDrawVisitor(texts, badges), m_mode(mode), m_style(style)
{
    init();
}

PlUIDrawVisitorTile::~PlUIDrawVisitorTile() = default;

void PlUIDrawVisitorTile::init()
{
    m_nameText = BbContentsToString::createConverter(bbPropertyDisplayName, 1);
    m_dateText = BbContentsToString::createConverter(bbPropertyDateTimeOriginal, 1);
}

void PlUIDrawVisitorTile::resetTextOwner(int32_t styleType)
{
    if (LfTextManager* texts = textManager())
        setTextOwner(texts->resetOwner(styleType));
}

XpString PlUIDrawVisitorTile::formatDateText(const XpString& text)
{
    if (text.IsEmpty())
        return text;
    // A date in the files' own form (a version's stored date): shown as
    // every other tile's date is, in the user's form.
    XpDateTime when;
    if (when.Parse(text) && when.IsValid())
        return text.FindChar(u' ') < 0 ? when.FormatDate(0) : when.Format(0, 2, false);
    const int32_t blank = text.FindChar(u' ');
    XpString date = blank < 0 ? text : text.Left(blank);
    date.Replace(u":", u"/");
    return blank < 0 ? date : date + text.Mid(blank);
}

XpString PlUIDrawVisitorTile::fitDateLine(const XpString& line, int32_t room,
                                          const std::function<int32_t(const XpString&)>& width)
{
    if (line.IsEmpty() || width(line) <= room)
        return line;
    const int32_t blank = line.FindChar(u' ');
    if (blank < 0)
        return line;
    // The time's fields: hours, minutes and perhaps seconds, with whatever
    // follows them (" PM").
    const XpString date = line.Left(blank);
    XpString time = line.Mid(blank);
    const int32_t first = time.FindChar(u':');
    const int32_t second = first < 0 ? -1 : time.Mid(first + 1).FindChar(u':');
    if (second >= 0) {
        int32_t end = first + 1 + second + 1;
        while (end < time.GetLength() && time[end] >= u'0' && time[end] <= u'9')
            ++end;
        const XpString shorter = date + time.Left(first + 1 + second) + time.Mid(end);
        if (width(shorter) <= room)
            return shorter;
    }
    return date;
}

XpString PlUIDrawVisitorTile::nameLine(const BbUIObjectContents& tile) const
{
    const int32_t version = tile.getVersionIndex();
    if (version >= 1)
        return formatLocalizedString(u"Strings/VersionStack/VersionN", version);
    return m_nameText && tile.getContents() ? m_nameText->convert(*tile.getContents()) : XpString();
}

XpString PlUIDrawVisitorTile::dateLine(BbUIObjectContents& tile) const
{
    XpString date = tile.getVersionDateText();
    if (date.IsEmpty() && m_dateText && tile.getContents())
        date = m_dateText->convert(*tile.getContents());
    return formatDateText(date);
}

void PlUIDrawVisitorTile::visitGroup(BbUIObject* object)
{
    if (getPass() == 0 && object && isInClip(*object))
        drawHeader(*object);
}

XpRect PlUIDrawVisitorTile::drawnExtent(const XpRect& bounds)
{
    // The caption rows and the rating row below the tile, and the backdrop
    // of a version stack, which reaches a little further every way.
    XpRect extent = bounds;
    extent.InflateEdges(kStackReach, kStackReach, kStackReach, kStackBelow + kStackReach);
    return extent;
}

void PlUIDrawVisitorTile::visitContents(BbUIObject* object)
{
    // A tile whose picture lies out of the clip may still have rows in it
    // (a view scrolled to just below a row of pictures): those are drawn.
    if (getPass() == 1 && object && object->getPreviousDisplayLevel() > 0 &&
        drawnExtent(object->getPreviousBounds()).Intersects(getClipRect()))
        drawContents(*object);
}

void PlUIDrawVisitorTile::drawHeader(BbUIObject& object)
{
    auto* header = dynamic_cast<BbUIObjectGroup*>(&object);
    if (!header)
        return;
    XpRect r = object.getPreviousBounds();
    const int32_t level = object.getPreviousDisplayLevel();
    const XpColor background = getScreen() ? getScreen()->getBackgroundColor() : kWhite;
    fillRect(XpRect(r.left, r.bottom - 5, r.right, r.bottom - 4), blendOver(background, kHeaderLine, level));
    r.Inflate(-8, -8);

    LfTextManager* texts = textManager();
    if (!texts)
        return;
    const XpString& label = header->getLabel();
    // The number goes in place of "%d": a table's text never reaches a
    // formatting call.
    XpString number;
    number.Format(u"%d", header->getShownCount());
    XpString count = countFormat();
    count.Replace(u"%d", number.GetString());
    const XpSize labelSize = texts->measureText(label, kHeaderTextHeight);
    const XpSize countSize = texts->measureText(count, kHeaderTextHeight);
    const XpColor color = blendOver(background, kBlack, level);
    const int32_t y = r.top + (r.Height() - labelSize.y) / 2;
    if (labelSize.x + countSize.x > r.Width()) {
        drawText(label, XpRect(r.left, y, r.right - countSize.x, y + labelSize.y), kHeaderTextHeight,
                 LF_TEXT_SHORTEN, color);
        drawTextAt(count, r.right - countSize.x, y, kHeaderTextHeight, 0, color);
    } else {
        drawTextAt(label, r.left, y, kHeaderTextHeight, 0, color);
        drawTextAt(count, r.left + labelSize.x, y, kHeaderTextHeight, 0, color);
    }
}

void PlUIDrawVisitorTile::drawContents(BbUIObject& object)
{
    auto* tile = dynamic_cast<BbUIObjectContents*>(&object);
    if (!tile || !tile->getContents())
        return;
    const BbContents& contents = *tile->getContents();
    const XpRect committed = object.getPreviousBounds();
    XpRect b = committed;
    XpRect caption = committed;
    b.Inflate(-1, -1);
    XpColor tileColor = kWhite;

    // The backdrop that stacks a RAW file's versions: the item and every
    // version but the first reach under the previous tile, and all but the
    // last under the next one.
    if (contents.hasVersionStack()) {
        XpRect stack = b;
        stack.bottom += kStackBelow;
        const int32_t v = object.getVersionIndex();
        const int32_t n = contents.getVersionCount();
        if (m_mode == kPlModeColumn) {
            if (v != 0)
                stack.top -= kStackReach;
            if (v != n - 1)
                stack.bottom += kStackReach;
        } else {
            if (v != 0)
                stack.left -= kStackReach;
            if (v != n - 1)
                stack.right += kStackReach;
        }
        if (n != 0) {
            tileColor = (v == -1 || v == contents.getCurrentVersion()) ? kCurrentShade : kOtherShade;
            fillRect(stack, tileColor);
        }
    }
    if (object.isSelected())
        fillRect(b, kSelection);
    b.Inflate(-4, -4);
    if (m_style && m_style->isInPreview(object))
        frameRect(b, kBlack);
    b.Inflate(-1, -1);
    fillRect(b, tileColor);
    b.Inflate(-8, -8);
    drawTile(object, b, m_showVersionBadge);

    caption.InflateEdges(-4, 0, -4, 0);
    auto nextLine = [&caption] {
        caption.top = caption.bottom + 2;
        caption.bottom = caption.top + 12;
    };
    if (m_showName) {
        nextLine();
        drawText(nameLine(*tile), caption, kCaptionTextHeight, kCaptionTextFlags, kBlack);
    }
    if (m_showDate) {
        nextLine();
        // Cut, when it must be, where a field ends: a date, not "07:…".
        LfTextManager* texts = textManager();
        const XpString line = dateLine(*tile);
        const XpString fitted =
            texts ? fitDateLine(line, caption.Width(),
                                [texts](const XpString& text) { return texts->measureText(text, kCaptionTextHeight).x; })
                  : line;
        drawText(fitted, caption, kCaptionTextHeight, kCaptionTextFlags, kBlack);
    }
    if (m_showRating) {
        drawRating(committed, contents.getRating());
        if (contents.getRating() != kBbRatingUnread && ratingInWorkspaceOnly(contents))
            drawWorkspaceOnlyMark(committed);
        caption.bottom += 14;
    }
}

XpRect PlUIDrawVisitorTile::workspaceOnlyMarkRect(const XpRect& tile)
{
    const int32_t left = tile.left + 4 + kMarkStep * kMarks + 2;
    return XpRect(left, tile.bottom + 31, left + kMarkSize, tile.bottom + 31 + kMarkSize);
}

void PlUIDrawVisitorTile::drawWorkspaceOnlyMark(const XpRect& bounds)
{
    const XpRect mark = workspaceOnlyMarkRect(bounds);
    // Left out where the tile is too narrow for it.
    if (mark.right > bounds.right)
        return;
    frameRect(mark, kWorkspaceOnlyMark);
    XpRect middle = mark;
    middle.Inflate(-3, -3);
    fillRect(middle, kWorkspaceOnlyMark);
}

void PlUIDrawVisitorTile::drawRating(const XpRect& bounds, int32_t rating)
{
    std::shared_ptr<XpPixmapBase> star;
    std::shared_ptr<XpPixmapBase> dot;
    ratingBitmaps(&star, &dot);
    const int32_t stars = (rating >= 0 && rating <= 4) ? rating + 1 : 0;
    for (int32_t k = 0; k < kMarks; ++k) {
        const std::shared_ptr<XpPixmapBase>& mark = k < stars ? star : dot;
        if (mark)
            drawPixmapAt(*mark, bounds.left + 4 + kMarkStep * k, bounds.bottom + 31, kMarkSize, kMarkSize, 255);
    }
}

} // namespace pellora
