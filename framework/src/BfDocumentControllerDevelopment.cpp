// Development and display operations of the document controller.

#include "framework/BfDocumentController.h"

XpResult BfDocumentController::applyDevelopmentParameters(const XpSharedPtr<BfDocument>&, int32_t,
                                                          const BfDevelopmentParameters&, int32_t, bool)
{
    return XP_E_FAIL;
}

XpResult BfDocumentController::setColorMode(const XpSharedPtr<BfDocument>&, int32_t, int32_t, int32_t)
{
    return XP_E_FAIL;
}

XpResult BfDocumentController::setOrientation(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
XpResult BfDocumentController::rotateLeft(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::rotateRight(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::setTrimming(const XpSharedPtr<BfDocument>&, const XpRect&) { return XP_E_FAIL; }
XpResult BfDocumentController::setDisplayFlags(const XpSharedPtr<BfDocument>&, int32_t, int32_t) { return XP_E_FAIL; }
XpResult BfDocumentController::setWorkingColorSpace(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
XpResult BfDocumentController::setAspectMaskMode(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
XpResult BfDocumentController::refreshDisplay(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::reloadRawDevelopment(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::enterCompareMode(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::leaveCompareMode(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::closeCompareMode(const XpSharedPtr<BfDocument>&) { return XP_E_FAIL; }
XpResult BfDocumentController::synchronizeComparison(const XpSharedPtr<BfDocument>&, bool) { return XP_E_FAIL; }
