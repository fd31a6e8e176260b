#pragma once
// The window-independent logic of the converter's file browser: one display
// object per file of the shown folder, the layout of the three view modes
// (0 thumbnails, 1 information, 2 details), selection, focus and keyboard
// position, the rubber band, sorting, the RAW-only filter, the reads it asks
// the core for as tiles become visible, and its reactions to the core's
// contents notifications.
//
// It has no window: the window class deriving from it supplies the seven
// window operations. Points handed in are content coordinates (pixels of
// the whole laid-out area, before scrolling).
//
// Threads: `notify` runs on the core's notification-sender thread, every
// other operation on the user-interface thread. The objects, the selection,
// focus, cursor and the geometry change only under the view lock (which
// painting takes with a time-out, see `viewLock`); the visible list has a
// lock of its own, taken inside the view lock when both are needed. The
// core is never called while either lock is held.
//
// Contract of the window operations: `invalidate`, `setScrollX`,
// `setScrollY` and `refreshFolder` may be called from any thread (the
// notification handlers call them on the sender's thread) and must reach
// the window as calls posted to the user-interface thread; `scrollX` and
// `scrollY` may be read from any thread; `openFile` is called on the
// user-interface thread only.

#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "tessaro_browser/BbCommand.h"
#include "tessaro_browser/BbContentsNotification.h"
#include "tessaro_browser/BbUIObject.h"
#include "tessaro_browser/BbUIRubberBand.h"

class BfNotificationError;

namespace tessaro_browser {

class BbContentsController;
class BbCore;
class BbCoreSettings;
class BbTaskScheduleController;

// Mouse flags, built by the window from the key and button state.
inline constexpr int32_t kBbMouseCtrl = 0x1;
inline constexpr int32_t kBbMouseShift = 0x2;
inline constexpr int32_t kBbMouseLeft = 0x4;
inline constexpr int32_t kBbMouseMiddle = 0x8;
inline constexpr int32_t kBbMouseRight = 0x10;

// Key actions of `keyAction`.
enum BbKeyAction : int32_t {
    kBbKeyOpen = 0,
    kBbKeyLeft = 1,
    kBbKeyRight = 2,
    kBbKeyUp = 3,
    kBbKeyDown = 4,
    kBbKeyPageUp = 5,
    kBbKeyPageDown = 6,
    kBbKeyHome = 7,
    kBbKeyEnd = 8,
    kBbKeyNone = 9,
};

// The code of the error posted when a folder cannot be read.
inline constexpr int32_t kBbErrorCantAccessFolder = 30004;
// The listing code of a folder the user may not read.
inline constexpr XpResult kBbAccessDenied = 0x8108;

class BbUIView : public BbContentsObserver {
public:
    // Where errors go, with the key of their text (default: posted on the
    // application's bus).
    using ErrorSink = std::function<void(const XpSharedPtr<BfNotificationError>& error, const XpString& key)>;

    // The sort key comes from `settings` (the process's browser settings
    // unless given), which also receive it at destruction.
    explicit BbUIView(BbCore* core, BbCoreSettings* settings = nullptr);
    BbUIView(BbContentsController* contents, BbTaskScheduleController* tasks, BbCoreSettings* settings = nullptr);
    // Stores the sort key.
    ~BbUIView() override;

    BbUIView(const BbUIView&) = delete;
    BbUIView& operator=(const BbUIView&) = delete;

    void setErrorSink(ErrorSink sink) { m_errors = std::move(sink); }

    // Sender's thread.
    void notify(const BbContentsNotificationPtr& notification) override;

    XpSize tileSize() const;
    void setTileSize(const XpSize& size);
    void setLineHeight(int32_t height);
    void setLabelWidth(int32_t width);
    int32_t lineHeight() const;

    // The shown files: only the RAW ones while RAW-only is on.
    int32_t objectCount() const;
    // The status bar's text: "FileBrowser/NumImage" with `objectCount`.
    XpString countText() const;
    std::vector<BbUIObjectPtr> selectedObjects() const;
    std::vector<XpString> selectedIdentities() const;
    // A copy of every object in display order.
    std::vector<BbUIObjectPtr> objects() const;
    // A copy of the objects overlapping the visible area, in display order.
    std::vector<BbUIObjectPtr> visibleObjects() const;
    BbUIObjectPtr focus() const;
    BbUIObjectPtr cursor() const;

    void setRawOnly(bool on);
    bool isRawOnly() const;

    // Nothing happens without a shown object; Shift (0x2) extends.
    void keyAction(int32_t action, int32_t flags);

    void setClientSize(const XpRect& rect);
    XpRect clientRect() const;
    void setContentRect(const XpRect& rect);
    XpRect contentRect() const;
    XpPoint margins() const;

    int32_t viewMode() const;
    virtual void setViewMode(int32_t mode);

    int32_t sortKey() const;
    bool isAscending() const;
    // With toggle, the current key flips the direction and another key
    // starts ascending. The sort is stable.
    virtual void sortBy(int32_t key, bool toggle);
    void selectAll();
    bool hasObjectAt(const XpPoint& point);
    // Forgets the folder: no objects, ascending again, measured columns
    // reset, scrolled to the origin.
    void clear();

