#include "pellora/workspace/PlDatabaseAccessor.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/XpDateTime.h"
#include "base/XpDir.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpSystem.h"
#include "browser/BbCommand.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbFileIo.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/XfApplication.h"
#include "engine/core/RawVersionPreviewList.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/workspace/PlWorkspaceFormat.h"

using namespace browser;

namespace pellora {

namespace {

// Holds the database's lock for a scope.
using DatabaseLock = std::lock_guard<const BbContentsFlat>;

// The rating as the file stores it: 1 to 5 stars, 0 for none.
uint32_t storedRating(int32_t rating)
{
    return rating >= 0 && rating <= 4 ? static_cast<uint32_t>(rating + 1) : 0;
}

int32_t fileTypeOfName(const XpString& path)
{
    return static_cast<int32_t>(xpGetFileType(XpFileOperation::GetLastComponent(path)));
}

} // namespace

PlDatabaseAccessor::~PlDatabaseAccessor()
{
    DatabaseLock guard(m_flat);
    m_flat.clear();
}

// --- Keys and records -------------------------------------------------------------

bool PlDatabaseAccessor::isValidKey(const BbContentsKey& key) const
{
    return key.getPathCount() == 1;
}

XpString PlDatabaseAccessor::getKeyPath(const BbContentsKey& key) const
{
    return isValidKey(key) ? key.getLastPath() : XpString();
}

bool PlDatabaseAccessor::contains(const BbContentsKey& key) const
{
    return m_flat.contains(key);
}

XpSharedPtr<BbContents> PlDatabaseAccessor::findContents(const BbContentsKey& key) const
{
    XpSharedPtr<BbContents> found;
    m_flat.find(key, &found);
    return found;
}

XpSharedPtr<BbContentsVector> PlDatabaseAccessor::getAllContents() const
{
    DatabaseLock guard(m_flat);
    XpSharedPtr<BbContentsVector> all(new BbContentsVector());
    all->reserve(static_cast<size_t>(std::max(m_flat.count(), 0)));
    const XpSharedPtr<BbDatabaseViewIterator> it = m_flat.createIterator();
    while (it->hasNext())
        all->push_back(it->next());
    return all;
}

XpSharedPtr<BbContents> PlDatabaseAccessor::findById(int32_t id) const
{
    DatabaseLock guard(m_flat);
    const XpSharedPtr<BbDatabaseViewIterator> it = m_flat.createIterator();
    while (it->hasNext())
        if (XpSharedPtr<BbContents> contents = it->next(); contents && contents->getId() == id)
            return contents;
    return XpSharedPtr<BbContents>();
}

XpSharedPtr<BbDatabaseView> PlDatabaseAccessor::createFullView() const
{
    return XpSharedPtr<BbDatabaseView>(new BbContentsFlatFullView(&m_flat));
}

BbContentsKey PlDatabaseAccessor::makeKey(const XpString& path)
{
    return BbContentsKey(path);
}

BbContentsKey PlDatabaseAccessor::recordKeyOf(const XpString& path) const
{
    const BbContentsKey own = makeKey(path);
    if (m_flat.contains(own))
        return own;
    // Resolved outside the lock: the walk may wait on a slow disk.
    const FileMarks marks = marksOf(path);
    DatabaseLock guard(m_flat);
    return recordKeyOfFile(marks, path);
}

XpSharedPtr<BbContents> PlDatabaseAccessor::findRecordOf(const XpString& path) const
{
    const BbContentsKey key = recordKeyOf(path);
    return key.getPathCount() == 0 ? XpSharedPtr<BbContents>() : findContents(key);
}

PlDatabaseAccessor::FileMarks PlDatabaseAccessor::marksOf(const XpString& path)
{
    FileMarks marks;
    marks.resolved = XpFileOperation::ResolvePath(path).ToUtf8();
    XpFileIdentity identity;
    if (XpFileOperation::GetFileIdentity(path, &identity))
        marks.node = FileNode(identity.device, identity.node);
    return marks;
}

BbContentsKey PlDatabaseAccessor::recordKeyOfFile(const FileMarks& marks, const XpString& path) const
{
    if (const auto found = m_files.find(marks.resolved); found != m_files.end())
        return found->second;
    if (!marks.node)
        return BbContentsKey();
    const auto found = m_nodes.find(*marks.node);
    // The node noted may be an old one of the record's file, now another's.
    if (found == m_nodes.end() || !XpFileOperation::IsSameFile(getKeyPath(found->second), path))
        return BbContentsKey();
    return found->second;
}

void PlDatabaseAccessor::noteFile(const FileMarks& marks, const BbContentsKey& key)
{
    // The first record of a file stands for it.
    FileMarks noted;
    if (m_files.emplace(marks.resolved, key).second)
        noted.resolved = marks.resolved;
    if (marks.node && m_nodes.emplace(*marks.node, key).second)
        noted.node = marks.node;
    if (!noted.resolved.empty() || noted.node)
        m_marksOf[key] = noted;
}

void PlDatabaseAccessor::forgetFile(const BbContentsKey& key)
{
    const auto found = m_marksOf.find(key);
    if (found == m_marksOf.end())
        return;
    if (!found->second.resolved.empty())
        m_files.erase(found->second.resolved);
    if (found->second.node)
        m_nodes.erase(*found->second.node);
    m_marksOf.erase(found);
}

void PlDatabaseAccessor::noteFileAgain(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return;
    const BbContentsKey key = contents->getLocation();
    XpFileIdentity identity;
    if (!XpFileOperation::GetFileIdentity(getKeyPath(key), &identity))
        return;
    const FileNode node(identity.device, identity.node);
    DatabaseLock guard(m_flat);
    const auto marks = m_marksOf.find(key);
    if (marks == m_marksOf.end() || marks->second.node == node || !m_flat.contains(key))
        return;
    if (marks->second.node)
        m_nodes.erase(*marks->second.node);
    marks->second.node.reset();
    // (Another record holding the same file keeps it.)
    if (m_nodes.emplace(node, key).second)
        marks->second.node = node;
}

// --- Adding ---------------------------------------------------------------------------

// A file that can be opened and holds something: an empty file, or one
// that cannot be read, is refused like a file of an unknown type.
bool PlDatabaseAccessor::isReadableFile(const XpString& path)
{
    if (!XpFileOperation::FileExists(path))
        return false;
    XpFile file(path);
    if (file.Open(XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE) != XP_OK)
        return false;
    const int64_t size = file.GetSize();
    file.Close();
    return size > 0;
}

XpSharedPtr<BbContents> PlDatabaseAccessor::createContents(const XpString& path, int32_t id) const
{
    const int32_t type = fileTypeOfName(path);
    XpSharedPtr<BbContents> contents = makeContents(path);
    if (!contents)
        return contents;
    contents->setPathAndTypeAt(path, type, 0);
    contents->setId(id);
    return contents;
}

bool PlDatabaseAccessor::addContents(const BbContentsKey& key)
{
    DatabaseLock guard(m_flat);
    if (m_flat.contains(key))
        return true;
    if (!isValidKey(key))
        return false;
    const XpString path = getKeyPath(key);
    if (!XpFileOperation::FileExists(path) || !isAcceptedType(fileTypeOfName(path)) || !isReadableFile(path))
        return false;
    // The file under another of its paths is the record it has already.
    const FileMarks marks = marksOf(path);
    if (recordKeyOfFile(marks, path).getPathCount() != 0)
        return false;
    // A workspace file could not keep it: refused now, not lost at the save.
    if (!fitsWorkspace(path)) {
        m_tooLong.push_back(path);
        return false;
    }
    const XpSharedPtr<BbContents> contents = createContents(path, m_flat.allocateId());
    if (!contents)
        return false;
    m_flat.add(contents, nullptr);
    if (!m_flat.contains(key))
        return false;
    noteFile(marks, key);
    return true;
}

XpResult PlDatabaseAccessor::addContents(const XpString& path)
{
    return addContents(makeKey(path)) ? XP_OK : BB_E_BAD_REQUEST;
}

bool PlDatabaseAccessor::addItem(const XpString& path)
{
    BbContentsKey key = recordKeyOf(path);
    if (key.getPathCount() == 0)
        key = makeKey(path);
    if (!addContents(key) || enumerate(key, 0) != XP_OK)
        return false;
    ++m_count;
    return true;
}

bool PlDatabaseAccessor::addItemFromWorkspace(const XpString& path, const XpSharedPtr<BbContents>& loaded)
{
    const BbContentsKey key = makeKey(path);
    {
        DatabaseLock guard(m_flat);
        if (!loaded || m_flat.contains(key))
            return false;
        m_flat.noteId(loaded->getId());
        const XpSharedPtr<BbContents> contents = createContents(path, loaded->getId());
        if (!contents)
            return false;
        XpSharedPtr<BbContents> held;
        m_flat.add(contents, &held);
        if (!held)
            return false;
        held->copyFrom(*loaded);
        noteFile(marksOf(path), key);
    }
    if (enumerate(key, 0) != XP_OK)
        return false;
    ++m_count;
    return true;
}

bool PlDatabaseAccessor::importFiles(const XpString& folder, bool recursive, std::vector<XpString>* refused)
{
    std::vector<XpString> own;
    std::set<FolderIdentity> visited;
    return importFolder(folder, recursive, refused ? *refused : own, visited);
}

bool PlDatabaseAccessor::importFolder(const XpString& folder, bool recursive, std::vector<XpString>& refused,
                                      std::set<FolderIdentity>& visited)
{
    // A folder reached a second way (a mount inside the tree, a folder
    // given twice) is walked once.
    FolderIdentity identity;
    if (XpFileOperation::GetIdentity(folder, &identity.first, &identity.second) &&
        !visited.insert(identity).second)
        return false;

    // A write into the folder that was killed left its hidden temporary
    // behind; one a running writer holds stays.
    xpSweepAbandonedTemporaries(folder);
    XpDir dir(folder);
    if (dir.FindFirst(XP_DIR_ALL, XpString()) != XP_OK)
        return false;
    bool accepted = false;
    while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
        const XpString path = entry->GetPath();
        if (entry->IsDirectory()) {
            // Hidden folders are entered as well: the user chose the folder.
            if (recursive && importFolder(path, recursive, refused, visited))
                accepted = true;
            continue;
        }
        // A link to a folder comes as a file; it is not followed, since it
        // may lead back to a folder of this walk.
        if (entry->IsHidden() || XpFileOperation::FolderExists(path))
            continue;
        if (addItem(path)) {
            accepted = true;
        } else if (isAcceptedType(fileTypeOfName(path)) && fitsWorkspace(path)) {
            // Only a file named as a picture is told of: the folder's other
            // files (the workspace saved there, documents, notes) are the
            // user's own and passed over. (One whose path is too long is
            // told of by the importer.)
            refused.push_back(path);
        }
    }
    dir.FindClose();
    return accepted;
}

