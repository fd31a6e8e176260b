#pragma once
// How the document controller announces a change of a document: an
// asynchronous internal notification that travels to every observer and
// that nothing waits for.

#include "framework/BfApplicationServices.h"
#include "framework/BfData.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"

inline void bfPostDocumentChange(const XpSharedPtr<BfDocument>& document, bfNotificationCode code,
                                 const XpSharedPtr<BfObject>& data = XpSharedPtr<BfObject>())
{
    bfPostNotification(
        XpSharedPtr<BfNotification>(new BfNotificationInternal(document, code, data, false, true)));
}

// 20010: the development or the display changed; the flags say what is to be
// computed again (bfDevelopmentEffectFlags).
inline void bfPostDevelopmentChange(const XpSharedPtr<BfDocument>& document, int32_t flags)
{
    bfPostDocumentChange(
        document, bfNotificationDevelopmentChanged,
        XpSharedPtr<BfObject>(new BfData<bfDevelopmentEffectFlags>(static_cast<bfDevelopmentEffectFlags>(flags))));
}
