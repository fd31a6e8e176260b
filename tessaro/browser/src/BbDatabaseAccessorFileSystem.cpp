/*
 * Serves folders and pictures from the file system. enumFiles() lists a folder into records and
 * moves the folder watch there; the read methods then fill single records with file data, tags,
 * pictures and histograms and post a notification. Thumbnails and histograms are looked up in the
 * disk cache before they are made. Reports from the watch are held while a listing runs and
 * carried out after it, in order. initialize() makes the readers, the cache and the watch, so it
 * has to run before the reads.
 */
#include "tessaro_browser/BbDatabaseAccessorFileSystem.h"

#include <algorithm>

#include "base/XpDir.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpHistogram.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpScale.h"
#include "imaging/XpTiffTagManager.h"
#include "platform/XpClipboard.h"
#include "tessaro_browser/BbCommandScheduler.h"
#include "tessaro_browser/BbContentsNotification.h"
#include "tessaro_browser/BbContentsTree.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbDiskCache.h"
#include "tessaro_browser/BbUrl.h"

namespace tessaro_browser {

namespace {

constexpr int32_t kThumbnailWidth = 160;
constexpr int32_t kThumbnailHeight = 120;
constexpr int32_t kLargeImageSize = 220;
constexpr int32_t kListingInterrupted = 5;
constexpr XpResult kAccessDenied = 0x8108;
constexpr XpResult kTagMissing = 0x8601;
constexpr int32_t kTagDateTimeOriginal = 36867;

// The extension with its dot, in lower case (ASCII letters only).
XpString lowerExtension(const XpString& path)
{
    std::u16string text(XpFileOperation::GetExtension(path).GetView());
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return XpString(std::u16string_view(text));
}

// Where the picture for unreadable files lies: beside the program, else in
// the program's share folder.
XpString defaultBrokenImagePath()
{
    const XpString beside = xpGetProgramRelativePath(u"BrokenFileImage.jpg");
    if (!beside.IsEmpty())
        return beside;
    XpString program = xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false);
    // Removed first so that GetFolder() gives the folder above: from /opt/app/bin/ the picture is
    // looked for at /opt/app/share/vize/BrokenFileImage.jpg.
    XpFileOperation::RemoveTrailingSeparator(program);
    const XpString shared =
        XpFileOperation::JoinPath(XpFileOperation::GetFolder(program), u"share/vize/BrokenFileImage.jpg");
    return XpFileOperation::FileExists(shared) ? shared : XpString();
}

int32_t askOnTheBus(const XpString& message)
{
    // Without an application nobody can answer: the file is kept.
    if (!bfApplication())
        return 8;
    XpSharedPtr<BfNotificationWarning> warning(new BfNotificationWarning(
        XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(kBbOverwritePrompt), XpSharedPtr<BfObject>()));
    warning->setMessage(message);
    // 30 is 2 + 4 + 8 + 16, the answers that confirmOverwrite() deals with.
    warning->setButtons(30);
    bfPostNotification(warning);
    // Holds the calling thread until there is an answer, so this must not run on the thread that
    // has to show the question.
    warning->waitForResult(-1);
    return warning->getResult();
}

// The picture of an unreadable file when none is installed: a grey frame
// crossed out in red, in the large image's size.
std::unique_ptr<XpPixmapBgra> drawnBrokenFileImage()
{
    constexpr int32_t width = 220;
    constexpr int32_t height = 165;
    auto image = std::make_unique<XpPixmapBgra>();
    if (image->Allocate(width, height) != XP_OK)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        XpPixelBGRA<uint8_t>* row = image->GetPixelRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const bool frame = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
            // The two diagonals, three pixels thick.
            const int32_t down = x * height / width - y;
            const int32_t up = (width - 1 - x) * height / width - y;
            // At x = 110, down is 110 * 165 / 220 - y = 82 - y and up is 81 - y, so rows 80 to 83
            // are red there.
            const bool cross = (down >= -1 && down <= 1) || (up >= -1 && up <= 1);
            const uint8_t grey = frame ? 128 : 224;
            row[x].red = cross ? 200 : grey;
            row[x].green = cross ? 40 : grey;
            row[x].blue = cross ? 40 : grey;
            row[x].alpha = 255;
        }
    }
    return image;
}

// A record made only to look up a name in a set of children. It has no parent, so the lookup works
// only while the set compares records without regard to their parents.
XpSharedPtr<BbContents> probeOf(const XpString& name)
{
    return XpSharedPtr<BbContents>(new BbContentsItem(name, XpSharedPtr<BbContents>()));
}

} // namespace

