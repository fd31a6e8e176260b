#pragma once
// QuintaraView: one image pane of an image window. It paints one image slot
// of its document (0 the image being developed, 1 the comparison image) at
// the document's zoom: centred while it is smaller than the pane, on a grey
// ground with a one-pixel black frame. The pointer tools pan (the hand, or
// any tool while the space bar is held), zoom and select; the selection's
// outline marches; Ctrl with the wheel zooms; the pixel under the pointer is
// reported to the status bar.
//
// All arithmetic between the pane's pixels and the image (placement,
// visible part, selection, zoom rectangles, the pixel probe) lives in the
// framework's BfViewImage, which this window drives; it turns input into
// the view's calls and paints what the view holds. The view's notifications
// reach notify on the user-interface thread (UIAdapterForWin).
//
// A RAW file's embedded preview (held by the document from the moment the
// reader decoded it) fills the image's place until the development covers
// it: fitted into the pane while the file is still being read, then over
// the image's placement, with the developed tiles of each level above the
// small one painted over it as they arrive. Once the document has held a
// preview this tile-by-tile painting goes on until the shown level is
// whole, so nothing undeveloped ever shows between.
//
// Each pane keeps its own note that its visible area must be pushed again
// once the next conversion progress arrives, so that a redraw in one window
// is never taken over by another window's progress.
//
// Cursors: twelve, the first seven drawn in image files of the program's
// own ("280.png" to "286.png" in its bitmap folder), the rest the system's
// sizing cursors.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpPixmap.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiCursorSet.h"
#include "ui/UiDc.h"
#include "ui/UiScrollView.h"

class BfDocument;
class BfPixmap;
class BfViewImage;
class QMenu;

class QuintaraView : public UiScrollView, public UIAdapterForWin<QuintaraView> {
public:
    // The cursors, by index.
    enum CursorIndex : int32_t {
        kCursorHand = 0,
        kCursorGrab = 1,
        kCursorZoomIn = 2,
        kCursorZoomOut = 3,
        kCursorNoZoom = 4,
        kCursorCross = 5,
        kCursorGrayPick = 6,
        kCursorCount = 12
    };
    // The pointer tools (the application's operation mode) and the view
    // modes of a document that picks its grey point.
    static constexpr int32_t kToolHand = 0;
    static constexpr int32_t kToolZoom = 1;
    static constexpr int32_t kToolSelect = 2;
    static constexpr int32_t kViewModePickPoint = 2;
    static constexpr int32_t kViewModePickArea = 3;
    // The marching ants' timer.
    static constexpr int32_t kAntsTimerId = 200;
    static constexpr int32_t kAntsIntervalMs = 500;
    // The grey around the image.
    static constexpr QRgb kBackground = 0xFFC0C0C0;
    // Commands of the context menu.
    static constexpr uint32_t kIdZoomIn = 32782;
    static constexpr uint32_t kIdZoomOut = 32781;
    static constexpr uint32_t kIdActualSize = 32783;
    static constexpr uint32_t kIdFitToWindow = 32857;
    static constexpr uint32_t kIdToolFirst = 32834;  // + the tool

    // Cursors from the folder (by default the program's bitmap folder).
    explicit QuintaraView(QWidget* parent = nullptr, const XpString& cursorFolder = XpString());
    ~QuintaraView() override;

    // The program's bitmap folder, where the cursor files lie.
    static XpString defaultCursorFolder();
    // Brush k of the marching ants: row r is 0xF0 rotated left by
    // (r / 2 - k) mod 8 places.
    static UiPattern antsPattern(int32_t brush);

    BfViewImage& imageView() const { return *m_imageView; }
    // The document the pane shows (empty before the initial update).
    XpSharedPtr<BfDocument> bfDocument() const;
    // Shows the document; the window side's initial update does it with
    // its document's.
    void attachDocument(const XpSharedPtr<BfDocument>& document);

    // Installs (true) or removes (false) the view's handlers.
    void connectNotifications(bool connect);

    // The first fit: the pane of slot 0 zooms so that the whole image fits
    // the pane and shrinks its frame around it; then the visible part is
    // converted. Made at the initial update and on the news that the
    // document was read, which fits only a pane that could not fit yet
    // (its document was still being read).
    void firstFit();
    bool hasFitted() const { return m_fitted; }
    // Fit to Window keeps fitting: when the document is in the fit mode and
    // its picture no longer fits the pane (turned, the pane resized with its
    // window, by Compare, by tiling or cascading), the pane of slot 0 fits it
    // again; in a comparison it fits both panes. A picture within a pixel of
    // the fit is left as it is.
    void keepFitting();
    // After a change of zoom, image or visible area: scroll range and
    // position follow the document.
    void updateScrollSizes();
    // The visible part of the image becomes the document's; nothing while
    // the scroll range is not yet that of the document's zoom.
    void pushVisibleArea();
    // Reads the pixel under the pointer's last place in the pane, while the
    // pointer is over it.
    void probeUnderPointer();
    bool visibleAreaPending() const { return m_visibleAreaPending; }

