#pragma once
// BbUIView: the thread-safe facade between a window that shows browser
// tiles and the browser's object model.
//
// The view owns one style per presentation type and forwards to the current
// one; it owns the off-screen screen the style draws into and the rubber
// band; it decides when a frame is drawn and reports what happened as
// notifications of the Xf bus whose subject is its browser.
//
// Drawing state: a frame is drawn while objects move, once more when they
// come to rest, and afterwards only after something marked the view
// changed; never while the window has not shown the previous frame (frame
// pending, cleared by the window after copying the screen), and never
// between a style switch and the next layout (suspended). Between changes
// the view rests: its window need not ask for frames, and whatever marks
// the view changed wakes the window through the wake handler.
//
// Threads: the user-interface thread (input, drawing), the canvas's refresh
// thread (layout, view rectangle) and the bus's dispatcher threads (notify,
// the browser's contents calls). The view's lock serialises them and is
// always taken before the style's lock; the browser's lock comes before
// the view's.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIScreen.h"
#include "browser/XfView.h"

namespace browser {

class BbBrowser;
class BbUIStyle;

// View options.
inline constexpr uint32_t bbViewPickedNotification = 0x1;
inline constexpr uint32_t bbViewMultipleSelection = 0x2;
inline constexpr uint32_t bbViewRightPressSelects = 0x4;
inline constexpr uint32_t bbViewRightPressOnGroups = 0x8;
inline constexpr uint32_t bbViewDrag = 0x20;
inline constexpr uint32_t bbViewHover = 0x40;
inline constexpr uint32_t bbViewSelectionNotification = 0x80;
inline constexpr uint32_t bbViewKeepSelectionOnEmpty = 0x100;
inline constexpr uint32_t bbViewScrollClicked = 0x200;

// Codes the view posts about its browser.
inline constexpr int32_t bbViewCodeContentsChanged = 6;
inline constexpr int32_t bbViewCodeStyleSwitched = 7;
inline constexpr int32_t bbViewCodeArrangeMode = 9;
inline constexpr int32_t bbViewCodeScrollTo = 10;
inline constexpr int32_t bbViewCodeSelectById = 12;
inline constexpr int32_t bbViewCodePicked = 14;
inline constexpr int32_t bbViewCodeSelectionChanged = 15;
inline constexpr int32_t bbViewCodeZoom = 17;
inline constexpr int32_t bbViewCodeBackspace = 19;

// Batch flags: note the selection, note the number of tiles, report a
// changed selection unconditionally at the end.
inline constexpr uint32_t bbBatchSelection = 0x1;
inline constexpr uint32_t bbBatchCount = 0x2;
inline constexpr uint32_t bbBatchForce = 0x10000000;

// What beginBatch noted; endBatch consumes it.
struct BbUIViewBatch {
    uint32_t flags = 0;
    bool locked = false;
    BbUIObjectVector selection;
    int32_t count = 0;
};

// Input modifiers and key types.
inline constexpr int32_t bbInputCtrl = 0x1;
inline constexpr int32_t bbInputShift = 0x2;
enum BbKeyType : int32_t {
    bbKeyEnter = 0, bbKeySpace, bbKeyLeft, bbKeyRight, bbKeyUp, bbKeyDown,
    bbKeyPageUp, bbKeyPageDown, bbKeyHome, bbKeyEnd, bbKeyDelete, bbKeyBackspace
};

// What an input operation asks of the window: 0 nothing, 1 handled, 2 an
// object under the right press, 3 a right press that hit nothing it acts on,
// 4 start dragging the object.
struct BbUIInputResult {
    int32_t code = 0;
    XpSharedPtr<BbUIObject> object;
    int32_t event = 0;
};

class BbUIView : public XfView {
public:
    // Keeps the Xf bus (when there is one); its maker puts the view on the
    // bus (attach) once it is made.
    BbUIView();
    // Leaves the bus, then deletes every registered style.
    ~BbUIView() override;

    // Offers each notification about the view's browser to the current
    // style, then to the window (see the .cpp for the codes).
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // --- styles
    // Takes ownership; registers under the style's type, replacing (and
    // deleting) one of the same type unless it is current.
    void addStyle(BbUIStyle* style, bool makeCurrent);
    BbUIStyle* findStyle(int32_t type) const;
    BbUIStyle* getStyle() const;
    // 0 without a current style.
    int32_t getStyleType() const;
    bool selectStyle(int32_t type, bool resetOld);
    bool isReady() const;

