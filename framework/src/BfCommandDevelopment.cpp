/*
 * Replaces a document's development parameters as an undoable step, with one class serving several
 * command ids. The constructor clones the parameters from before and after the change; redo and
 * undo hand one of the clones to the controller, with effect flags chosen from the id. Execute
 * does the same as redo, except for bfCommandTakeComparison, which it just announces.
 */
#include "framework/BfCommandDevelopment.h"

#include <utility>

#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfData.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "BfDocumentChangePost.h"

BfCommandDevelopment::BfCommandDevelopment(XpSharedPtr<BfDocument> document, int32_t id,
                                           const BfDevelopmentParameters& parameters)
    : BfCommand(std::move(document)), m_id(id), m_newParameters(parameters.clone()), m_effectFlags(effectFlagsOf(id))
{
    // No document lock here: the controller makes the takeover command while
    // it holds the write lock, and the parameters guard themselves.
    if (const XpSharedPtr<BfDocument>& owner = getDocument())
        m_oldParameters = owner->image(0).developmentParameters().clone();
}

BfCommandDevelopment::~BfCommandDevelopment() = default;

int32_t BfCommandDevelopment::effectFlagsOf(int32_t id)
{
    switch (id) {
    // Sharpening and noise reduction.
    case bfCommandApConGain:
    case bfCommandOverShoot:
    case bfCommandUnderShoot:
    case bfCommandThreshold:
    case bfCommandNrGain:
    case bfCommandNrEdge:
    case bfCommandNrChroma:
    case bfCommandEnableNR:
        return bfEffectSourceData | bfEffectDisplay;
    // Tone curves only change the display conversion.
    case bfCommandToneCurves:
        return bfEffectDisplay;
    // An id without a case of its own gets the full effect, so a new command id is developed
    // completely until it is given narrower flags.
    default:
        return bfEffectAll;
    }
}

int32_t BfCommandDevelopment::getId() const
{
    return m_id;
}

XpResult BfCommandDevelopment::execute()
{
    if (m_id != bfCommandTakeComparison)
        return redo();
    // For this id nothing is applied here, but the new parameters must still exist, because redo
    // will need them.
    if (!m_newParameters)
        return XP_E_FAIL;
    bfPostDevelopmentChange(getDocument(), bfEffectNothing);
    return XP_OK;
}

XpResult BfCommandDevelopment::redo()
{
    BfDocumentController* controller = bfDocumentController();
    if (!m_newParameters || !controller)
        return XP_E_FAIL;
    return controller->applyDevelopmentParameters(getDocument(), 0, *m_newParameters, m_effectFlags, true);
}

XpResult BfCommandDevelopment::undo()
{
    BfDocumentController* controller = bfDocumentController();
    // Without a document at construction there are no old parameters, and undo fails.
    if (!m_oldParameters || !controller)
        return XP_E_FAIL;
    return controller->applyDevelopmentParameters(getDocument(), 0, *m_oldParameters, m_effectFlags, true);
}

XpResult BfCommandDevelopment::merge(XpSharedPtr<BfCommand> next)
{
    const auto* later = next && next->getId() == m_id ? dynamic_cast<const BfCommandDevelopment*>(next.get())
                                                      : nullptr;
    if (!later || !later->m_newParameters)
        return XP_E_FAIL;
    // Cloned into a local first, so that a failed clone leaves this command unchanged.
    std::unique_ptr<BfDevelopmentParameters> taken = later->m_newParameters->clone();
    if (!taken)
        return XP_E_FAIL;
    // m_oldParameters stays as it is, so undo goes back to the state before the first of the
    // merged commands.
    m_newParameters = std::move(taken);
    m_effectFlags = later->m_effectFlags;
    return XP_OK;
}
