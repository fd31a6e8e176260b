// The document controller's saving and export: choosing and configuring the
// writer, withdrawing the conversions it would compete with, and starting
// it. Everything after the start is the writer's to report.

#include "base/XpSyncObject.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfDocumentWriterJPEG.h"
#include "framework/BfDocumentWriterQMT.h"
#include "framework/BfDocumentWriterTIFF.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "BfDocumentChangePost.h"

XpResult BfDocumentController::writeDocument(const XpSharedPtr<BfDocument>& document,
                                             const XpSharedPtr<BfDocumentWriter>& writer, const XpString& path)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    // The writer develops the full-size image itself; whatever the views
    // had running would only compete with it for the workers. The views
    // ask again on their next notification.
    cancelAllConversions(document);
    return bfStartDocumentWriter(document, writer, path);
}

XpResult BfDocumentController::saveRaw(bool refresh, const XpSharedPtr<BfDocument>& document, const XpString& path,
                                       int32_t colorSpace, int32_t areaMode)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    return writeDocument(document, XpSharedPtr<BfDocumentWriter>(new BfDocumentWriterQMT(refresh, colorSpace, areaMode)),
                         path);
}

XpResult BfDocumentController::saveJpeg(bool refresh, const XpSharedPtr<BfDocument>& document, const XpString& path,
                                        int32_t colorSpace, int32_t areaMode, int32_t qualityStep)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    return writeDocument(document,
                         XpSharedPtr<BfDocumentWriter>(
                             new BfDocumentWriterJPEG(refresh, colorSpace, areaMode, bfJpegQuality(qualityStep))),
                         path);
}

XpResult BfDocumentController::saveTiff(bool refresh, const XpSharedPtr<BfDocument>& document, const XpString& path,
                                        int32_t colorSpace, int32_t areaMode, int32_t bitsPerSample)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    return writeDocument(
        document, XpSharedPtr<BfDocumentWriter>(new BfDocumentWriterTIFF(refresh, colorSpace, areaMode, bitsPerSample)),
        path);
}

XpResult BfDocumentController::exportWithParameters(const XpSharedPtr<BfDocument>& document, const XpString& path,
                                                    const BfExportParameters& parameters)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    const XpSharedPtr<BfDocumentWriter> writer = bfCreateExportWriter(parameters);
    if (!writer)
        return XP_E_FAIL;
    return writeDocument(document, writer, path);
}

XpResult BfDocumentController::exportForApplication(const XpSharedPtr<BfDocument>& document,
                                                    const BfExportParameters& parameters, XpString& path)
{
    if (!isDocumentLoaded(document) || bfOutputExtension(parameters.type()).IsEmpty())
        return XP_E_FAIL;
    // The shared temporary folder is everybody's: the numbered names are
    // made in a folder of our own, and each file by the call that creates
    // it, so a name taken by someone else is skipped, never written through.
    const XpString folder = bfPrivateExportFolder();
    XpString made;
    const XpResult created =
        folder.IsEmpty() ? XP_E_FILE_CREATE_FAILED : bfCreateExportFile(folder, parameters.type(), made);
    if (created != XP_OK) {
        bfReportSaveError(document, created, document->fileName());
        return created;
    }
    path = made;
    return exportWithParameters(document, made, parameters);
}

XpResult BfDocumentController::markSaved(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_OK;
    {
        XpSingleLock operation(&document->operationLock());
        document->commandHistory().markSaved();
    }
    bfPostDocumentChange(document, bfNotificationHistoryChanged);
    return XP_OK;
}
