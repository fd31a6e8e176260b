#pragma once
// PreviewViewManager: the controller of the comparison area. It owns the
// four preview panes and the values they share (active pane, fit, zoom
// ratio, grid spacing, navigator, thumbnail sync), keeps those and the
// scroll sync and pane count bound to the configuration, validates and
// steps the zoom, spreads scrolling over the visible panes, remembers where
// each item version was scrolled to (the last 512), rotates the panes on
// Ctrl+Tab and publishes what the shown panes display, which the thumbnail
// browser marks on its tiles.
//
// It is the browser controller's view of the panes (BrowserPreviewPanes).
// What it needs of the workspace manager and the main frame (the menus'
// commands, the selection states, the layout) goes through
// PreviewViewCommands; a gone browser view manager, command target or
// configuration makes what needs it do nothing (no menu, no selection).
//
// User-interface thread only; the panes bring their records' signals onto
// it themselves.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/preview/PreviewPane.h"
#include "uikit/LfLruCacheMap.h"
#include "uikit/LfValue.h"

class LfPopupMenu;

namespace pellora {

class LfConfiguration;
class PreviewInfoBar;
class PreviewReader;
class PreviewToolbar;

// The workspace manager's and the main frame's commands and follow-ups the
// panes reach (each does nothing by default).
class PreviewViewCommands : public LfObject {
public:
    // Recomputes the selection states kept in the configuration.
    virtual void updateSelectionState() {}
    // The root panel relayouts (the panes moved).
    virtual void fireLayout() {}
    virtual void OnViewThumbnail() {}
    virtual void OnThumbsVert() {}
    virtual void OnThumbsHorz() {}
    virtual void OnViewPreview1() {}
    virtual void OnViewPreview2() {}
    virtual void OnViewPreview3() {}
    virtual void OnViewPreview4() {}
    virtual void OnPreviewRotateRight() {}
    virtual void OnPreviewRotateLeft() {}
    virtual void OnViewPanelImage() {}
    virtual void OnViewPanelDevelopment() {}
    virtual void OnViewPanelHistogram() {}
    virtual void OnViewPanelAll() {}
    // The main frame's batch development of the selection.
    virtual void OnTmbBatchDevelopment() {}
};

// Ids of the panes' context menu.
enum : uint32_t {
    kPvMenuOpenConverter = 501,
    kPvMenuChangeVersion = 505,
    kPvMenuBatch = 510,
    kPvMenuSaveSettings = 511,
    kPvMenuAddSettings = 512,
    kPvMenuRotateRight = 520,
    kPvMenuRotateLeft = 521,
    kPvMenuCopy = 530,
    kPvMenuRemove = 540,
    kPvMenuDelete = 545,
    kPvMenuScrollSync = 550,
    kPvMenuArrangement = 1,
    kPvMenuThumbsVert = 320,
    kPvMenuThumbsHorz = 321,
    kPvMenuPanes = 2,
    kPvMenuPanes1 = 330,  // to 333
    kPvMenuZoom = 3,
    kPvMenuFit = 340,
    kPvMenuZoom25 = 341,  // to 346
    kPvMenuGrid = 4,
    kPvMenuGridNone = 350,  // to 353
    kPvMenuAllPalettes = 360,
    kPvMenuNavigator = 361,
    kPvMenuImageInfo = 362,
    kPvMenuDevelopmentInfo = 363,
    kPvMenuHistogram = 364,
    kPvMenuVersionStack = 370,
    kPvMenuRating = 5,
    kPvMenuRatingNone = 400,
    kPvMenuRating1 = 401,  // to 405
    kPvMenuFind = 6,
    kPvMenuFindAll = 410,
    kPvMenuFind0 = 420,    // to 425
    kPvMenuFind1Up = 431,  // to 434
};

class PreviewViewManager : public BrowserPreviewPanes {
public:
    static constexpr uint32_t kPositionCacheCapacity = 512;
    static constexpr int32_t kPaneTotal = 4;

    // The values, the cache and the four panes (indices 0 to 3); the panes
    // share the manager's values at once.
    PreviewViewManager();
    ~PreviewViewManager() override;

    // Binds the values to the configuration's (which outlives the manager)
    // and keeps the browser view manager and the command target weakly; the
    // reader fills the panes' records.
    void init(LfConfiguration* configuration, const XpSharedPtr<BrowserViewManager>& browser,
              std::shared_ptr<PreviewReader> reader, const XpSharedPtr<PreviewViewCommands>& commands);

    // The toolbar above the panes and the information bar below them,
    // bound to the manager's values (the configuration's, once bound) and
    // commands; the bar follows the active pane and writes ratings through
    // the browser view manager.
    XpSharedPtr<PreviewToolbar> createToolbar();
    XpSharedPtr<PreviewInfoBar> createInfoBar();

    // --- Signals and values ---------------------------------------------------------
    // The thumbnail view's drag over and onto the panes.
    LfLinkList<PlDropInfo> dropCheckSignal;
    LfLinkList<PlDropInfo> dropSignal;
    // The active pane's preview brought new information (its index).
    LfLinkList<int32_t> activePaneInformationSignal;
    LfLinkList<void> layoutSignal;

