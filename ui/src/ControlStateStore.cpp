/*
 * Carries the state of dialog controls to and from one profile section, so that a dialog can come
 * up as it was left. A restore finds the control by id and class, looks for its stored entry and
 * then sets the control; the matching save writes under the same entry name, so the two must
 * change together. Restores return false and change nothing when the control, the store or the
 * entry is missing. True means that a stored value was found, even if a combo box or a list had no
 * place for it.
 */
#include "ui/ControlStateStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QListWidget>

#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

// A control of another class than the one asked for counts as missing, so callers test for null
// only once.
template <class Control>
Control* find(const QWidget* dialog, uint32_t id)
{
    return dialog ? qobject_cast<Control*>(uiFindControl(dialog, id)) : nullptr;
}

} // namespace

ControlStateStore::ControlStateStore(uint32_t owner, UiProfile* profile) : m_owner(owner), m_profile(profile) {}

// A profile given to the constructor wins over the application's. With neither the result is null,
// which callers check before they use it.
UiProfile* ControlStateStore::profile() const
{
    if (m_profile)
        return m_profile;
    UiApp* app = UiApp::instance();
    return app ? &app->profile() : nullptr;
}

XpString ControlStateStore::entryOf(uint32_t control) const
{
    return UiProfile::controlStateEntry(m_owner, control);
}

// The widths are minimums, in hexadecimal: owner 0x12, control 0x3e9 and index 1 give
// "0012-03e9-01", and an index above 0xff makes the entry longer. The owner keeps equal control
// ids of two dialogs apart.
XpString ControlStateStore::indexedEntryOf(uint32_t control, uint32_t index) const
{
    XpString entry;
    entry.Format(u"%04x-%04x-%02x", m_owner, control, index);
    return entry;
}

bool ControlStateStore::restoreCheck(const QWidget* dialog, uint32_t id) const
{
    auto* button = find<QAbstractButton>(dialog, id);
    UiProfile* store = profile();
    if (!button || !store || !store->hasValue(kSection, entryOf(id)))
        return false;
    const int32_t state = store->getInt(kSection, entryOf(id), 0);
    // Only a box that allows three states takes 2 as partly checked; for other buttons every value
    // but 0 means checked. Qt ignores unchecking the checked button of an exclusive group, so a
    // group of radio buttons changes only when another one is checked.
    auto* box = qobject_cast<QCheckBox*>(button);
    if (box && box->isTristate())
        box->setCheckState(state == 2 ? Qt::PartiallyChecked : state != 0 ? Qt::Checked : Qt::Unchecked);
    else
        button->setChecked(state != 0);
    return true;
}

bool ControlStateStore::restoreComboText(const QWidget* dialog, uint32_t id) const
{
    auto* combo = find<QComboBox>(dialog, id);
    UiProfile* store = profile();
    if (!combo || !store || !store->hasValue(kSection, entryOf(id)))
        return false;
    const QString text = uiToQString(store->getString(kSection, entryOf(id)));
    // Matching the text instead of a position lets the choice survive a reordered list. A fixed
    // list that lacks the text keeps its present choice, and the result is still true.
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->isEditable())
        combo->setEditText(text);
    return true;
}

bool ControlStateStore::restoreText(const QWidget* dialog, uint32_t id) const
{
    auto* edit = find<QLineEdit>(dialog, id);
    UiProfile* store = profile();
    if (!edit || !store || !store->hasValue(kSection, entryOf(id)))
        return false;
    edit->setText(uiToQString(store->getString(kSection, entryOf(id))));
    // A text longer than the box shows its start.
    edit->setCursorPosition(0);
    return true;
}

bool ControlStateStore::restoreListSelection(const QWidget* dialog, uint32_t id) const
{
    auto* list = find<QListWidget>(dialog, id);
    UiProfile* store = profile();
    if (!list || !store || !store->hasValue(kSection, entryOf(id)))
        return false;
    // -1 and every other negative row compare as huge numbers.
    const uint32_t row = static_cast<uint32_t>(store->getInt(kSection, entryOf(id), -1));
    // With 3 rows a stored 2 makes the last row current, while 3 or -1 leaves the list as it is; a
    // stored -1 does not clear a selection.
    if (row < static_cast<uint32_t>(list->count()))
        list->setCurrentRow(static_cast<int>(row));
    return true;
}

bool ControlStateStore::restoreSliderPosition(const QWidget* dialog, uint32_t id) const
{
    auto* slider = find<QAbstractSlider>(dialog, id);
    UiProfile* store = profile();
    if (!slider || !store || !store->hasValue(kSection, entryOf(id)))
        return false;
    // Qt bounds the value to the slider's range, so the range must be set before the restore: 250
    // becomes 100 on a slider from 0 to 100.
    slider->setValue(store->getInt(kSection, entryOf(id), slider->value()));
    return true;
}

