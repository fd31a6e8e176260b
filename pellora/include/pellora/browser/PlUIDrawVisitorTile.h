#pragma once
// PlUIDrawVisitorTile: pellora's tile painter.
//
// Pass 0 draws the group headers (a grey line and the label with the number
// of tiles shown, the label shortened when both do not fit); pass 1 draws
// the tiles: the stacked backdrop of a RAW file's versions, the selection
// fill, the black frame of a tile that a preview pane shows, the browser
// library's tile picture, and below it the name (or "Version N"), the
// shooting date and five rating marks, followed by an orange box when the
// rating lives in the workspace only (its file has no place for it, or
// could not take it: PlDatabaseAccessor::isRatingInWorkspaceOnly).
//
// The rating marks are two small bitmaps shipped in the folder "bitmaps"
// beside the program ("RateStarSmall.bmp", "RateDotSmall.bmp"); a missing
// bitmap leaves its marks out.
//
// A painter exists for one drawing, under the view's and the style's locks.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "browser/BbContentsToString.h"
#include "browser/BbUIDrawVisitor.h"
// The folder of the rating bitmaps (plSetBitmapFolder, loadTileBitmap).
#include "pellora/common/PlBitmapFolder.h"

class XpPixmapBase;
class LfTextManager;

namespace browser {
class BbBadgeManager;
class BbUIObjectContents;
}

namespace pellora {

class PlUIStyleContents;

// The rating row of a tile with these bounds.
XpRect ratingRect(const XpRect& tile);
// The mark (0 to 4) under a horizontal position of that row; -1 left of it.
int32_t ratingIndexAt(const XpRect& tile, int32_t x);

class PlUIDrawVisitorTile : public browser::BbUIDrawVisitor {
public:
    // With the browser application's caption texts and badges.
    PlUIDrawVisitorTile(int32_t mode, const PlUIStyleContents* style);
    // With others (tests).
    PlUIDrawVisitorTile(int32_t mode, const PlUIStyleContents* style, LfTextManager* texts,
                        browser::BbBadgeManager* badges);
    ~PlUIDrawVisitorTile() override;

    void setShowVersionBadge(bool show) { m_showVersionBadge = show; }
    void setShowName(bool show) { m_showName = show; }
    void setShowDate(bool show) { m_showDate = show; }
    void setShowRating(bool show) { m_showRating = show; }

    // The text owner of the style type, its shortened texts forgotten.
    void resetTextOwner(int32_t styleType);

    void visitGroup(browser::BbUIObject* object) override;
    void visitContents(browser::BbUIObject* object) override;
    void visitComposite(browser::BbUIObject*) override {}
    void visitDefault(browser::BbUIObject*) override {}

    // The caption's date text: a date in the files' own form
    // ("2007:05:03 10:20:30") in the form of the tiles' shooting dates; any
    // other text with every ':' of its date part (before the first blank)
    // made a '/'.
    static XpString formatDateText(const XpString& text);
    // The date line as it fits `room` pixels (`width` measures a text):
    // whole, else without its seconds, else its date alone; a line that
    // does not fit even so is the date, which the drawing shortens.
    static XpString fitDateLine(const XpString& line, int32_t room,
                                const std::function<int32_t(const XpString&)>& width);
    // The caption's first line: "Version N" for a version from the second
    // on, else the record's name.
    XpString nameLine(const browser::BbUIObjectContents& tile) const;
    // The caption's second line: the version's date, else the shooting date.
    XpString dateLine(browser::BbUIObjectContents& tile) const;
    // All a tile with these bounds draws: its picture, the rows below it
    // (name, date, rating) and a version stack's backdrop.
    static XpRect drawnExtent(const XpRect& bounds);
    // Where a tile with these bounds draws the mark of a rating that lives
    // in the workspace only.
    static XpRect workspaceOnlyMarkRect(const XpRect& bounds);

private:
    void init();
    void drawHeader(browser::BbUIObject& header);
    void drawContents(browser::BbUIObject& tile);
    void drawRating(const XpRect& bounds, int32_t rating);
    void drawWorkspaceOnlyMark(const XpRect& bounds);

    const int32_t m_mode;
    const PlUIStyleContents* const m_style;
    std::unique_ptr<browser::BbContentsToString::IConverter> m_nameText;
    std::unique_ptr<browser::BbContentsToString::IConverter> m_dateText;
    bool m_showVersionBadge = false;
    bool m_showName = true;
    bool m_showDate = true;
    bool m_showRating = true;
};

} // namespace pellora