bool PlDatabaseAccessor::fitsWorkspace(const XpString& path)
{
    return path.GetLength() <= kPlwMaxPathUnits;
}

std::vector<XpString> PlDatabaseAccessor::takeRefusedLongPaths()
{
    std::vector<XpString> refused;
    refused.swap(m_tooLong);
    return refused;
}

void PlDatabaseAccessor::tellRefusedLongPaths(const std::vector<XpString>& paths)
{
    if (!paths.empty())
        showPlMessageBox(kPlBoxTypeImportWarning, plTextNamingFiles(paths, u"Warnings/Contents/ImportPathTooLong1",
                                                                    u"Warnings/Contents/ImportPathTooLong"));
}

std::vector<XpString> plOncePerFile(const std::vector<XpString>& paths)
{
    std::vector<XpString> once;
    std::set<std::string> seen;
    // Two paths of one existing file have its device and node; two of one
    // file away now, its resolved path.
    std::set<std::pair<uint64_t, uint64_t>> nodes;
    for (const XpString& path : paths) {
        if (!seen.insert(XpFileOperation::ResolvePath(path).ToUtf8()).second)
            continue;
        XpFileIdentity identity;
        if (XpFileOperation::GetFileIdentity(path, &identity) && !nodes.emplace(identity.device, identity.node).second)
            continue;
        once.push_back(path);
    }
    return once;
}

