// Version operations of the document controller.

#include "framework/BfDocumentController.h"

void BfDocumentController::storeIntoAppliedVersion(const XpSharedPtr<BfDocument>&, const BfDevelopmentParameters&) {}
XpResult BfDocumentController::addVersion(const XpSharedPtr<BfDocument>&, int32_t, int32_t*) { return XP_E_FAIL; }
XpResult BfDocumentController::removeAddedVersion(const XpSharedPtr<BfDocument>&, int32_t, int32_t, int32_t)
{
    return XP_E_FAIL;
}
XpResult BfDocumentController::deleteVersion(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
XpResult BfDocumentController::restoreDeletedVersion(const XpSharedPtr<BfDocument>&, const XpSharedPtr<BfVersionData>&,
                                                     int32_t, int32_t)
{
    return XP_E_FAIL;
}
XpResult BfDocumentController::switchAppliedVersion(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
XpResult BfDocumentController::setCurrentVersion(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
