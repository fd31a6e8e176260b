/*
 * Reads and changes the files behind the records of a file system source. The read methods share a
 * pattern: reject a null record, return early if the image is already held, get the pixels through
 * BbFileIo, then store both the image and a version state in the record. That state separates a
 * missing file from an unreadable one, and readImageQuality later answers from it without reading
 * again. File changes are passed on to BbFileIo or the file operations, and messages to the user
 * go out as notifications.
 */
#include "browser/BbDatabaseAccessorOnFileSystem.h"

#include <utility>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "browser/BbCommand.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"
#include "engine/core/RawVersionPreviewList.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpPixmapOps.h"
#include "imaging/XpScale.h"

namespace browser {

namespace {

// The rating stored in a file (0 none, 1 to 5 stars) in memory.
int32_t ratingOfStored(uint32_t stored)
{
    if (stored == 0)
        return kBbRatingUnread;
    // Stars are counted from 0 in memory: 1 becomes 0, 5 becomes 4, and larger values also give 4.
    // Comparing before the cast keeps huge unsigned values from turning negative.
    return stored >= 5 ? 4 : static_cast<int32_t>(stored) - 1;
}

} // namespace

bool BbDatabaseAccessorOnFileSystem::isReadOnly(const XpSharedPtr<BbContents>& contents) const
{
    return contents && XpFileOperation::IsReadOnly(contents->getPath());
}

// Records why no image could be had, under index -1, the same index the ordinary thumbnail uses.
void BbDatabaseAccessorOnFileSystem::markFailed(BbContents& contents)
{
    contents.setVersionState(XpFileOperation::FileExists(contents.getPath()) ? bbVersionFailed : bbVersionMissing,
                             -1);
}

XpResult BbDatabaseAccessorOnFileSystem::readFileInformation(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    const XpString path = contents->getPath();
    XpFile file(path);
    // Sharing for reading and writing lets the file be opened while another program has it open.
    const XpResult opened = file.Open(XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE);
    if (opened != XP_OK)
        return BbFileIo::mapResult(opened, path);
    const int64_t size = file.GetSize();
    // A negative size stands for a failed query and counts as 0; otherwise the cast would make it
    // enormous.
    const uint64_t bytes = size < 0 ? 0 : static_cast<uint64_t>(size);
    XpDateTime created;
    XpDateTime modified;
    file.GetTimes(&created, &modified, nullptr);
    file.Close();

    // The size travels in two halves: 5368709120 bytes (5 GB) is stored as low part 1073741824 and
    // high part 1.
    contents->setFileSize(static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes >> 32));
    contents->setCreationDate(created);
    contents->setModificationDate(modified);
    // Until the tags say when the picture was taken.
    contents->setDateTimeOriginalOfFile(created);

    if (xpIsDirectVzk(path)) {
        XpSharedPtr<vize_moriva::RawVersionPreviewList> previews(
            new vize_moriva::RawVersionPreviewList(path, false, 0));
        // Count and index are taken now because the move below leaves the local pointer empty.
        const int32_t count = previews->count();
        const int32_t current = previews->currentIndex();
        contents->setVersionPreviews(std::move(previews), true);
        // A record has at least one version, and an index outside the list falls back to 0, so the
        // current version is valid even when no preview was found.
        contents->setVersionCount(count > 0 ? count : 1);
        contents->setCurrentVersion(current >= 0 && current < count ? current : 0);
    } else {
        contents->setVersionCount(1);
        contents->setCurrentVersion(0);
    }
    return XP_OK;
}

XpResult BbDatabaseAccessorOnFileSystem::readTags(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    const XpSharedPtr<XpTiffTagManager> tags = m_io.readTagsOf(*contents);
    // The old size is reset because readImageSize asks the record before it asks the file.
    contents->setImageSize(-1, -1);
    int32_t width = 0;
    int32_t height = 0;
    if (m_io.readImageSize(*contents, &width, &height) && width != 0 && height != 0)
        contents->setImageSize(width, height);
    // Tested only here so that the image size is kept even for a file without tags.
    if (!tags)
        return BB_E_NOTHING_READ;
    contents->setTags(tags);
    if (const XpSharedPtr<XpImageIo> reader = xpCreateImageIo(static_cast<uint32_t>(contents->getFileType()))) {
        uint32_t stored = 0;
        // The rating is optional: if it cannot be read, the record keeps its rating and the call
        // still succeeds.
        if (reader->ReadRating(contents->getPath(), stored) == XP_OK)
            contents->setRating(ratingOfStored(stored));
    }
    return XP_OK;
}

