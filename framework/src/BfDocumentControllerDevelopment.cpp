// Development and display operations of the document controller: what slot
// 0 (and, while comparing, slot 1) is developed with and how it is shown.
//
// Each operation stops the conversions that would keep writing into the
// pixmaps it changes, changes the document under its write lock, marks what
// must be converted again, and announces the change; the views then ask for
// new conversions.

#include "framework/BfDocumentController.h"

#include "base/XpSyncObject.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfPixmap.h"
#include "BfDocumentChangePost.h"

namespace {

// The low-memory warning of a comparison whose slot could not get its own
// pixmaps; nothing waits for it.
void warnPoorMemory(bfNotificationCode code)
{
    XpSharedPtr<BfNotificationWarning> warning(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), code, XpSharedPtr<BfObject>()));
    warning->setMessage(bfGetString(u"Warnings/Platform/PoorMemory"));
    bfPostNotification(warning);
}

void invalidateByFlags(BfImage& image, int32_t flags)
{
    if (flags & bfEffectSourceData)
        image.invalidateAll();
    else if (flags & bfEffectDisplay)
        image.invalidateType(BfPixmap::kTypeDisplay);
}

// The display pixmaps of slot 0 and, while comparing, of slot 1 are to be
// converted again. The caller holds the write lock.
void invalidateShownDisplays(BfDocument& document)
{
    document.image(0).invalidateType(BfPixmap::kTypeDisplay);
    if (document.viewSettings().isCompareMode())
        document.image(1).invalidateType(BfPixmap::kTypeDisplay);
}

// A colour mode's colour space as the parameters record it; 0 when the mode
// has no space of its own.
int32_t colorSpaceOfMode(const BfDevelopmentParameters& parameters, int32_t mode)
{
    const int32_t space = parameters.GetExtraValue(mode);
    return space >= 1 && space <= 3 ? space : 0;
}

} // namespace

XpResult BfDocumentController::applyDevelopmentParameters(const XpSharedPtr<BfDocument>& document,
                                                          int32_t imageIndex,
                                                          const BfDevelopmentParameters& parameters, int32_t flags,
                                                          bool storeIntoVersion)
{
    if (!document)
        return XP_OK;
    // Before the lock: a zoom copy running now stops early and the next
    // lower level may fill the full-size display again.
    document->setFullSizeRendered(0);
    XpSingleLock operation(&document->operationLock());
    cancelConversion(document, imageIndex, false);
    {
        BfDocumentWriteLock write(*document);
        BfImage& image = document->image(imageIndex);
        invalidateByFlags(image, flags);
        image.setDevelopmentParameters(parameters);
        if (storeIntoVersion)
            storeIntoAppliedVersion(document, parameters);
    }
    bfPostDevelopmentChange(document, flags);
    return XP_OK;
}

XpResult BfDocumentController::setColorMode(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                            int32_t mode, int32_t flags)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    BfImage& image = document->image(imageIndex);
    int32_t oldSpace = 0;
    int32_t newSpace = 0;
    {
        BfDocumentReadLock read(*document);
        const BfDevelopmentParameters& parameters = image.developmentParameters();
        const int32_t old = parameters.GetColorMode();
        if (old == mode)
            return XP_OK;
        oldSpace = colorSpaceOfMode(parameters, old);
        newSpace = colorSpaceOfMode(parameters, mode);
    }
    // A mode without a colour space of its own keeps the one the image has:
    // the file and the RAW data never take a space that does not exist.
    if (newSpace != 0 && newSpace != oldSpace) {
        flags |= bfEffectSourceData;
        BfDocumentWriteLock write(*document);
        document->imageInformation().setFileColorSpace(newSpace);
        image.setPixmapColorSpace(BfPixmap::kTypeRawData, newSpace);
    }
    cancelConversion(document, imageIndex, false);
    {
        BfDocumentWriteLock write(*document);
        invalidateByFlags(image, flags);
        BfDevelopmentParameters& parameters = image.developmentParameters();
        parameters.SetColorMode(mode);
        storeIntoAppliedVersion(document, parameters);
    }
    bfPostDevelopmentChange(document, flags);
    return XP_OK;
}