BbDatabaseAccessorFileSystem::BbDatabaseAccessorFileSystem(BbCommandScheduler* scheduler,
                                                           BbContentsNotificationSender* sender, BbContentsTree* tree)
    : BbDatabaseAccessor(scheduler, sender, tree), m_columns(BbCoreSettings::defaultColumns()), m_prompt(&askOnTheBus)
{
}

BbDatabaseAccessorFileSystem::~BbDatabaseAccessorFileSystem()
{
    // The watch's thread calls back into this object: it goes first.
    m_watch.reset();
    m_cache.reset();
    std::lock_guard<std::mutex> guard(m_brokenLock);
    m_broken.clear();
}

XpResult BbDatabaseAccessorFileSystem::initialize()
{
    BbDatabaseAccessor::initialize();
    m_jpeg = std::make_unique<XpImageIoJpeg>(false, 70, XpString());
    m_raw = std::make_unique<XpImageIoQMT_RAW>();
    m_tiff = std::make_unique<XpImageIoTiff>();
    m_watch = std::make_unique<XpDirWatchDog>(true);
    m_cache = m_cacheFolder.IsEmpty()
                  ? std::make_unique<BbDiskCache>(kThumbnailWidth, kThumbnailHeight)
                  : std::make_unique<BbDiskCache>(m_cacheFolder, kThumbnailWidth, kThumbnailHeight);
    if (m_brokenImagePath.IsEmpty())
        m_brokenImagePath = defaultBrokenImagePath();
    if (tree()) {
        // The scheme and the top folder "/" are the levels on which other paths are built; add()
        // ends its upward recursion there. The results are ignored, since a level that exists
        // already is just as good.
        tree()->add(kBbFileScheme, tree()->searchRootIdentity());
        tree()->add(u"/", kBbFileScheme);
    }
    return XP_OK;
}

// --- Types ------------------------------------------------------------------

int32_t BbDatabaseAccessorFileSystem::getFileType(const XpString& path)
{
    // The disk is asked first, so a folder named like a picture counts as a folder. For a path
    // that no longer exists only the extension decides, and fileRemoved() relies on that.
    if (XpFileOperation::FolderExists(path))
        return kBbFileTypeFolder;
    const XpString extension = lowerExtension(path);
    if (extension == u".jpg" || extension == u".jpeg" || extension == u".jpe")
        return kBbFileTypeJpeg;
    if (extension == u".qmt")
        return kBbFileTypeQmt;
    if (extension == u".qm2")
        return kBbFileTypeQm2;
    if (extension == u".vzk")
        return kBbFileTypeVzk;
    if (extension == u".tif" || extension == u".tiff")
        return kBbFileTypeTiff;
    return kBbFileTypeOther;
}

bool BbDatabaseAccessorFileSystem::isSupportedFileType(int32_t type)
{
    return type != static_cast<int32_t>(0x80000000u) && type != kBbFileTypeFolder && type != kBbFileTypeOther;
}

bool BbDatabaseAccessorFileSystem::isSupportedFile(const XpString& path)
{
    return isSupportedFileType(getFileType(path));
}

// The reader stays owned by the accessor. Null comes back for folders and other files, and also
// for pictures before initialize() has made the readers, so callers must test for it.
XpImageIo* BbDatabaseAccessorFileSystem::getImageIo(const XpString& path) const
{
    switch (getFileType(path)) {
    case kBbFileTypeJpeg:
        return m_jpeg.get();
    case kBbFileTypeQmt:
    case kBbFileTypeQm2:
    case kBbFileTypeVzk:
        return m_raw.get();
    case kBbFileTypeTiff:
        return m_tiff.get();
    default:
        return nullptr;
    }
}

// Copy and paste have to use the same format to find each other's data. The name is registered at
// the first call and the number kept from then on.
int32_t BbDatabaseAccessorFileSystem::parametersClipboardFormat()
{
    static const int32_t format = xpRegisterClipboardFormat("Vize Raw Format Development Parameters");
    return format;
}

// --- Notifications ----------------------------------------------------------

void BbDatabaseAccessorFileSystem::post(int32_t kind, const XpSharedPtr<BbContents>& contents,
                                        const BbContentsSetPtr& set, int32_t code)
{
    if (sender())
        sender()->post(BbContentsNotificationPtr(new BbContentsNotification(kind, 1, contents, set, code)));
}

// The code is the kind of the read command that is done, which tells a receiver what part of the
// record is new.
void BbDatabaseAccessorFileSystem::postRead(const XpSharedPtr<BbContents>& record, int32_t code)
{
    post(kBbNotifyRead, record, BbContentsSetPtr(), code);
}

