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

namespace {

// Taking over the comparison image's parameters: the controller has set
// them before it runs the command.
constexpr int32_t kTakeComparison = 10020;

} // namespace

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
    case 10012: // sharpening gain
    case 10013: // overshoot
    case 10014: // undershoot
    case 10015: // threshold
    case 10016: // noise reduction gain
    case 10017: // noise reduction edge
    case 10033: // noise reduction chroma
    case 10038: // noise reduction on or off
        return bfEffectSourceData | bfEffectDisplay;
    case 10021: // tone curves only change the display conversion
        return bfEffectDisplay;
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
    if (m_id != kTakeComparison)
        return redo();
    if (!m_newParameters)
        return XP_E_FAIL;
    bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
        getDocument(), bfNotificationDevelopmentChanged,
        XpSharedPtr<BfObject>(new BfData<bfDevelopmentEffectFlags>(bfEffectNothing)), false, true)));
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
    std::unique_ptr<BfDevelopmentParameters> taken = later->m_newParameters->clone();
    if (!taken)
        return XP_E_FAIL;
    m_newParameters = std::move(taken);
    m_effectFlags = later->m_effectFlags;
    return XP_OK;
}
