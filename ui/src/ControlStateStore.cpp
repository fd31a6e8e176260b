#include "ui/ControlStateStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

template <class Control>
Control* find(const QWidget* dialog, uint32_t id)
{
    return dialog ? qobject_cast<Control*>(uiFindControl(dialog, id)) : nullptr;
}

} // namespace

ControlStateStore::ControlStateStore(uint32_t owner, UiProfile* profile) : m_owner(owner), m_profile(profile) {}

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

bool ControlStateStore::restoreCheck(const QWidget* dialog, uint32_t id) const
{
    auto* button = find<QAbstractButton>(dialog, id);
    UiProfile* store = profile();
    if (!button || !store || !store->hasValue(kSection, entryOf(id)))
        return false;
    const int32_t state = store->getInt(kSection, entryOf(id), 0);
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

void ControlStateStore::saveCheck(const QWidget* dialog, uint32_t id)
{
    auto* button = find<QAbstractButton>(dialog, id);
    UiProfile* store = profile();
    if (!button || !store)
        return;
    int32_t state = button->isChecked() ? 1 : 0;
    if (auto* box = qobject_cast<QCheckBox*>(button); box && box->checkState() == Qt::PartiallyChecked)
        state = 2;
    store->writeInt(kSection, entryOf(id), state);
}

void ControlStateStore::saveComboText(const QWidget* dialog, uint32_t id)
{
    auto* combo = find<QComboBox>(dialog, id);
    UiProfile* store = profile();
    if (!combo || !store)
        return;
    const int index = combo->currentIndex();
    QString text;
    if (index >= 0)
        text = combo->itemText(index);
    else if (combo->isEditable())
        text = combo->currentText();
    store->writeString(kSection, entryOf(id), uiFromQString(text));
}

void ControlStateStore::saveText(const QWidget* dialog, uint32_t id)
{
    auto* edit = find<QLineEdit>(dialog, id);
    UiProfile* store = profile();
    if (!edit || !store)
        return;
    store->writeString(kSection, entryOf(id), uiFromQString(edit->text()));
}