// Chooses the best source for the thumbnail among the files of the record. Without force, a
// thumbnail already held ends the call with BB_E_NOTHING_READ, which here is no failure.
XpResult BbDatabaseAccessorOnFileSystem::readThumbnail(const XpSharedPtr<BbContents>& contents, bool force)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    if (force)
        contents->clearImages();
    else if (contents->getThumbnail(-1))
        return BB_E_NOTHING_READ;

    XpSharedPtr<XpPixmapBase> thumbnail;
    if (contents->getFileType() == kBbTypeBurstGrid) {
        // The image a burst file keeps is one frame of the grid.
        thumbnail = m_io.readScaled(contents->getPath(), kBbThumbnailSize, kBbThumbnailSize);
        contents->setSmallThumbnail(true);
    } else {
        int32_t thm = -1;
        int32_t jpeg = -1;
        // Only positions are gathered here, since the order of the paths does not set the order of
        // preference. For paths raw, JPEG, THM the attempts go to 2, then 1, then 0.
        for (int32_t i = 0; i < contents->getPathCount(); ++i) {
            const int32_t type = contents->getFileTypeAt(i);
            if (type == kBbTypeThm)
                thm = i;
            else if (bbFileKind(type) == kBbKindJpeg)
                jpeg = i;
        }
        if (thm >= 0) {
            thumbnail = m_io.readImageFile(contents->getPathAt(thm));
            contents->setSmallThumbnail(false);
        }
        if (!thumbnail && jpeg >= 0)
            thumbnail = m_io.readThumbnailOf(*contents, jpeg);
        // Path 0 is the last resort, skipped when it was already tried as the THM or the JPEG.
        if (!thumbnail && thm != 0 && jpeg != 0)
            thumbnail = m_io.readThumbnailOf(*contents, 0);
    }
    if (!thumbnail) {
        markFailed(*contents);
        return BB_E_NOTHING_READ;
    }
    // readThumbnailOf has stored its result already; this covers the images that came from the
    // other readers.
    contents->setThumbnail(thumbnail, -1);
    contents->setVersionState(bbVersionRead, -1);
    return XP_OK;
}

// Like readThumbnail, but a held thumbnail suffices only if it is marked small; one without the
// mark is replaced by a scaled and sharpened image.
XpResult BbDatabaseAccessorOnFileSystem::readFittedThumbnail(const XpSharedPtr<BbContents>& contents, bool force)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    if (force)
        contents->clearImages();
    else if (contents->isSmallThumbnail() && contents->getThumbnail(-1))
        return BB_E_NOTHING_READ;
    XpSharedPtr<XpPixmapBase> thumbnail = m_io.readSharpened160(contents->getPath());
    // The second file of the record gets a chance when the first cannot be read.
    if (!thumbnail && contents->getPathCount() > 1)
        thumbnail = m_io.readSharpened160(contents->getPathAt(1));
    if (!thumbnail) {
        markFailed(*contents);
        return BB_E_NOTHING_READ;
    }
    contents->setThumbnail(thumbnail, -1);
    contents->setVersionState(bbVersionRead, -1);
    contents->setSmallThumbnail(true);
    return XP_OK;
}

XpResult BbDatabaseAccessorOnFileSystem::readLargeImage(const XpSharedPtr<BbContents>& contents,
                                                        XpPointTemplate<int32_t> size, bool)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    if (const XpSharedPtr<XpPixmapBase> held = contents->getLargeImage()) {
        const auto* pixmap = dynamic_cast<const XpPixmapBgra*>(held.get());
        // One matching side is enough, because an image fitted into a box keeps its shape and
        // usually touches only one pair of edges: 6000 x 4000 in 1200 x 900 gives 1200 x 800.
        if (pixmap && (pixmap->GetWidth() == size.x || pixmap->GetHeight() == size.y))
            return BB_E_BAD_REQUEST;
    }
    const XpSharedPtr<XpPixmapBase> large = m_io.readScaled(contents->getPath(), size.x, size.y);
    if (!large) {
        // A missing file is remembered too, so that it is not asked for again.
        markFailed(*contents);
        return BB_E_NOTHING_READ;
    }
    contents->setLargeImage(large);
    // The pixels are at hand, so a missing or unfitted thumbnail is made from them without another
    // read. If the fitting fails, the large image still counts as success.
    if (contents->getVersionState(-1) != bbVersionRead || !contents->isSmallThumbnail()) {
        if (XpSharedPtr<XpPixmapBase> thumbnail = BbFileIo::fitThumbnail(*large)) {
            contents->setThumbnail(thumbnail, -1);
            contents->setVersionState(bbVersionRead, -1);
            contents->setSmallThumbnail(true);
        }
    }
    return XP_OK;
}

