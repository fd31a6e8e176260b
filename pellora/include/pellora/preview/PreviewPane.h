#pragma once
// PreviewPane: one of the four places that show an item version side by
// side, scaled by the shared zoom ratio or fitted to the pane, with a
// 2-pixel frame marking the active pane (when more than one is shown), a
// dotted grid and the navigator's place in the lower right corner.
//
// The pane draws what its image buffer holds: the quick picture stretched
// over the image area, the finished tiles of the developed image over it,
// or the whole developed image once the development is complete. It reads
// no file: the preview reader fills the record it shows.
//
// Shared settings (fit, zoom ratio, grid spacing, navigator, active pane)
// are the view manager's; the pane keeps the values it is given and
// repaints. Zoom steps, the scroll broadcast and the drag commit go to its
// host (the view manager) through a weak reference: a pane whose host is
// gone does not scroll.
//
// The arithmetic is in PreviewPaneGeometry.h. Everything here runs on the
// user-interface thread, except the image buffer, which has a lock of its
// own for the record's signal targets.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "pellora/preview/NavigationWindow.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewRegionReader.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfContainer.h"
#include "uikit/LfKillableLink.h"
#include "uikit/LfValue.h"

class LfControlPainter;
class LfPopupMenu;
class XpPixmapBase;

namespace pellora {

class PreviewPane;
class PreviewReader;

// What a pane asks of the view manager that owns it.
class PreviewPaneHost {
public:
    virtual ~PreviewPaneHost() = default;
    virtual int32_t paneCount() const = 0;
    // Scrolls the visible panes by the step (image pixels) at the ratio.
    virtual void broadcastScroll(PreviewPane& source, const XpPoint& step, double zoom, bool invertSync) = 0;
    // One zoom step (larger: the next larger ratio); true when the ratio changed.
    virtual bool stepZoom(PreviewPane& source, bool larger) = 0;
    // The drag is over: every visible pane folds its drag offset in.
    virtual void commitDragAll() = 0;

    // The reader that fills the pane's records; null: the pane shows nothing.
    virtual PreviewReader* previewReader() { return nullptr; }
    // Where each item version was last scrolled to.
    virtual void storeScrollPosition(const PreviewKey&, const XpPoint&) {}
    virtual bool lookupScrollPosition(const PreviewKey&, XpPoint&) { return false; }
    // The pane switched its record.
    virtual void paneContentsChanged() {}
    // The active pane's preview brought new information.
    virtual void activePaneInformationChanged(int32_t) {}
    // The pane was asked for an item whose file is not on the disk.
    virtual void fileMissing(const PreviewKey&) {}
    // The thumbnail view follows the pane.
    virtual void selectInBrowser(PreviewPane&) {}
    // Ctrl+Tab in the pane (which made itself active).
    virtual void rotatePanes(bool) {}
    // Backspace: the thumbnail layout.
    virtual void viewThumbnail() {}
    // Fills the pane's context menu; false when a needed object is gone.
    virtual bool fillContextMenu(PreviewPane&, LfPopupMenu&) { return false; }
};

// The values every pane shares with the view manager (bound by bindValues).
struct PreviewPaneValues {
    LfValue<int32_t, 1, 1> activePaneID;
    LfValue<bool, 1, 1> fit;
    LfValue<int32_t, 1, 1> gridSpacing;
    LfValue<double, 1, 1> zoomRatio{1.0};
    LfValue<bool, 1, 1> navigatorVisible{true};
    LfValue<bool, 1, 1> thumbnailSync;
};

// The pane's drawing state: the quick picture standing for the whole image
// area, the developed image and its finished tiles. Every operation takes
// the buffer's lock.
class PreviewImageBuffer {
public:
    // The quick picture alone; the developed image is let go.
    void setBase(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& base);
    // The developed image (drawn tile by tile while a base is present, else whole).
    void setImages(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& detail,
                   const XpSharedPtr<XpPixmapBase>& base);
    void reset();
    void clearTiles();
    // A finished tile, in image-area coordinates.
    void addTile(const XpRect& tile);
    // Draws the source (image-area coordinates) onto the destination.
    void draw(LfControlPainter& painter, const XpRect& destination, const XpRect& source);

    // A part of the picture read closer than the pictures above hold: the
    // pixels of `rect` in the picture decoded at scaledSize (the image area
    // at a decoder scale), drawn over them. Kept until the image area
    // changes, the buffer is reset or clearRegion.
    void setRegion(const XpSize& scaledSize, const XpRect& rect, const XpSharedPtr<XpPixmapBase>& pixels);
    void clearRegion();
    // The region's rectangle and scaled size; empty without one.
    XpRect regionRect() const;
    XpSize regionScale() const;
    // The width and height of the larger of the quick picture and the
    // developed image.
    XpSize sharpestSize() const;

    bool hasDetail() const;
    // Neither a quick picture nor a developed image: nothing to draw.
    bool isEmpty() const;
    XpRect imageArea() const;
    size_t tileCount() const;

private:
    // The developed image, whole or its finished tiles (the lock held).
    void drawDetail(LfControlPainter& painter, const XpRect& destination, const XpRect& source);