// --- Folders ----------------------------------------------------------------

void BbDatabaseAccessorFileSystem::onOpeningFolder(const XpSharedPtr<BbContents>&)
{
    // The watch goes on with the new folder's listing, which has it take its
    // snapshot just before the folder is read: started here, its thread
    // could take that snapshot after the listing, and a file gone in between
    // would stay listed for good.
    if (!m_watch)
        return;
    std::lock_guard<std::mutex> guard(m_watchLock);
    m_watch->Stop();
}

void BbDatabaseAccessorFileSystem::watchFolder(const XpString& path)
{
    if (!m_watch)
        return;
    std::lock_guard<std::mutex> guard(m_watchLock);
    // Another folder is being opened: its listing moves the watch.
    if (isListingStopped())
        return;
    // The watch is stopped before its folder, callback and interval change, and started again only
    // when all three are set.
    m_watch->Stop();
    m_watch->SetFolder(path);
    m_watch->SetCallback(this);
    m_watch->SetInterval(m_watchInterval);
    // A folder that cannot be read is not watched; the listing says why.
    m_watch->TakeSnapshotAndStart();
}

// Wraps listFolder() so that the held reports are released on each of its ways out, early failures
// included. Without that, m_listing would stay set and later reports of the watch would pile up
// without being carried out.
XpResult BbDatabaseAccessorFileSystem::enumFiles(const XpSharedPtr<BbContents>& folder, int32_t tagsFlag)
{
    {
        std::lock_guard<std::mutex> guard(m_reportLock);
        m_listing = true;
    }
    const XpResult result = listFolder(folder, tagsFlag);
    releaseReports();
    return result;
}

XpResult BbDatabaseAccessorFileSystem::listFolder(const XpSharedPtr<BbContents>& folder, int32_t tagsFlag)
{
    if (!folder)
        return kBbFailed;
    // Kept so that unchanged records can be taken over below. This needs clearChildren() to leave
    // the old set itself as it is.
    const BbContentsSetPtr before = folder->children();
    if (!before)
        return kBbFailed;
    folder->clearChildren();
    if (sender())
        sender()->post(BbContentsNotificationPtr(
            new BbContentsNotification(kBbNotifyListing, kBbListingStarted, folder, 0)));
    const XpString folderPath = bbUrlToPath(folder->identity());
    // A save or export into the folder that was killed left its hidden
    // temporary behind; one a running writer holds stays.
    xpSweepAbandonedTemporaries(folderPath);
    watchFolder(folderPath);
    XpDir dir(folderPath);
    const XpResult opened = dir.FindFirst(XP_DIR_ALL, XpString());
    // The children were cleared above, so a folder that cannot be opened is left empty, and the
    // open's result goes out with the notification.
    if (opened != XP_OK) {
        if (sender())
            sender()->post(BbContentsNotificationPtr(
                new BbContentsNotification(kBbNotifyListing, kBbListingFailed, folder, opened)));
        return opened;
    }
    bool stopped = false;
    while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
        if (m_listingHook)
            m_listingHook();
        if (isListingStopped()) {
            stopped = true;
            break;
        }
        const XpString path = entry->GetPath();
        XpString name = XpFileOperation::GetLastComponent(path);
        // The slash added to a directory's name makes createContents() build a folder record.
        // Other entries are listed only if their type is supported.
        if (entry->IsDirectory())
            name += u"/";
        else if (!isSupportedFile(path))
            continue;
        XpSharedPtr<BbContents> record = createContents(name, folder);
        readFileInfo(record, entry.get(), false);
        // Reading tags opens each picture, so it is part of the listing only when asked for;
        // otherwise the tags wait for a command of their own.
        if (tagsFlag == 1)
            readTiffTag(record, false);
        // An unchanged record keeps what was read for it before.
        const auto old = before->find(probeOf(name));
        // Taking the old record over keeps its pictures, tags and histogram, and the children of a
        // subfolder. The record just made is then dropped. The validity of the date is compared
        // too, as the value alone does not say whether a date was read.
        if (old != before->end() && (*old)->date().GetValue() == record->date().GetValue() &&
            (*old)->date().IsValid() == record->date().IsValid())
            record = *old;
        folder->addChild(record);
    }
    dir.FindClose();
    if (sender()) {
        // An interrupted listing is announced as failed with code 5, yet the method returns XP_OK.
        // The records added up to then stay in the folder.
        if (stopped)
            sender()->post(BbContentsNotificationPtr(
                new BbContentsNotification(kBbNotifyListing, kBbListingFailed, folder, kListingInterrupted)));
        else
            sender()->post(BbContentsNotificationPtr(new BbContentsNotification(
                kBbNotifyListing, kBbListingFinished, folder, folder->children(), 0)));
    }
    return XP_OK;
}

