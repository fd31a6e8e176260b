#pragma once
// Pop-up menus built from lists of command ids, and shown where the user
// clicked.
//
// Each item carries its command id (uiSetId); an id of 0 is a separator. When
// the menu opens, its items are brought up to date through the command
// router (enabled, check and radio marks from the update handlers, items
// without a handler greyed), and the command the user chooses goes through
// the router like any menu command.
//
// Used on the user-interface thread.

#include <cstdint>
#include <vector>

#include <QPoint>

#include "base/XpString.h"

class QMenu;
class QWidget;

struct UiMenuItem {
    uint32_t id = 0;
    XpString text;
};

// A menu of the items, owned by the parent (may be null: the caller owns it).
QMenu* uiMakePopupMenu(const std::vector<UiMenuItem>& items, QWidget* parent);

// Updates the items through the application's router, shows the menu at the
// screen point until the user chooses or dismisses it, and (with route) runs
// the chosen command through the router. Answers the chosen id, 0 for none.
uint32_t uiTrackPopupMenu(QMenu* menu, const QPoint& screenPoint, bool route = true);