    mutable std::mutex m_lock;
    std::map<int32_t, std::vector<XpRect>> m_tiles; // by bottom + top x 65536
    XpSharedPtr<XpPixmapBase> m_base;
    XpRect m_imageArea;
    XpSharedPtr<XpPixmapBase> m_detail;
    XpSharedPtr<XpPixmapBase> m_region;
    XpSize m_regionScale;
    XpRect m_regionRect;
};

class PreviewPane : public LfPanel, public NavigationWindow::Pane {
public:
    static constexpr XpColor kActiveFrame = XpColor(0, 161, 255);
    static constexpr XpColor kInactiveFrame = XpColor(77, 77, 77);
    static constexpr XpColor kGridColor = XpColor(51, 51, 51);

    PreviewPane(std::weak_ptr<PreviewPaneHost> host, int32_t index);
    ~PreviewPane() override;

    int32_t index() const { return m_index; }

    // --- What is shown --------------------------------------------------------------
    // Shows the item version: asks the host's reader for its record and
    // follows the record's signals. Nothing changes for the record already
    // shown. An empty key shows nothing (clearContents). When the reader has
    // no record (the item's file was renamed, moved or deleted) the pane
    // lets its record go, keeps the key and says that the file cannot be
    // found, and the host hears of it.
    void setContents(const PreviewKey& key);
    // Whether the pane shows that the file of its key cannot be found.
    bool showsMissingFile() const { return !m_missingName.IsEmpty(); }
    // Whether the pane shows that the file of its record holds no picture it
    // can read (the broken-picture mark and the reason, never another
    // picture), and the reason it gives.
    bool showsUnreadablePicture() const { return !m_unreadableReason.IsEmpty(); }
    const XpString& unreadableReason() const { return m_unreadableReason; }
    // Shows nothing: the key is forgotten and the reader stops reading for
    // the pane.
    void clearContents();
    // The key last asked for (empty with version -1 when nothing is shown).
    const PreviewKey& getKey() const { return m_key; }
    // A record shown as it is, without the reader (its signals not
    // followed); none forgets the key too.
    void showPreview(const XpSharedPtr<Preview>& preview);
    XpSharedPtr<Preview> getPreview() const { return m_preview; }
    PreviewImageBuffer& imageBuffer() { return m_buffer; }
    // Whether a part of a large JPEG read closer than its preview is on its
    // way.
    bool awaitsRegion() const { return m_regionSerial != 0; }

    // --- Shared settings ---------------------------------------------------------
    // Shares the pane's values with the view manager's (each notified).
    void bindValues(PreviewPaneValues& values);
    void setFit(bool fit) { m_values.fit = fit; }
    bool isFit() const { return m_values.fit.get(); }
    void setZoomRatio(double zoom) { m_values.zoomRatio = zoom; }
    double getZoomRatio() const { return m_values.zoomRatio.get(); }
    void setGridSpacing(int32_t spacing) { m_values.gridSpacing = spacing; }
    void setNavigatorVisible(bool visible) { m_values.navigatorVisible = visible; }
    void setActivePaneID(int32_t id) { m_values.activePaneID = id; }
    bool isActive() const { return m_values.activePaneID.get() == m_index; }
    // Makes this pane the active one.
    void activate() { setActivePaneID(m_index); }
    // The thumbnail view selects (and, with thumbnail sync, reveals) the item.
    void selectInBrowser();
    // Fills the menu through the host; false when it could not.
    bool showContextMenu(LfPopupMenu& menu);

    // --- Scrolling -------------------------------------------------------------------
    XpPoint getScrollPosition() const { return m_scroll; }
    XpPoint getDragOffset() const { return m_dragOffset; }
    void setScrollPosition(const XpPoint& scroll) { m_scroll = scroll; }
    // The part of the image shown, from the scroll position alone.
    XpRect visibleImageRect() const;
    // The zoom ratio at which the image fits, in the currency of the zoom
    // ratio (picture pixels to device pixels).
    double fitRatio() const;
    // The zoom ratio counts picture pixels to device pixels (100 % shows one
    // picture pixel on each pixel of the screen, at any scale); the pane's
    // geometry is in units of its window, so it lays out at the ratio
    // divided by the device pixels to a unit.
    double layoutZoom() const;
    // Asks the host to scroll the panes by the clamped step; nothing with fit on.
    void scrollBy(int32_t dx, int32_t dy, bool invertSync) override;
    // From the host: the source moves, the others keep the step as drag offset.
    void applyScroll(bool sync, int32_t dx, int32_t dy, double zoom, const PreviewPane* source);
    void commitDrag();
    // One zoom step at the pane point, which then comes to the centre.
    void zoomAtPoint(bool larger, const XpPoint& point);

    // The navigator in the lower right corner; hidden unless fit is off,
    // the navigator is on and a preview is shown.
    const XpSharedPtr<NavigationWindow>& navigator() const { return m_navigator; }

