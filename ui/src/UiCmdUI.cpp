/*
 * Gives update handlers one way to change a menu item, an action, a control or a bare id. Setters
 * store the value and pass it to the Qt object; getters ask that object where it has such a state
 * and else use the stored value. doUpdate offers the item to a chain of targets and then settles
 * whether it is enabled. Ids are kept as a property of the Qt objects, and
 * uiConnectControlCommands reads them to turn clicks into commands.
 */
#include "ui/UiCmdUI.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>

#include "ui/UiCmdTarget.h"
#include "ui/UiString.h"

namespace {

constexpr const char* kIdProperty = "uiId";
// Set on a button once its clicks run its command.
constexpr const char* kConnectedProperty = "uiCommandConnected";
// The one-action group that gives a menu item the radio mark.
constexpr const char* kRadioGroupName = "uiRadioGroup";

// Answers only a group that setRadio made, known by its name, so setCheck never deletes a group
// that other code gave the action.
QActionGroup* radioGroupOf(QAction* action)
{
    QActionGroup* group = action->actionGroup();
    return group && group->objectName() == QLatin1String(kRadioGroupName) ? group : nullptr;
}

} // namespace

UiCmdUI::UiCmdUI(uint32_t id) : m_id(id) {}

UiCmdUI::UiCmdUI(QAction* action, QMenu* menu, int32_t index)
    : m_id(uiId(action)), m_action(action), m_menu(menu), m_index(index)
{
}

UiCmdUI::UiCmdUI(QAction* action) : m_id(uiId(action)), m_action(action) {}

UiCmdUI::UiCmdUI(QWidget* control) : m_id(uiId(control)), m_control(control) {}

void UiCmdUI::enable(bool on)
{
    // Tells doUpdate that a handler has decided, so that its default does not override the choice.
    m_enableChanged = true;
    m_enabled = on;
    if (m_action)
        m_action->setEnabled(on);
    else if (m_control)
        m_control->setEnabled(on);
}

// State 0 is off, 1 is on and 2 is partly on. Only a check box can show 2; actions and other
// buttons show it as checked.
void UiCmdUI::setCheck(int32_t state)
{
    m_check = state;
    m_radio = false;
    if (m_action) {
        // The group from an earlier setRadio has to go, or the item would keep the radio mark.
        if (QActionGroup* group = radioGroupOf(m_action)) {
            group->removeAction(m_action);
            delete group;
        }
        m_action->setCheckable(true);
        m_action->setChecked(state != 0);
    } else if (auto* checkBox = qobject_cast<QCheckBox*>(m_control)) {
        checkBox->setTristate(state == 2 || checkBox->isTristate());
        checkBox->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_control)) {
        button->setCheckable(true);
        button->setChecked(state != 0);
    }
}

void UiCmdUI::setRadio(bool on)
{
    m_check = on ? 1 : 0;
    m_radio = true;
    if (m_action) {
        // Qt draws the radio mark for the checkable items of an exclusive
        // group; each item gets a group of its own so that several items of
        // one menu may carry or lose the mark independently.
        if (!radioGroupOf(m_action)) {
            auto* group = new QActionGroup(m_action);
            group->setObjectName(QLatin1String(kRadioGroupName));
            // The group has a single action, so the policy must allow none to be checked, as
            // setRadio(false) needs.
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            group->addAction(m_action);
        }
        m_action->setCheckable(true);
        m_action->setChecked(on);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_control)) {
        button->setCheckable(true);
        button->setChecked(on);
    }
}

