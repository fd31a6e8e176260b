/*
 * Changes a document's colour mode as an undoable step. The constructor notes the mode of image 0
 * in force, execute and redo hand the new mode to the document controller, and undo hands back the
 * old one.
 */
#include "framework/BfCommandColorMode.h"

#include <utility>

#include "framework/BfApplication.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotificationCode.h"

BfCommandColorMode::BfCommandColorMode(XpSharedPtr<BfDocument> document, int32_t newMode)
    : BfCommand(std::move(document)), m_newMode(newMode)
{
    if (const XpSharedPtr<BfDocument>& owner = getDocument()) {
        // Read here, before execute changes the mode; the lock is gone again by the time the
        // controller is called.
        BfDocumentReadLock read(*owner);
        m_oldMode = owner->image(0).developmentParameters().GetColorMode();
    }
}

int32_t BfCommandColorMode::getId() const
{
    return bfCommandColorMode;
}

XpResult BfCommandColorMode::execute()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setColorMode(getDocument(), 0, m_newMode, bfEffectAll) : XP_E_FAIL;
}

XpResult BfCommandColorMode::redo()
{
    return execute();
}

XpResult BfCommandColorMode::undo()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setColorMode(getDocument(), 0, m_oldMode, bfEffectAll) : XP_E_FAIL;
}

XpResult BfCommandColorMode::merge(XpSharedPtr<BfCommand> next)
{
    const auto* later = next && next->getId() == bfCommandColorMode
                            ? dynamic_cast<const BfCommandColorMode*>(next.get())
                            : nullptr;
    if (!later)
        return XP_E_FAIL;
    // m_oldMode stays: a change from 1 to 2 merged with one from 2 to 3 becomes a change from 1 to
    // 3, and undo returns to 1.
    m_newMode = later->m_newMode;
    return XP_OK;
}
