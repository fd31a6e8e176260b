#pragma once
// DlgDevelopmentVersion: the version stack of the current RAW document, in
// a palette that floats on its own.
//
// The list (VersionListBox) shows the versions; the buttons add a version
// copied from the selected one (1140, while fewer than 10 exist), edit the
// selected version (1141; not the as-shot version 0 nor the one being
// edited), make it the file's current version (1142) and delete it (1143;
// never version 0). Every operation goes through the development view,
// which executes the version commands. Choosing another entry in the list
// switches the version being edited: the view edits it, the bus hears that
// the versions changed (20023), and when the edit moves to or from version
// 0 the main window is told to re-apply which palettes are shown
// (uiMsgReapplyPalettes, posted): the RAW-only palettes give way while the
// as-shot settings are edited.
//
// JPEG and TIFF documents have no versions: the list and every button are
// disabled for them. The palette keeps nothing of its own: each refresh
// reads the document's list again.
//
// Lives on the user-interface thread.

#include <cstdint>

#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteManager.h"

class BfViewDevelopment;
class QPushButton;
class UiCmdUI;
class VersionListBox;

class DlgDevelopmentVersion : public PaletteDialogBar, public VersionStackPaletteMark {
public:
    static constexpr uint32_t kPaletteId = 215;
    static constexpr uint32_t kAddButton = 1140;
    static constexpr uint32_t kEditButton = 1141;
    static constexpr uint32_t kCurrentButton = 1142;
    static constexpr uint32_t kDeleteButton = 1143;
    static constexpr uint32_t kList = 1506;
    // The most versions a file keeps.
    static constexpr int32_t kMaxVersions = 10;

    DlgDevelopmentVersion(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);

    bool initDialogBar() override;
    // The list enabled for a RAW document's versions, then refreshed.
    void refreshFromView() override;
    void pushValue(QSlider*) override {}
    void commitValue(QSlider*) override {}

    // The commands and the list's selection change.
    void onAdd();
    void onEdit();
    void onMakeCurrent();
    void onDelete();
    void onSelectionChange();
    // Runs the buttons' update handlers.
    void updateButtons();

    VersionListBox* list() const { return m_list; }
    QPushButton* button(uint32_t id) const;

private:
    // The document exists and keeps versions (a RAW document).
    bool versionsUsable() const;
    void onUpdate(UiCmdUI& item);
    static void focusMainWindow();

    BfViewDevelopment* m_view;
    QPushButton* m_buttons[4] = {};
    VersionListBox* m_list = nullptr;
};