    LfValue<int32_t, 1, 1>& activePaneID() { return m_values.activePaneID; }
    LfValue<bool, 1, 1>& fit() { return m_values.fit; }
    LfValue<int32_t, 1, 1>& gridSpacing() { return m_values.gridSpacing; }
    LfValue<double, 1, 1>& zoomRatio() { return m_values.zoomRatio; }
    LfValue<bool, 1, 1>& navigatorVisible() { return m_values.navigatorVisible; }
    LfValue<bool, 1, 1>& thumbnailSync() { return m_values.thumbnailSync; }
    LfValue<bool, 1, 1>& scrollSync() { return m_scrollSync; }
    LfValue<int32_t, 1, 1>& paneCountValue() { return m_paneCount; }
    // What the shown panes display, in screen order (empty panes left out).
    LfValue<std::vector<PlPreviewEntry>, 0, 0>& panesContents() { return m_panesContents; }

    // --- Panes -------------------------------------------------------------------------
    // The pane at the screen position; empty unless below the pane count.
    XpSharedPtr<PreviewPane> getPane(int32_t position) const;
    // All four, in screen order, shown or not.
    const std::vector<XpSharedPtr<PreviewPane>>& allPanes() const { return m_panes; }
    int32_t getPaneCount() const { return m_paneCount.get(); }
    // The screen position of the pane with the index; -1 when none.
    int32_t findPaneIndex(int32_t paneIndex) const;
    XpSharedPtr<Preview> getPanePreview(int32_t position) const;
    XpSharedPtr<Preview> getPanePreviewById(int32_t paneIndex) const;
    XpSharedPtr<BrowserViewManager> getBrowserViewManager() const { return m_browser.lock(); }
    // The pane whose index is the active pane's; empty when none.
    XpSharedPtr<PreviewPane> activePane() const;

    // --- Contents (BrowserPreviewPanes) ------------------------------------------------
    std::vector<PlPreviewEntry> getPreviewContents() const override;
    void clearPane(int32_t position) override;
    void publishPaneContents() override;
    void clearPanesShowing(const PreviewKey& key) override;
    void setActivePaneContents(const PreviewKey& key) override;
    void resetPaneVersions() override;
    bool getActivePreview(PreviewKey* key, XpSharedPtr<BfDevelopmentParameters>* parameters) const override;
    void setPaneContents(const PreviewKey& key, int32_t position);
    void clearAllPanes();
    // Turns the cached previews of the file by quarter turns (positive:
    // counter-clockwise) and shows the panes of that file afresh.
    void reloadPanesShowingFile(const XpString& path, int32_t quarterTurns);
    void paneContentsChanged() { updateLayout(); }

    // --- Position cache ------------------------------------------------------------
    void storeScrollPosition(const PreviewKey& key, const XpPoint& point);
    bool lookupScrollPosition(const PreviewKey& key, XpPoint& point);
    size_t positionCacheSize() const { return m_positions.size(); }

    // --- Commands ---------------------------------------------------------------------
    void setWindowFit() { m_values.fit = true; }
    void setZoom025() { setZoom(0.25); }
    void setZoom050() { setZoom(0.5); }
    void setZoom075() { setZoom(0.75); }
    void setZoom1x() { setZoom(1.0); }
    void setZoom2x() { setZoom(2.0); }
    void setZoom4x() { setZoom(4.0); }
    // To the next larger ratio (the toolbar's zoom-in button) and the next
    // smaller; false when nothing changed.
    bool zoomStep(bool larger);
    void zoomStepOut() { zoomStep(true); }
    void zoomStepIn() { zoomStep(false); }
    void setGridNone() { m_values.gridSpacing = 0; }
    void setGrid50() { m_values.gridSpacing = 50; }
    void setGrid100() { m_values.gridSpacing = 100; }
    void setGrid200() { m_values.gridSpacing = 200; }
    void toggleScrollSync() { m_scrollSync = !m_scrollSync.get(); }
    void togglePreviewNaviVisibility() { m_values.navigatorVisible = !m_values.navigatorVisible.get(); }
    void setActivePaneID(int32_t id) { m_values.activePaneID = id; }
    void rotatePanes(bool forward);
    void updateLayout();

    // --- Scrolling --------------------------------------------------------------------
    void broadcastScroll(int32_t dx, int32_t dy, double zoom, bool invertSync, PreviewPane& source);
    void commitDragAll();

    // Fills the pane's context menu; false when an object it needs is gone.
    bool fillContextMenu(PreviewPane& pane, LfPopupMenu& menu);
    // The thumbnail view follows the pane.
    void selectInBrowser(PreviewPane& pane);

private:
    class Host;

    void setZoom(double ratio);
    void validateZoomRatio(const double& requested);
    void paneCountChanged(const int32_t&) { updateLayout(); }
    void activePaneChanged(const int32_t&) { updateActivePaneHasPreview(); }
    void contentsPublished(const std::vector<PlPreviewEntry>&);
    void updateActivePaneHasPreview();
    bool isShown(const PreviewPane& pane) const;
    std::vector<XpSharedPtr<PreviewPane>> panesNow() const;

    std::shared_ptr<Host> m_host;
    PreviewPaneValues m_values;
    LfValue<bool, 1, 1> m_scrollSync{true};
    LfValue<int32_t, 1, 1> m_paneCount{1};
    LfValue<std::vector<PlPreviewEntry>, 0, 0> m_panesContents;
    std::vector<XpSharedPtr<PreviewPane>> m_panes;
    LfUtil::LRUCacheMap<PreviewKey, XpPoint> m_positions{kPositionCacheCapacity};
    XpWeakPtr<BrowserViewManager> m_browser;
    XpWeakPtr<PreviewViewCommands> m_commands;
    LfConfiguration* m_configuration = nullptr;
    std::shared_ptr<PreviewReader> m_reader;
};

} // namespace pellora
