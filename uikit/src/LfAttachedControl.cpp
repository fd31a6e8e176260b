/*
 * Wraps Qt's own combo box and check box as toolkit controls. createNativeWindow has the subclass
 * build its widget, and adopt ties that widget to the peer and takes a command id from the
 * parent's table. bindCommands then registers a handler under that id, so a user's action goes to
 * the parent's procedure through notifyParent and comes back through the parent's command table.
 * The parent therefore has to be realized before its attached children, or they get no id and no
 * binding.
 */
#include "uikit/LfAttachedControl.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>

#include "ui/UiString.h"
#include "uikit/LfApplication.h"
#include "uikit/LfHostWidget.h"
#include "uikit/LfQtTextBackend.h"
#include "uikit/LfTextManager.h"

namespace {

LfControl* parentControlOf(const LfControl& control)
{
    LfView* above = control.parent();
    LfControl* parent = above ? above->control() : nullptr;
    // A view above that resolves to this same control counts as no parent, so a control never
    // sends commands to itself.
    return parent != &control ? parent : nullptr;
}

LfTextManager* textManager()
{
    LfApplication* application = LfApplication::instance();
    return application ? application->textManager() : nullptr;
}

// A check box whose mark only the program moves: a click reports itself
// and changes nothing.
class LfCheckBoxButton final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

} // namespace

LfAttachedControl::LfAttachedControl()
{
    setNativePaint(true);
    setCapturesMouse(false);
}

LfAttachedControl::~LfAttachedControl() = default;

LfCommandTable* LfAttachedControl::parentTable() const
{
    LfControl* parent = parentControlOf(*this);
    // Null while the parent has no peer, which callers take as no table to register with.
    return parent && parent->peer() ? &parent->peer()->commandTable() : nullptr;
}

void LfAttachedControl::notifyParent(int32_t code)
{
    // The handler reached through deliverCommand may let go of this control, so a reference is
    // held until the call returns. An id of 0 means none was allocated, and nothing is sent.
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    LfControl* parent = parentControlOf(*this);
    if (parent && parent->peer() && parent->peer()->procedure && m_commandId != 0)
        parent->peer()->procedure->deliverCommand(m_commandId, code);
}

void LfAttachedControl::adopt(QWidget& widget)
{
    if (LfBaseUIControl* own = peer()) {
        own->window = &widget;
        own->procedure = &(new LfWidgetEventFilter(sharedThis<LfControl>(), widget))->procedure();
    }
    // The id must exist before bindCommands runs, since the handlers are filed under it. Without a
    // parent table it stays as it was and the control remains unbound.
    if (LfCommandTable* table = parentTable())
        m_commandId = table->allocateId();
    if (LfTextManager* manager = textManager()) {
        // Only a Qt text backend can supply a QFont; with another backend the widget keeps the
        // font it was built with.
        auto* qt = dynamic_cast<LfQtTextBackend*>(manager->backend());
        if (qt)
            widget.setFont(qt->qfont(manager->font().get()));
    }
    widget.setEnabled(isEnabled());
    const XpRect box = bounds();
    widget.setGeometry(box.left, box.top, box.Width(), box.Height());
}

void LfAttachedControl::createNativeWindow()
{
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    if (!createControl())
        return;
    // Set only after createControl has answered a widget, so destroyNativeWindow leaves alone a
    // control that was not built. The sync that follows also shows the widget, which its creator
    // left hidden.
    m_ownsControl = true;
    syncNativeBounds();
}

void LfAttachedControl::applyToolTip()
{
    // realize calls this after createNativeWindow, so the id from adopt is already there to bind
    // to. Running it again does no harm, because addLink keeps the link already filed for a code.
    if (window())
        bindCommands();
    LfControl::applyToolTip();
}

void LfAttachedControl::destroyNativeWindow()
{
    if (m_ownsControl)
        destroyControl();
}

void LfAttachedControl::destroyControl()
{
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    // Removing the id drops the links filed under it too. This works because clearParent
    // unrealizes the control before it unlinks the parent, so the table can still be reached.
    if (LfCommandTable* table = parentTable(); table && m_commandId != 0)
        table->removeId(m_commandId);
    m_commandId = 0;
    m_ownsControl = false;
    LfControl::destroyNativeWindow();
}

void LfAttachedControl::syncNativeBounds()
{
    LfControl::syncNativeBounds();
    // A button takes its caption here, so a changed text reaches the widget with the next sync of
    // its bounds.
    if (auto* button = dynamic_cast<QAbstractButton*>(window()))
        button->setText(uiToQString(text()));
}

void LfAttachedControl::setEnabled(bool enabled)
{
    LfView::setEnabled(enabled);
    if (QWidget* widget = window())
        widget->setEnabled(enabled);
}

LfComboBox::LfComboBox() = default;

LfComboBox::~LfComboBox() = default;

QComboBox* LfComboBox::comboBox() const
{
    return dynamic_cast<QComboBox*>(window());
}

int32_t LfComboBox::currentIndex() const
{
    // While the box exists its own index wins: after a pick it is newer than m_selection, and
    // onSelectionChanged reads it from here. Without a box, a stored index outside the list
    // answers -1, for example 3 with two items.
    if (QComboBox* box = comboBox())
        return box->currentIndex();
    const int32_t index = m_selection.get();
    return index >= 0 && index < count() ? index : -1;
}

XpString LfComboBox::itemText(int32_t index) const
{
    return index >= 0 && index < count() ? m_items[static_cast<size_t>(index)].text : XpString();
}