// Has a side effect: a path found on disk but not in the tree is added to the tree, along with
// missing levels above it. A record already in the tree counts as existing without a look at the
// disk.
bool BbDatabaseAccessorFileSystem::exists(const XpString& identity)
{
    if (tree() && tree()->contains(identity))
        return true;
    const XpString path = bbUrlToPath(identity);
    if (path.IsEmpty() || !XpFileOperation::Exists(path))
        return false;
    if (tree())
        tree()->addIdentity(identity);
    return true;
}

// --- Record reads -----------------------------------------------------------

XpResult BbDatabaseAccessorFileSystem::readFileInfo(const XpSharedPtr<BbContents>& contents)
{
    return readFileInfo(contents, nullptr, true);
}

XpResult BbDatabaseAccessorFileSystem::readFileInfo(const XpSharedPtr<BbContents>& record,
                                                    const XpAbstractFSObj* entry, bool notify)
{
    if (!record)
        return kBbFailed;
    const XpString path = bbUrlToPath(record->identity());
    std::unique_ptr<XpAbstractFSObj> own;
    // A listing passes the entry it has at hand; other callers pass null, and the file or folder
    // is looked up by its path.
    if (!entry) {
        if (record->isFolder())
            own = std::make_unique<XpDir>(path);
        else
            own = std::make_unique<XpFile>(path);
        entry = own.get();
    }
    XpDateTime modified;
    const XpResult result = entry->GetTimes(nullptr, &modified, nullptr);
    record->setPath(path);
    record->setDisplayName(XpFileOperation::GetLastComponent(path));
    record->setFileType(getFileType(path));
    if (!record->isFolder()) {
        const int64_t size = entry->GetSize();
        // A negative size, which cannot be held in the unsigned field, is stored as 0.
        record->setSize(size > 0 ? static_cast<uint64_t>(size) : 0);
    }
    // If the times cannot be read, the record keeps its old date while path, name, type and size
    // are set all the same; the failure is returned.
    if (result == XP_OK)
        record->setDate(modified);
    if (notify)
        postRead(record, kBbCommandReadFileInfo);
    return result;
}

XpResult BbDatabaseAccessorFileSystem::readTiffTag(const XpSharedPtr<BbContents>& contents)
{
    return readTiffTag(contents, true);
}

XpResult BbDatabaseAccessorFileSystem::readTiffTag(const XpSharedPtr<BbContents>& record, bool notify)
{
    // The date tag serves as the sign that the tags were read. A record that has it is left alone
    // and no notification is posted.
    if (!record || record->isFolder() || record->property(kTagDateTimeOriginal))
        return XP_OK;
    const XpString path = bbUrlToPath(record->identity());
    if (XpImageIo* reader = getImageIo(path))
        if (const XpSharedPtr<XpTiffTagManager> tags = reader->ReadTagManager(path))
            record->readTags(tags, m_columns);
    if (notify)
        postRead(record, kBbCommandReadTiffTag);
    return XP_OK;
}

// Tries the sources from cheap to costly: the disk cache, then the thumbnail inside the file, then
// the whole picture scaled to 160 by 120. If all fail, the record is not changed and nothing is
// posted.
XpResult BbDatabaseAccessorFileSystem::readThumbnail(const XpSharedPtr<BbContents>& record)
{
    if (!record || record->isFolder() || record->thumbnail())
        return XP_OK;
    const XpString path = bbUrlToPath(record->identity());
    XpSharedPtr<XpPixmapBase> thumbnail = m_cache ? m_cache->readThumbnail(path) : XpSharedPtr<XpPixmapBase>();
    if (thumbnail) {
        // The result is ignored: without a stored histogram the thumbnail is still good, and
        // createHistogram() can fill the gap later.
        readHistogramFromDiskCache(record);
    } else if (XpImageIo* reader = getImageIo(path)) {
        std::unique_ptr<XpPixmapBgra> read = reader->ReadThumbnail(path);
        if (!read)
            read = reader->ReadImageScaled(path, kThumbnailWidth, kThumbnailHeight, nullptr, true, true);
        thumbnail.reset(read.release());
    }
    if (!thumbnail)
        return kBbFailed;
    record->setThumbnail(thumbnail);
    postRead(record, kBbCommandReadThumbnail);
    return XP_OK;
}

