/*
 * Shows four check boxes for display marks and the aspect mask, and keeps their checks in step
 * with the document. The constructor lays the boxes out and gives them the ids of kCommands;
 * initDialogBar then routes the updates of those ids to onUpdateOption, which reads the flags from
 * the view's document. Labels, ids and bits are tied together by index alone, so a change of order
 * has to be made in each table.
 */
#include "framework/BfDocument.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

#include <QCheckBox>

namespace {

// The display flag bit that checks each command (kCommands' order); the last
// command follows the aspect mask.
constexpr int32_t kDisplayBits[3] = {0x1, 0x2, 0x4};
constexpr int32_t kAspectMaskBit = 0x2000000;

} // namespace

DlgDisplayControl::DlgDisplayControl(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/PaletteTitle/DisplayControl"), m_view(view)
{
    // Below the caption strip, one row each, in the order of kCommands.
    static constexpr const char16_t* kLabels[4] = {u"Strings/Menu/MarkShadows", u"Strings/Menu/MarkHighlights",
                                                   u"Strings/Menu/MarkGamut", u"Strings/Menu/AspectMask"};
    constexpr int32_t kLeft = 8;
    constexpr int32_t kTop = 30;
    constexpr int32_t kRow = 22;
    for (int32_t i = 0; i < 4; ++i) {
        // The labels are shared with the menu, where an ampersand marks the shortcut letter; a
        // check box would read it the same way, so it is taken out.
        auto* box = new QCheckBox(uiText(kLabels[i]).remove(QLatin1Char('&')), this);
        uiSetId(box, kCommands[i]);
        box->setGeometry(kLeft, kTop + i * kRow, kPaletteWidth - 2 * kLeft, kRow - 2);
    }
    finishLayout(kTop + 4 * kRow);
}

bool DlgDisplayControl::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    // An id that already has a handler keeps it, so a second call maps nothing twice.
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
    // Comes before the document check: without a document the box stays enabled and its check is
    // left as it was.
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
