/*
 * Arranges a browser view with its title, filter, counter and version buttons (the strip) and up
 * to four preview panes with their bars in one nested table. arrangementCode folds the layout and
 * thumbnail modes into a code from 0 to 3, and the table builders, the least-size rules and the
 * splitter's mouse handling branch on it. A splitter drag goes to thumbnailSize, whose links clamp
 * the size and then resize the strip's division in place. Crossing the collapse limit flips
 * thumbnailCollapsed, and that rebuilds the table. The constructor binds the values and creates
 * the bars before the first rebuildLayout, which reads both.
 */
#include "pellora/app/RootPanel.h"

#include <algorithm>
#include <utility>

#include "pellora/common/PlFramework.h"
#include "pellora/common/PlSystemColors.h"
#include "uikit/LfContainer.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfLayout.h"
#include "uikit/LfLink.h"
#include "uikit/LfMessage.h"
#include "uikit/LfText.h"
#include "uikit/LfTextManager.h"

namespace pellora {

namespace {

using Editor = LfTableLayout::Editor;

// Parts are optional, so a null control is passed over here and callers need no check of their
// own.
void show(const XpSharedPtr<LfControl>& control, bool shown)
{
    if (control)
        control->setHidden(!shown);
}

// Keeps a strip size within 0 and kMaxThumbnailSize: -20 becomes 0, and a size above the limit
// becomes the limit.
int32_t clampSize(int32_t size) { return std::clamp<int32_t>(size, 0, RootPanel::kMaxThumbnailSize); }

// Room kept between two controls of a bar.
constexpr int32_t kControlGap = 4;

// The least width of what a bar or panel holds in its one row (its
// buttons, texts and boxes, each at its least, else at its own size), with
// the bar's insets; 0 for none. (What the bar's layout measures follows
// the bar's width where the row fills it.)
int32_t contentWidth(const XpSharedPtr<LfControl>& control)
{
    // The cast gives null both for a null control and for one that is no container; the next lines
    // tell the two apart.
    const auto* bar = dynamic_cast<const LfContainer*>(control.get());
    if (!bar)
        return control ? std::max<int32_t>(control->contentSize().x, 0) : 0;
    // Only hidden children are left out below. Whether the bar itself is hidden is not looked at,
    // so the strip's bars can be measured while the strip is collapsed.
    int32_t width = bar->insets().left + bar->insets().right;
    for (int32_t i = 0; i < bar->childCount(); ++i) {
        const XpSharedPtr<LfControl> child = bar->childAt(i);
        if (!child || child->isHidden())
            continue;
        // (Before its first layout a control knows its size from what it
        // shows, its bounds are empty.)
        const int32_t least = child->minimumSize().x;
        // A negative minimum or preferred width counts as not set. With a minimum of -1 and a
        // preferred width of 40 the child adds 44: its 40 and the gap of 4. The last child adds a
        // gap too, so the sum is one gap wider than the row's inner spacing.
        const int32_t preferred = child->preferredSize().x;
        width += (least >= 0       ? least
                  : preferred >= 0 ? preferred
                                   : std::max(child->contentSize().x, child->bounds().Width())) +
                 kControlGap;
    }
    return width;
}

// A missing control or a negative minimum counts as height 0, so the sums in previewLeastSize and
// leastSize never shrink because of it.
int32_t leastHeight(const XpSharedPtr<LfControl>& control)
{
    return control ? std::max<int32_t>(control->minimumSize().y, 0) : 0;
}

} // namespace

// The order matters: the values are bound first because rebuildLayout reads them, then the bars
// and children are made, then the table is built, and the change links are added last, when
// everything their handlers touch exists.
RootPanel::RootPanel(LfConfiguration& configuration, RootPanelParts parts)
    : PlColorPanel(&systemColors().buttonFace)
    , m_parts(std::move(parts))
{
    refreshSystemColors();
    viewMode.bind(configuration.viewMode(), false);
    layoutMode.bind(configuration.layoutMode(), false);
    thumbnailMode.bind(configuration.thumbnailMode(), false);
    thumbnailCollapsed.bind(configuration.thumbnailCollapse(), false);
    showVersion.bind(configuration.showVersion(), false);
    thumbnailSize.bind(configuration.layoutThumbWidth(), false);
    showToolbar.bind(configuration.showToolbar(), false);
    m_lastLayoutMode = layoutMode.get();

    m_table = xpMakeShared<LfTableLayout>();
    setLayout(m_table);
    m_splitter = lfCreate<SplitterPanel>(this);

    if (m_parts.browserView) {
        // The minimum set here comes back in stripLeastSize, so it also limits how far the strip
        // gives way to the previews.
        m_parts.browserView->setPreferredSize(XpSize(600, 600));
        m_parts.browserView->setMinimumSize(XpSize(200, 200));
    }

    // The counter, with 10 pixels either side.
    m_countPanel = lfCreate<PlColorPanel>(&systemColors().buttonFace);
    auto countLayout = xpMakeShared<LfFlowLayout>(0);
    if (m_parts.countDisplay) {
        countLayout->addItem(m_parts.countDisplay, LfFlowLayout::ALIGN_CENTER, XpRect(10, 0, 10, 0), false);
        m_countPanel->addChild(m_parts.countDisplay);
    }
    m_countPanel->setLayout(countLayout);

    // The title and the rating filter.
    m_titlePanel = lfCreate<PlColorPanel>(&systemColors().buttonFace);
    auto titleLayout = xpMakeShared<LfFlowLayout>(0);
    auto title = lfCreate<PlText>(getLocalizedString(u"Strings/Find/ThumbnailTitle"), 12, LF_TEXT_VCENTER,
                                  &systemColors().windowText, XpRect(8, 2, 5, 2), false, &systemColors().buttonFace);
    titleLayout->addItem(title, LfFlowLayout::ALIGN_CENTER, XpRect(3, 3, 3, 3), false);
    m_titlePanel->addChild(title);
    if (m_parts.filterCombo) {
        titleLayout->addItem(m_parts.filterCombo, LfFlowLayout::ALIGN_CENTER, XpRect(3, 3, 3, 3), false);
        m_titlePanel->addChild(m_parts.filterCombo);
    }
    m_titlePanel->setLayout(titleLayout);

    // The version buttons, placed from the right edge.
    m_versionPanel = lfCreate<PlColorPanel>(&systemColors().buttonFace);
    m_versionPanelLayout = xpMakeShared<LfFlowLayout>(1);
    for (const XpSharedPtr<LfControl>& button : {m_parts.versionShowButton, m_parts.versionHideButton})
        if (button) {
            m_versionPanelLayout->addItem(button, LfFlowLayout::ALIGN_CENTER, XpRect(3, 3, 3, 3), false);
            m_versionPanel->addChild(button);
        }
    m_versionPanel->setLayout(m_versionPanelLayout);
    m_versionPanel->setInsets(XpRect(5, 0, 8, 0));

    // Clicking the bars' background focuses the browser view.
    if (m_parts.browserView)
        for (const XpSharedPtr<LfControl>& bar :
             {m_parts.previewToolbar, m_parts.infoBar, XpSharedPtr<LfControl>(m_countPanel),
              XpSharedPtr<LfControl>(m_titlePanel), XpSharedPtr<LfControl>(m_versionPanel)})
            if (auto* panel = dynamic_cast<PlColorPanel*>(bar.get()))
                panel->setFocusTarget(m_parts.browserView);

    for (const XpSharedPtr<LfControl>& child : {m_parts.browserView})
        if (child)
            addChild(child);
    // The children are added once, whatever the arrangement shows. rebuildLayout merely places and
    // hides them, so an order supplied through paneOrder has to consist of these same panes.
    for (const XpSharedPtr<LfControl>& pane : m_parts.panes)
        if (pane)
            addChild(pane);
    addChild(m_splitter);
    for (const XpSharedPtr<LfControl>& child :
         {m_parts.mainToolbar, m_parts.previewToolbar, m_parts.infoBar, XpSharedPtr<LfControl>(m_countPanel),
          XpSharedPtr<LfControl>(m_titlePanel), XpSharedPtr<LfControl>(m_versionPanel)})
        if (child)
            addChild(child);

    rebuildLayout();

    viewMode.changeLinks().add(LfDelegate<RootPanel, int32_t, &RootPanel::layoutValueChanged>(this));
    thumbnailMode.changeLinks().add(LfDelegate<RootPanel, int32_t, &RootPanel::layoutValueChanged>(this));
    layoutMode.changeLinks().add(LfDelegate<RootPanel, bool, &RootPanel::layoutFlagChanged>(this));
    showToolbar.changeLinks().add(LfDelegate<RootPanel, bool, &RootPanel::layoutFlagChanged>(this));
    // thumbnailSize is handled in two steps: a request goes to setSplitterPos, which clamps it,
    // and a change goes to updateSplitterPos, which resizes the strip.
    thumbnailSize.requestLinks().add(LfDelegate<RootPanel, int32_t, &RootPanel::setSplitterPos>(this));
    thumbnailSize.changeLinks().add(LfDelegate<RootPanel, int32_t, &RootPanel::updateSplitterPos>(this));
    thumbnailCollapsed.changeLinks().add(LfDelegate<RootPanel, bool, &RootPanel::updateSplitterHidden>(this));
}

RootPanel::~RootPanel() = default;

// Code 0 is the strip beside the previews, 1 the strip below them, 2 the browser view alone and 3
// the previews alone. Without the preview layout the mode does not matter; with it, a mode other
// than 0 or 1 gives 3, so (true, 5) gives 3.
int32_t RootPanel::arrangementCode(bool layout, int32_t mode)
{
    if (!layout)
        return 2;
    return mode == 0 ? 0 : mode == 1 ? 1 : 3;
}

int32_t RootPanel::arrangement() const { return arrangementCode(layoutMode.get(), thumbnailMode.get()); }

// The paneCount callback wins over viewMode when it is set. The result is held between 0 and the
// number of panes, four at most: a view mode of 6 with three panes gives 3.
int32_t RootPanel::paneCount() const
{
    const int32_t count = m_parts.paneCount ? m_parts.paneCount() : viewMode.get();
    return std::clamp<int32_t>(count, 0, static_cast<int32_t>(std::min<size_t>(m_parts.panes.size(), 4)));
}

// The callback's list can differ in length from m_parts.panes, which is why buildPreviewArea
// limits its count to the list it gets.
std::vector<XpSharedPtr<LfControl>> RootPanel::orderedPanes() const
{
    return m_parts.paneOrder ? m_parts.paneOrder() : m_parts.panes;
}

void RootPanel::updateLayout()
{
    // The strip's fit follows what the previews need now (their toolbar
    // knows its buttons' sizes once it is shown).
    if (m_thumbnailDivision)
        m_thumbnailDivision->setFixed(fittedStripSize(clampSize(thumbnailSize.get())));
    // The strip's new length has to be set before this call, so that the layout pass already works
    // with it.
    PlColorPanel::updateLayout();
}

// Covers the strip's own controls but not the splitter, which stays visible while the strip is
// collapsed and is handled separately in rebuildLayout.
void RootPanel::setThumbnailAreaHidden(bool hidden)
{
    show(m_parts.browserView, !hidden);
    show(m_countPanel, !hidden);
    show(m_titlePanel, !hidden);
    show(m_versionPanel, !hidden);
}

// A pane is shown when its position in the current order is below the count; the others are hidden
// because the table has no cell for them. With no panes the two bars go as well.
void RootPanel::setPreviewAreaHidden(bool hidden, int32_t panes)
{
    const std::vector<XpSharedPtr<LfControl>> ordered = orderedPanes();
    for (size_t i = 0; i < ordered.size(); ++i)
        show(ordered[i], !hidden && static_cast<int32_t>(i) < panes);
    show(m_parts.previewToolbar, !hidden && panes > 0);
    show(m_parts.infoBar, !hidden && panes > 0);
}

// The current cell's column and row: fixed (a length of 0 or more) or
// stretching with the weight (kStretch).
constexpr int32_t kStretch = -1;

// Sets the cell entered last. A weight is used only where that direction stretches: divide(e,
// kSplitterThickness, kStretch) gives a fixed column in a row that takes the height left over.
static void divide(Editor* e, int32_t column, int32_t row, float columnWeight = 1.0f, float rowWeight = 1.0f)
{
    if (column == kStretch)
        e->columnDivision()->setFlexible(columnWeight);
    else
        e->columnDivision()->setFixed(column);
    if (row == kStretch)
        e->rowDivision()->setFlexible(rowWeight);
    else
        e->rowDivision()->setFixed(row);
}

// Makes the cell's column follow the width of its content, for bars that sit in front of a
// stretching neighbour in the same row.
static void contentColumn(Editor* e, int32_t row)
{
    e->columnDivision()->setContent();
    e->rowDivision()->setFixed(row);
}

// Every enterTable needs its leaveTable, or later cells land at the wrong depth. The item order
// here has to agree with stripLeastSize, which computes the least size of the same two
// arrangements.
void RootPanel::buildThumbnailArea(Editor* e, bool beside, const std::function<void(Editor*)>& sizing)
{
    e->enterTable();
    // Called while the strip's outer cell is the current one, so the divisions it sets, and the
    // one rebuildLayout keeps, belong to the whole strip and not to an inner cell.
    sizing(e);
    if (beside) {
        // The title; the version buttons and the counter; the view.
        e->enterTable();
        e->setItem(m_titlePanel);
        divide(e, kStretch, kTitleRowHeight);
        e->leaveTable();
        e->newRow();
        e->enterTable();
        // This sizes the row that holds both the version buttons and the counter, so it has to
        // come before either of their cells is entered.
        divide(e, kStretch, kTitleRowHeight);
        e->enterTable();
        e->setItem(m_versionPanel);
        contentColumn(e, kTitleRowHeight);
        e->leaveTable();
        e->enterTable();
        e->setItem(m_countPanel);
        divide(e, kStretch, kTitleRowHeight);
        e->leaveTable();
        e->leaveTable();
    } else {
        // The title, the counter and the version buttons in one row; the view.
        e->enterTable();
        divide(e, kStretch, kTitleRowHeight);
        e->enterTable();
        e->setItem(m_titlePanel);
        contentColumn(e, kTitleRowHeight);
        e->leaveTable();
        e->enterTable();
        e->setItem(m_countPanel);
        contentColumn(e, kTitleRowHeight);
        e->leaveTable();
        e->enterTable();
        e->setItem(m_versionPanel);
        divide(e, kStretch, kTitleRowHeight);
        e->leaveTable();
        e->leaveTable();
    }
    e->newRow();
    e->enterTable();
    if (m_parts.browserView)
        e->setItem(m_parts.browserView);
    divide(e, kStretch, kStretch);
    e->leaveTable();
    e->leaveTable();
}

// Stacks the toolbar, the panes and the info bar. With no panes both bars are left out, as
// setPreviewAreaHidden hides them then, and an empty stretching cell remains.
void RootPanel::buildPreviewArea(Editor* e, int32_t panes)
{
    e->enterTable();
    divide(e, kStretch, kStretch);
    if (panes > 0 && m_parts.previewToolbar) {
        e->enterTable();
        e->setItem(m_parts.previewToolbar);
        // The maximum with 0 is needed: an unset minimum of -1 would equal kStretch, and the bar
        // would take a share of the height instead of a fixed row.
        divide(e, kStretch, std::max<int32_t>(m_parts.previewToolbar->minimumSize().y, 0));
        e->leaveTable();
        e->newRow();
    }
    // The panes: side by side, or two rows of two.
    e->enterTable();
    divide(e, kStretch, kStretch);
    const std::vector<XpSharedPtr<LfControl>> ordered = orderedPanes();
    // The order may hold fewer panes than were asked for; without this limit the index below could
    // run past its end.
    panes = std::min<int32_t>(panes, static_cast<int32_t>(ordered.size()));
    if (panes > 0) {
        // Four panes give two columns, so a new row starts at i = 2. One to three panes give as
        // many columns and never start a second row.
        const int32_t columns = panes == 4 ? 2 : panes;
        for (int32_t i = 0; i < panes; ++i) {
            if (i > 0 && i % columns == 0)
                e->newRow();
            e->enterTable();
            e->setItem(ordered[static_cast<size_t>(i)]);
            divide(e, kStretch, kStretch);
            e->leaveTable();
        }
    }
    e->leaveTable();
    if (panes > 0 && m_parts.infoBar) {
        e->newRow();
        e->enterTable();
        e->setItem(m_parts.infoBar);
        divide(e, kStretch, std::max<int32_t>(m_parts.infoBar->minimumSize().y, 0));
        e->leaveTable();
    }
    e->leaveTable();
}

// Uses the same grid as buildPreviewArea: four panes need 2 * kLeastPaneWidth by 2 *
// kLeastPaneHeight plus the bars' heights, three need three widths and one height. No panes need
// nothing.
XpSize RootPanel::previewLeastSize(int32_t panes) const
{
    if (panes <= 0)
        return XpSize(0, 0);
    const int32_t columns = panes == 4 ? 2 : panes;
    const int32_t rows = panes == 4 ? 2 : 1;
    return XpSize(std::max(contentWidth(m_parts.previewToolbar), columns * kLeastPaneWidth),
                  leastHeight(m_parts.previewToolbar) + rows * kLeastPaneHeight + leastHeight(m_parts.infoBar));
}

// Widths in one row add up, widths in separate rows take the largest. With a view of 200, a title
// of 150 and 180 for the buttons and counter, code 0 needs 200 and the one-row form needs 330.
XpSize RootPanel::stripLeastSize(int32_t code) const
{
    const XpSize view = m_parts.browserView ? m_parts.browserView->minimumSize() : XpSize(0, 0);
    const int32_t title = contentWidth(m_titlePanel);
    const int32_t buttonsAndCount = contentWidth(m_versionPanel) + contentWidth(m_countPanel);
    if (code == 0) {
        // The title above the buttons and the counter, then the view.
        return XpSize(std::max({view.x, title, buttonsAndCount}), 2 * kTitleRowHeight + std::max(view.y, 0));
    }
    // The title, the counter and the buttons in one row above the view.
    return XpSize(std::max(view.x, title + buttonsAndCount), kTitleRowHeight + std::max(view.y, 0));
}

// Adds sizes along the direction in which the parts follow each other and takes the larger across
// it. The main toolbar lies above everything, so it adds height and can only widen the result.
XpSize RootPanel::leastSize() const
{
    const int32_t code = arrangement();
    const int32_t panes = paneCount();
    // A collapsed strip needs no room, but the splitter's thickness is still counted below. Code 2
    // ignores the collapsed flag, since the browser view is all it shows.
    const bool strip = (code == 0 || code == 1) && !thumbnailCollapsed.get();
    const XpSize previews = previewLeastSize(panes);
    XpSize least(0, 0);
    if (code == 0) {
        const XpSize thumbnails = strip ? stripLeastSize(code) : XpSize(0, 0);
        least = XpSize(thumbnails.x + kSplitterThickness + previews.x, std::max(thumbnails.y, previews.y));
    } else if (code == 1) {
        const XpSize thumbnails = strip ? stripLeastSize(code) : XpSize(0, 0);
        least = XpSize(std::max(thumbnails.x, previews.x), previews.y + kSplitterThickness + thumbnails.y);
    } else if (code == 2) {
        least = stripLeastSize(code);
    } else {
        least = previews;
    }
    if (showToolbar.get() && m_parts.mainToolbar) {
        least.x = std::max(least.x, contentWidth(m_parts.mainToolbar));
        least.y += leastHeight(m_parts.mainToolbar);
    }
    return least;
}

// Cuts the size down to what the previews leave, though not below the strip's own least, and never
// raises it. With a least of 200, a request of 500 gives 300 when the room is 300 and 200 when the
// room is 120; a request of 80 stays 80.
int32_t RootPanel::fittedStripSize(int32_t size) const
{
    const int32_t code = arrangement();
    if (code != 0 && code != 1)
        return size;
    const XpSize previews = previewLeastSize(paneCount());
    const XpSize least = stripLeastSize(code);
    // While the panel's bounds are still empty the room comes out negative and the strip's least
    // size is the limit; updateLayout fits the size again later.
    const XpRect area = bounds();
    // The toolbar takes height alone, so it matters for a strip below the previews and not for one
    // beside them.
    const int32_t toolbar = showToolbar.get() && m_parts.mainToolbar ? leastHeight(m_parts.mainToolbar) : 0;
    const int32_t room = code == 0 ? area.Width() - kSplitterThickness - previews.x
                                   : area.Height() - toolbar - kSplitterThickness - previews.y;
    // (The table keeps the strip at its view's least in any case.)
    return std::min(size, std::max(room, code == 0 ? least.x : least.y));
}

// Builds the whole table anew from the current values, then sets visibility to match it, then lays
// out. Cells and visibility are derived from the same code, pane count and strip flag, and have to
// stay in step.
void RootPanel::rebuildLayout()
{
    const int32_t code = arrangement();
    const int32_t panes = paneCount();
    const bool collapsed = thumbnailCollapsed.get();
    const bool toolbar = showToolbar.get() && m_parts.mainToolbar;
    const int32_t size = fittedStripSize(clampSize(thumbnailSize.get()));
    // Read before m_built is set further down, so that the first build, made by the constructor,
    // reports no layout switch.
    const bool hadFocusStyle = m_built;

    Editor* e = m_table->beginEdit();
    // Stays empty unless a strip is built below; updateLayout and updateSplitterPos then leave the
    // size alone.
    m_thumbnailDivision.reset();
    if (toolbar) {
        e->enterTable();
        e->setItem(m_parts.mainToolbar);
        divide(e, kStretch, std::max<int32_t>(m_parts.mainToolbar->minimumSize().y, 0));
        e->leaveTable();
        e->newRow();
    }
    show(m_parts.mainToolbar, toolbar);

    e->enterTable();
    divide(e, kStretch, kStretch);
    // A collapsed strip leaves its splitter at the edge: the handle that
    // brings it back (a double-click, or a drag).
    const bool withStrip = code == 0 || code == 1;
    const bool strip = withStrip && !collapsed;
    if (code == 0) {
        // The strip, the splitter and the previews side by side.
        if (strip)
            buildThumbnailArea(e, true, [&](Editor* cell) {
                divide(cell, size, kStretch);
                cell->columnDivision()->weight = 1.0f;
                // Kept so that a drag can change the strip's length without building the table
                // again.
                m_thumbnailDivision = cell->columnDivision();
            });
        e->enterTable();
        e->setItem(m_splitter);
        divide(e, kSplitterThickness, kStretch);
        e->leaveTable();
        // No newRow before this call: the previews continue the row that the strip and the
        // splitter began.
        buildPreviewArea(e, panes);
    } else if (code == 1) {
        // The previews, the splitter and the strip above each other.
        buildPreviewArea(e, panes);
        e->newRow();
        e->enterTable();
        e->setItem(m_splitter);
        divide(e, kStretch, kSplitterThickness);
        e->leaveTable();
        if (strip) {
            e->newRow();
            buildThumbnailArea(e, false, [&](Editor* cell) {
                divide(cell, kStretch, size);
                cell->rowDivision()->weight = 1.0f;
                m_thumbnailDivision = cell->rowDivision();
            });
        }
    } else if (code == 2) {
        // The browser view fills the space here, so no fixed division is kept and thumbnailSize
        // has no effect.
        buildThumbnailArea(e, false, [](Editor* cell) { divide(cell, kStretch, kStretch); });
    } else {
        buildPreviewArea(e, panes);
    }
    e->leaveTable();
    m_table->endEdit(e);

    setThumbnailAreaHidden(!(strip || code == 2));
    show(m_splitter, withStrip);
    setPreviewAreaHidden(code == 2, panes);

    // The browser's tile style follows the arrangement.
    if (m_parts.switchBrowserStyle)
        m_parts.switchBrowserStyle(code == 0 ? 2 : code == 1 ? 3 : 0);
    m_built = true;
    // Laid out once it has a window to live in.
    if (hasHostWindow() || parent()) {
        setNeedsLayout(true);
        relayout();
        invalidate();
    }

    // The focus moves with the item between the two layouts.
    const bool previewLayout = layoutMode.get();
    if (hadFocusStyle && previewLayout != m_lastLayoutMode) {
        // Stored before the callback runs, so a rebuild that the callback sets off in the same
        // mode does not report the switch a second time.
        m_lastLayoutMode = previewLayout;
        if (m_parts.layoutSwitched)
            m_parts.layoutSwitched(previewLayout);
    }
    m_lastLayoutMode = previewLayout;
}

// Assigns the clamped size to the base value, and nothing at all when it equals the present one,
// for example when a request beyond the limit arrives while the size is already at the limit.
void RootPanel::setSplitterPos(const int32_t& requested)
{
    const int32_t size = clampSize(requested);
    if (size != thumbnailSize.get())
        thumbnailSize.base()->assign(size);
}

// Resizes the strip in place. Its length is fitted to the window, while thumbnailSize keeps the
// size asked for, so the strip can grow back when the window does.
void RootPanel::updateSplitterPos(const int32_t& size)
{
    if (m_thumbnailDivision)
        m_thumbnailDivision->setFixed(fittedStripSize(size));
    // A size of exactly kCollapseBelow keeps the strip open. When the flag changes, its link
    // rebuilds the table, which adds or drops the strip's cell.
    thumbnailCollapsed = size < kCollapseBelow;
    if (hasHostWindow() || parent()) {
        setNeedsLayout(true);
        relayout();
        invalidate();
    }
}

// Collapsing removes a cell and not just its length, so a rebuild is needed. The argument is
// unused because rebuildLayout reads the value itself.
void RootPanel::updateSplitterHidden(const bool&)
{
    rebuildLayout();
}

// Gives true once the pointer has left the panel, after calling startDrag if there is one, and
// false while it is still inside.
bool RootPanel::checkExternalDragDrop(const XpPoint& screenPoint, const std::function<void()>& startDrag)
{
    const XpPoint point = screenToClient(screenPoint);
    // Starts at 0, 0 because the point was converted to the panel's own coordinates, whereas
    // bounds() carries the panel's position.
    const XpRect area(0, 0, bounds().Width(), bounds().Height());
    if (area.Contains(point))
        return false;
    if (startDrag)
        startDrag();
    return true;
}

void RootPanel::enableBrowserControls(bool enable)
{
    // A combo that is not realized yet gets no message, and the wanted state is not remembered for
    // later.
    if (m_parts.filterCombo && m_parts.filterCombo->isRealized())
        m_parts.filterCombo->postMessage(xpMakeShared<LfMessage>(LF_CATEGORY_TOOLKIT, enable ? LF_MSG_ENABLE : LF_MSG_DISABLE));
}

void RootPanel::focusBrowserView()
{
    if (m_parts.browserView)
        m_parts.browserView->setFocus();
}

// Passes the focus on to what the layout is about: the active pane with previews, otherwise the
// browser view. Without a focusActivePane callback the panel keeps it.
void RootPanel::onFocusGained()
{
    if (layoutMode.get()) {
        if (m_parts.focusActivePane)
            m_parts.focusActivePane();
    } else {
        focusBrowserView();
    }
}

// --- The splitter -----------------------------------------------------------------

void RootPanel::SplitterPanel::onLeftDown(LfMouseMessage& message)
{
    LfPanel::onLeftDown(message);
    const XpRect own = bounds();
    // The splitter itself moves during the drag, so its position is added to the mouse position;
    // positions relative to the splitter could not be compared from one move to the next.
    m_dragAnchor = XpPoint(own.left + message.x, own.top + message.y);
    m_dragStartSize = 0;
    const int32_t code = m_owner->arrangement();
    // Leaves the start size at 0, so dragging a collapsed strip open counts from nothing.
    if (m_owner->thumbnailCollapsed.get())
        return;
    // The start size is taken from the bounds on screen and not from thumbnailSize, which may be
    // larger than what was fitted. Otherwise the strip would jump at the first move.
    const RootPanelParts& parts = m_owner->m_parts;
    if (code == 0 && parts.browserView)
        m_dragStartSize = parts.browserView->bounds().Width();
    else if (code == 1 && parts.browserView)
        m_dragStartSize = m_owner->m_titlePanel->bounds().Height() + parts.browserView->bounds().Height();
}

void RootPanel::SplitterPanel::onMouseMove(LfMouseMessage& message)
{
    LfPanel::onMouseMove(message);
    if (message.heldButtons != LF_BUTTON_LEFT)
        return;
    const XpRect own = bounds();
    const XpPoint at(own.left + message.x, own.top + message.y);
    const int32_t code = m_owner->arrangement();
    // Beside the previews the strip grows to the right: started at 200 with the anchor at x 205, a
    // pointer at 255 gives 250. Below them it grows upwards: started at 200 with the anchor at y
    // 400, a pointer at 350 gives 250.
    int32_t size = m_dragStartSize;
    if (code == 0)
        size = at.x + m_dragStartSize - m_dragAnchor.x;
    else if (code == 1)
        size = m_dragAnchor.y + m_dragStartSize - at.y;
    // Keeps a collapsed strip closed, and its remembered size untouched, until the drag has gone
    // far enough to open it.
    if (m_owner->thumbnailCollapsed.get() && size < kCollapseBelow)
        return;
    // No further than the previews leave room for.
    size = m_owner->fittedStripSize(clampSize(size));
    // A new size reaches the collapsed flag through updateSplitterPos. An unchanged size sets off
    // no such change, so the flag has to be cleared directly in the other branch.
    if (size != m_owner->thumbnailSize.get())
        m_owner->thumbnailSize = size;
    else if (m_owner->thumbnailCollapsed.get())
        // The strip comes back at the size it had.
        m_owner->thumbnailCollapsed = size < kCollapseBelow;
}

void RootPanel::SplitterPanel::onLeftDoubleClick(LfMouseMessage& message)
{
    LfPanel::onLeftDoubleClick(message);
    // Leaves thumbnailSize as it is, so a second double-click brings the strip back from the same
    // stored size.
    m_owner->thumbnailCollapsed = !m_owner->thumbnailCollapsed.get();
    setPressedButtons(0);
}

void RootPanel::SplitterPanel::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    const PlSystemColors& colours = systemColors();
    own->fillAll(colours.buttonFace);
    const int32_t code = m_owner->arrangement();
    // The grooves and the grip need a direction, which the arrangements without a splitter do not
    // have; the background alone is painted then.
    if (code != 0 && code != 1)
        return;
    const bool vertical = code == 0;
    const XpRect r(0, 0, bounds().Width(), bounds().Height());
    const XpColor lines[4] = {XpColor(215, 214, 207), XpColor(248, 247, 241), XpColor(171, 167, 155),
                              XpColor(143, 140, 130)};
    // Across the bar: the first edge, next to it, the second edge minus two
    // and minus one.
    const int32_t far = vertical ? r.right : r.bottom;
    const int32_t near = vertical ? r.left : r.top;
    // On a bar 6 pixels thick the lines fall at 0, 1, 4 and 5, which leaves 2 and 3 for the grip.
    const int32_t at[4] = {near, near + 1, far - 2, far - 1};
    for (int32_t i = 0; i < 4; ++i)
        own->fillRect(vertical ? XpRect(at[i], r.top, at[i] + 1, r.bottom) : XpRect(r.left, at[i], r.right, at[i] + 1),
                      lines[i]);
    // The grip: five squares of 2 x 2 along the bar, each with a highlight
    // at its lower right corner, centred.
    const int32_t cx = (r.left + r.right) / 2 - 1;
    // The -1 centres a square of two pixels: with a height of 100 it starts at 49 and covers 49
    // and 50.
    const int32_t cy = (r.top + r.bottom) / 2 - 1;
    for (int32_t i = 0; i < 5; ++i) {
        // The squares lie 4 apart at offsets -8, -4, 0, 4 and 8 along the bar, so the middle one
        // sits on the centre and the grip stays even on both sides.
        const int32_t x = vertical ? cx : cx - 8 + 4 * i;
        const int32_t y = vertical ? cy - 8 + 4 * i : cy;
        own->fillRect(XpRect(x, y, x + 2, y + 2), colours.buttonShadow);
        // Drawn after the shadow square because it covers that square's lower right pixel.
        own->fillRect(XpRect(x + 1, y + 1, x + 2, y + 2), colours.buttonHighlight);
    }
}

} // namespace pellora