XpResult BbDatabaseAccessorFileSystem::readLargeImage(const XpSharedPtr<BbContents>& record)
{
    if (!record || record->isFolder() || record->largeImage())
        return XP_OK;
    const XpString path = bbUrlToPath(record->identity());
    XpImageIo* reader = getImageIo(path);
    if (!reader)
        return kBbNoReader;
    XpDateTime created;
    XpDateTime modified;
    // Taken before the picture is decoded, so that a file rewritten in the meantime is not put
    // into the cache under its newer time.
    const bool timesRead = XpFile(path).GetTimes(&created, &modified, nullptr) == XP_OK;
    std::unique_ptr<XpPixmapBgra> image =
        reader->ReadImageScaled(path, kLargeImageSize, kLargeImageSize, nullptr, true, true);
    const bool genuine = image && timesRead;
    if (!image) {
        {
            std::lock_guard<std::mutex> guard(m_brokenLock);
            // Records are compared by address, so a record that fails again is listed once.
            if (std::find_if(m_broken.begin(), m_broken.end(), [&](const XpSharedPtr<BbContents>& known) {
                    return known.get() == record.get();
                }) == m_broken.end())
                m_broken.push_back(record);
        }
        if (!m_brokenImagePath.IsEmpty() && m_jpeg)
            image = m_jpeg->ReadImageFromFile(m_brokenImagePath, 1, nullptr, true, true);
        if (!image)
            image = drawnBrokenFileImage();
    }
    if (!image)
        return kBbFailed;
    XpSharedPtr<XpPixmapBase> large(image.release());
    // A thumbnail already shown is replaced by one made from the sharper
    // large image, never repainted while the window may draw it.
    if (const XpSharedPtr<XpPixmapBase> shown = record->thumbnail()) {
        // The typed pointer is for the calls that need the pixel format; replacement owns the
        // pixmap from the next line on. If allocating or scaling fails, it is freed there and the
        // old thumbnail stays.
        auto* sharper = new XpPixmapBgra();
        XpSharedPtr<XpPixmapBase> replacement(sharper);
        if (sharper->Allocate(shown->GetWidth(), shown->GetHeight()) == XP_OK &&
            xpScalePixmapInto(*sharper, static_cast<const XpPixmapBgra&>(*large)) == XP_OK)
            record->setThumbnail(replacement);
    }
    record->setLargeImage(large);
    postRead(record, kBbCommandReadLargeImage);
    if (genuine) {
        createHistogram(record, large);
        // Saving is left to a command, so the disk cache is not written before this read returns.
        // The command shares the picture, which therefore outlives a clearImages() on the record.
        if (m_cache && !m_cache->isThumbnailCached(path) && scheduler())
            scheduler()->schedule(
                BbCommandPtr(new BbCommandSaveDiskCache(record, large, created, modified, this)), true);
    }
    return XP_OK;
}

bool BbDatabaseAccessorFileSystem::isBroken(const XpSharedPtr<BbContents>& record)
{
    std::lock_guard<std::mutex> guard(m_brokenLock);
    return std::any_of(m_broken.begin(), m_broken.end(),
                       [&](const XpSharedPtr<BbContents>& known) { return known.get() == record.get(); });
}

// Uses the given pixmap or, without one, the record's large image. If there is neither, nothing is
// done and XP_OK is returned.
XpResult BbDatabaseAccessorFileSystem::createHistogram(const XpSharedPtr<BbContents>& record,
                                                       const XpSharedPtr<XpPixmapBase>& pixmap)
{
    if (!record || record->isFolder())
        return XP_OK;
    const XpSharedPtr<XpPixmapBase> large = record->largeImage();
    // The stand-in picture of an unreadable file has no histogram.
    if ((!pixmap && !large) || isBroken(record))
        return XP_OK;
    const XpString path = bbUrlToPath(record->identity());
    XpHistogram counts;
    // A stored histogram wins over counting, even when the caller passes a pixmap.
    if (m_cache && m_cache->readHistogram(path, counts) == XP_OK) {
        record->setHistogram(counts);
        postRead(record, kBbCommandCreateHistogram);
        return XP_OK;
    }
    XpSharedPtr<XpPixmapBase> source = pixmap ? pixmap : large;
    const bool full = !source.IsNull();
    if (!source)
        source = record->thumbnail();
    // The cast gives null for a pixmap of another pixel format, which is then reported as a
    // failure instead of being counted wrongly.
    const auto* bgra = dynamic_cast<const XpPixmapBgra*>(source.get());
    if (!bgra || xpComputeLuminanceHistogram(bgra, &counts) != XP_OK)
        return kBbFailed;
    record->setHistogram(counts);
    postRead(record, kBbCommandCreateHistogram);
    if (full && m_cache)
        m_cache->writeHistogram(path, counts);
    return XP_OK;
}

