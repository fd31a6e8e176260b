#pragma once
// The scrolling window of the converter's file browser: it supplies the
// view logic's window operations, turns mouse, wheel and header input into
// view-logic calls, paints the tiles laid out by the view, and shows a
// header with the columns in details mode.
//
// The window operations may be called from the core's notification thread:
// `invalidate`, `setScrollX`, `setScrollY`, `refreshFolder` and the window's
// own updates (status text, scroll sizes and visible area, header sort
// mark) run on the user-interface thread as calls posted through the
// window's task target, and calls for a window that was closed are dropped.
// The scroll positions are readable from any thread.
//
// Painting takes the view lock with a time-out (one second unless set): on
// time-out nothing is drawn and the window is painted again later, so the
// user interface never waits on a notification under way.

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include <QHeaderView>
#include <QString>

#include "tessaro_browser/BbUIView.h"
#include "ui/UiDc.h"
#include "ui/UiScrollView.h"
#include "ui/UiTaskBridge.h"

class QStandardItemModel;
class QTimer;

namespace tessaro_browser {

class BrowserStatusBar;

// Private updates of the window, posted to it.
inline constexpr uint32_t kBrowserUpdateStatusText = 1025;
inline constexpr uint32_t kBrowserUpdateScrollSizes = 1026;
inline constexpr uint32_t kBrowserUpdateSortMark = 1027;

// Background colours of the tiles.
inline constexpr QRgb kBrowserSelectedColour = 0xFF181877;
inline constexpr QRgb kBrowserEvenRowColour = 0xFFE4E4E4;
inline constexpr QRgb kBrowserOddRowColour = 0xFFCACACA;
inline constexpr QRgb kBrowserFrameColour = 0xFF989898;

class BrowserMainView : public UiScrollView, public BbUIView {
public:
    // Registers itself with the core's notifications (and leaves them when
    // destroyed). `settings`: the process's browser settings unless given.
    BrowserMainView(BbCore* core, QWidget* parent = nullptr, BbCoreSettings* settings = nullptr);
    // For tests: a view of the two core interfaces, not registered.
    BrowserMainView(BbContentsController* contents, BbTaskScheduleController* tasks, QWidget* parent,
                    BbCoreSettings* settings);
    ~BrowserMainView() override;

    void setStatusBar(BrowserStatusBar* bar) { m_statusBar = bar; }
    // What `refreshFolder` runs (the path bar's re-reading of its folder).
    void setRefreshHandler(std::function<void()> handler) { m_refresh = std::move(handler); }
    // What `openFile` runs (default: the application opens a document).
    void setOpenHandler(std::function<void(const XpString&)> handler) { m_open = std::move(handler); }
    // What `openSelected` runs (default: every selected file is opened).
    void setOpenSelectionHandler(std::function<void()> handler) { m_openSelection = std::move(handler); }
    // How long painting waits for the view lock.
    void setPaintWait(std::chrono::milliseconds wait) { m_paintWait = wait; }
    // Paints that found the view lock taken.
    int32_t deferredPaints() const { return m_deferredPaints; }

    QHeaderView* header() const { return m_header; }
    int32_t headerHeight() const { return m_headerHeight; }
    // The mouse flags of the view logic for Qt's modifiers and buttons.
    static int32_t mouseFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // The band's 8 x 8 pattern: rows of 0xF0F0 turned left one more bit per row.
    static UiPattern bandPattern();

    const UiTaskTarget& taskTarget() const { return m_target; }

    // BbUIView
    void invalidate(bool erase) override;
    void openFile(const XpString& path) override;
    // The same; `ended` runs once the opening has ended, with whether the
    // file opened (at once with an open handler, whose opening ends when it
    // returns).
    void openFile(const XpString& path, std::function<void(bool opened)> ended);
    void openSelected() override;
    void setScrollX(int32_t x) override;
    int32_t scrollX() const override { return m_scrollX.load(); }
    void setScrollY(int32_t y) override;
    int32_t scrollY() const override { return m_scrollY.load(); }
    void refreshFolder() override;
    void setViewMode(int32_t mode) override;
    void sortBy(int32_t key, bool toggle) override;

    // The header's columns, order and widths into the layout.
    void applyHeaderLayout();

protected:
    void relayout() override;
    void onFolderListed(const BbContentsNotificationPtr& notification) override;
    void onListingFailed(const BbContentsNotificationPtr& notification) override;

    void onDraw(QPainter& painter) override;
    void onScrollBy(const QPoint& delta) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Drawing steps; each takes out of the clip what it drew.
    virtual QColor backgroundColour(const BbUIObject& object, int32_t row) const;
    virtual void drawBackground(UiDc& dc, BbUIObject& object, const QColor& colour);
    virtual void drawThumbnail(UiDc& dc, BbUIObject& object, const QColor& colour);
    virtual void drawHistogram(UiDc& dc, BbUIObject& object);
    virtual void drawTexts(UiDc& dc, BbUIObject& object, const QRect& paintRect, const QColor& colour);

private:
    void initialise(QWidget* parent);
    // Under the view lock.
    void paintObjects(UiDc& dc, const QRect& paintRect);
    // The text of a value cell as drawn (shortened to fit) and its size.
    bool prepareCell(BbUIObject& object, int32_t mode, size_t index, int32_t id, QString& text, QSize& size);
    void measureObject(BbUIObject& object);
    void post(uint32_t message, std::function<void()> call);
    void updateStatusText();
    void updateScrollSizes();
    void updateSortMark();
    void positionHeader();
    void sizeChanged();
    void syncScrollPositions();
    XpPoint contentPoint(const QPoint& viewportPoint) const;
    void scrollTowards(const QPoint& viewportPoint);

    BbCore* m_core = nullptr;
    UiTaskTarget m_target;
    BrowserStatusBar* m_statusBar = nullptr;
    std::function<void()> m_refresh;
    std::function<void(const XpString&)> m_open;
    std::function<void()> m_openSelection;
    QHeaderView* m_header = nullptr;
    QStandardItemModel* m_headerModel = nullptr;
    QTimer* m_dropTimer = nullptr;
    std::vector<int32_t> m_detailsIds;
    int32_t m_headerHeight = 0;
    std::atomic<int32_t> m_scrollX{0};
    std::atomic<int32_t> m_scrollY{0};
    std::chrono::milliseconds m_paintWait{1000};
    int32_t m_deferredPaints = 0;
    bool m_sizing = false;
    bool m_capturing = false;
};

} // namespace tessaro_browser
