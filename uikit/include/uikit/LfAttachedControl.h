#pragma once
// Standard controls hosted by the toolkit: a drop-down list and a check box,
// each kept in step with an observable value in both directions.
//
// LfAttachedControl hosts a Qt widget that paints itself: it takes no
// capture through the toolkit, gets the text manager's screen font, gets
// its command id from its parent control's command table, and reports its
// notifications through links bound there (the widget's signal is handed
// to the parent's window as a command notification, which the parent's
// table routes). The widget gets the toolkit's event translation (an event
// filter), so the control still receives mouse and key messages.
//
// LfComboBox (a QComboBox, not editable): items with data; the selection
// value (every assignment notifies) holds the selected index. The user's
// pick (code 9) is offered to the value's request links, and when they
// refuse or change it the box is put back to the value; select changes the
// shown item and the stored index without notifying. With fit width, adding
// items sets the preferred width to the widest item plus 30 and asks the
// parent for a new layout; the control keeps its place and height. The
// dropped list is tall enough for every item.
//
// LfCheckBox (a QCheckBox that never toggles itself): a click (code 0)
// toggles the check-state value, whose change link moves the mark, then
// fires the clicked links; setting the value moves the mark too.
//
// Both keep their state while they have no widget: items, selection, check
// state and the enabled flag reach the widget when it is made.
//
// User-interface thread only.

#include <vector>

#include <QObject>

#include "uikit/LfControl.h"
#include "uikit/LfValue.h"

class QComboBox;
class QCheckBox;

class LfAttachedControl : public LfControl {
public:
    // The notification codes the toolkit binds.
    static constexpr int32_t COMBO_SELECTION_OK = 9;
    static constexpr int32_t BUTTON_CLICKED = 0;

    LfAttachedControl();
    ~LfAttachedControl() override;

    // LfControl.
    void createNativeWindow() override;
    void applyToolTip() override;
    void afterRealize() override {}
    void afterUnrealize() override {}
    void destroyNativeWindow() override;
    void syncNativeBounds() override;
    void createPainter() override {}
    void paint(LfPainter*) override {}
    void setEnabled(bool enabled) override;

    // The command id in the parent's table; 0 without a widget.
    int32_t commandId() const { return m_commandId; }

protected:
    // Makes the widget (inside parentWindow()) and answers it.
    virtual QWidget* createControl() = 0;
    // Removes the id from the parent's table and destroys the widget.
    virtual void destroyControl();
    // Binds the widget's notifications in the parent's table.
    virtual void bindCommands() = 0;

    // The parent control's table; null at the top of a tree.
    LfCommandTable* parentTable() const;
    // Hands a notification of the widget to the parent's window.
    void notifyParent(int32_t code);
    // The widget's signal becomes the notification code while the control lives.
    template <class Widget, class Signal>
    void notifyOn(Widget* widget, Signal signal, int32_t code)
    {
        const XpWeakPtr<LfObject> weak = weakThis();
        QObject::connect(widget, signal, widget, [weak, this, code] {
            if (XpSharedPtr<LfObject> alive = weak.lock())
                notifyParent(code);
        });
    }
    // Font, id, event translation and geometry for a widget just made.
    void adopt(QWidget& widget);

private:
    bool m_ownsControl = false;
    int32_t m_commandId = 0;
};

class LfComboBox : public LfAttachedControl {
public:
    static constexpr int32_t HEIGHT = 23;
    static constexpr int32_t FIT_MARGIN = 30;

    LfComboBox();
    ~LfComboBox() override;

    // (preferred width, 23).
    XpSize contentSize() override { return XpSize(m_preferredWidth, HEIGHT); }
    void syncNativeBounds() override;

    int32_t count() const { return static_cast<int32_t>(m_items.size()); }
    // The shown item's index, −1 for none.
    int32_t currentIndex() const;
    XpString itemText(int32_t index) const;
    intptr_t itemData(int32_t index) const;
    int32_t indexOfText(const XpString& text) const;
    // The index of the item with that text (its data replaced), or of a new
    // item at the end.
    int32_t addItem(const XpString& text, intptr_t data);
    void fitWidth();
    void setFitWidth(bool on) { m_fitWidth = on; }
    bool isFitWidth() const { return m_fitWidth; }
    int32_t preferredWidth() const { return m_preferredWidth; }
    // Shows the item and stores its index without notifying.
    void select(int32_t index);

    LfValue<int32_t, 0, 0>& selection() { return m_selection; }
    QComboBox* comboBox() const;

    // The user picked an item.
    virtual void onSelectionChanged();

protected:
    QWidget* createControl() override;
    void bindCommands() override;

private:
    struct Item {
        XpString text;
        intptr_t data;
    };
    LfValue<int32_t, 0, 0> m_selection;
    int32_t m_preferredWidth = -1;
    bool m_fitWidth = false;
    std::vector<Item> m_items;
};

class LfCheckBox : public LfAttachedControl {
public:
    static constexpr int32_t HEIGHT = 23;

    explicit LfCheckBox(const XpString& text = XpString());
    ~LfCheckBox() override;

    // (−1, 23).
    XpSize contentSize() override { return XpSize(-1, HEIGHT); }

    virtual bool isChecked() const { return m_checkState.get(); }
    // Sets the value to the opposite through its request links.
    virtual void toggle();
    // The mark follows the value.
    virtual void refreshState();
    // The user clicked: toggles, then fires the clicked links.
    virtual void onClicked();

    LfValue<bool, 0, 1>& checkState() { return m_checkState; }
    LfLinkList<void>& clickedLinks() { return m_clickedLinks; }
    QCheckBox* checkBox() const;

protected:
    QWidget* createControl() override;
    void bindCommands() override;

private:
    LfLinkList<void> m_clickedLinks;
    LfValue<bool, 0, 1> m_checkState;
};