// A missing entry comes back as the cache's own error code and leaves the record as it was;
// nothing is posted then.
XpResult BbDatabaseAccessorFileSystem::readHistogramFromDiskCache(const XpSharedPtr<BbContents>& record)
{
    if (!record || record->isFolder() || !m_cache)
        return XP_OK;
    XpHistogram counts;
    const XpResult result = m_cache->readHistogram(bbUrlToPath(record->identity()), counts);
    if (result != XP_OK)
        return result;
    record->setHistogram(counts);
    postRead(record, kBbCommandReadHistogramFromDiskCache);
    return XP_OK;
}

XpResult BbDatabaseAccessorFileSystem::saveThumbnailToDiskCache(const XpSharedPtr<BbContents>& record,
                                                                const XpSharedPtr<XpPixmapBase>& pixmap,
                                                                const XpDateTime& created, const XpDateTime& modified)
{
    if (!record || !pixmap || !m_cache)
        return XP_OK;
    return m_cache->writeThumbnail(bbUrlToPath(record->identity()), *pixmap, &created, &modified);
}

size_t BbDatabaseAccessorFileSystem::brokenFileCount()
{
    std::lock_guard<std::mutex> guard(m_brokenLock);
    return m_broken.size();
}

// --- The folder watch -------------------------------------------------------

void BbDatabaseAccessorFileSystem::onFileAdded(const XpString& path)
{
    report(WatchReport::Added, path);
}

void BbDatabaseAccessorFileSystem::onFileRemoved(const XpString& path)
{
    report(WatchReport::Removed, path);
}

void BbDatabaseAccessorFileSystem::onFileChanged(const XpString& path)
{
    report(WatchReport::Changed, path);
}

void BbDatabaseAccessorFileSystem::onFolderRemoved(const XpString& path)
{
    report(WatchReport::FolderRemoved, path);
}

void BbDatabaseAccessorFileSystem::report(WatchReport what, const XpString& path)
{
    // During a listing the folder's records are being made again: a removal
    // carried out now would miss a record not added yet, and an addition
    // could be told before the listing's end, which the view takes for the
    // whole folder.
    std::lock_guard<std::mutex> guard(m_reportLock);
    if (m_listing) {
        m_heldReports.push_back(HeldReport{what, path});
        return;
    }
    // Still under m_reportLock, so enumFiles() cannot start a listing halfway through a change.
    // What carryOut() calls must therefore not come back into report() on this thread, since
    // std::mutex cannot be locked twice by its owner.
    carryOut(what, path);
}

void BbDatabaseAccessorFileSystem::releaseReports()
{
    for (;;) {
        std::vector<HeldReport> held;
        {
            std::lock_guard<std::mutex> guard(m_reportLock);
            // The list is tested and m_listing cleared under one lock. A report arriving in
            // between would otherwise overtake held ones or stay in the list until the next
            // listing.
            if (m_heldReports.empty()) {
                m_listing = false;
                return;
            }
            // Swapped out so that the reports are carried out without the lock, and the watch can
            // go on adding new ones.
            held.swap(m_heldReports);
        }
        // Reports that come meanwhile are held behind these.
        for (const HeldReport& report : held)
            carryOut(report.what, report.path);
    }
}

void BbDatabaseAccessorFileSystem::carryOut(WatchReport what, const XpString& path)
{
    switch (what) {
    case WatchReport::Added:
        fileAdded(path);
        break;
    case WatchReport::Removed:
        fileRemoved(path);
        break;
    case WatchReport::Changed:
        fileChanged(path);
        break;
    case WatchReport::FolderRemoved:
        folderRemoved(path);
        break;
    }
}

void BbDatabaseAccessorFileSystem::fileAdded(const XpString& path)
{
    if (!isSupportedFile(path) || !tree())
        return;
    const XpSharedPtr<BbContents> folder = tree()->find(bbPathToUrl(XpFileOperation::GetFolder(path), true));
    if (!folder)
        return;
    const XpSharedPtr<BbContents> record = createContents(XpFileOperation::GetLastComponent(path), folder);
    record->setPath(path);
    // Filled before it joins the folder, so no reader of the tree meets a record without path and
    // date.
    readFileInfo(record, nullptr, false);
    // The parent refuses a name it already has. A file that the listing picked up and the watch
    // reported as well is thus not announced twice.
    if (folder->addChild(record) == XP_OK)
        post(kBbNotifyAdded, folder, bbSetOf(record), 0);
}

