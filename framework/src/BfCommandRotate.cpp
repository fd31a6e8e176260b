/*
 * Turns a document by quarter turns as an undoable step. The orientation is a count of
 * counter-clockwise quarter turns kept within 0 to 3. The constructor notes the present one, and
 * execute, redo and undo hand the controller an absolute orientation rather than a turn, so
 * repeating a call asks for the same result.
 */
#include "framework/BfCommandRotate.h"

#include <utility>

#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotificationCode.h"

namespace {

// The document's orientation now, read under its shared lock.
int32_t orientationOf(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return 0;
    BfDocumentReadLock read(*document);
    return document->imageInformation().orientation() & 3;
}

} // namespace

// The base class is built first and has taken over the document by then, so the old orientation is
// read through getDocument and not through the moved parameter.
BfCommandRotate::BfCommandRotate(XpSharedPtr<BfDocument> document, int32_t newOrientation)
    : BfCommand(std::move(document)), m_oldOrientation(orientationOf(getDocument())), m_newOrientation(newOrientation & 3)
{
}

int32_t BfCommandRotate::getId() const
{
    return bfCommandRotate;
}

XpResult BfCommandRotate::execute()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setOrientation(getDocument(), m_newOrientation) : XP_E_FAIL;
}

XpResult BfCommandRotate::redo()
{
    return execute();
}

XpResult BfCommandRotate::undo()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setOrientation(getDocument(), m_oldOrientation) : XP_E_FAIL;
}

XpResult BfCommandRotate::merge(XpSharedPtr<BfCommand> next)
{
    const auto* later = next && next->getId() == bfCommandRotate ? dynamic_cast<const BfCommandRotate*>(next.get())
                                                                 : nullptr;
    if (!later)
        return XP_E_FAIL;
    // The old orientation stays: 0 to 1 merged with 1 to 2 becomes 0 to 2, and undo returns to 0.
    m_newOrientation = later->m_newOrientation;
    return XP_OK;
}

// A turn clockwise lowers the counter-clockwise count.
BfCommandRotateRight90::BfCommandRotateRight90(XpSharedPtr<BfDocument> document)
    : BfCommandRotate(document, (orientationOf(document) - 1) & 3)
{
}

// The mask wraps the count: 3 + 1 gives 0 here, and 0 - 1 gives 3 for the right turn. The document
// is copied and not moved, because the order in which the two arguments are evaluated is not
// fixed.
BfCommandRotateLeft90::BfCommandRotateLeft90(XpSharedPtr<BfDocument> document)
    : BfCommandRotate(document, (orientationOf(document) + 1) & 3)
{
}
