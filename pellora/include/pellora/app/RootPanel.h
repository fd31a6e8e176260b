#pragma once
// RootPanel: the toolkit panel that fills pellora's main window below the
// menu bar: the main toolbar, the thumbnail area (title bar with the rating
// filter, version buttons and counter above the thumbnail browser view),
// the splitter, and the preview area (preview toolbar, one to four preview
// panes, information bar).
//
// Arrangements, from the settings: 0 the thumbnail strip beside the
// previews (ThumbnailMode 0), 1 the strip below them (ThumbnailMode 1), 2
// the thumbnail layout (LayoutMode off), 3 the previews alone (any other
// ThumbnailMode). The toolbar has a row of its own only while ShowToolbar
// is on. The strip's size (LayoutThumbWidth) is kept within 0 to 600; a
// strip narrower than 100 pixels collapses (ThumbnailCollapse), and the
// splitter's double-click collapses or restores it. A collapsed strip keeps
// its splitter at the edge of the previews, the handle that restores it by
// a double-click or a drag; the View menu's strip places restore it too.
//
// Switching from the thumbnail layout to the preview layout shows the
// focused thumbnail in the active pane; a thumbnail drag that leaves the
// panel becomes a drag to other programs.
//
// What the panel shows is made elsewhere and handed in (RootPanelParts);
// each part may be missing. User-interface thread only. Create it with
// lfCreate.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpSharedPtr.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/common/PlPanels.h"
#include "uikit/LfTableLayout.h"

class LfFlowLayout;

namespace pellora {

// The parts of the panel and what it asks of the rest of the program.
struct RootPanelParts {
    XpSharedPtr<LfControl> browserView;
    std::vector<XpSharedPtr<LfControl>> panes;   // up to four
    // The panes in their order on the screen, which Ctrl+Tab turns (the
    // preview view manager's); `panes` as given without it.
    std::function<std::vector<XpSharedPtr<LfControl>>()> paneOrder;
    XpSharedPtr<LfControl> mainToolbar;
    XpSharedPtr<LfControl> previewToolbar;
    XpSharedPtr<LfControl> infoBar;
    XpSharedPtr<LfControl> countDisplay;
    XpSharedPtr<LfControl> filterCombo;
    XpSharedPtr<LfControl> versionShowButton;
    XpSharedPtr<LfControl> versionHideButton;
    // The number of panes the preview area shows; ViewMode without it.
    std::function<int32_t()> paneCount;
    // The browser view's tile style: 2 a column, 3 a row (the preview
    // layout's strips), 0 the thumbnail layout's grid.
    std::function<void(int32_t mode)> switchBrowserStyle;
    // The layout changed between thumbnails and previews (true: now the
    // previews): the focus moves with the item.
    std::function<void(bool previewLayout)> layoutSwitched;
    // The keyboard focus for the preview layout (the active pane).
    std::function<void()> focusActivePane;
};

class RootPanel : public PlColorPanel {
public:
    static constexpr int32_t kSplitterThickness = 10;
    static constexpr int32_t kTitleRowHeight = 34;
    static constexpr int32_t kMaxThumbnailSize = 600;
    static constexpr int32_t kCollapseBelow = 100;
    // The least room of one preview pane.
    static constexpr int32_t kLeastPaneWidth = 120;
    static constexpr int32_t kLeastPaneHeight = 90;

    class SplitterPanel : public LfPanel {
    public:
        explicit SplitterPanel(RootPanel* owner) : m_owner(owner) {}
        void onLeftDoubleClick(LfMouseMessage& message) override;
        void onLeftDown(LfMouseMessage& message) override;
        void onMouseMove(LfMouseMessage& message) override;
        void paintContents(LfPainter* painter) override;

    private:
        RootPanel* m_owner;
        XpPoint m_dragAnchor;
        int32_t m_dragStartSize = 0;
    };

    RootPanel(LfConfiguration& configuration, RootPanelParts parts);
    ~RootPanel() override;