void PlDatabaseAccessor::tellRefusedFiles(const std::vector<XpString>& paths)
{
    if (!paths.empty())
        showPlMessageBox(kPlBoxTypeImportWarning,
                         plTextListingFiles(paths, u"Warnings/Contents/ImportUnknownFile1",
                                            u"Warnings/Contents/ImportUnknownFile", kPlNamedRefusedFiles));
}

void plTellUnreachableFiles(const std::vector<XpString>& paths)
{
    if (!paths.empty())
        showPlMessageBox(kPlBoxTypeUnreachable,
                         plTextListingFiles(paths, u"Warnings/Contents/Unreachable1", u"Warnings/Contents/Unreachable",
                                            kPlNamedRefusedFiles));
}

XpString plTextNamingFiles(const std::vector<XpString>& paths, const char16_t* one, const char16_t* several)
{
    XpString text;
    if (paths.empty())
        return text;
    const XpString first = xpGetDisplayText(XpFileOperation::GetFileName(paths.front()));
    if (paths.size() == 1)
        text.Format(getBrowserString(one).GetString(), first.GetString());
    else
        text.Format(getBrowserString(several).GetString(), int32_t(paths.size()), first.GetString());
    return text;
}

XpString plTextListingFiles(const std::vector<XpString>& paths, const char16_t* one, const char16_t* several,
                            size_t named)
{
    XpString text;
    if (paths.size() == 1)
        text.Format(getBrowserString(one).GetString(),
                    xpGetDisplayText(XpFileOperation::GetFileName(paths.front())).GetString());
    else if (!paths.empty())
        text.Format(getBrowserString(several).GetString(), plNamesOfFiles(paths, named).GetString());
    return text;
}

