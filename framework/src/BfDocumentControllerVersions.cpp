// Version operations of the document controller: the document's stack of
// development versions, changed on behalf of the version commands.
//
// One rule holds throughout: whenever the version being edited changes, its
// parameters become slot 0's. The list is changed under the write lock,
// and parameters are applied only after it is released, since applying
// takes the document's locks itself.

#include "framework/BfDocumentController.h"

#include "base/XpDateTime.h"
#include "base/XpSyncObject.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfVersionList.h"

namespace {

// The notification carries an empty object, so a receiver has to read the version list from the
// document itself. The callers post it after the write lock is released and after any new
// parameters have gone to slot 0.
void postVersionsChanged(const XpSharedPtr<BfDocument>& document)
{
    bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
        document, bfNotificationVersionsChanged, XpSharedPtr<BfObject>(), false, true)));
}

} // namespace

// Finds the version by the applied id and overwrites its parameters in place. It takes no lock
// itself. When the applied id names no version in the list, nothing is stored and nothing is
// reported.
void BfDocumentController::storeIntoAppliedVersion(const XpSharedPtr<BfDocument>& document,
                                                   const BfDevelopmentParameters& parameters)
{
    if (!document)
        return;
    BfVersionList& versions = document->versions();
    if (const XpSharedPtr<BfVersionData> applied = versions.findVersion(versions.appliedVersionId())) {
        // An edit stamps the time; switchAppliedVersion also stores parameters but leaves the time
        // alone.
        applied->setModifiedTime(XpDateTime::Now());
        applied->setParameters(parameters);
    }
}

// Slot 0 takes a version's parameters and is rendered again.
void BfDocumentController::applyVersion(const XpSharedPtr<BfDocument>& document,
                                        const XpSharedPtr<BfVersionData>& version)
{
    // Callers pass an empty pointer when the edited version did not change, which leaves slot 0 as
    // it is and saves a rendering.
    if (version)
        applyDevelopmentParameters(document, 0, version->parameters(), bfEffectAll, false);
}

// Copies the source version and makes the copy the edited one; the current version id stays as it
// was. An unknown sourceId returns XP_OK with *addedId untouched, so the caller must give that
// variable a value beforehand.
XpResult BfDocumentController::addVersion(const XpSharedPtr<BfDocument>& document, int32_t sourceId,
                                          int32_t* addedId)
{
    leaveCompareMode(document);
    if (!document)
        return XP_OK;
    // Held to the end of the call, across both document locks below, so that no other operation
    // taking this lock can change the list between the lookup and the change.
    XpSingleLock operation(&document->operationLock());
    XpSharedPtr<BfVersionData> source;
    {
        BfDocumentReadLock read(*document);
        source = document->versions().findVersion(sourceId);
    }
    if (!source)
        return XP_OK;
    {
        BfDocumentWriteLock write(*document);
        BfVersionList& versions = document->versions();
        const int32_t id = versions.addVersion(*source, true);
        const XpSharedPtr<BfVersionData> added = versions.findVersion(id);
        // Tested before the applied id, slot 0 or *addedId is touched, so a failed copy leaves all
        // three as they were and posts nothing.
        if (id < 0 || !added)
            return XP_E_OUT_OF_MEMORY;
        if (addedId)
            *addedId = id;
        // Changed under the same write lock as slot 0's parameters, so a reader holding the read
        // lock never sees the new id with the old parameters.
        versions.setAppliedVersionId(id);
        // A copy of what slot 0 shows: nothing to render again.
        document->image(0).setDevelopmentParameters(added->parameters());
    }
    postVersionsChanged(document);
    return XP_OK;
}

// Takes an added version away and puts back the ids the caller remembered. With versions 1, 2 and
// an added, applied 3, the arguments (3, 1, 2) remove 3, make 1 current and 2 applied, and load
// 2's parameters into slot 0. Neither remembered id is checked against the list here.
XpResult BfDocumentController::removeAddedVersion(const XpSharedPtr<BfDocument>& document, int32_t id,
                                                  int32_t currentId, int32_t appliedId)
{
    leaveCompareMode(document);
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        // If the version is already gone, the call ends before currentId and appliedId are used.
        if (!document->versions().findVersion(id))
            return XP_OK;
    }
    XpSharedPtr<BfVersionData> toApply;
    {
        BfDocumentWriteLock write(*document);
        BfVersionList& versions = document->versions();
        versions.removeVersion(id);
        versions.setCurrentVersionId(currentId);
        // Compared first so that slot 0 is rendered again only when the edited version really
        // changes; otherwise toApply stays empty.
        if (versions.appliedVersionId() != appliedId) {
            versions.setAppliedVersionId(appliedId);
            toApply = versions.findVersion(appliedId);
        }
    }
    applyVersion(document, toApply);
    postVersionsChanged(document);
    return XP_OK;
}

