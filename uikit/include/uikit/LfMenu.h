#pragma once
// Menus whose commands are bound to links.
//
// LfMenu wraps a QMenu (not owned) and keeps a table from command id to
// link under a re-entrant lock; whoever learns the chosen id hands it to
// invokeCommand, which fires the bound link. Items carry their command id
// in QAction::data() and are found by id through a depth-first search of
// the menu tree, positions in order, an item before its own sub-menu.
// Operations on an id that is not found do nothing.
//
// LfMutableMenu builds a menu at run time (items, separators, sub-menus
// hung under an item) and owns the QMenu it made, or wraps one.
// LfPopupMenu::track shows its menu as a context menu at a point of a
// control and invokes the chosen command at once, every item of the menu
// and its sub-menus given an access key of its own first
// (uiGiveMenuAccessKeys); the tracker that runs the menu (QMenu::exec) can
// be replaced, for tests.
//
// lfSetCursor: the arrow (0), size-all (1) and wait (2) cursors.
//
// User-interface thread only (the lock makes a link that changes its own
// menu safe).

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "uikit/LfLink.h"

class LfControl;
class QAction;
class QMenu;
class QPoint;
class QWidget;

class LfMenu {
public:
    // Where an item is: the menu that holds it (null when not found) and
    // its position there.
    struct ItemLocation {
        QMenu* menu = nullptr;
        int32_t position = 0;
    };

    explicit LfMenu(QMenu* menu);
    virtual ~LfMenu();
    LfMenu(const LfMenu&) = delete;
    LfMenu& operator=(const LfMenu&) = delete;

    QMenu* menu() const { return m_menu; }

    ItemLocation findItemById(uint32_t id) const;
    ItemLocation findItem(int32_t position) const;
    // The item at position of the sub-menu of the item at subMenuPosition.
    ItemLocation findItemIn(QMenu* menu, int32_t subMenuPosition, int32_t position) const;

    // False only for a null menu.
    bool setItemText(QMenu* menu, int32_t position, const XpString& text);
    bool setItemTextById(uint32_t id, const XpString& text);
    // Hangs the sub-menu under the item (null removes it).
    bool setItemSubMenu(QMenu* menu, int32_t position, QMenu* subMenu);
    bool setSubMenuById(uint32_t id, const LfMenu& subMenu);
    void enableItem(uint32_t id, bool enable);
    void checkItem(uint32_t id, bool check);

    // Binds a copy of the link, replacing an earlier one; with enable, the
    // item is enabled.
    void setCommand(uint32_t id, const LfLink<void>& link, bool enable);
    // True when the id is bound (its link invoked, which does nothing when
    // its target is gone); false for an unbound id.
    bool invokeCommand(uint32_t id);

    // The action at a location; null when there is none.
    static QAction* actionAt(const ItemLocation& location);

protected:
    mutable XpCriticalSection m_lock;

private:
    QMenu* m_menu;
    std::unordered_map<uint32_t, XpSharedPtr<LfLink<void>>> m_commands;
};

class LfMutableMenu : public LfMenu {
public:
    // A new empty popup menu of its own.
    LfMutableMenu();
    // Wraps a menu without owning it.
    explicit LfMutableMenu(QMenu* menu);
    ~LfMutableMenu() override;

    void appendItem(uint32_t id, const XpString& text);
    void appendSeparator();

private:
    std::unique_ptr<QMenu> m_owned;
};

class LfPopupMenu : public LfMutableMenu {
public:
    // Runs the menu at a screen point and answers the chosen action (null
    // when dismissed).
    using Tracker = std::function<QAction*(QMenu& menu, const XpPoint& screenPoint, QWidget* owner)>;

    LfPopupMenu() = default;

    // Shows the menu at the point of the owner's client area and invokes
    // the chosen command; false when nothing was chosen or it is unbound.
    bool track(const XpPoint& point, const XpSharedPtr<LfControl>& owner);

    // Replaces the tracker of every popup (an empty one restores QMenu::exec)
    // and answers the previous one.
    static Tracker setTracker(Tracker tracker);
};

inline constexpr int32_t LF_CURSOR_ARROW = 0;
inline constexpr int32_t LF_CURSOR_SIZE_ALL = 1;
inline constexpr int32_t LF_CURSOR_WAIT = 2;

// Sets the window's cursor to the kind's; other kinds change nothing
// (false).
bool lfSetCursor(int32_t kind, QWidget* window);
void lfSetArrowCursor(QWidget* window);
