/*
 * Builds popup menus from item lists and shows them, optionally sending the chosen command to the
 * application's router.
 */
#include "ui/UiPopupMenu.h"

#include <QAction>
#include <QMenu>

#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiString.h"

QMenu* uiMakePopupMenu(const std::vector<UiMenuItem>& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const UiMenuItem& item : items) {
        // Id 0 marks a separator, which leaves 0 free to mean "nothing chosen" in
        // uiTrackPopupMenu.
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(uiMenuLabel(uiToQString(item.text)));
        uiSetId(action, item.id);
    }
    return menu;
}

uint32_t uiTrackPopupMenu(QMenu* menu, const QPoint& screenPoint, bool route)
{
    if (!menu)
        return 0;
    UiApp* app = UiApp::instance();
    // Item states are refreshed before exec(), which blocks until the menu closes.
    if (app)
        app->commandRouter().updateMenu(menu);
    QAction* chosen = menu->exec(screenPoint);
    const uint32_t id = chosen ? uiId(chosen) : 0;
    // The application may have gone while the menu was open.
    app = UiApp::instance();
    // Without route, the caller has to act on the returned id.
    if (id != 0 && route && app)
        app->commandRouter().execute(id);
    return id;
}