// The control only has to exist in the dialog; the value goes to the flag and the widget is not
// changed.
bool ControlStateStore::restoreIndexedBool(const QWidget* dialog, uint32_t id, uint32_t index, bool* flag) const
{
    UiProfile* store = profile();
    const XpString entry = indexedEntryOf(id, index);
    if (!flag || !dialog || !uiFindControl(dialog, id) || !store || !store->hasValue(kSection, entry))
        return false;
    *flag = store->getInt(kSection, entry, 0) != 0;
    return true;
}

bool ControlStateStore::restoreRect(const XpString& name, XpRect* rect) const
{
    UiProfile* store = profile();
    if (!rect || !store)
        return false;
    int32_t sides[4];
    const char16_t* names[4] = {u"-left", u"-top", u"-right", u"-bottom"};
    // All four sides are gathered before the rectangle is assigned, so one missing entry cannot
    // leave it half changed.
    for (int i = 0; i < 4; ++i) {
        const XpString entry = name + names[i];
        if (!store->hasValue(kSection, entry))
            return false;
        sides[i] = store->getInt(kSection, entry, 0);
    }
    *rect = XpRect(sides[0], sides[1], sides[2], sides[3]);
    return true;
}

bool ControlStateStore::saveCheck(const QWidget* dialog, uint32_t id)
{
    auto* button = find<QAbstractButton>(dialog, id);
    UiProfile* store = profile();
    if (!button || !store)
        return false;
    int32_t state = button->isChecked() ? 1 : 0;
    // isChecked is true for a partly checked box as well, so that state is asked for separately
    // and replaces the 1.
    if (auto* box = qobject_cast<QCheckBox*>(button); box && box->checkState() == Qt::PartiallyChecked)
        state = 2;
    return store->writeInt(kSection, entryOf(id), state) == XP_OK;
}

bool ControlStateStore::saveComboText(const QWidget* dialog, uint32_t id)
{
    auto* combo = find<QComboBox>(dialog, id);
    UiProfile* store = profile();
    if (!combo || !store)
        return false;
    const int index = combo->currentIndex();
    QString text;
    if (index >= 0)
        text = combo->itemText(index);
    else if (combo->isEditable())
        text = combo->currentText();
    return store->writeString(kSection, entryOf(id), uiFromQString(text)) == XP_OK;
}

bool ControlStateStore::saveText(const QWidget* dialog, uint32_t id)
{
    auto* edit = find<QLineEdit>(dialog, id);
    UiProfile* store = profile();
    if (!edit || !store)
        return false;
    return store->writeString(kSection, entryOf(id), uiFromQString(edit->text())) == XP_OK;
}

bool ControlStateStore::saveListSelection(const QWidget* dialog, uint32_t id)
{
    auto* list = find<QListWidget>(dialog, id);
    UiProfile* store = profile();
    if (!list || !store)
        return false;
    // A list can have a current item that is not selected; such a row is stored as -1, the same as
    // no row.
    const int row = list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : -1;
    return store->writeInt(kSection, entryOf(id), row) == XP_OK;
}

bool ControlStateStore::saveSliderPosition(const QWidget* dialog, uint32_t id)
{
    auto* slider = find<QAbstractSlider>(dialog, id);
    UiProfile* store = profile();
    if (!slider || !store)
        return false;
    return store->writeInt(kSection, entryOf(id), slider->value()) == XP_OK;
}

// restoreIndexedBool reads this entry back as a flag, so a value other than 0 returns as true.
bool ControlStateStore::saveIndexedInt(const QWidget* dialog, uint32_t id, uint32_t index, int32_t value)
{
    UiProfile* store = profile();
    if (!dialog || !uiFindControl(dialog, id) || !store)
        return false;
    return store->writeInt(kSection, indexedEntryOf(id, index), value) == XP_OK;
}

bool ControlStateStore::saveRect(const XpString& name, const XpRect& rect)
{
    UiProfile* store = profile();
    if (!store)
        return false;
    bool all = true;
    // Each write stands before "&& all", so a side that fails does not keep the remaining ones
    // from being tried.
    all = store->writeInt(kSection, name + u"-left", rect.left) == XP_OK && all;
    all = store->writeInt(kSection, name + u"-top", rect.top) == XP_OK && all;
    all = store->writeInt(kSection, name + u"-right", rect.right) == XP_OK && all;
    all = store->writeInt(kSection, name + u"-bottom", rect.bottom) == XP_OK && all;
    return all;
}
