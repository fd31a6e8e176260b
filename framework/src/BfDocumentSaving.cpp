/*
 * Prepares saves and exports: it picks the writer for the chosen type, starts it on a document and
 * turns failures into error notifications. It also finds a free name for an export file, keeps one
 * private folder for temporary exports, and deletes converted files. The writing itself happens on
 * the writer's own thread, which reports its later failures through the same error function. The
 * folder path is the only state shared here, and a lock guards it.
 */
#include "framework/BfDocumentSaving.h"

#include <mutex>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentPath.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfDocumentWriterJPEG.h"
#include "framework/BfDocumentWriterQMT.h"
#include "framework/BfDocumentWriterTIFF.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "imaging/XpImageRepair.h"

namespace {

constexpr int32_t kDefaultQuality = 70;
constexpr int32_t kMaxQuality = 100;
// "EXP" numbers have five digits; past them the folder is taken as full.
constexpr int32_t kMaxExportNumber = 99999;

bool isBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The leading decimal number of a text, as the C library reads it; 0 for
// none. Values beyond 32 bits stop growing.
int64_t leadingNumber(const XpString& text)
{
    const std::u16string_view view = text.GetView();
    size_t i = 0;
    while (i < view.size() && isBlank(view[i]))
        ++i;
    bool negative = false;
    if (i < view.size() && (view[i] == u'+' || view[i] == u'-'))
        negative = view[i++] == u'-';
    int64_t value = 0;
    // Digits past the limit are still consumed but not added. The last step taken starts from at
    // most INT32_MAX, so the value stays far inside 64 bits.
    for (; i < view.size() && view[i] >= u'0' && view[i] <= u'9'; ++i)
        if (value <= INT32_MAX)
            value = value * 10 + (view[i] - u'0');
    return negative ? -value : value;
}

} // namespace

XpString bfJpegQualityKey(int32_t step)
{
    switch (step) {
    case BfExportParameters::kQualityLow:
        return XpString(u"Strings/Quality/LowValue");
    case BfExportParameters::kQualityMiddle:
        return XpString(u"Strings/Quality/MiddleValue");
    case BfExportParameters::kQualityMax:
        return XpString(u"Strings/Quality/MaxValue");
    default:
        return XpString(u"Strings/Quality/HighValue");
    }
}

// The number comes from a string resource, so it is checked: "85" gives 85, text without a leading
// number reads as 0 and gives 70, and "250" is cut to 100.
int32_t bfJpegQuality(int32_t step)
{
    const int64_t quality = leadingNumber(bfGetString(bfJpegQualityKey(step)));
    if (quality < 1)
        return kDefaultQuality;
    return quality > kMaxQuality ? kMaxQuality : static_cast<int32_t>(quality);
}

// An unknown type gives a null writer, which bfStartDocumentWriter reports as
// XP_E_FILE_OPEN_FAILED.
XpSharedPtr<BfDocumentWriter> bfCreateExportWriter(const BfExportParameters& p)
{
    switch (p.type()) {
    case BfExportParameters::kTypeRaw:
        return XpSharedPtr<BfDocumentWriter>(new BfDocumentWriterQMT(false, p.colorSpace(), p.storeImageArea()));
    case BfExportParameters::kTypeJpeg:
        return XpSharedPtr<BfDocumentWriter>(
            new BfDocumentWriterJPEG(false, p.colorSpace(), p.storeImageArea(), bfJpegQuality(p.quality())));
    case BfExportParameters::kTypeTiff:
        return XpSharedPtr<BfDocumentWriter>(
            new BfDocumentWriterTIFF(false, p.colorSpace(), p.storeImageArea(), p.bitCount()));
    default:
        return XpSharedPtr<BfDocumentWriter>();
    }
}

// Without a reason the text is made from the code; with one, the reason is used, joined to the
// name if there is one. The shared pointer owns the notification, and the raw pointer only fills
// it in. The text is read back before posting, because observers may have the notification after
// that; the writer keeps the returned copy as its error message.
XpString bfReportSaveError(const XpSharedPtr<BfDocument>& document, XpResult code, const XpString& name,
                           const XpString& reason)
{
    auto* error = new BfNotificationError(document, BfDocumentWriter::kOperation, XpSharedPtr<BfObject>());
    XpSharedPtr<BfNotification> posted(error);
    if (reason.IsEmpty())
        error->setMessage(bfGetFileErrorString(code, name, true));
    else
        error->setMessage(name.IsEmpty() ? reason : bfFormatString(u"Errors/Named/Write", name, reason));
    const XpString message = error->getMessage();
    bfPostNotification(posted);
    return message;
}

