#pragma once
// The main toolbar at the top of pellora's window: open and save the
// workspace, add a folder or files, copy, remove, open in the converter,
// batch development, rotate left and right, and at its right end the two
// buttons that switch between the preview and the thumbnail layout.
//
// The buttons run the commands they are given and are enabled by the
// settings: in the preview layout the item buttons follow whether the
// active pane shows an item; in the thumbnail layout they need a selection
// (and, for copy, remove and converter, no version stacks shown); batch
// also needs the selection to be RAW files only, rotation rotatable items.
// The enable states follow every change of those settings, the active
// pane's included. The layout buttons show the layout however it was
// changed.
//
// User-interface thread only.

#include <functional>

#include "pellora/common/PlPanels.h"
#include "uikit/LfValue.h"

namespace pellora {

class LfConfiguration;

// The settings the toolbar follows (they outlive it).
struct MainToolbarModel {
    // The configuration's values.
    static MainToolbarModel fromConfiguration(LfConfiguration& configuration);

    LfValue<bool, 1, 1>* layoutMode = nullptr;  // true: the preview layout
    LfValue<bool, 1, 1>* showVersion = nullptr;
    LfValue<bool, 1, 1>* selectionToggle = nullptr;  // changes with every new selection
    LfValue<bool, 1, 1>* hasSelection = nullptr;
    LfValue<bool, 1, 1>* selectionAllRaw = nullptr;
    LfValue<bool, 1, 1>* selectionRotatable = nullptr;
    LfValue<bool, 1, 1>* activePaneHasPreview = nullptr;
};

// The commands of the buttons (each does nothing once its owner is gone).
struct MainToolbarCommands {
    std::function<void()> open, save, addFolder, addFile, copy, remove, converter, batch, rotateLeft, rotateRight,
        viewPreview, viewThumbnail;
};

class MainToolbar : public PlColorPanel {
public:
    enum Button {
        Open,
        Save,
        AddFolder,
        AddFile,
        Copy,
        Remove,
        Converter,
        Batch,
        RotateLeft,
        RotateRight,
        PreviewLayout,
        ThumbnailLayout,
        ButtonCount
    };

    MainToolbar(MainToolbarModel model, MainToolbarCommands commands);

    // Enables the buttons as the settings say.
    void updateUI();
    const XpSharedPtr<PlToggleControl>& button(Button which) const { return m_buttons[which]; }

    void paintContents(LfPainter* painter) override;

private:
    void settingChanged(const bool&) { updateUI(); }
    static bool valueOf(const LfValue<bool, 1, 1>* value) { return value && value->get(); }

    MainToolbarModel m_model;
    MainToolbarCommands m_commands;
    XpSharedPtr<PlToggleControl> m_buttons[ButtonCount];
};

} // namespace pellora
