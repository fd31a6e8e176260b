#pragma once
// ControlStateStore: remembers what the user last chose in a dialog's
// controls, so that the dialog opens the next time as it was left.
//
// The values live in the program's profile (UiProfile), section
// "ControlState", one value per control, named after the store's owner
// number (the dialog's template number) and the control's id, each as four
// lower-case hexadecimal digits ("008b-06a7": dialog 139, control 1703).
// Check boxes and radio buttons keep their check state as an integer, combo
// boxes the text of their selected item, edit boxes their text.
//
// Every operation names the dialog and the control's id (uiSetId) and does
// nothing when the dialog has no such control of the kind. A restore
// answers whether a value was stored; a control without one keeps its
// state. A restored radio button that is unchecked stays as it is: the
// checked member of its group decides.
//
// Lives on the user-interface thread.

#include <cstdint>

#include "base/XpString.h"

class QWidget;
class UiProfile;

class ControlStateStore {
public:
    static constexpr const char16_t* kSection = u"ControlState";

    // The values go to profile, or to the application's (UiApp) when it is
    // null; with neither, restores find nothing and saves keep nothing.
    explicit ControlStateStore(uint32_t owner, UiProfile* profile = nullptr);

    uint32_t owner() const { return m_owner; }
    // The value's name of a control of this store.
    XpString entryOf(uint32_t control) const;

    bool restoreCheck(const QWidget* dialog, uint32_t id) const;
    // Selects the item whose text equals the stored text; an editable combo
    // box without such an item takes the text as its edit text.
    bool restoreComboText(const QWidget* dialog, uint32_t id) const;
    bool restoreText(const QWidget* dialog, uint32_t id) const;

    void saveCheck(const QWidget* dialog, uint32_t id);
    // The selected item's text, else the edit text (empty for a combo box
    // that cannot be typed into).
    void saveComboText(const QWidget* dialog, uint32_t id);
    void saveText(const QWidget* dialog, uint32_t id);

private:
    UiProfile* profile() const;

    uint32_t m_owner;
    UiProfile* m_profile;
};
