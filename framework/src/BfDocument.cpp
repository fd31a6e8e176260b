/*
 * Holds the state of an open document that several threads share: its preview, paths, file record,
 * reader, writer and RAW file. Readers and writers of the document bracket their work with the
 * access lock, which also counts the locks held by the calling thread so that waits serving
 * windows can be checked. Smaller locks guard the preview, the file record and the reader and
 * writer, while the RAW file pointer is set by atomic exchange. The file record remembers which
 * file the document belongs to, so that a later save can tell whether another one has taken its
 * place.
 */
#include "framework/BfDocument.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfApplication.h"
#include "framework/BfDocumentLockCheck.h"
#include "framework/BfDocumentPath.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoRaw.h"

#include "BfGuardedPointer.h"

// --- Image information ----------------------------------------------------------

BfImageInformation::BfImageInformation() = default;

BfImageInformation::~BfImageInformation() = default;

// An embedded profile outside the known spaces is named together with the shown space, with a
// stock text if the profile has no name. In every other case the name of the shown space is
// enough.
XpString BfImageInformation::colorSpaceName(int32_t shownSpace) const
{
    if (m_embeddedProfileSpace != XP_COLOR_SPACE_OTHER)
        return bfGetColorSpaceName(shownSpace);
    const XpString profile = m_embeddedProfileName.IsEmpty() ? bfGetString(u"Strings/ColorSpace/UnnamedProfile")
                                                             : m_embeddedProfileName;
    return bfFormatString(u"Strings/ColorSpace/ConvertedProfile", profile, bfGetColorSpaceName(shownSpace));
}

// --- Selection ----------------------------------------------------------------

void BfImageSelection::set(int32_t imageIndex, const XpRect& rect)
{
    m_active = true;
    m_rect = rect;
    m_imageIndex = imageIndex;
}

// The rectangle keeps its old value, so it means something only while the selection is active.
void BfImageSelection::clear()
{
    m_active = false;
    m_imageIndex = kNoImage;
}

// --- Document -----------------------------------------------------------------

BfDocument::BfDocument(int32_t kind) : m_kind(kind)
{
    m_versions.setDocument(this);
}

BfDocument::~BfDocument()
{
    // The engine's pixmaps may view planes of the RAW file: they go first,
    // then the file, then the rest of the document.
    for (BfImage& image : m_images)
        image.clearLevels();
    delete m_rawFile.exchange(nullptr);
    // The image's buffers went back to the system at once; its tiles, rows
    // and tables were freed into the allocator on many threads, which would
    // keep them: a closed document's memory goes back to the system.
    xpReleaseFreeMemory();
}

// The caller shares ownership, so the pixmap it received stays valid even if the document releases
// or replaces its preview meanwhile.
std::shared_ptr<const XpPixmapBgra> BfDocument::embeddedPreview() const
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    return m_embeddedPreview;
}

void BfDocument::setEmbeddedPreview(std::shared_ptr<const XpPixmapBgra> preview)
{
    // Set once and not lowered here: after a release the document still knows that it had a
    // preview.
    if (preview)
        m_hadEmbeddedPreview.store(true, std::memory_order_release);
    // Declared before the guard and so destroyed after it: if this was the last reference, the old
    // pixmap is freed with the lock already released.
    std::shared_ptr<const XpPixmapBgra> previous;
    std::lock_guard<std::mutex> guard(m_previewLock);
    previous.swap(m_embeddedPreview);
    m_embeddedPreview = std::move(preview);
}

void BfDocument::releaseEmbeddedPreview() { setEmbeddedPreview(nullptr); }

namespace {

// Counts over all documents, per thread: a read lock on one document and a write lock on another
// make 2. A lock must therefore be released on the thread that took it, or both threads' counts go
// wrong.
thread_local int32_t t_documentLocks = 0;

void reportLockedWait(const char* where, int32_t locksHeld)
{
    std::fprintf(stderr, "a wait that serves windows (%s) was entered holding %d document lock(s)\n",
                 where ? where : "?", static_cast<int>(locksHeld));
}

std::atomic<BfLockedWaitHandler> g_lockedWaitHandler{&reportLockedWait};

} // namespace

int32_t bfDocumentLocksHeld()
{
    return t_documentLocks;
}

// Returns the handler that was in force, so that a caller can put it back; null restores the
// reporting to stderr, so there is always a handler to call.
BfLockedWaitHandler bfSetLockedWaitHandler(BfLockedWaitHandler handler)
{
    return g_lockedWaitHandler.exchange(handler ? handler : &reportLockedWait);
}

// Only reports and returns false; it neither releases the locks nor prevents the wait, which is
// left to the caller.
bool bfCheckNoDocumentLock(const char* where)
{
    if (t_documentLocks == 0)
        return true;
    g_lockedWaitHandler.load()(where, t_documentLocks);
    return false;
}

void BfDocument::lockRead()
{
    m_accessLock.TimedLockShared(XP_INFINITE);
    ++t_documentLocks;
}

void BfDocument::unlockRead()
{
    --t_documentLocks;
    m_accessLock.Unlock();
}

void BfDocument::lockWrite()
{
    m_accessLock.Lock();
    ++t_documentLocks;
}

void BfDocument::unlockWrite()
{
    --t_documentLocks;
    m_accessLock.Unlock();
}

void BfDocument::setPath(const XpString& path)
{
    m_readPath = path;
    m_filePath = path;
    m_writePath = path;
    m_fileName = XpFileOperation::GetLastComponent(path);
}

// Redirects reading and writing but leaves m_filePath and m_fileName alone, so the document keeps
// the name and the extension it was given by setPath.
void BfDocument::setReadPath(const XpString& path)
{
    m_readPath = path;
    m_writePath = path;
}

