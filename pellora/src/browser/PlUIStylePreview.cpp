#include "pellora/browser/PlUIStylePreview.h"

#include "uikit/LfLink.h"
#include "uikit/LfMessage.h"

using namespace browser;

namespace pellora {

namespace {

constexpr uint32_t kViewPreviewStrip = 0x100;

// Posts the controller's operation to the browser view manager's window;
// false without a host or a controller.
template <void (PlBrowserController::*Member)()>
bool postToController()
{
    PlContentsHost* host = getPlContentsHost();
    if (!host)
        return false;
    const XpSharedPtr<PlBrowserController> controller = host->getBrowserController();
    if (!controller)
        return false;
    const LfVoidDelegate<PlBrowserController, Member> link(controller.get());
    host->postToBrowserViewManager(XpSharedPtr<LfMessage>(new PlDelegateCommandMessage(link)));
    return true;
}

} // namespace

PlUIStylePreview::PlUIStylePreview(BbFilterManagerForContents* filterManager)
    : PlUIStyleContents(filterManager, kPlModeRow)
{
}

uint32_t PlUIStylePreview::adjustViewFlags(uint32_t flags) const
{
    // The strip selects as the grid does (Shift for a range, Ctrl to add
    // or drop a tile), so that several pictures can be taken from either
    // layout; a click beside the tiles keeps the selection.
    return PlUIStyleContents::adjustViewFlags(flags) | kViewPreviewStrip;
}

bool PlUIStylePreview::handleNotification(int32_t code, const XpSharedPtr<XfPointer>&, const XpSharedPtr<XfObject>&)
{
    switch (code) {
    case kPlNotifyClick:
    case kPlNotifySelectionChanged:
        return postToController<&PlBrowserController::contentsPreviewSelectedInPlace>();
    case kPlNotifyBackspace:
        return postToController<&PlBrowserController::viewThumbnail>();
    default:
        return false;
    }
}

PlUIStyleThumbnail::PlUIStyleThumbnail(BbFilterManagerForContents* filterManager)
    : PlUIStyleContents(filterManager, kPlModeGrid)
{
}

bool PlUIStyleThumbnail::handleNotification(int32_t code, const XpSharedPtr<XfPointer>&,
                                            const XpSharedPtr<XfObject>&)
{
    if (code != kPlNotifyTileAction)
        return false;
    return postToController<&PlBrowserController::contentsPreviewSelected>();
}

} // namespace pellora