// --- Removing -------------------------------------------------------------------------

XpResult PlDatabaseAccessor::removeContents(const BbContentsKey& key)
{
    {
        DatabaseLock guard(m_flat);
        XpSharedPtr<BbContents> contents;
        if (!m_flat.find(key, &contents) || !m_flat.remove(key))
            return BB_E_FILE_NOT_FOUND;
        forgetFile(key);
        markRatingInWorkspaceOnly(key, false);
        postRemoved(XpSharedPtr<BbContentsVector>(new BbContentsVector{contents}));
    }
    if (m_editListener)
        m_editListener();
    return XP_OK;
}

XpResult PlDatabaseAccessor::removeContents(const XpSharedPtr<BbContentsVector>& records)
{
    XpResult last = XP_OK;
    if (!records)
        return last;
    for (const XpSharedPtr<BbContents>& contents : *records)
        if (const XpResult result = contents ? removeContents(contents->getLocation()) : BB_E_BAD_REQUEST;
            result != XP_OK)
            last = result;
    return last;
}

void PlDatabaseAccessor::removeAll()
{
    DatabaseLock guard(m_flat);
    const XpSharedPtr<BbContentsVector> all = getAllContents();
    m_flat.clear();
    m_files.clear();
    m_nodes.clear();
    m_marksOf.clear();
    {
        std::lock_guard<std::mutex> only(m_workspaceOnlyLock);
        m_ratingInWorkspaceOnly.clear();
    }
    if (!all->empty())
        postRemoved(XpSharedPtr<BbContentsVector>(new BbContentsVector(*all)));
}

void PlDatabaseAccessor::postRemoved(const XpSharedPtr<BbContentsVector>& records) const
{
    // Done: the browser takes the records off its view only then.
    if (BbContentsNotificationSender* sender = getSender())
        sender->post(std::make_unique<BbContentsNotification>(bbContentsRemoved, bbSubkindDone,
                                                              XpSharedPtr<BbContents>(), records, 0, BbContentsKey()));
}

void PlDatabaseAccessor::postDone(const XpSharedPtr<BbContents>& contents, int32_t code) const
{
    if (BbContentsNotificationSender* sender = getSender())
        sender->post(
            std::make_unique<BbContentsNotification>(bbCommandResult, bbSubkindDone, contents, code, BbContentsKey()));
}

// --- Reading and writing ------------------------------------------------------------------

XpResult PlDatabaseAccessor::readContents(const XpSharedPtr<BbContents>& contents, int32_t)
{
    if (!contents)
        return XP_OK;
    // A file that cannot be reached now (a drive not mounted, a folder
    // renamed, a file emptied while it is written) keeps what the workspace
    // knows of it, and is listed as one picture with the mark of a missing
    // file until it is back.
    const bool readable = isReadableFile(contents->getPath());
    if (!readable || readFileInformation(contents) != XP_OK) {
        if (contents->getVersionCount() < 1) {
            contents->setVersionCount(1);
            contents->setCurrentVersion(0);
        }
        contents->setVersionState(readable ? bbVersionFailed : bbVersionMissing, -1);
        return XP_OK;
    }
    readTagsKeepingRating(contents);
    noteFileAgain(contents);
    return XP_OK;
}