    // The band's rectangle while dragging (content coordinates), else empty.
    XpRect bandRect() const;

    // Mouse input, content coordinates.
    void mouseDown(int32_t flags, const XpPoint& point);
    void mouseUp(int32_t flags, const XpPoint& point);
    void mouseMove(int32_t flags, const XpPoint& point);
    void doubleClick(int32_t flags, const XpPoint& point);
    void rightButtonDown(int32_t flags, const XpPoint& point);

    // Opens every selected file, in selection order (Enter and a double
    // click); a window may keep the opening within its limits.
    virtual void openSelected();

    // Asks for the reads of the objects overlapping `rect` (content
    // coordinates) and drops those of objects that left it.
    void updateVisibleRect(const XpRect& rect);
    void fitContentWidth();

    // The view lock; painting takes it with a time-out, everything else
    // waits. Recursive on one thread.
    std::recursive_timed_mutex& viewLock() const { return m_lock; }
    // The objects' hit rectangles are cleared and recorded while painting,
    // under the view lock.
    const std::vector<BbUIObjectPtr>& objectsLocked() const { return m_objects; }

    // The window operations (see the contract above).
    virtual void invalidate(bool erase) = 0;
    virtual void openFile(const XpString& path) = 0;
    virtual void setScrollX(int32_t x) = 0;
    virtual int32_t scrollX() const = 0;
    virtual void setScrollY(int32_t y) = 0;
    virtual int32_t scrollY() const = 0;
    virtual void refreshFolder() = 0;

protected:
    virtual void onFolderListed(const BbContentsNotificationPtr& notification);
    virtual void onListingFailed(const BbContentsNotificationPtr& notification);
    virtual void onContentsRemoved(const BbContentsNotificationPtr& notification);
    virtual void onContentsAdded(const BbContentsNotificationPtr& notification);
    virtual void onContentsChanged(const BbContentsNotificationPtr& notification);
    virtual void onPropertyRead(const BbContentsNotificationPtr& notification);
    virtual void onFolderChanged(const BbContentsNotificationPtr& notification);

    // Lays the objects out again and repaints.
    virtual void relayout();
    // The reads asked for every object of a newly listed folder.
    virtual void readRequests(BbCommandRequests& requests) const;

private:
    using Lock = std::lock_guard<std::recursive_timed_mutex>;

    void onListing(const BbContentsNotificationPtr& notification);
    void layoutThumbnails();
    void layoutInformation();
    void layoutDetails();
    bool shown(const BbUIObjectPtr& object) const;
    // Layout helpers: hides a filtered-out object (false) or counts it; rows
    // of the whole width stacked from the top, answering the bottom.
    bool countShown(const BbUIObjectPtr& object);
    int32_t stackRows(int32_t width, int32_t height);

    BbUIObjectPtr objectAt(const XpPoint& point, bool wholeTile) const;
    void addToSelection(const BbUIObjectPtr& object);
    void selectOnly(const BbUIObjectPtr& object);
    void toggleSelection(const BbUIObjectPtr& object);
    void selectRange(const BbUIObjectPtr& object);
    void clearSelection();
    void clickAt(int32_t flags, const XpPoint& point, bool wholeTile);
    void forget(const BbUIObjectPtr& object);

    BbUIObjectPtr firstShown() const;
    BbUIObjectPtr lastShown() const;
    BbUIObjectPtr startObject() const;
    void moveBy(int32_t flags, int32_t dx, int32_t dy);
    void moveUp(int32_t flags);
    void moveDown(int32_t flags);
    void pageUp(int32_t flags);
    void pageDown(int32_t flags);
    void moveTo(int32_t flags, const BbUIObjectPtr& object);
    void scrollToShowTop(int32_t y);
    void scrollToShowBottom(int32_t y);

    BbContentsController* m_contentsCore;
    BbTaskScheduleController* m_tasksCore;
    BbCoreSettings* m_settings;
    ErrorSink m_errors;

    std::vector<BbUIObjectPtr> m_objects;
    mutable std::recursive_timed_mutex m_lock;
    std::vector<BbUIObjectPtr> m_visible;
    mutable std::mutex m_visibleLock;
    std::list<BbUIObjectPtr> m_selection;
    BbUIObjectPtr m_focus;
    BbUIObjectPtr m_cursor;
    std::list<BbUIObjectPtr> m_bandSet;
    XpRect m_clientRect;
    XpRect m_contentRect;
    XpSize m_tileSize;
    XpPoint m_margins;
    int32_t m_viewMode = 1;
    XpString m_countFormat;
    int32_t m_shownCount = 0;
    bool m_rawOnly = false;
    bool m_ascending = false;
    int32_t m_sortKey = 3;
    BbUIRubberBand m_band;
    int32_t m_lineHeight = 0;
    int32_t m_labelWidth = 100;
};

} // namespace tessaro_browser