    // --- What the navigator reads ---------------------------------------------
    XpPoint scrollPosition() const override { return m_scroll; }
    double zoomRatio() const override { return getZoomRatio(); }
    XpSize clientSize() const override { return clientRect().Size(); }
    // The picture the pane shows or is about to: the developed image once
    // complete, else the quick picture; none for a file it shows unreadable.
    XpSharedPtr<XpPixmapBase> bestImage() const override;
    XpRect imageSource() const override;
    void commitDragAll() override;

    void paintContents(LfPainter* painter) override;
    // The dotted grid over the image.
    virtual void paintGrid(LfControlPainter& painter, const XpRect& client, const XpRect& fitted);

    // --- The record's signals, on the user-interface thread -----------------
    // The record's signals fire on the reader's threads; the pane posts each
    // to the user-interface thread through its own task target, in firing
    // order, and a posted call for a record the pane no longer shows does
    // nothing.
    void updateDocument();
    void updateDocumentInfo();
    void updateImageRect(const XpRect& tile);
    void updateOnCompletion();

protected:
    void onSize() override;
    void onLeftDoubleClick(LfMouseMessage& message) override;
    void onLeftDown(LfMouseMessage& message) override;
    void onLeftUp(LfMouseMessage& message) override;
    void onRightDown(LfMouseMessage& message) override;
    void onMiddleDown(LfMouseMessage& message) override;
    void onMouseMove(LfMouseMessage& message) override;
    void onMouseWheel(LfMouseMessage& message) override;
    void onKeyDown(LfKeyMessage& message) override;

private:
    XpSize imageSize() const;
    void updateNavigator();
    void fillBuffer();
    void updateFromConfig();
    void fitChanged(const bool&) { updateFromConfig(); }
    void gridChanged(const int32_t&) { updateFromConfig(); }
    void zoomChanged(const double&) { updateFromConfig(); }
    void navigatorChanged(const bool&) { updateFromConfig(); }
    void updateActivePaneID(const int32_t& id);
    void updateThumbsSyncState(const bool& on);
    void attachValueLinks();
    // Cuts every link registered with the shown record.
    void killLinks();
    void registerLinks();
    // Fits the record's image rectangle to the RAW file's image area.
    void adoptRawImageArea();
    // Lets the shown record go: its scroll position kept, its links cut,
    // the reader told.
    void releasePreview(PreviewPaneHost& host);
    // Lets the record go and shows no picture: the mark of the named
    // missing file, or nothing for an empty name.
    void showWithoutPicture(PreviewPaneHost& host, const XpString& missingName);
    // The mark and message of a file that cannot be found.
    void paintMissingFile(LfControlPainter& painter, const XpRect& client);
    // The mark of slot `badge` centred, the text below it.
    void paintMarkAndText(LfControlPainter& painter, const XpRect& client, int32_t badge, const XpString& text);
    // The record is done without a picture because its file cannot be read:
    // show that instead of anything the buffer held.
    void noteUnreadable();
    // A large JPEG shown closer than its preview holds: asks for the part
    // shown (source: image-area coordinates), with a margin for panning, at
    // the decoder scale the zoom needs, unless it is shown or on its way.
    void wantRegion(const XpRect& source);
    // The region reader's answer, on the user-interface thread: drawn when
    // it answers the last question; a failure keeps the preview enlarged.
    void takeRegion(uint64_t serial, const XpSharedPtr<XpPixmapBase>& pixels);
    // The shown record changed: no region is shown or awaited.
    void forgetRegion();

    const std::weak_ptr<PreviewPaneHost> m_host;
    const int32_t m_index;
    bool m_active;
    PreviewKey m_key;
    XpSharedPtr<Preview> m_preview;
    // The name of the key's file while it cannot be found; empty otherwise.
    XpString m_missingName;
    XpString m_unreadableReason;
    XpPoint m_scroll;
    XpPoint m_dragOffset;
    PreviewPaneValues m_values;
    bool m_moved = false;
    XpPoint m_lastPoint;
    XpSharedPtr<NavigationWindow> m_navigator;
    PreviewImageBuffer m_buffer;
    // The signals' way onto the user-interface thread; closed with the pane.
    UiTaskTarget m_target;
    // The four links registered with the shown record.
    std::unique_ptr<LfKillableLink<void>> m_documentLink;
    std::unique_ptr<LfKillableLink<void>> m_informationLink;
    std::unique_ptr<LfKillableLink<XpRect>> m_imageRectLink;
    std::unique_ptr<LfKillableLink<void>> m_completedLink;
    // The region asked for last and its serial (0: none awaited); regions
    // are not asked again for the record once one failed.
    std::optional<PreviewRegion> m_regionAsked;
    uint64_t m_regionSerial = 0;
    bool m_regionRefused = false;
    // Last: its worker ends before anything it answers to.
    std::unique_ptr<PreviewRegionReader> m_regionReader;
};

} // namespace pellora
