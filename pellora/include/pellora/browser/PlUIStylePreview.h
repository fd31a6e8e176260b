#pragma once
// PlUIStylePreview and PlUIStyleThumbnail: the two styles of pellora's
// thumbnail browser, the preview strip beside the preview panes (type 1, a
// row at first) and the thumbnail grid (type 2).
//
// Their reactions to the view's notifications never run inside the
// notification: each is posted as a delegate command to the browser view
// manager's window and runs later on the user-interface thread, and not at
// all once its controller is gone.

#include <cstdint>

#include "pellora/browser/PlUIStyleContents.h"

namespace pellora {

// The view's notification codes the styles answer.
inline constexpr int32_t kPlNotifyClick = 14;
inline constexpr int32_t kPlNotifySelectionChanged = 15;
inline constexpr int32_t kPlNotifyTileAction = 18;
inline constexpr int32_t kPlNotifyBackspace = 19;

class PlUIStylePreview : public PlUIStyleContents {
public:
    explicit PlUIStylePreview(browser::BbFilterManagerForContents* filterManager);

    int32_t getStyleType() const override { return 1; }
    // The strip selects one tile at a time (0x2 cleared) and takes the
    // option 0x100.
    uint32_t adjustViewFlags(uint32_t flags) const override;
    // A click or a changed selection shows the selection in the preview
    // panes; Backspace goes back to the thumbnails alone.
    bool handleNotification(int32_t code, const XpSharedPtr<browser::XfPointer>& source,
                            const XpSharedPtr<browser::XfObject>& data) override;
};

class PlUIStyleThumbnail : public PlUIStyleContents {
public:
    explicit PlUIStyleThumbnail(browser::BbFilterManagerForContents* filterManager);

    int32_t getStyleType() const override { return 2; }
    // A tile's click action opens the preview.
    bool handleNotification(int32_t code, const XpSharedPtr<browser::XfPointer>& source,
                            const XpSharedPtr<browser::XfObject>& data) override;
};

} // namespace pellora