    // --- browser (not owned: the browser owns the view)
    void setBrowser(const XpSharedPtr<BbBrowser>& browser);
    XpSharedPtr<BbBrowser> getBrowser() const;

    // --- drawing and layout
    void drawFrame(const XpRect& viewRect);
    // The window scrolled to the view rectangle: the style's view follows at
    // once (the next frame draws it), so that a layout before that frame
    // keeps the place the user sees. Nothing while suspended.
    void followScroll(const XpRect& viewRect);
    void layout(const XpRect& client, const XpRect& view, XpRect* content, XpRect* newView, int32_t option);
    // The tiles changed (listed, removed, zoomed) since the last layout:
    // what the keys walk is not placed yet. The window hears of the change
    // through a notification that may come after the user's next key.
    bool needsLayout() const;
    XpResult recreateScreen(int32_t width, int32_t height, double scale = 1.0);
    BbUIScreen& getScreen() { return m_screen; }
    BbUIRubberBand& getRubberBand() { return m_band; }
    bool hasRubberBandRect() const;
    // Empty without a current style.
    XpRect getViewRect() const;
    bool isFramePending() const;
    void setFramePending(bool pending);
    bool isChanged() const;
    // Marking the view changed wakes its window (see setWakeHandler).
    void setChanged(bool changed);
    // Nothing moves and nothing changed since the last frame: the window
    // need not ask for frames until it is woken.
    bool isResting() const;
    // Called whenever something marks the view changed or unsettled, from
    // whichever thread does, under the view's lock: it may only note the
    // request or post it (the window starts its frame timer again). Empty:
    // none.
    void setWakeHandler(std::function<void()> handler);
    bool isSuspended() const;
    bool isActive() const;
    void setActive(bool active);
    double getZoom() const;
    // No lock: callers hold it or run on the user-interface thread.
    void setZoom(double zoom);
    void setOptions(uint32_t options);
    uint32_t getEffectiveOptions(uint32_t mask) const;
    void lock() { m_lock.Lock(); }
    void unlock() { m_lock.Unlock(); }
    // Asks the window for an update, then marks the view changed when asked.
    virtual void invalidate(bool changed);
    // Selects or deselects every selectable object; how many changed. The
    // caller holds the lock.
    virtual int32_t setAllSelected(bool selected);

    // --- contents
    // Nothing without a current style.
    void setContentsList(const XpSharedPtr<BbContentsVector>& records);
    void setContentsList(const BbContentsVector& records);
    void contentsAdded(const XpSharedPtr<BbContents>& record);
    void contentsRemoved(const XpSharedPtr<BbContents>& record);
    void setSortKey(int32_t key, bool ascending);
    // The tile of the record's version (-1: the item itself), first among the
    // visible objects.
    XpSharedPtr<BbUIObject> findObjectForContents(const XpSharedPtr<BbContents>& record, int32_t version) const;
    int32_t getContentsList(BbContentsVector& out, int32_t unused, bool all, const XpSharedPtr<BbContents>& find);
    int32_t countObjects(int32_t unused, bool all) const;
    bool hasVisibleObjects(int32_t unused) const;
    void setArrangeMode(int32_t mode);

    // --- input (content points: window points plus the view origin)
    virtual BbUIInputResult clickAt(int32_t modifiers, const XpPoint& point);
    virtual BbUIInputResult releaseAt(int32_t modifiers, const XpPoint& point);
    // (-1, -1) without modifiers when the pointer leaves the window.
    virtual BbUIInputResult moveTo(int32_t modifiers, const XpPoint& point);
    // 1 for Backspace, else 0.
    virtual int32_t keyDown(int32_t modifiers, int32_t key);
    // Fires the double-click action of the tile; the selection is untouched.
    virtual BbUIInputResult doubleClickAt(int32_t modifiers, const XpPoint& point);
    virtual BbUIInputResult rightClickAt(int32_t modifiers, const XpPoint& point);
    virtual BbUIInputResult reservedInput(int32_t modifiers, const XpPoint& point);

