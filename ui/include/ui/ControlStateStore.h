#pragma once
// ControlStateStore: remembers what the user last chose in a dialog's
// controls, so that the dialog opens the next time as it was left.
//
// The values live in the program's profile (UiProfile), section
// "ControlState", one value per control, named after the store's owner
// number (the dialog's template number) and the control's id, each as four
// lower-case hexadecimal digits ("008b-06a7": dialog 139, control 1703).
// Check boxes and radio buttons keep their check state as an integer, combo
// boxes the text of their selected item, edit boxes their text, list boxes
// the row of their selection, sliders their position. Beside them a
// control may keep indexed flags ("008b-06a9-02": index 2 of control 1705)
// and a caller may keep a rectangle under a name of its own, one entry per
// side ("<name>-left", "-top", "-right", "-bottom").
//
// Every operation names the dialog and the control's id (uiSetId) and does
// nothing when the dialog has no such control of the kind. A restore
// answers whether a value was stored; a control without one keeps its
// state. A restored radio button that is unchecked stays as it is: the
// checked member of its group decides. A save answers whether the profile
// took every write.
//
// Lives on the user-interface thread.

#include <cstdint>

#include "base/XpGeometry.h"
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
    // The value's name of one of a control's indexed flags.
    XpString indexedEntryOf(uint32_t control, uint32_t index) const;

    bool restoreCheck(const QWidget* dialog, uint32_t id) const;
    // Selects the item whose text equals the stored text; an editable combo
    // box without such an item takes the text as its edit text.
    bool restoreComboText(const QWidget* dialog, uint32_t id) const;
    bool restoreText(const QWidget* dialog, uint32_t id) const;
    // A list box (QListWidget) selects the stored row only when the value,
    // taken as unsigned, is below its item count; true when one was stored.
    bool restoreListSelection(const QWidget* dialog, uint32_t id) const;
    // A slider (QAbstractSlider) takes the stored position.
    bool restoreSliderPosition(const QWidget* dialog, uint32_t id) const;
    // The flag becomes (stored value != 0); unchanged when none is stored or
    // the dialog lacks the control.
    bool restoreIndexedBool(const QWidget* dialog, uint32_t id, uint32_t index, bool* flag) const;
    // All four sides, or nothing (the rectangle unchanged) when any one is
    // missing.
    bool restoreRect(const XpString& name, XpRect* rect) const;

    bool saveCheck(const QWidget* dialog, uint32_t id);
    // The selected item's text, else the edit text (empty for a combo box
    // that cannot be typed into).
    bool saveComboText(const QWidget* dialog, uint32_t id);
    bool saveText(const QWidget* dialog, uint32_t id);
    // The selected row, -1 for none.
    bool saveListSelection(const QWidget* dialog, uint32_t id);
    bool saveSliderPosition(const QWidget* dialog, uint32_t id);
    bool saveIndexedInt(const QWidget* dialog, uint32_t id, uint32_t index, int32_t value);
    // Writes all four sides, also after one failed.
    bool saveRect(const XpString& name, const XpRect& rect);

private:
    UiProfile* profile() const;

    uint32_t m_owner;
    UiProfile* m_profile;
};