    // The zoomed image placed in the pane (client coordinates while it is
    // smaller than the pane, else from 0).
    XpRect imagePlacement() const;
    // The part of the image the client area shows, in image coordinates.
    XpRect clientVisiblePart() const;
    // A rectangle of a conversion's progress (image coordinates) as the
    // part of the client area to paint again; empty when none.
    QRect updateRectInClient(const XpRect& imageRect) const;
    // The selection outline or rubber band in client coordinates; empty
    // when there is none.
    XpRect outlineInClient() const;

    // One tick of the ants' timer: the next phase, and the outline painted
    // again.
    void antsTick();
    int32_t antsPhase() const { return m_antsPhase; }
    bool antsTimerActive() const { return m_antsTimer.isActive(); }

    int32_t cursorIndex() const { return m_cursorIndex; }
    QCursor cursorAt(int32_t index) const { return m_cursors.at(index); }
    // Whether the mouse is held by a pan or a rectangle drag.
    bool isCapturing() const { return m_captured; }

    // UIAdapterForWin.
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    // UiView.
    void onInitialUpdate() override;

protected:
    void onDraw(QPainter& painter) override;
    void onScrollBy(const QPoint& delta) override;

    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buttonDown(const QPoint& point);
    // Fills the grey bands around the image (client coordinates).
    void eraseBackground(UiDc& dc) const;
    // The part s of placement p (content coordinates): of the pixmap,
    // whose image rectangle is r; of the embedded preview, whole over p;
    // of the pixmap's done tiles only (with developedBefore, also of those
    // being developed again, which still hold the earlier picture).
    static void drawPart(UiDc& dc, const BfPixmap& pixmap, const XpRect& r, const XpRect& p, const XpRect& s);
    static void drawPreview(UiDc& dc, const XpPixmapBgra& preview, const XpRect& p, const XpRect& s);
    void drawDoneTiles(UiDc& dc, const BfPixmap& pixmap, const XpRect& p, const XpRect& s,
                       bool developedBefore) const;
    // The embedded preview fitted into the client area while the document
    // is being read.
    void paintPreviewBeforeLoad(UiDc& dc, const XpPixmapBgra& preview) const;
    // The four one-pixel edges of a rectangle.
    static void outlineStrips(const XpRect& rect, XpRect strips[4]);
    XpRect outlineInContent() const;
    void chooseCursor(const QPoint& point, Qt::KeyboardModifiers modifiers);
    void showCursor(int32_t index);
    // The fitted size (window width - 1, height) of the slot's level-3
    // image, or false when there is none; in a comparison, the size that
    // fits both panes.
    bool fittedZoom(double& zoom, int32_t& fw, int32_t& fh) const;
    bool fittedZoom(double& zoom) const;
    // The other pane of the image window, if any.
    const QuintaraView* comparisonPane() const;
    bool showsSlot() const;
    int32_t toolMode() const;
    int32_t viewMode() const;
    bool isLoaded() const;
    void updateRectNotified(const XpSharedPtr<BfNotification>& notification);
    void tellFramePaneLayout();

    BfViewImage* m_imageView;
    XpString m_cursorFolder;
    UiCursorSet m_cursors;
    int32_t m_cursorIndex = 0;
    UiPattern m_antsBrushes[8];
    int32_t m_antsPhase = 0;
    QTimer m_antsTimer;

    bool m_panX = false;
    bool m_panY = false;
    bool m_rubberBand = false;
    bool m_pointPick = false;
    bool m_captured = false;
    QPoint m_dragStart;
    QPoint m_scrollAtStart;
    QPoint m_dragCurrent;
    int32_t m_toolAtPress = 0;
    int32_t m_viewModeAtPress = 0;
    bool m_spaceHeld = false;

    bool m_visibleAreaPending = false;
    bool m_fitted = false;
    // The first fit was made with the document read: the news of the read
    // fits no more (it would undo a zoom chosen since, and after the frame
    // shrank around the picture it would fit it a pixel smaller).
    bool m_fittedRead = false;
    // Set while updateScrollSizes changes the scroll range and position: a
    // viewport resized by scroll bars coming or going meanwhile leaves the
    // document's visible part alone.
    bool m_updatingScroll = false;
    QPoint m_pointer;
    bool m_pointerInside = false;
    // A fit after a resize waits for the layout to settle; one at a time.
    bool m_keepFittingPosted = false;
};
