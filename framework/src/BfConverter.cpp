/*
 * Supplies the converter's default steps: preparing and cancelling report success and do nothing.
 */
#include "framework/BfConverter.h"

#include "framework/BfDocument.h"
#include "framework/BfTile.h"

BfConverter::~BfConverter() = default;

XpResult BfConverter::prepare(XpSharedPtr<BfDocument>, int32_t, const void*)
{
    return XP_OK;
}

XpResult BfConverter::cancel()
{
    return XP_OK;
}