namespace {

// The picture of the RAW file at path while it is the file identified.
bool pictureOf(const XpString& path, const XpFileIdentity& identity, XpRawPicture& picture)
{
    XpFileIdentity read;
    return XpImageIoQMT_RAW().ReadPicture(path, picture, read) == XP_OK && read == identity;
}

} // namespace

void BfDocument::setFileRecord(const XpString& path, const XpFileIdentity& identity)
{
    XpRawPicture picture;
    // The file is read before the lock is taken, so that other users of the record do not wait for
    // the disk. Documents of another kind get no picture, which makes takeRewrittenFile refuse
    // them.
    const bool hasPicture = m_kind == kKindRaw && pictureOf(path, identity, picture);
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_hasRecord = true;
    m_recordPath = path;
    m_recordIdentity = identity;
    m_hasPicture = hasPicture;
    m_recordPicture = picture;
}

// Accepts a file that was rewritten in place without a change to its image. Device, node, size and
// picture must match the record; the rest of the identity may differ and is then recorded anew.
// With a different size, for instance, the answer is false and the record stays as it was.
bool BfDocument::takeRewrittenFile(const XpString& path)
{
    XpFileIdentity recorded;
    XpRawPicture picture;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        if (!m_hasRecord || !m_hasPicture || !bfSameDocumentPath(m_recordPath, path))
            return false;
        recorded = m_recordIdentity;
        picture = m_recordPicture;
    }
    // The comparison works on copies because the lock is not held during the read; the record must
    // be checked again before it is updated.
    XpFileIdentity now;
    XpRawPicture shown;
    if (XpImageIoQMT_RAW().ReadPicture(path, shown, now) != XP_OK || now.device != recorded.device ||
        now.node != recorded.node || now.size != recorded.size || !(shown == picture))
        return false;
    std::lock_guard<std::mutex> guard(m_recordLock);
    // Recorded anew meanwhile (a save that ended): that record stands.
    if (!(m_recordIdentity == recorded) || !bfSameDocumentPath(m_recordPath, path))
        return false;
    m_recordIdentity = now;
    return true;
}

void BfDocument::setCaptureDate(const XpStringA& date)
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_captureDate = date;
}

bool BfDocument::recordedCaptureDate(XpStringA& date) const
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    if (!m_hasRecord)
        return false;
    date = m_captureDate;
    return true;
}

// True only if the record covers this path and the file there now has another identity. Without a
// record, or for another path, nothing can be compared and the answer is false.
bool BfDocument::recordedFileChanged(const XpString& path) const
{
    XpFileIdentity recorded;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        if (!m_hasRecord || !bfSameDocumentPath(m_recordPath, path))
            return false;
        recorded = m_recordIdentity;
    }
    // A file that is gone is not another file: the write then fails on its
    // own or makes the file anew.
    XpFileIdentity now;
    return XpFileOperation::GetFileIdentity(path, &now) && !(now == recorded);
}

bool BfDocument::recordsFile(const XpString& path) const
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    return m_hasRecord && bfSameDocumentPath(m_recordPath, path);
}

bool BfDocument::recordedIdentity(const XpString& path, XpFileIdentity& identity) const
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    if (!m_hasRecord || !bfSameDocumentPath(m_recordPath, path))
        return false;
    identity = m_recordIdentity;
    return true;
}

void BfDocument::markFileReplaced()
{
    m_fileReplaced.store(true, std::memory_order_release);
}

// Decided by the extension of m_filePath, in any case of letters, and not by the path last set for
// writing.
bool BfDocument::requiresRawConversionOnSave() const
{
    const XpString extension = XpFileOperation::GetExtension(m_filePath);
    return extension.CompareNoCase(u".QMT") == 0 || extension.CompareNoCase(u".QM2") == 0 ||
           xpNeedsVzkConversion(m_filePath);
}

void BfDocument::setReader(const XpSharedPtr<BfDocumentReader>& reader)
{
    bfReplaceGuarded(m_transactionLock, m_reader, reader);
}

XpSharedPtr<BfDocumentReader> BfDocument::reader() const
{
    return bfCopyGuarded(m_transactionLock, m_reader);
}

void BfDocument::setWriter(const XpSharedPtr<BfDocumentWriter>& writer)
{
    bfReplaceGuarded(m_transactionLock, m_writer, writer);
}

XpSharedPtr<BfDocumentWriter> BfDocument::writer() const
{
    return bfCopyGuarded(m_transactionLock, m_writer);
}

// Takes ownership whatever the outcome: a file that is refused, because the document is not RAW or
// already has one, is deleted here. After false the caller must not use the pointer again.
bool BfDocument::setRawFile(RawImageFile* file)
{
    RawImageFile* expected = nullptr;
    if (file && m_kind == kKindRaw &&
        m_rawFile.compare_exchange_strong(expected, file, std::memory_order_acq_rel))
        return true;
    delete file;
    return false;
}

// The document owns the returned file and deletes it in its destructor. Null means that the
// document is not RAW or that memory ran out.
RawImageFile* BfDocument::rawFile()
{
    if (m_kind != kKindRaw)
        return nullptr;
    if (RawImageFile* file = m_rawFile.load(std::memory_order_acquire))
        return file;
    // Normally made once, by the reader under the exclusive lock; should two
    // threads race here anyway, the first file stored wins and the other is
    // deleted unused.
    RawImageFile* made = new (std::nothrow) RawImageFile();
    if (!made)
        return nullptr;
    RawImageFile* expected = nullptr;
    if (m_rawFile.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    delete made;
    // The failed exchange has put the winner's pointer into expected, so both threads return the
    // same file.
    return expected;
}