    // --- selection, focus, scrolling
    // The selected tiles the filter shows; whether there are any.
    bool getSelectedObjects(BbUIObjectVector& out);
    // Every contents tile, or only those the filter shows.
    bool getObjects(BbUIObjectVector& out, bool all);
    bool hasSelection();
    int32_t getSelectionCount();
    // 0 clear, 1 select, 2 toggle.
    void selectAll(int32_t mode);
    // No lock: callers hold it or run on the user-interface thread.
    void setObjectSelected(const XpSharedPtr<BbUIObject>& object, bool selected, bool scroll);
    void setObjectSelectedAt(int32_t index, bool selected, bool scroll);
    void setContentsSelected(const XpSharedPtr<BbContents>& record, int32_t version, bool selected, bool scroll);
    // Through the window: only asks it (code 12) to select later.
    bool selectById(int32_t id, bool exclusive, bool throughWindow);
    void setSelectionDirty(bool dirty);
    // The tiles of a group header change by the low byte of flags (0 clear,
    // 1 set, 2 toggle); with 0x100 every selectable object is deselected
    // first.
    void selectGroup(const XpSharedPtr<BbUIObject>& group, uint32_t flags);
    // The same for every group header among the selected objects.
    void selectSelectedGroups(uint32_t flags);
    // Focus to the style's own key: no style of this system answers one.
    bool selectByStyleKey(int32_t key, bool exclusive);
    void scrollToContents(const XpSharedPtr<BbContents>& record);
    // Asks the window (code 10) to scroll so that the object shows: the
    // request carries the view position and names the object as its source,
    // so that the window can drop a request that arrives after the object
    // left the view (another style shown meanwhile, whose places differ).
    void scrollToShow(const BbUIObject& object);
    void clearFocus();

    // --- selection changes
    void beginBatch(BbUIViewBatch& batch, uint32_t flags, bool takeLock);
    void endBatch(BbUIViewBatch& batch);
    // Code 15 with option 0x80: forced, or when the selection differs from
    // the snapshot.
    void postSelectionChanged(bool force);
    bool isSelectionChanged(bool force);
    void takeSelectionSnapshot();
    // The selected tiles the filter shows, in contents order.
    BbUIObjectVector getSelectionCache();

protected:
    // Posts an internal notification about the browser; the source is the
    // given object, the view when null.
    void post(int32_t code, const XpSharedPtr<XfObject>& data = XpSharedPtr<XfObject>(),
              const XpSharedPtr<XfPointer>& source = XpSharedPtr<XfPointer>());
    // Under the lock: the flags set, and the wake handler called.
    void markChanged();
    void markUnsettled();
    void wakeLocked();
    // Under the lock.
    void rebuildSelectionCache();
    // The cache rebuilt from the tiles' flags, whether marked or not.
    void readSelection();
    void restoreFocus();
    void clearPressAndDrag();
    // Input helpers, under the lock.
    uint32_t optionsLocked() const;
    XpPoint toObjectPoint(const XpPoint& point) const;
    static BbUIObject* firstHit(const XpSharedPtr<BbUIObjectComposite>& list, const XpPoint& point, uint32_t mask);
    static bool setSelected(BbUIObject& object, bool selected);
    // Selects the objects from the anchor to the target (either order),
    // deselects the others.
    void selectRange(const BbUIObject* anchor, const BbUIObject* target);
    void postAction(BbUIObject& object);
    BbUIObject* findNearestObject(const XpRect& area, const XpPoint& centre) const;
    // The displayed selectable object next to the given one in the style's
    // order, after it or before it; null at either end.
    BbUIObject* findNeighbourInOrder(const BbUIObject& from, bool forward) const;
    void applyToGroup(const BbUIObjectGroup& group, uint32_t flags);

    mutable XpCriticalSection m_lock;
    mutable std::mutex m_browserLock;  // guards m_browser alone; nothing is called under it
    XpWeakPtr<BbBrowser> m_browser;
    BbUIStyle* m_style = nullptr;
    std::map<int32_t, BbUIStyle*> m_styles;
    BbUIScreen m_screen;
    bool m_selectionDirty = true;
    BbUIObjectVector m_selection;
    BbUIObjectVector m_snapshot;
    BbUIRubberBand m_band;
    BbUIObjectVector m_bandSet;
    BbUIObject* m_pressObject = nullptr;
    BbUIObject* m_dragObject = nullptr;
    XpPoint m_pressPoint{};
    bool m_framePending = false;
    bool m_layoutStale = false;
    bool m_changed = true;
    bool m_settled = false;
    bool m_suspended = false;
    bool m_active = true;
    double m_zoom = 1.0;
    int32_t m_frameCounter = 0;
    uint32_t m_options = 0;
    std::function<void()> m_wake;
};

} // namespace browser
