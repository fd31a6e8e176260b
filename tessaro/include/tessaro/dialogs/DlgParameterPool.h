#pragma once
// DlgParameterPool: the palette of stored development settings (the
// configuration's parameter pool), listed by name in pool order.
//
// Its buttons apply the selected set to the current document (1102: one
// undoable step, the document's own set keeps its name), remove it (1109,
// or the Delete key while the list has the keyboard focus), show its values
// (1135: DlgParametersView) and store the current document's settings under
// a new name (1132: DlgSaveParameter). Apply, remove and show are enabled
// only while a set is selected; save always is. Everything goes through the
// development view the palette is given (not owned), which also checks a
// name and tells the user when it refuses one.
//
// refresh rebuilds the list from the pool, keeping the selected index (or
// the new last set when the list became shorter than it), and makes the
// list scroll sideways as far as the widest name plus 4 pixels. The palette
// refreshes itself after its own changes and when it is created; whoever
// changes the pool elsewhere calls refresh.
//
// Lives on the user-interface thread.

#include <cstdint>

#include "tessaro/palettes/PaletteBars.h"

class BfViewDevelopment;
class QListWidget;

class DlgParameterPool : public BaseDialogBar {
public:
    static constexpr uint32_t kPaletteId = 214;
    static constexpr uint32_t kTemplateId = 150;
    static constexpr uint32_t kIdList = 1503;
    static constexpr uint32_t kIdApply = 1102;
    static constexpr uint32_t kIdRemove = 1109;
    static constexpr uint32_t kIdShow = 1135;
    static constexpr uint32_t kIdSave = 1132;
    // Room after the widest name.
    static constexpr int32_t kExtentMargin = 4;

    DlgParameterPool(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    ~DlgParameterPool() override;

    bool initDialogBar() override;
    void refresh();

    QListWidget* list() const { return m_list; }
    // How far the list scrolls sideways: the widest name + 4 pixels.
    int32_t horizontalExtent() const { return m_horizontalExtent; }
    // The selected row; -1 when none.
    int32_t selectedIndex() const;

    void setVisible(bool visible) override;

private:
    void onApply();
    void onRemove();
    void onShow();
    void onSave();
    void updateButtons();
    void setHorizontalExtent(int32_t extent);

    BfViewDevelopment* m_view;
    QListWidget* m_list = nullptr;
    int32_t m_horizontalExtent = 0;
};