// The version before the deleted one inherits its roles. In a list 5, 7, 9, deleting 7 while it is
// both current and applied makes 5 both; deleting an unused 9 only shortens the list. The first
// version can be deleted only while it has neither role.
XpResult BfDocumentController::deleteVersion(const XpSharedPtr<BfDocument>& document, int32_t id)
{
    leaveCompareMode(document);
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (!document->versions().findVersion(id))
            return XP_OK;
    }
    XpSharedPtr<BfVersionData> toApply;
    {
        BfDocumentWriteLock write(*document);
        BfVersionList& versions = document->versions();
        const int32_t position = versions.positionOf(id);
        const bool inUse = versions.currentVersionId() == id || versions.appliedVersionId() == id;
        if (position > 0) {
            // Read before the removal, because the position is that of the version about to go.
            const int32_t before = versions.versionIdAt(position - 1);
            if (versions.currentVersionId() == id)
                versions.setCurrentVersionId(before);
            if (versions.appliedVersionId() == id) {
                versions.setAppliedVersionId(before);
                toApply = versions.findVersion(before);
            }
        } else if (inUse) {
            // No version stands before it to take its role: the current or
            // edited version would name a version that is gone, and the
            // edits of slot 0 would be stored nowhere.
            return XP_E_FAIL;
        }
        // By now neither the current nor the applied id names this version: both were moved to its
        // neighbour, or it had no role.
        versions.removeVersion(id);
    }
    applyVersion(document, toApply);
    postVersionsChanged(document);
    return XP_OK;
}

// The counterpart of deleteVersion: the caller kept the version and the two ids from before the
// deletion. If adding it fails, the ids and slot 0 stay as they are.
XpResult BfDocumentController::restoreDeletedVersion(const XpSharedPtr<BfDocument>& document,
                                                     const XpSharedPtr<BfVersionData>& version, int32_t currentId,
                                                     int32_t appliedId)
{
    leaveCompareMode(document);
    if (!document || !version)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    bool apply = false;
    {
        BfDocumentWriteLock write(*document);
        BfVersionList& versions = document->versions();
        if (versions.addVersion(*version, false) < 0)
            return XP_E_OUT_OF_MEMORY;
        versions.setCurrentVersionId(currentId);
        if (versions.appliedVersionId() != appliedId) {
            versions.setAppliedVersionId(appliedId);
            apply = true;
        }
    }
    // Slot 0 receives the parameters of the version passed in, not those looked up by appliedId,
    // so an appliedId that differs from the present one is expected to name the restored version.
    if (apply)
        applyVersion(document, version);
    postVersionsChanged(document);
    return XP_OK;
}

XpResult BfDocumentController::switchAppliedVersion(const XpSharedPtr<BfDocument>& document, int32_t id)
{
    leaveCompareMode(document);
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        const BfVersionList& versions = document->versions();
        // Choosing the edited version again, or an unknown one, ends here without a rendering or a
        // notification.
        if (versions.appliedVersionId() == id || !versions.findVersion(id))
            return XP_OK;
    }
    XpSharedPtr<BfVersionData> toApply;
    {
        BfDocumentWriteLock write(*document);
        BfVersionList& versions = document->versions();
        // The version left keeps its edits; its time stays that of its last
        // edit.
        if (const XpSharedPtr<BfVersionData> left = versions.findVersion(versions.appliedVersionId()))
            left->setParameters(document->image(0).developmentParameters());
        // Must follow the store above: that lookup goes by the applied id, so in the other order
        // slot 0's edits would overwrite the version being switched to.
        versions.setAppliedVersionId(id);
        toApply = versions.findVersion(id);
    }
    applyVersion(document, toApply);
    postVersionsChanged(document);
    return XP_OK;
}

// Changes the current version only. The applied version and slot 0 are not involved, so nothing is
// rendered and compare mode is left alone.
XpResult BfDocumentController::setCurrentVersion(const XpSharedPtr<BfDocument>& document, int32_t id)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        const BfVersionList& versions = document->versions();
        if (versions.currentVersionId() == id || !versions.findVersion(id))
            return XP_OK;
    }
    {
        BfDocumentWriteLock write(*document);
        document->versions().setCurrentVersionId(id);
    }
    postVersionsChanged(document);
    return XP_OK;
}