void PlDatabaseAccessor::takeFileFacts(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return;
    XpFile file(contents->getPath());
    if (file.Open(XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE) != XP_OK)
        return;
    const int64_t size = file.GetSize();
    XpDateTime created;
    XpDateTime modified;
    const bool dated = file.GetTimes(&created, &modified, nullptr) == XP_OK;
    file.Close();
    if (size >= 0)
        contents->setFileSize(uint32_t(uint64_t(size) & 0xFFFFFFFFu), uint32_t(uint64_t(size) >> 32));
    if (!dated)
        return;
    // A picture that tells no shooting date is dated by its file's
    // creation, as when it was read; a date the picture tells is its own,
    // whatever the file's dates are.
    if (contents->isDateTimeOriginalOfFile())
        contents->setDateTimeOriginalOfFile(created);
    contents->setCreationDate(created);
    contents->setModificationDate(modified);
}

void PlDatabaseAccessor::readTagsKeepingRating(const XpSharedPtr<BbContents>& contents)
{
    // A rating the workspace holds for a file that holds none (it has no
    // place for one, or it could not be written there) stays; a rating the
    // file holds is the file's.
    const int32_t kept = contents ? contents->getRating() : kBbRatingUnread;
    readTags(contents);
    if (!contents)
        return;
    bool onlyHere = false;
    if (kept != kBbRatingUnread) {
        if (contents->getRating() == kBbRatingUnread) {
            contents->setRating(kept);
            onlyHere = true;
        } else {
            // The tags leave a rating the file has no field for as it was:
            // the file itself tells whether it holds one.
            const XpSharedPtr<XpImageIo> io = xpCreateImageIo(static_cast<uint32_t>(contents->getFileType()));
            uint32_t stored = 0;
            onlyHere = !io || io->ReadRating(contents->getPath(), stored) != XP_OK || stored == 0;
        }
    }
    markRatingInWorkspaceOnly(contents->getLocation(), onlyHere);
}

void PlDatabaseAccessor::markRatingInWorkspaceOnly(const BbContentsKey& key, bool only)
{
    std::lock_guard<std::mutex> guard(m_workspaceOnlyLock);
    if (only)
        m_ratingInWorkspaceOnly.insert(key);
    else
        m_ratingInWorkspaceOnly.erase(key);
}

bool PlDatabaseAccessor::isRatingInWorkspaceOnly(const BbContents& contents) const
{
    const BbContentsKey key = contents.getLocation();
    std::lock_guard<std::mutex> guard(m_workspaceOnlyLock);
    return m_ratingInWorkspaceOnly.count(key) != 0;
}

XpResult PlDatabaseAccessor::setRating(const XpSharedPtr<BbContents>& contents, int32_t rating)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    // The workspace keeps the rating given, whatever the file answers: the
    // caller tells the user about a file that could not take it.
    contents->setRating(rating);
    const XpResult written = writeRating(*contents, storedRating(rating));
    // Marked before the tile is drawn again: "no rating" is held by every
    // file, whatever it answered.
    markRatingInWorkspaceOnly(contents->getLocation(), written != XP_OK && rating != kBbRatingUnread);
    // The file was written anew: its record takes its new size and dates,
    // so that a saved workspace holds what the disk does.
    takeFileFacts(contents);
    noteFileAgain(contents);
    postDone(contents, 0);
    if (m_editListener)
        m_editListener();
    return written;
}

XpResult PlDatabaseAccessor::writeRating(const BbContents& contents, uint32_t stored)
{
    const XpString path = contents.getPath();
    const XpSharedPtr<XpImageIo> io = xpCreateImageIo(static_cast<uint32_t>(contents.getFileType()));
    if (!io)
        return BB_E_FILE_NOT_SUPPORTED;
    const XpResult written = BbFileIo::mapResult(io->WriteRating(path, stored), path);
    // A file without a rating field already holds "no rating".
    if (written == BB_E_TAG_MISSING && stored == 0)
        return XP_OK;
    if (written != XP_OK)
        return written;
    // Some maker notes are left alone by the writer without a word: only a
    // rating read back from the file counts as written.
    uint32_t readBack = ~stored;
    if (io->ReadRating(path, readBack) != XP_OK || readBack != stored)
        return BB_E_TAG_MISSING;
    return XP_OK;
}

