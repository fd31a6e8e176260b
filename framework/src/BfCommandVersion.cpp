/*
 * Adds, deletes and switches the versions of a document through the document controller. The
 * constructors note the version ids in force before anything changes, and undo hands them back.
 * The current and the applied version are separate: one command changes the applied version,
 * another the current one, while undoing an addition or a deletion passes both. Switching the
 * applied version carries the unrecorded id, so the processor runs it without a history entry.
 */
#include "framework/BfCommandVersion.h"

#include <utility>

#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfVersionList.h"

namespace {

// Both ids stay 0 when there is no document to read them from.
struct VersionIds {
    int32_t current = 0;
    int32_t applied = 0;
};

VersionIds idsOf(const XpSharedPtr<BfDocument>& document)
{
    VersionIds ids;
    if (document) {
        // One lock covers both reads, so the two ids belong to the same state of the document.
        BfDocumentReadLock read(*document);
        ids.current = document->versions().currentVersionId();
        ids.applied = document->versions().appliedVersionId();
    }
    return ids;
}

} // namespace

// For a version command wrapped as unfinished, this refusal makes the processor push a new entry
// instead of folding the step into the one on top.
XpResult BfCommandVersion::merge(XpSharedPtr<BfCommand>)
{
    // Every version operation is a step of its own.
    return XP_E_FAIL;
}

// --- Adding ---------------------------------------------------------------------

BfCommandVersionAdd::BfCommandVersionAdd(XpSharedPtr<BfDocument> document, int32_t sourceId)
    : BfCommandVersion(std::move(document)), m_sourceId(sourceId)
{
    // The parameter has been moved into the base class by now, so the document is reached through
    // getDocument.
    const VersionIds ids = idsOf(getDocument());
    m_currentId = ids.current;
    m_appliedId = ids.applied;
}

int32_t BfCommandVersionAdd::getId() const
{
    return bfCommandVersionAdd;
}

XpResult BfCommandVersionAdd::execute()
{
    BfDocumentController* controller = bfDocumentController();
    // m_addedId is handed over for the controller to fill in. Undo names the version to remove by
    // it, so undo needs a successful execute before it.
    return controller ? controller->addVersion(getDocument(), m_sourceId, &m_addedId) : XP_E_FAIL;
}

XpResult BfCommandVersionAdd::undo()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->removeAddedVersion(getDocument(), m_addedId, m_currentId, m_appliedId)
                      : XP_E_FAIL;
}

// --- Switching the version being edited -------------------------------------------

BfCommandVersionEdit::BfCommandVersionEdit(XpSharedPtr<BfDocument> document, int32_t id)
    : BfCommandVersion(std::move(document)), m_oldId(idsOf(getDocument()).applied), m_newId(id)
{
}

int32_t BfCommandVersionEdit::getId() const
{
    return bfCommandUnrecorded;
}

XpResult BfCommandVersionEdit::execute()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->switchAppliedVersion(getDocument(), m_newId) : XP_E_FAIL;
}

XpResult BfCommandVersionEdit::undo()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->switchAppliedVersion(getDocument(), m_oldId) : XP_E_FAIL;
}

// --- Changing the current version ----------------------------------------------------

BfCommandVersionChangeCurrent::BfCommandVersionChangeCurrent(XpSharedPtr<BfDocument> document, int32_t id)
    : BfCommandVersion(std::move(document)), m_oldId(idsOf(getDocument()).current), m_newId(id)
{
}

int32_t BfCommandVersionChangeCurrent::getId() const
{
    return bfCommandVersionChangeCurrent;
}

XpResult BfCommandVersionChangeCurrent::execute()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setCurrentVersion(getDocument(), m_newId) : XP_E_FAIL;
}

XpResult BfCommandVersionChangeCurrent::undo()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->setCurrentVersion(getDocument(), m_oldId) : XP_E_FAIL;
}

// --- Deleting --------------------------------------------------------------------------

BfCommandVersionDelete::BfCommandVersionDelete(XpSharedPtr<BfDocument> document, int32_t id)
    : BfCommandVersion(std::move(document)), m_deletedId(id)
{
    // Without a document the members keep their defaults, and there is no version for undo to
    // restore.
    if (const XpSharedPtr<BfDocument>& owner = getDocument()) {
        BfDocumentReadLock read(*owner);
        m_currentId = owner->versions().currentVersionId();
        m_appliedId = owner->versions().appliedVersionId();
        // Looked up before execute deletes the version, so that undo has something to restore. It
        // is read under the same lock as the two ids.
        m_deleted = owner->versions().findVersion(id);
    }
}

BfCommandVersionDelete::~BfCommandVersionDelete() = default;

int32_t BfCommandVersionDelete::getId() const
{
    return bfCommandVersionDelete;
}

XpResult BfCommandVersionDelete::execute()
{
    BfDocumentController* controller = bfDocumentController();
    return controller ? controller->deleteVersion(getDocument(), m_deletedId) : XP_E_FAIL;
}

XpResult BfCommandVersionDelete::undo()
{
    BfDocumentController* controller = bfDocumentController();
    // The ids go along so that the versions that were current and applied before the deletion can
    // be set again.
    return controller ? controller->restoreDeletedVersion(getDocument(), m_deleted, m_currentId, m_appliedId)
                      : XP_E_FAIL;
}