XpResult bfStartDocumentWriter(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfDocumentWriter>& writer,
                               const XpString& path)
{
    if (!document)
        return XP_E_FAIL;
    // The document gets the writer before the thread starts, so a write that finishes at once
    // still finds it in place. Only a failure to start is reported below.
    document->setWriter(writer);
    const XpResult result = writer ? writer->start(document, path) : XP_E_FILE_OPEN_FAILED;
    if (result != XP_OK)
        bfReportSaveError(document, result,
                          path.IsEmpty() ? document->fileName() : XpFileOperation::GetLastComponent(path));
    return result;
}

// An empty result marks a type that has no output file; bfCreateExportFile relies on it to refuse
// such a type.
XpString bfOutputExtension(int32_t type)
{
    switch (type) {
    case BfExportParameters::kTypeRaw:
        return XpString(u".VZK");
    case BfExportParameters::kTypeJpeg:
        return XpString(u".JPG");
    case BfExportParameters::kTypeTiff:
        return XpString(u".TIF");
    default:
        return XpString();
    }
}

namespace {

const char16_t kExportFolderPrefix[] = u"vize-export-";

std::mutex g_exportFolderLock;
XpString g_exportFolder;

} // namespace

XpString bfPrivateExportFolder()
{
    // The lock is held over both the check and the creation, so two threads asking at once get the
    // same folder. A folder deleted from outside is replaced by a new one.
    std::lock_guard<std::mutex> guard(g_exportFolderLock);
    if (g_exportFolder.IsEmpty() || !XpFileOperation::FolderExists(g_exportFolder))
        g_exportFolder =
            xpMakeProcessFolder(xpGetSpecialFolderPath(XP_FOLDER_TEMP, false), XpString(kExportFolderPrefix));
    return g_exportFolder;
}

void bfRemovePrivateExportFolder()
{
    std::lock_guard<std::mutex> guard(g_exportFolderLock);
    if (g_exportFolder.IsEmpty())
        return;
    // The path is forgotten only once the folder is gone. If removal fails and the folder remains,
    // the path is kept, so a later call can try again.
    if (XpFileOperation::RemoveFolder(g_exportFolder) == XP_OK || !XpFileOperation::FolderExists(g_exportFolder))
        g_exportFolder = XpString();
}

void bfRemoveAbandonedExportFolders()
{
    // The prefix must be the one bfPrivateExportFolder creates with, or leftovers would not be
    // found.
    xpRemoveAbandonedProcessFolders(xpGetSpecialFolderPath(XP_FOLDER_TEMP, false), XpString(kExportFolderPrefix));
}

XpResult bfCreateExportFile(const XpString& folder, int32_t type, XpString& path)
{
    const XpString extension = bfOutputExtension(type);
    if (extension.IsEmpty())
        return XP_E_FAIL;
    XpResult result = XP_E_FILE_EXISTS;
    // Only a name already taken moves on to the next number; any other error ends the search. With
    // EXP00001.JPG and EXP00002.JPG present, a JPEG export gets EXP00003.JPG. When all numbers are
    // used, XP_E_FILE_EXISTS is returned.
    for (int32_t n = 1; n <= kMaxExportNumber && result == XP_E_FILE_EXISTS; ++n) {
        XpString name;
        name.Format(u"EXP%05ld", n);
        const XpString candidate = XpFileOperation::JoinPath(folder, name + extension);
        XpFile file;
        // Creating the file as new tests and claims the name in one step, so two exports cannot be
        // given the same one. The empty file stays behind to hold the name.
        result = file.OpenPath(candidate, XP_FILE_WRITE | XP_FILE_CREATE_NEW, XP_SHARE_READ);
        if (result == XP_OK) {
            result = file.Close();
            // The path is set only when a file was created, even if closing it then failed;
            // otherwise the caller's value is left as it was.
            path = candidate;
        }
    }
    return result;
}

// The checks run in this order so that only a read path naming a different file, and not a
// repaired copy, reaches the deletion. Keeping a repaired copy counts as success, while a missing
// document or the picture's own file gives XP_E_FILE_STATE.
XpResult bfDeleteConvertedFile(const XpSharedPtr<BfDocument>& document)
{
    // The file read is deleted only when it is not the picture's own file,
    // however either is named (in another case, through a link).
    if (!document || document->readPath().CompareNoCase(document->filePath().GetString()) == 0 ||
        bfSameDocumentPath(document->readPath(), document->filePath()))
        return XP_E_FILE_STATE;
    // A repaired copy stays for the next open of its file, which takes it
    // again instead of making another.
    if (xpIsRepairedCopyName(XpFileOperation::GetLastComponent(document->readPath())))
        return XP_OK;
    return XpFileOperation::DeleteFile(document->readPath(), false);
}