// --- Rating failures ---------------------------------------------------------------------

void PlRatingFailures::add(XpResult code, const XpString& path)
{
    if (code == XP_OK)
        return;
    const bool noField = code == BB_E_TAG_MISSING || code == BB_E_FILE_NOT_SUPPORTED;
    (noField ? m_noField : m_notWritten).push_back(path);
}

XpString plNamesOfFiles(const std::vector<XpString>& paths, size_t named, bool wholePaths)
{
    XpString names;
    for (size_t i = 0; i < paths.size() && i < named; ++i) {
        if (i > 0)
            names += u", ";
        names += u"\"";
        names += wholePaths ? xpGetDisplayPath(paths[i]) : xpGetDisplayText(XpFileOperation::GetFileName(paths[i]));
        names += u"\"";
    }
    if (paths.size() <= named)
        return names;
    XpString more;
    more.Format(getBrowserString(u"Errors/Contents/RatingMoreFiles").GetString(), names.GetString(),
                int32_t(paths.size() - named));
    return more;
}

XpString PlRatingFailures::text() const
{
    // The paths of the first few files, then how many more.
    constexpr size_t kNamed = 8;
    XpString text;
    if (m_noField.size() == 1) {
        const XpString& path = m_noField.front();
        XpString folder = XpFileOperation::GetFolder(path);
        if (folder.GetLength() > 1)
            XpFileOperation::RemoveTrailingSeparator(folder);
        text.Format(getBrowserString(u"Errors/Contents/RatingNoField1").GetString(),
                    xpGetDisplayText(XpFileOperation::GetFileName(path)).GetString(),
                    xpGetDisplayPath(folder).GetString());
    } else if (!m_noField.empty()) {
        text.Format(getBrowserString(u"Errors/Contents/RatingNoField").GetString(),
                    plNamesOfFiles(m_noField, kNamed, true).GetString());
    }
    if (m_notWritten.empty())
        return text;
    if (!text.IsEmpty())
        text += u" ";
    text += plTextListingFiles(m_notWritten, u"Errors/Contents/RatingNotWritten1", u"Errors/Contents/RatingNotWritten",
                               kNamed);
    return text;
}

void PlRatingFailures::report() const
{
    // A fact, not a question: said where it stops nothing, every time.
    sayPlNotice(kPlBoxTypeRatingError, text());
}

XpResult PlDatabaseAccessor::updateFile(const XpSharedPtr<BbContents>& contents, int32_t rotation)
{
    if (!contents)
        return BB_E_BAD_REQUEST;
    const XpResult result = BbFileIo::writeValue(contents->getPath(), rotation);
    if (result != XP_OK)
        return result;
    takeFileFacts(contents);
    noteFileAgain(contents);
    readTagsKeepingRating(contents);
    dropPictures(contents);
    if (const XpSharedPtr<vize_moriva::RawVersionPreviewList> previews = contents->getVersionPreviews())
        previews->rotateAll(rotation);
    postDone(contents, 0x401);
    return XP_OK;
}

void PlDatabaseAccessor::dropPictures(const XpSharedPtr<BbContents>& contents) const
{
    const XpSharedPtr<BbPixmapKeeper> keeper = contents ? contents->getPixmapKeeper() : XpSharedPtr<BbPixmapKeeper>();
    if (!keeper)
        return;
    const int32_t id = contents->getPictureKey();
    const int32_t versions = std::max(contents->getVersionCount(), 1);
    for (int32_t i = 0; i < versions; ++i) {
        const BbPixmapKeeper::Key key = BbPixmapKeeper::thumbnailKey(id, i);
        keeper->removeThumbnail(key);
        keeper->removeLargeImage(key);
        keeper->removeSpareImage(key);
    }
}

std::vector<int32_t> PlDatabaseAccessor::collectRoots()
{
    return {XP_FILE_TYPE_JPEG_NAME, XP_FILE_TYPE_JPEG, XP_FILE_TYPE_TIFF,
            XP_FILE_TYPE_QMT,       XP_FILE_TYPE_QM2,  XP_FILE_TYPE_VZK};
}

} // namespace pellora