XpResult BbDatabaseAccessorOnFileSystem::readVersionThumbnail(const XpSharedPtr<BbContents>& contents, bool force,
                                                              int32_t versionIndex)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    if (force)
        contents->clearImages();
    else if (contents->getThumbnail(versionIndex))
        return BB_E_NOTHING_READ;
    const XpSharedPtr<XpPixmapBase> preview = m_io.readVersionPreview(*contents, versionIndex);
    if (!preview) {
        // The state goes to this version alone, so one unreadable preview does not mark the
        // others.
        contents->setVersionState(XpFileOperation::FileExists(contents->getPath()) ? bbVersionFailed
                                                                                   : bbVersionMissing,
                                  versionIndex);
        return BB_E_NOTHING_READ;
    }
    // Previews are kept at a quarter of their size; the keeper holds
    // thumbnails of at most 160 x 160.
    const XpSharedPtr<XpPixmapBase> thumbnail = BbFileIo::fitThumbnail(*preview);
    // If fitting fails, the unfitted preview is better than none.
    contents->setThumbnail(thumbnail ? thumbnail : preview, versionIndex);
    contents->setVersionState(bbVersionRead, versionIndex);
    return XP_OK;
}

// Goes on after a failure, so one bad file does not stop the rest. The code of the last failure is
// returned, and a null list counts as success.
XpResult BbDatabaseAccessorOnFileSystem::applyToList(const XpSharedPtr<BbContentsVector>& records, int32_t value)
{
    XpResult last = XP_OK;
    if (!records)
        return last;
    for (const XpSharedPtr<BbContents>& contents : *records)
        if (const XpResult result = updateFile(contents, value); result != XP_OK)
            last = result;
    return last;
}

XpResult BbDatabaseAccessorOnFileSystem::updateFile(const XpSharedPtr<BbContents>&, int32_t)
{
    return BB_E_NOT_SUPPORTED_HERE;
}

XpResult BbDatabaseAccessorOnFileSystem::setRating(const XpSharedPtr<BbContents>&, int32_t)
{
    return BB_E_NOT_SUPPORTED_HERE;
}

XpResult BbDatabaseAccessorOnFileSystem::deleteContents(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return BB_E_NOT_SUPPORTED;
    const XpResult result = XpFileOperation::DeleteFile(contents->getPath(), true);
    // The record leaves its parent only once the file is gone; after a failed deletion it stays
    // visible. A record without a parent needs no further step.
    if (result == XP_OK)
        if (const XpSharedPtr<BbContents> parent = contents->getParent())
            parent->removeChild(contents);
    return result;
}

// Only the TIFF tags 306 (DateTime) and 36867 (DateTimeOriginal) can be written.
XpResult BbDatabaseAccessorOnFileSystem::writeDate(const XpString& path, const XpDateTime& date, int32_t tag)
{
    if (tag == 306)
        return BbFileIo::writeDateTime(path, date);
    if (tag == 36867)
        return BbFileIo::writeDateTimeOriginal(path, date);
    return BB_E_NOT_SUPPORTED;
}

void BbDatabaseAccessorOnFileSystem::reportError(XpResult code, const XpString& argument)
{
    XfNotificationError* error = new XfNotificationError({}, {}, 0, {});
    // The text is set before posting, since a receiver may read the notification as soon as it is
    // posted.
    error->setText(getBrowserErrorString(code, argument));
    postXfNotification(XpSharedPtr<BfNotification>(error));
}

void BbDatabaseAccessorOnFileSystem::askWarning(int32_t* answer, const XpString& key, const XpString& argument,
                                                bool yesNo)
{
    // An answer of 32 from an earlier question is kept and suppresses this one, so a caller can
    // pass the same variable through a series of files.
    if (!answer || *answer == 32)
        return;
    // This reference keeps the notification alive until its result has been read.
    const XpSharedPtr<BfNotification> posted(new XfNotificationWarning({}, {}, 0, {}));
    auto* warning = static_cast<XfNotificationWarning*>(posted.get());
    warning->setText(formatBrowserString(key, argument));
    warning->setStyleFlags(yesNo ? 12 : 124);
    postXfNotification(posted);
    posted->waitForResult(-1);
    *answer = posted->getResult();
}

// Trusts a state already recorded and touches the disk only while it is unknown. The trial read
// then decides, but neither its image nor its outcome is stored in the record.
XpResult BbDatabaseAccessorOnFileSystem::readImageQuality(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    const int32_t state = contents->getVersionState(-1);
    const XpString path = contents->getPath();
    if (state == bbVersionMissing || (state == bbVersionUnknown && !XpFileOperation::FileExists(path)))
        return BB_E_FILE_NOT_FOUND;
    if (state == bbVersionFailed || (state == bbVersionUnknown && !m_io.readImageFile(path)))
        return BB_E_FILE_FAILED;
    return XP_OK;
}

} // namespace browser