XpResult BfDocumentController::setOrientation(const XpSharedPtr<BfDocument>& document, int32_t orientation)
{
    if (!document)
        return XP_OK;
    orientation &= 3;
    XpSingleLock operation(&document->operationLock());
    int32_t old = 0;
    {
        BfDocumentReadLock read(*document);
        old = document->imageInformation().orientation();
        if (old == orientation)
            return XP_OK;
    }
    // Turning replaces the display pixels in place: a selected-area
    // histogram still reading them must have stopped first, and withdrawing
    // the conversion alone would not wait for it.
    cancelSelectionHistogram(document, 0, true);
    cancelSelectionHistogram(document, 1, true);
    cancelConversion(document, 0, true);
    cancelConversion(document, 1, true);
    {
        BfDocumentWriteLock write(*document);
        document->imageInformation().setOrientation(orientation);

        // The selection follows the picture; the display still has the old
        // orientation, so its size is the frame the selection turns in.
        BfImageSelection& selection = document->selection();
        if (selection.isActive()) {
            if (const XpSharedPtr<BfPixmap> shown = document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull)) {
                XpRect turned = selection.rect();
                turned.Rotate((orientation - old) & 3, shown->width(), shown->height());
                selection.set(selection.imageIndex(), turned);
            }
        }

        // The old picture shows turned at once, until the conversion
        // replaces it.
        for (int32_t slot = 0; slot < 2; ++slot) {
            BfImage& image = document->image(slot);
            if (!image.hasPixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull))
                continue;
            for (int32_t level = 0; level <= BfImage::kLevelFull; ++level) {
                if (const XpSharedPtr<BfPixmap> display = image.pixmap(BfPixmap::kTypeDisplay, level))
                    display->rotateTo(orientation);
            }
            image.invalidateType(BfPixmap::kTypeDisplay);
        }
    }
    bfPostDocumentChange(document, bfNotificationImagesInvalid);
    return XP_OK;
}

// Orientations count counter-clockwise: a turn to the right lowers the count.
XpResult BfDocumentController::rotateLeft(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    int32_t current = 0;
    {
        BfDocumentReadLock read(*document);
        current = document->imageInformation().orientation();
    }
    return setOrientation(document, (current + 1) & 3);
}

XpResult BfDocumentController::rotateRight(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    int32_t current = 0;
    {
        BfDocumentReadLock read(*document);
        current = document->imageInformation().orientation();
    }
    return setOrientation(document, (current - 1) & 3);
}

XpResult BfDocumentController::setTrimming(const XpSharedPtr<BfDocument>& document, const XpRect& rect)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (document->image(0).levelImageRect(BfImage::kLevelFull) == rect)
            return XP_OK;
    }
    {
        BfDocumentWriteLock write(*document);
        const int32_t slots = document->viewSettings().isCompareMode() ? 2 : 1;
        for (int32_t slot = 0; slot < slots; ++slot) {
            BfImage& image = document->image(slot);
            image.setLevelImageRect(BfImage::kLevelFull, rect);
            for (int32_t level = 0; level < BfImage::kLevelFull; ++level) {
                if (!image.hasLevel(level))
                    continue;
                // A level without display pixmaps to map through keeps its
                // rectangle rather than take one in full-size coordinates.
                XpRect atLevel = rect;
                if (image.convertRect(atLevel, BfPixmap::kTypeDisplay, BfImage::kLevelFull, level))
                    image.setLevelImageRect(level, atLevel);
            }
        }
    }
    bfPostDocumentChange(document, bfNotificationTrimmingChanged);
    return XP_OK;
}

XpResult BfDocumentController::setDisplayFlags(const XpSharedPtr<BfDocument>& document, int32_t set, int32_t clear)
{
    if (!document)
        return XP_OK;
    int32_t flags = 0;
    return changeDisplay(
        document,
        [&] {
            const int32_t old = document->viewSettings().displayFlags();
            flags = set | (old & ~clear);
            return flags == old;
        },
        [&] { document->viewSettings().setDisplayFlags(flags); });
}

XpResult BfDocumentController::setWorkingColorSpace(const XpSharedPtr<BfDocument>& document, int32_t colorSpace)
{
    if (!document)
        return XP_OK;
    // The display conversions know sRGB, Adobe RGB and Wide Gamut RGB only.
    if (colorSpace < 1 || colorSpace > 3)
        return XP_E_FILE_ARG;
    return changeDisplay(
        document, [&] { return document->imageInformation().colorSpace() == colorSpace; },
        [&] { document->imageInformation().setColorSpace(colorSpace); });
}

XpResult BfDocumentController::setAspectMaskMode(const XpSharedPtr<BfDocument>& document, int32_t mode)
{
    if (!document)
        return XP_OK;
    return changeDisplay(
        document, [&] { return document->imageInformation().aspectMaskMode() == mode; },
        [&] { document->imageInformation().setAspectMaskMode(mode); });
}

XpResult BfDocumentController::refreshDisplay(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_OK;
    return changeDisplay(document, [] { return false; }, [] {});
}