// An action that is not a menu item keeps its own text, and text() goes on answering that; only
// m_text takes the new one.
void UiCmdUI::setText(const XpString& text)
{
    m_text = text;
    if (m_action) {
        if (isMenuItem())
            m_action->setText(uiToQString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_control)) {
        button->setText(uiToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(m_control)) {
        label->setText(uiToQString(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(m_control)) {
        edit->setText(uiToQString(text));
    }
}

bool UiCmdUI::isEnabled() const
{
    if (m_action)
        return m_action->isEnabled();
    if (m_control)
        return m_control->isEnabled();
    return m_enabled;
}

int32_t UiCmdUI::checkState() const
{
    if (m_action)
        return m_action->isChecked() ? 1 : 0;
    if (auto* checkBox = qobject_cast<QCheckBox*>(m_control))
        return checkBox->checkState() == Qt::PartiallyChecked ? 2 : checkBox->isChecked() ? 1 : 0;
    if (auto* button = qobject_cast<QAbstractButton*>(m_control))
        return button->isChecked() ? 1 : 0;
    return m_check;
}

XpString UiCmdUI::text() const
{
    if (m_action)
        return uiFromQString(m_action->text());
    if (auto* button = qobject_cast<QAbstractButton*>(m_control))
        return uiFromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(m_control))
        return uiFromQString(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(m_control))
        return uiFromQString(edit->text());
    return m_text;
}

bool UiCmdUI::doUpdate(const std::vector<UiCmdTarget*>& chain, bool disableIfNoHandler)
{
    if (m_id == 0)
        return false;
    // Cleared for each run, so that an enable call from an earlier update does not count.
    m_enableChanged = false;
    bool handled = false;
    for (UiCmdTarget* target : chain) {
        if (target && target->runUpdate(*this)) {
            handled = true;
            break;
        }
    }
    // Applies only when no handler called enable. A handler that merely set the text or the check
    // leaves this choice to the default.
    if (disableIfNoHandler && !m_enableChanged && (!m_control || disablesWithoutHandler(m_control))) {
        bool hasHandler = false;
        // The whole chain is asked, also past the target that did the update: if the first target
        // sets the text and the third has the command, the item is enabled.
        for (UiCmdTarget* target : chain)
            hasHandler = hasHandler || (target && target->hasCommandHandler(m_id));
        enable(hasHandler);
    }
    return handled;
}

// Check boxes, radio buttons and controls that are not buttons can be of use without running a
// command, so they keep their state.
bool UiCmdUI::disablesWithoutHandler(const QWidget* control)
{
    return qobject_cast<const QAbstractButton*>(control) && !qobject_cast<const QCheckBox*>(control) &&
           !qobject_cast<const QRadioButton*>(control);
}

void uiSetId(QObject* object, uint32_t id)
{
    if (!object)
        return;
    object->setProperty(kIdProperty, QVariant::fromValue(id));
    // A name already there is kept. With id 57 and then 58, the property becomes 58 but the name
    // stays "57".
    if (object->objectName().isEmpty() && id != 0)
        object->setObjectName(QString::number(id));
}

uint32_t uiId(const QObject* object)
{
    if (!object)
        return 0;
    const QVariant value = object->property(kIdProperty);
    return value.isValid() ? value.value<uint32_t>() : 0;
}

// Searches all levels below parent and answers the first match. Id 0 is refused because uiId
// answers 0 for every widget without an id.
QWidget* uiFindControl(const QWidget* parent, uint32_t id)
{
    if (!parent || id == 0)
        return nullptr;
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        if (uiId(child) == id)
            return child;
    }
    return nullptr;
}

void uiConnectControlCommands(QWidget* container, const std::function<void(uint32_t id)>& run)
{
    if (!container || !run)
        return;
    // Goes down level by level instead of searching everything at once, so that a child that is a
    // command target is skipped together with all it contains.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<UiCmdTarget*>(child))
            continue;
        auto* button = qobject_cast<QAbstractButton*>(child);
        // The mark lets this be called again after controls were added, without a click running
        // its command twice.
        if (button && uiId(button) != 0 && !button->property(kConnectedProperty).toBool()) {
            button->setProperty(kConnectedProperty, true);
            // The id is read at the click, so a later uiSetId takes effect. With container as
            // context, the connection ends when container is destroyed.
            QObject::connect(button, &QAbstractButton::clicked, container, [run, button] { run(uiId(button)); });
        }
        uiConnectControlCommands(child, run);
    }
}
