/*
 * A palette bar of display options whose check marks are read from the document whenever an item
 * is updated. Setup registers one shared update handler for the option commands, and that handler
 * finds the document through the view.
 */
#include "framework/BfDocument.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/ViewPalettes.h"
#include "ui/UiCmdUI.h"

namespace {

// The display flag bit that checks each command (kCommands' order); the last
// command follows the aspect mask.
constexpr int32_t kDisplayBits[3] = {0x1, 0x2, 0x4};
constexpr int32_t kAspectMaskBit = 0x2000000;

} // namespace

DlgDisplayControl::DlgDisplayControl(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : ChildPaletteBar(owner, controlId), m_view(view)
{
}

bool DlgDisplayControl::initDialogBar()
{
    if (!ChildPaletteBar::initDialogBar())
        return false;
    // A command that already has an update handler keeps it, so running the setup again adds no
    // second one.
    for (uint32_t id : kCommands)
        if (!hasUpdateHandler(id))
            mapUpdate(id, [this](UiCmdUI& item) { onUpdateOption(item); });
    return true;
}

void DlgDisplayControl::commitValue(QSlider*)
{
    if (m_view)
        m_view->commitUnfinishedCommand();
}

void DlgDisplayControl::onUpdateOption(UiCmdUI& item)
{
    // The item is enabled even without a document; the early return below then leaves its check
    // mark untouched.
    item.enable(true);
    const XpSharedPtr<BfDocument> document = m_view ? m_view->document() : XpSharedPtr<BfDocument>();
    if (!document)
        return;
    bool on = false;
    for (int32_t i = 0; i < 3; ++i)
        if (item.id() == kCommands[i])
            on = (document->viewSettings().displayFlags() & kDisplayBits[i]) != 0;
    if (item.id() == kCommands[3])
        on = (document->imageInformation().aspectMaskMode() & kAspectMaskBit) != 0;
    item.setCheck(on ? 1 : 0);
}