XpResult BfDocumentController::changeDisplay(const XpSharedPtr<BfDocument>& document,
                                             const std::function<bool()>& unchanged,
                                             const std::function<void()>& change)
{
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (unchanged())
            return XP_OK;
    }
    // The display pixmaps are about to be dropped: nothing may still write
    // into them.
    cancelConversion(document, 0, true);
    cancelConversion(document, 1, true);
    {
        BfDocumentWriteLock write(*document);
        change();
        invalidateShownDisplays(*document);
    }
    bfPostDevelopmentChange(document, bfEffectDisplay | bfEffectMagnifyLower);
    return XP_OK;
}

XpResult BfDocumentController::reloadRawDevelopment(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    cancelConversion(document, 0, true);
    cancelConversion(document, 1, true);
    bool reapply = false;
    BfDevelopmentParameters applied;
    {
        BfDocumentWriteLock write(*document);
        RawImageFile* raw = document->kind() == BfDocument::kKindRaw ? document->rawFile() : nullptr;
        if (!raw)
            return XP_OK;
        invalidateShownDisplays(*document);
        // The engine's own cache was rendered with the old setting.
        raw->resetTiles();
        if (const XpSharedPtr<BfVersionData> version =
                document->versions().findVersion(document->versions().appliedVersionId())) {
            applied = version->parameters();
            reapply = true;
        }
    }
    if (reapply)
        applyDevelopmentParameters(document, 0, applied, bfEffectAll, false);
    bfPostDevelopmentChange(document, bfEffectDisplay | bfEffectMagnifyLower);
    return XP_OK;
}

XpResult BfDocumentController::enterCompareMode(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (document->viewSettings().isCompareMode())
            return XP_E_FAIL;
    }
    // So that slot 0's pixmaps are complete, or nearly, before they are
    // copied. The wait serves the windows, so no document lock is held.
    document->image(0).waitForConversion();
    XpResult copied = XP_OK;
    {
        BfDocumentWriteLock write(*document);
        if (document->viewSettings().isCompareMode())
            return XP_E_FAIL;
        document->image(0).copyToPartner(document->image(1));
        copied = document->image(1).unlinkPartner(false);
        document->viewSettings().setCompareMode(true);
    }
    bfPostDocumentChange(document, bfNotificationCompareMode, XpSharedPtr<BfObject>(new BfData<bool>(true)));
    if (copied != XP_OK)
        warnPoorMemory(bfNotificationCompareMode);
    return copied;
}

XpResult BfDocumentController::leaveCompareMode(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (!document->viewSettings().isCompareMode())
            return XP_E_FAIL;
    }
    cancelConversion(document, 1, true);
    {
        BfDocumentWriteLock write(*document);
        BfImage& comparison = document->image(1);
        comparison.clearLevels();
        comparison.clearHistograms();
        document->viewSettings().setCompareMode(false);
    }
    bfPostDocumentChange(document, bfNotificationCompareMode, XpSharedPtr<BfObject>(new BfData<bool>(false)));
    return XP_OK;
}

XpResult BfDocumentController::closeCompareMode(const XpSharedPtr<BfDocument>& document)
{
    return leaveCompareMode(document);
}

XpResult BfDocumentController::synchronizeComparison(const XpSharedPtr<BfDocument>& document, bool takeComparison)
{
    if (!document)
        return XP_OK;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (!document->viewSettings().isCompareMode())
            return XP_E_FAIL;
    }
    cancelConversion(document, 0, true);
    XpResult result = XP_OK;
    if (takeComparison) {
        XpSharedPtr<BfCommand> command;
        {
            BfDocumentWriteLock write(*document);
            const BfDevelopmentParameters& taken = document->image(1).developmentParameters();
            // Made before slot 0 changes, so that its undo returns to the
            // parameters slot 0 had.
            command = XpSharedPtr<BfCommand>(new BfCommandDevelopment(document, bfCommandTakeComparison, taken));
            document->image(0).setDevelopmentParameters(taken);
            document->image(0).invalidateAll();
            // The version being edited keeps what slot 0 shows, as after any
            // other development change, or saving would lose the takeover.
            storeIntoAppliedVersion(document, taken);
        }
        document->commandProcessor().execute(command);
    } else {
        // Without a document lock: the wait serves the windows.
        document->image(0).waitForConversion();
        // Slot 1's own conversion would go on writing into the pixmaps about
        // to be replaced, out of reach of any later cancel.
        cancelConversion(document, 1, true);
        BfDocumentWriteLock write(*document);
        document->image(1).clearHistograms();
        document->image(0).copyToPartner(document->image(1));
        result = document->image(1).unlinkPartner(false);
    }
    bfPostDocumentChange(document, bfNotificationComparisonSynchronized);
    if (result != XP_OK)
        warnPoorMemory(static_cast<bfNotificationCode>(bfCommandTakeComparison));
    return result;
}
