/*
 * Wraps a QMenu so that items can be found, changed and run through numeric ids kept in the data
 * of their QActions. A lookup gives an ItemLocation, a menu and a position in it, which actionAt
 * turns back into the action; adding or removing items before that position makes it stale. What
 * an id does is kept apart from the items, in the m_commands map used under m_lock. A popup shows
 * the menu, reads the id of the chosen action and runs the link bound to it through invokeCommand.
 */
#include "uikit/LfMenu.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include "ui/UiString.h"
#include "uikit/LfControl.h"

namespace {

// An action without data would read as 0, so without the isValid check id 0 would match
// separators.
bool hasId(const QAction& action, uint32_t id)
{
    const QVariant data = action.data();
    return data.isValid() && data.toUInt() == id;
}

// Depth first: an item's own id is tested before its submenu, and the first match wins when an id
// occurs twice. The menu returned is the one that directly holds the item, not the root the search
// began at.
LfMenu::ItemLocation search(QMenu* menu, uint32_t id)
{
    const QList<QAction*> actions = menu->actions();
    for (qsizetype position = 0; position < actions.size(); ++position) {
        QAction* action = actions[position];
        if (!action)
            continue;
        if (hasId(*action, id))
            return LfMenu::ItemLocation{menu, static_cast<int32_t>(position)};
        if (QMenu* sub = action->menu()) {
            const LfMenu::ItemLocation found = search(sub, id);
            if (found.menu)
                return found;
        }
    }
    return LfMenu::ItemLocation{};
}

LfPopupMenu::Tracker& tracker()
{
    static LfPopupMenu::Tracker current;
    return current;
}

} // namespace

LfMenu::LfMenu(QMenu* menu)
    : m_menu(menu)
{
}

LfMenu::~LfMenu() = default;

QAction* LfMenu::actionAt(const ItemLocation& location)
{
    if (!location.menu)
        return nullptr;
    const QList<QAction*> actions = location.menu->actions();
    return location.position >= 0 && location.position < actions.size() ? actions[location.position] : nullptr;
}

LfMenu::ItemLocation LfMenu::findItemById(uint32_t id) const
{
    return m_menu ? search(m_menu, id) : ItemLocation{};
}

// On failure the menu is null but the position is kept, so callers must test the menu.
LfMenu::ItemLocation LfMenu::findItem(int32_t position) const
{
    const ItemLocation here{m_menu, position};
    return actionAt(here) ? here : ItemLocation{nullptr, position};
}

LfMenu::ItemLocation LfMenu::findItemIn(QMenu* menu, int32_t subMenuPosition, int32_t position) const
{
    QAction* holder = actionAt(ItemLocation{menu, subMenuPosition});
    QMenu* sub = holder ? holder->menu() : nullptr;
    const ItemLocation there{sub, position};
    return actionAt(there) ? there : ItemLocation{nullptr, position};
}

// True means that a menu was given; a position without an action changes nothing and still returns
// true.
bool LfMenu::setItemText(QMenu* menu, int32_t position, const XpString& text)
{
    if (!menu)
        return false;
    if (QAction* action = actionAt(ItemLocation{menu, position}))
        action->setText(uiToQString(text));
    return true;
}

bool LfMenu::setItemTextById(uint32_t id, const XpString& text)
{
    const ItemLocation at = findItemById(id);
    return setItemText(at.menu, at.position, text);
}

bool LfMenu::setItemSubMenu(QMenu* menu, int32_t position, QMenu* subMenu)
{
    if (!menu)
        return false;
    if (QAction* action = actionAt(ItemLocation{menu, position}))
        action->setMenu(subMenu);
    return true;
}

bool LfMenu::setSubMenuById(uint32_t id, const LfMenu& subMenu)
{
    const ItemLocation at = findItemById(id);
    return setItemSubMenu(at.menu, at.position, subMenu.menu());
}

void LfMenu::enableItem(uint32_t id, bool enable)
{
    if (QAction* action = actionAt(findItemById(id)))
        action->setEnabled(enable);
}

void LfMenu::checkItem(uint32_t id, bool check)
{
    if (QAction* action = actionAt(findItemById(id))) {
        // Must come first: a check mark counts only on a checkable action.
        action->setCheckable(true);
        action->setChecked(check);
    }
}

void LfMenu::setCommand(uint32_t id, const LfLink<void>& link, bool enable)
{
    {
        XpSingleLock guard(&m_lock);
        m_commands[id] = link.sharedCopy();
    }
    if (enable)
        enableItem(id, true);
}

// True means that the id is bound, even to an empty link. track calls this while its own guard on
// m_lock is alive, so the lock must let one thread enter twice.
bool LfMenu::invokeCommand(uint32_t id)
{
    XpSingleLock guard(&m_lock);
    const auto found = m_commands.find(id);
    if (found == m_commands.end())
        return false;
    // Held while it runs: the link may bind the id again.
    XpSharedPtr<LfLink<void>> link = found->second;
    if (link)
        link->invoke();
    return true;
}

LfMutableMenu::LfMutableMenu()
    : LfMenu(new QMenu())
{
    // Only a menu made here is owned; with the other constructor m_owned stays empty and the
    // caller's menu is left alone.
    m_owned.reset(menu());
}

LfMutableMenu::LfMutableMenu(QMenu* menu)
    : LfMenu(menu)
{
}

LfMutableMenu::~LfMutableMenu() = default;

void LfMutableMenu::appendItem(uint32_t id, const XpString& text)
{
    if (!menu())
        return;
    QAction* action = menu()->addAction(uiMenuLabel(uiToQString(text)));
    action->setData(QVariant::fromValue(id));
}

void LfMutableMenu::appendSeparator()
{
    if (menu())
        menu()->addSeparator();
}

bool LfPopupMenu::track(const XpPoint& point, const XpSharedPtr<LfControl>& owner)
{
    XpSingleLock guard(&m_lock);
    if (!menu())
        return false;
    // Every item reachable by Alt and a letter of its own, whatever texts
    // the menu was filled with.
    uiGiveMenuAccessKeys(*menu());
    // Without an owner the point already counts as screen coordinates.
    const XpPoint screen = owner ? owner->clientToScreen(point) : point;
    QWidget* window = owner ? owner->window() : nullptr;
    QAction* chosen = nullptr;
    if (tracker()) {
        chosen = tracker()(*menu(), screen, window);
    } else {
        chosen = menu()->exec(QPoint(screen.x, screen.y));
    }
    if (!chosen || !chosen->data().isValid())
        return false;
    const uint32_t id = chosen->data().toUInt();
    // Id 0 runs nothing, even if a link is bound to it.
    return id != 0 && invokeCommand(id);
}

// Handing the old tracker back lets a caller restore it; an empty replacement returns track to
// QMenu::exec.
LfPopupMenu::Tracker LfPopupMenu::setTracker(Tracker replacement)
{
    Tracker previous = std::move(tracker());
    tracker() = std::move(replacement);
    return previous;
}

bool lfSetCursor(int32_t kind, QWidget* window)
{
    Qt::CursorShape shape;
    switch (kind) {
    case LF_CURSOR_ARROW: shape = Qt::ArrowCursor; break;
    case LF_CURSOR_SIZE_ALL: shape = Qt::SizeAllCursor; break;
    case LF_CURSOR_WAIT: shape = Qt::WaitCursor; break;
    default: return false;
    }
    if (!window)
        return false;
    window->setCursor(shape);
    return true;
}

void lfSetArrowCursor(QWidget* window)
{
    lfSetCursor(LF_CURSOR_ARROW, window);
}