    // The arrangement code of the settings.
    static int32_t arrangementCode(bool layoutMode, int32_t thumbnailMode);
    int32_t arrangement() const;

    void updateLayout() override;
    // Rebuilds the table for the current arrangement.
    void rebuildLayout();
    // Request link of the strip's size: clamped to 0 to 600, stored when it
    // differs.
    void setSplitterPos(const int32_t& requested);
    // Change link of the strip's size.
    void updateSplitterPos(const int32_t& size);
    // The least size at which the parts of the arrangement shown lie side
    // by side whole, none over another: the toolbars and title rows as wide
    // as their buttons and texts, the strip as narrow as its view lets it
    // be, each pane its least room. A window made smaller than this (by a
    // window system that does not keep to its least size) shows the panel
    // laid out at this size, cut off at the window's edges.
    XpSize leastSize() const;
    // The strip's length in the panel's present size: the size asked for,
    // less what the previews need beside it (never below the strip's own
    // least). The size asked for stays the user's.
    int32_t fittedStripSize(int32_t size) const;
    void updateSplitterHidden(const bool& collapsed);
    // A thumbnail drag moved to the screen point: outside the panel the
    // view's own drag stops (true) and startDrag runs.
    bool checkExternalDragDrop(const XpPoint& screenPoint, const std::function<void()>& startDrag);
    // Enables or disables the rating filter of the title bar.
    void enableBrowserControls(bool enable);
    void focusBrowserView();
    void onFocusGained() override;

    const XpSharedPtr<SplitterPanel>& splitter() const { return m_splitter; }
    const XpSharedPtr<PlColorPanel>& titlePanel() const { return m_titlePanel; }
    const XpSharedPtr<PlColorPanel>& countPanel() const { return m_countPanel; }
    const XpSharedPtr<PlColorPanel>& versionPanel() const { return m_versionPanel; }
    const RootPanelParts& parts() const { return m_parts; }

    LfConfiguration::LongValue viewMode;
    LfConfiguration::BoolValue layoutMode;
    LfConfiguration::LongValue thumbnailMode;
    LfConfiguration::BoolValue thumbnailCollapsed;
    LfConfiguration::BoolValue showVersion;
    LfConfiguration::LongValue thumbnailSize;
    LfConfiguration::BoolValue showToolbar;

private:
    friend class SplitterPanel;
    void layoutValueChanged(const int32_t&) { rebuildLayout(); }
    void layoutFlagChanged(const bool&) { rebuildLayout(); }
    int32_t paneCount() const;
    std::vector<XpSharedPtr<LfControl>> orderedPanes() const;
    void setThumbnailAreaHidden(bool hidden);
    void setPreviewAreaHidden(bool hidden, int32_t panes);
    // The table of the thumbnail area beside the previews (beside true) or
    // below them; the editor stands in the area's cell.
    void buildThumbnailArea(LfTableLayout::Editor* e, bool beside,
                            const std::function<void(LfTableLayout::Editor*)>& sizing);
    void buildPreviewArea(LfTableLayout::Editor* e, int32_t panes);
    // The least size of the preview area with the panes, and of the strip
    // (its view's least, and its title rows as wide as their contents) for
    // the arrangement code.
    XpSize previewLeastSize(int32_t panes) const;
    XpSize stripLeastSize(int32_t code) const;

    RootPanelParts m_parts;
    XpSharedPtr<SplitterPanel> m_splitter;
    XpSharedPtr<LfTableLayout> m_table;
    XpSharedPtr<LfTableLayoutDivision> m_thumbnailDivision;
    XpSharedPtr<PlColorPanel> m_countPanel;
    XpSharedPtr<PlColorPanel> m_titlePanel;
    XpSharedPtr<PlColorPanel> m_versionPanel;
    XpSharedPtr<LfFlowLayout> m_versionPanelLayout;
    bool m_lastLayoutMode = true;
    bool m_built = false;
};

} // namespace pellora
