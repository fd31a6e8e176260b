#include "framework/convert/BfConverter_RawQmt_To_Moriva.h"

#include "framework/BfDocument.h"
#include "framework/BfTile.h"

BfConverter_RawQmt_To_Moriva::BfConverter_RawQmt_To_Moriva() = default;

BfConverter_RawQmt_To_Moriva::~BfConverter_RawQmt_To_Moriva() = default;

XpResult BfConverter_RawQmt_To_Moriva::prepare(XpSharedPtr<BfDocument>, int32_t imageIndex, const void* parameters)
{
    m_imageIndex = imageIndex;
    m_awaited = parameters ? *static_cast<const XpSharedPtr<BfTransaction>*>(parameters)
                           : XpSharedPtr<BfTransaction>();
    return XP_OK;
}

XpResult BfConverter_RawQmt_To_Moriva::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                               XpSharedPtr<BfTile> destination)
{
    if (!document || !source || !destination)
        return XP_E_MISSING_OBJECT;
    if (m_awaited && !m_awaited->isFinished())
        return XP_E_TIMEOUT;
    return XP_E_FAIL;
}