void BbDatabaseAccessorFileSystem::fileRemoved(const XpString& path)
{
    // The file is gone: its type is judged by its extension.
    if (!isSupportedFileType(getFileType(path)) || !tree())
        return;
    const XpSharedPtr<BbContents> record = tree()->find(bbPathToUrl(path, false));
    const XpSharedPtr<BbContents> parent = record ? record->parent() : XpSharedPtr<BbContents>();
    if (!parent)
        return;
    parent->removeChild(record);
    // The shared pointer keeps the record alive after its removal, so receivers can still ask it
    // for its name.
    post(kBbNotifyRemoved, parent, bbSetOf(record), 0);
}

// Drops what was read from the old content and has the file information read anew. The pictures
// are not read here; with the images cleared, the next read request no longer takes them for
// present.
void BbDatabaseAccessorFileSystem::fileChanged(const XpString& path)
{
    if (!isSupportedFile(path) || !tree())
        return;
    const XpSharedPtr<BbContents> record = tree()->find(bbPathToUrl(path, false));
    if (!record)
        return;
    record->clearImages();
    // A save still waiting holds the picture of the old content, which must not get into the disk
    // cache after the change.
    if (scheduler())
        scheduler()->schedule(
            BbCommandPtr(new BbCommnadCancelCommands(record, {kBbCommandSaveDiskCache}, scheduler())), true);
    XpDateTime modified;
    // The date is set at once, while size and type follow with the command scheduled below.
    if (XpFile(path).GetTimes(nullptr, &modified, nullptr) == XP_OK)
        record->setDate(modified);
    if (scheduler())
        scheduler()->schedule(BbCommandPtr(new BbCommandReadFileInfo(record, this)), true);
    post(kBbNotifyChanged, record->parent(), bbSetOf(record), 0);
}

void BbDatabaseAccessorFileSystem::folderRemoved(const XpString& path)
{
    if (!tree())
        return;
    const XpSharedPtr<BbContents> record = tree()->find(bbPathToUrl(path, true));
    const XpSharedPtr<BbContents> parent = record ? record->parent() : XpSharedPtr<BbContents>();
    if (!parent)
        return;
    // Takes the folder's whole branch out of the tree, so nothing below it is found any more.
    parent->removeChild(record);
    post(kBbNotifyFolderRemoved, parent, bbSetOf(record), 0);
}

// Gives unreadable files another try by treating them as changed. Their images are cleared, and
// the next large read either succeeds or puts the record back into m_broken. A file first read
// while it was still being copied gets its real picture in this way.
void BbDatabaseAccessorFileSystem::onNoChange(const XpString&)
{
    std::vector<XpSharedPtr<BbContents>> broken;
    {
        std::lock_guard<std::mutex> guard(m_brokenLock);
        // Emptied under the lock before the records are handled, because a read on another thread
        // may add to the list meanwhile.
        broken.swap(m_broken);
    }
    for (const XpSharedPtr<BbContents>& record : broken)
        onFileChanged(bbUrlToPath(record->identity()));
}

// --- File operations ----------------------------------------------------------

std::vector<XpString> BbDatabaseAccessorFileSystem::confirmOverwrite(const std::vector<XpString>& sources,
                                                                     const XpString& folder)
{
    std::vector<XpString> kept;
    for (size_t i = 0; i < sources.size(); ++i) {
        const XpString name = XpFileOperation::GetLastComponent(sources[i]);
        if (!XpFileOperation::Exists(XpFileOperation::JoinPath(folder, name))) {
            kept.push_back(sources[i]);
            continue;
        }
        XpString message = bfFormatString(u"Warnings/FileBrowser/ConfirmReplace", xpGetDisplayText(name),
                                          xpGetDisplayPath(folder));
        // The question must not be blank, so without a text the file's name has to do.
        if (message.IsEmpty())
            message = name;
        // Answer 4 takes this file, 16 takes it and all later ones unasked, and 2 drops the whole
        // transfer, files accepted before included. Anything else, 8 among them, leaves this file
        // out. For a, b and c, all present in the folder, the answers 4, 8 and 16 keep a and c.
        const int32_t answer = m_prompt ? m_prompt(message) : 8;
        if (answer == 2)
            return {};
        if (answer == 16) {
            kept.insert(kept.end(), sources.begin() + static_cast<ptrdiff_t>(i), sources.end());
            return kept;
        }
        if (answer == 4)
            kept.push_back(sources[i]);
    }
    return kept;
}

