#pragma once
// UiCmdUI: one menu item, toolbar button or control while its state is
// brought up to date.
//
// An update pass makes one of these per item that carries a command id and
// offers it to the update handlers of the command chain (doUpdate). The
// handler sets what applies: enabled, checked (0 off, 1 on, 2 mixed), the
// radio mark, the text. An item made for an id alone (no widget) only
// records what the handlers set; the router uses it to ask whether a command
// is enabled before running it.
//
// The update rule: when an update handler set the enabled state, that holds.
// Otherwise, for items that are disabled without a handler (menu items,
// toolbar buttons, push buttons of palettes), the item is enabled exactly
// when some target of the chain has a command handler for its id. Check
// boxes, radio buttons and controls that are not buttons keep their state
// when nobody handles them.
//
// Used on the user-interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpString.h"

class QAction;
class QMenu;
class QObject;
class QWidget;
class UiCmdTarget;

class UiCmdUI {
public:
    // An id without an item.
    explicit UiCmdUI(uint32_t id);
    // A menu item: its action and where it stands in the menu.
    UiCmdUI(QAction* action, QMenu* menu, int32_t index);
    // A toolbar button (or any action outside a menu).
    explicit UiCmdUI(QAction* action);
    // A control of a palette or dialog.
    explicit UiCmdUI(QWidget* control);

    uint32_t id() const { return m_id; }
    QAction* action() const { return m_action; }
    QMenu* menu() const { return m_menu; }
    int32_t index() const { return m_index; }
    QWidget* control() const { return m_control; }
    bool isMenuItem() const { return m_menu != nullptr; }

    void enable(bool on = true);
    void setCheck(int32_t state = 1);
    void setRadio(bool on = true);
    // Menu items and controls that show a text; toolbar buttons ignore it.
    void setText(const XpString& text);

    // The state as the item shows it now (for an item without a widget,
    // what the handlers set; enabled at first).
    bool isEnabled() const;
    int32_t checkState() const;
    bool isRadio() const { return m_radio; }
    XpString text() const;
    // Whether a handler of this pass set the enabled state.
    bool enableChanged() const { return m_enableChanged; }

    // Offers the item to the update handlers of the chain in order; the
    // first that has one runs it. Then applies the update rule above when
    // disableIfNoHandler is set (and the item is one that is disabled
    // without a handler). True when an update handler ran.
    bool doUpdate(const std::vector<UiCmdTarget*>& chain, bool disableIfNoHandler);

    // Whether a control is one that is disabled when nobody handles it:
    // buttons other than check boxes and radio buttons.
    static bool disablesWithoutHandler(const QWidget* control);

private:
    uint32_t m_id = 0;
    // Not owned; an item lives for one update of its widget.
    QAction* m_action = nullptr;
    QMenu* m_menu = nullptr;
    int32_t m_index = -1;
    QWidget* m_control = nullptr;

    bool m_enabled = true;
    int32_t m_check = 0;
    bool m_radio = false;
    XpString m_text;
    bool m_enableChanged = false;
};

// The command id a menu action, toolbar action or control carries; 0 for
// none. Stored as the object's property "uiId"; an object without a name
// is also named after the id in decimal ("1312").
void uiSetId(QObject* object, uint32_t id);
uint32_t uiId(const QObject* object);
// The first descendant of the widget that carries the id; null when none.
QWidget* uiFindControl(const QWidget* parent, uint32_t id);
// Makes each button inside the container that carries an id run the call
// with its id when it is clicked (as a control's command). Buttons inside a
// descendant that is a command target of its own (a palette in a container,
// a property page) are left to that target. Each button is connected once,
// however often this runs; buttons added since are connected by the next
// call. The connections end with the container.
void uiConnectControlCommands(QWidget* container, const std::function<void(uint32_t id)>& run);
