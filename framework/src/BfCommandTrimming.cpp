/*
 * Sets a document's trimming rectangle as an undoable step. The constructor turns the new
 * rectangle from display coordinates back to the document's own and notes the present one, so that
 * execute, redo and undo can pass either straight to the controller.
 */
#include "framework/BfCommandTrimming.h"

#include <utility>

#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfImage.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfPixmap.h"

BfCommandTrimming::BfCommandTrimming(XpSharedPtr<BfDocument> document, const XpRect& rect)
    : BfCommand(std::move(document)), m_newRect(rect)
{
    const XpSharedPtr<BfDocument>& owner = getDocument();
    if (!owner)
        return;
    // One shared lock covers the pixmap and the old rectangle, so both belong to the same state of
    // the document. Without a display pixmap the new rectangle is kept as given.
    BfDocumentReadLock read(*owner);
    const BfImage& image = owner->image(0);
    // The user drew on the turned display; the document keeps the trimming
    // unturned.
    if (const XpSharedPtr<BfPixmap> shown = image.pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull))
        m_newRect.RotateBack(shown->orientation(), shown->width(), shown->height());
    m_oldRect = image.levelImageRect(BfImage::kLevelFull);
}

int32_t BfCommandTrimming::getId() const
{
    return bfCommandTrimming;
}

XpResult BfCommandTrimming::execute()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setTrimming(getDocument(), m_newRect) : XP_E_FAIL;
}

XpResult BfCommandTrimming::redo()
{
    return execute();
}

XpResult BfCommandTrimming::undo()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setTrimming(getDocument(), m_oldRect) : XP_E_FAIL;
}

XpResult BfCommandTrimming::merge(XpSharedPtr<BfCommand> next)
{
    const auto* later = next && next->getId() == bfCommandTrimming
                            ? dynamic_cast<const BfCommandTrimming*>(next.get())
                            : nullptr;
    if (!later)
        return XP_E_FAIL;
    // The later command turned its rectangle back in its own constructor, so it is copied as it
    // stands. m_oldRect stays for undo.
    m_newRect = later->m_newRect;
    return XP_OK;
}