intptr_t LfComboBox::itemData(int32_t index) const
{
    return index >= 0 && index < count() ? m_items[static_cast<size_t>(index)].data : 0;
}

int32_t LfComboBox::indexOfText(const XpString& text) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].text == text)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t LfComboBox::addItem(const XpString& text, intptr_t data)
{
    // Texts are unique. Adding A, B and A again answers 0, 1 and 0, leaves two items, and gives
    // the first A the new data.
    int32_t index = indexOfText(text);
    if (index < 0) {
        m_items.push_back(Item{text, data});
        index = count() - 1;
        // A selection may be stored before its item exists: with 2 stored, the box shows nothing
        // after the first two items and moves to index 2 when the third arrives.
        if (QComboBox* box = comboBox()) {
            box->addItem(uiToQString(text));
            // Qt selects the first item added; the box shows the value.
            if (box->currentIndex() != m_selection.get())
                box->setCurrentIndex(m_selection.get());
            box->setMaxVisibleItems(std::max(1, count()));
        }
    } else {
        m_items[static_cast<size_t>(index)].data = data;
    }
    fitWidth();
    return index;
}

void LfComboBox::fitWidth()
{
    int32_t widest = 0;
    LfTextManager* manager = textManager();
    const QFontMetrics metrics(comboBox() ? comboBox()->font() : QApplication::font());
    for (const Item& item : m_items) {
        const int32_t width = manager ? manager->measureText(item.text, manager->height()).x
                                      : metrics.horizontalAdvance(uiToQString(item.text));
        widest = std::max(widest, width);
    }
    if (!m_fitWidth)
        return;
    // An unchanged width stops below, so adding an item narrower than the widest one asks for no
    // new layout. When it does change, both this box and its parent are marked, since the parent
    // decides the final place.
    const int32_t preferred = widest + FIT_MARGIN;
    if (preferred == m_preferredWidth)
        return;
    // The parent places the box again with its new width.
    m_preferredWidth = preferred;
    setNeedsLayout(false);
    if (LfView* above = parent())
        above->setNeedsLayout(false);
}

void LfComboBox::select(int32_t index)
{
    if (QComboBox* box = comboBox())
        box->setCurrentIndex(index);
    m_selection.store(index);
}

void LfComboBox::onSelectionChanged()
{
    // Setting the value may run code that releases this control.
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    const int32_t picked = currentIndex();
    m_selection.set(picked);
    // Read back because the value may not end up as the pick. If the user picks 2 and the value
    // still holds 0, the box is moved back to 0.
    const int32_t now = m_selection.get();
    if (now != picked)
        select(now);
}

void LfComboBox::syncNativeBounds()
{
    LfAttachedControl::syncNativeBounds();
    // The dropped list shows every item.
    if (QComboBox* box = comboBox())
        box->setMaxVisibleItems(std::max(1, count()));
}

QWidget* LfComboBox::createControl()
{
    auto* box = new QComboBox(parentWindow());
    box->setEditable(false);
    box->setFocusPolicy(Qt::StrongFocus);
    for (const Item& item : m_items)
        box->addItem(uiToQString(item.text));
    // A stored index past the end becomes -1, Qt's index for no selection; 3 with two items shows
    // an empty box.
    box->setCurrentIndex(m_selection.get() < count() ? m_selection.get() : -1);
    box->setVisible(false);
    adopt(*box);
    // Qt emits activated only for a choice made by the user, so setCurrentIndex calls from select
    // or addItem do not come back as a command.
    notifyOn(box, &QComboBox::activated, COMBO_SELECTION_OK);
    return box;
}

void LfComboBox::bindCommands()
{
    if (LfCommandTable* table = parentTable(); table && commandId() != 0)
        table->addLink(commandId(), COMBO_SELECTION_OK, LfVoidDelegate<LfComboBox, &LfComboBox::onSelectionChanged>(this));
}

LfCheckBox::LfCheckBox(const XpString& text)
{
    setText(text);
    // A change of the state value leads to refreshState, so the mark follows the value whether a
    // click or the program changed it.
    m_checkState.changeLinks().add(
        LfVoidLinkWrapper<bool>(LfVoidDelegate<LfCheckBox, &LfCheckBox::refreshState>(this).sharedCopy()));
}

LfCheckBox::~LfCheckBox() = default;

QCheckBox* LfCheckBox::checkBox() const
{
    return dynamic_cast<QCheckBox*>(window());
}

void LfCheckBox::toggle()
{
    m_checkState.set(!m_checkState.get());
}

void LfCheckBox::refreshState()
{
    if (QCheckBox* box = checkBox())
        box->setChecked(m_checkState.get());
}

void LfCheckBox::onClicked()
{
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    // Toggled before the links fire, so a click link that reads the state sees the new one.
    toggle();
    m_clickedLinks.fire();
}

QWidget* LfCheckBox::createControl()
{
    auto* box = new LfCheckBoxButton(uiToQString(text()), parentWindow());
    box->setFocusPolicy(Qt::StrongFocus);
    box->setVisible(false);
    adopt(*box);
    // Qt emits clicked for a click but not for setChecked, so refreshState cannot set off another
    // toggle.
    notifyOn(box, &QAbstractButton::clicked, BUTTON_CLICKED);
    return box;
}

void LfCheckBox::bindCommands()
{
    if (LfCommandTable* table = parentTable(); table && commandId() != 0)
        table->addLink(commandId(), BUTTON_CLICKED, LfVoidDelegate<LfCheckBox, &LfCheckBox::onClicked>(this));
    // The widget is built unchecked; this shows a state that was set before the widget existed.
    refreshState();
}
