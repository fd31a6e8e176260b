#pragma once
// PlBrowserView: the thumbnail browser's window. Over its base it draws the
// rubber band, drags the selection onto the preview panes, and offers the
// thumbnail context menu, whose file and rating commands go to the
// BrowserViewManager that owns the window.
//
// What it needs of the rest of the program (the settings, the workspace
// manager's selection state and follow-ups, the preview panes' drop signals
// and menu, the main frame's batch command) goes through PlBrowserViewHost,
// which the workspace manager installs; without one the menu stays shut and
// drags reach nobody.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/common/PreviewKey.h"

class LfMutableMenu;
class LfPopupMenu;

namespace browser {
class BbUIObject;
}

namespace pellora {

class BrowserViewManager;
class LfConfiguration;

inline constexpr XpColor kPlRubberBandColor(49, 106, 197);

// A drag of the selection towards the preview panes: where the pointer is
// on the screen, the items dragged, and a flag a listener sets to end it.
struct PlDropInfo {
    XpPoint screenPoint;
    std::shared_ptr<const std::vector<PreviewKey>> keys;
    bool stop = false;
};

// The run-time selection values the workspace manager keeps up to date.
struct PlSelectionState {
    bool hasSelection = false;
    bool allRaw = false;
    bool allHaveVersions = false;
    bool rotatable = false;
    // At least one selected file is a RAW file.
    bool anyRaw = false;
};

// Over the program's settings (a configuration, not owned, that outlives
// the host) the selection values, the layout, the version switch and the
// filter are the configuration's; without one there is no selection, the
// thumbnail layout, the versions hidden and every item shown.
class PlBrowserViewHost {
public:
    explicit PlBrowserViewHost(LfConfiguration* configuration = nullptr) : m_configuration(configuration) {}
    virtual ~PlBrowserViewHost() = default;
    // The workspace manager.
    virtual void updateSelectionState() {}
    virtual PlSelectionState selectionState() const;
    virtual bool isPreviewLayout() const;
    virtual bool isShowVersion() const;
    virtual int32_t findMode() const;
    // The browser's selection changed (the tile the user acted on, or
    // empty): the selection state is brought up to date.
    virtual void selectionChanged(const XpSharedPtr<browser::BbUIObject>&) { updateSelectionState(); }
    virtual void contentsListed(const XpSharedPtr<browser::BbUIObject>&) {}
    virtual void rotateRight() {}
    virtual void rotateLeft() {}
    // The main frame.
    virtual void batchDevelopment() {}
    // The preview panes: their menu in the preview layout, and the drag.
    virtual bool fillPreviewPaneMenu(LfPopupMenu&) { return false; }
    virtual void dropCheck(PlDropInfo&) {}
    virtual void drop(PlDropInfo&) {}

private:
    LfConfiguration* const m_configuration;
};

// Not owned; null removes it. Answers the previous one.
PlBrowserViewHost* setPlBrowserViewHost(PlBrowserViewHost* host);
PlBrowserViewHost* getPlBrowserViewHost();

// Ids of the thumbnail menu.
enum : uint32_t {
    kPlMenuOpenConverter = 103,
    kPlMenuBatchDevelopment = 112,
    kPlMenuAddSettings = 114,
    kPlMenuRotateRight = 115,
    kPlMenuRotateLeft = 116,
    kPlMenuCopyToFolder = 107,
    kPlMenuRemoveFromWorkspace = 102,
    kPlMenuDeleteFiles = 108,
    kPlMenuVersionStack = 111,
    kPlMenuRating = 1,
    kPlMenuRatingNone = 120,
    kPlMenuRating1 = 121,   // to 125
    kPlMenuFind = 2,
    kPlMenuFindAll = 130,
    kPlMenuFind0 = 140,     // to 145
    kPlMenuFind1Up = 151,   // to 154
};

// The ids of a context menu's Rating and Find sub-menus.
struct PlRatingFindMenuIds {
    uint32_t rating;     // the item the Rating sub-menu hangs under
    uint32_t ratingNone; // no rating, then one to five stars
    uint32_t find;       // the item the Find sub-menu hangs under
    uint32_t findAll;
    uint32_t find0;      // exactly none to five stars
    uint32_t find1Up;    // one to four stars or more
};

class PlBrowserView : public PlBaseView {
public:
    PlBrowserView(const XpSharedPtr<browser::BbUIView>& view, BrowserViewManager* manager);
    ~PlBrowserView() override;

    // The manager is going: commands do nothing from now on.
    void detachManager() { m_manager = nullptr; }
    // Any thread: the link fires later on the user-interface thread, unless
    // the window has closed by then. False when it cannot be posted.
    bool postCommand(const XpSharedPtr<LfLink<void>>& link);
    bool isDragging() const { return m_dragging; }

    // Fills the thumbnail menu (or, in the preview layout, the active pane's);
    // false when there is nothing to offer.
    bool showContextMenu(LfPopupMenu& menu);

    void OnFileOpenTessaro();
    void OnFileOpenTethra();
    void OnFileCopy();
    void OnChangeCurrentVersion();
    void OnFileDelete();
    void OnFileRemove();
    template <int Rating>
    void OnSetRating();

    // Hangs the Rating sub-menu (its item's text ratingKey) and the Find
    // sub-menu under the menu: a rating rates the view's selection (enabled
    // with rate), a find sets the manager's filter (enabled with find); the
    // find of findMode (0 to 5 exactly, 6 to 9 one to four stars or more,
    // otherwise all) is checked.
    static void appendRatingAndFindMenus(LfMutableMenu& menu, const PlRatingFindMenuIds& ids,
                                         const char16_t* ratingKey, PlBrowserView* view, bool rate,
                                         BrowserViewManager* manager, bool find, int32_t findMode);

    void paint(LfPainter* painter) override;
    void onLeftUp(LfMouseMessage& message) override;
    void onRightDown(LfMouseMessage& message) override;
    void onMouseMove(LfMouseMessage& message) override;

protected:
    void onViewNotification(int32_t code, const XpSharedPtr<BfNotification>& notification) override;

private:
    PlDropInfo dropInfo(const LfMouseMessage& message) const;
    // The tile or other object of the view a notification names: its
    // source when the view holds it, the focused tile when the view itself
    // posted it; empty otherwise.
    XpSharedPtr<browser::BbUIObject> notifiedObject(const XpSharedPtr<BfNotification>& notification) const;
    // Where a request to scroll takes the view now; false when it is
    // dropped.
    bool placeOfScrollRequest(const XpSharedPtr<BfNotification>& notification, XpPoint* place) const;

    BrowserViewManager* m_manager;
    bool m_dragging = false;
};

} // namespace pellora