// Files the user chose not to replace are no failures: if all are left out, or the question is
// cancelled, the result is XP_OK. After a failure the result is one general code for copy or move,
// and the cause for each file is in failures.
XpResult BbDatabaseAccessorFileSystem::transfer(const std::vector<XpString>& identities, const XpString& destination,
                                                bool move, BbFileFailures* failures)
{
    std::vector<XpString> sources;
    for (const XpString& identity : identities)
        sources.push_back(bbUrlToPath(identity));
    const XpString folder = bbUrlToPath(destination);
    // Nothing of the destination is replaced without asking. A file that
    // fails leaves its source as it was and nothing at the destination (a
    // copy is written beside it and takes the name only when whole); the
    // others still go.
    XpResult answer = XP_OK;
    for (const XpString& source : confirmOverwrite(sources, folder)) {
        const XpString target = XpFileOperation::JoinPath(folder, XpFileOperation::GetLastComponent(source));
        const XpResult result = move ? XpFileOperation::MoveFileAs(source, target, false, nullptr)
                                     : XpFileOperation::CopyFileAs(source, target, false, nullptr);
        if (result == XP_OK)
            continue;
        if (failures)
            failures->push_back(BbFileFailure{source, result, XpFileOperation::SystemErrorOf(result)});
        answer = move ? kBbMoveFailed : kBbCopyFailed;
    }
    return answer;
}

XpResult BbDatabaseAccessorFileSystem::copyItems(const std::vector<XpString>& identities, const XpString& destination,
                                                 BbFileFailures* failures)
{
    return transfer(identities, destination, false, failures);
}

XpResult BbDatabaseAccessorFileSystem::moveItems(const std::vector<XpString>& identities, const XpString& destination,
                                                 BbFileFailures* failures)
{
    return transfer(identities, destination, true, failures);
}

// Goes on after a failure, so one file that cannot be deleted does not keep the later ones. The
// result says only that something failed; failures tells which files and why.
XpResult BbDatabaseAccessorFileSystem::deleteItems(const std::vector<XpString>& identities, BbFileFailures* failures)
{
    XpResult answer = XP_OK;
    for (const XpString& identity : identities) {
        const XpString path = bbUrlToPath(identity);
        const XpResult result = XpFileOperation::DeleteFile(path, true);
        if (result == XP_OK)
            continue;
        if (failures)
            failures->push_back(BbFileFailure{path, result, XpFileOperation::SystemErrorOf(result)});
        answer = kBbDeleteFailed;
    }
    return answer;
}

// Turns the writer's result into the browser's codes. 0x8108 alone does not say why access was
// denied, so the file's read-only state decides between two codes. A missing tag keeps a code of
// its own, which BbCore::writeChecked() looks for to choose its text.
XpResult BbDatabaseAccessorFileSystem::orientationResult(XpResult written, bool readOnly)
{
    if (written == XP_OK)
        return XP_OK;
    if (written == kAccessDenied)
        return readOnly ? kBbReadOnlyFile : kBbWriteAccessDenied;
    if (written == kTagMissing)
        return kBbNoOrientationTag;
    return kBbOrientationFailed;
}

XpResult BbDatabaseAccessorFileSystem::setOrientation(const XpString& identity, int32_t orientation)
{
    const XpString path = bbUrlToPath(identity);
    XpImageIo* reader = getImageIo(path);
    if (!reader)
        return kBbNoReader;
    return orientationResult(reader->SetOrientation(path, orientation), XpFileOperation::IsReadOnly(path));
}

XpResult BbDatabaseAccessorFileSystem::copyDevelopmentParameters(const XpString& identity)
{
    const XpString path = bbUrlToPath(identity);
    const int32_t type = getFileType(path);
    // For other types the clipboard stays as it was and the result is XP_OK, so success does not
    // mean that something was copied.
    if ((type != kBbFileTypeQmt && type != kBbFileTypeQm2) || !m_raw)
        return XP_OK;
    return m_raw->CopyDevelopmentParametersToClipboard(path, parametersClipboardFormat());
}

XpResult BbDatabaseAccessorFileSystem::pasteDevelopmentParameters(const XpString& identity)
{
    const XpString path = bbUrlToPath(identity);
    // The one kind of file the RAW writer can write settings into.
    if (!m_raw || !xpIsDirectVzk(path))
        return XP_OK;
    XpDevelopmentParameters parameters;
    // Loaded for each file before it is touched: if the clipboard holds no usable parameters, the
    // error is returned and the file stays as it is.
    const XpResult loaded = parameters.LoadFromClipboard(parametersClipboardFormat());
    if (loaded != XP_OK)
        return loaded;
    // Source and target are the same path, so the settings go into the file itself.
    return m_raw->WriteDevelopmentParameters(path, path, &parameters, nullptr, false, 0, nullptr, nullptr, false);
}

} // namespace tessaro_browser
