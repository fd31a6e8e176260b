#include "framework/BfDocument.h"

#include <new>

#include "base/XpFileOperation.h"
#include "engine/RawImageFile.h"
#include "imaging/XpImageIoRaw.h"

namespace {

// The new pointer is taken before the old one is let go, and the old one is
// let go outside the lock (its object may be deleted then).
template <class T>
void replaceGuarded(std::mutex& lock, XpSharedPtr<T>& slot, const XpSharedPtr<T>& value)
{
    XpSharedPtr<T> old = value;
    {
        std::lock_guard<std::mutex> guard(lock);
        slot.swap(old);
    }
}

template <class T>
XpSharedPtr<T> copyGuarded(std::mutex& lock, const XpSharedPtr<T>& slot)
{
    std::lock_guard<std::mutex> guard(lock);
    return slot;
}

} // namespace

// --- Image information ----------------------------------------------------------

BfImageInformation::BfImageInformation() = default;

BfImageInformation::~BfImageInformation() = default;

// --- Selection ----------------------------------------------------------------

void BfImageSelection::set(int32_t imageIndex, const XpRect& rect)
{
    m_active = true;
    m_rect = rect;
    m_imageIndex = imageIndex;
}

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
    // The engine's file is closed and deleted before the rest of the
    // document.
    delete m_rawFile.exchange(nullptr);
}

void BfDocument::lockRead()
{
    m_accessLock.TimedLockShared(XP_INFINITE);
}

void BfDocument::unlockRead()
{
    m_accessLock.Unlock();
}

void BfDocument::lockWrite()
{
    m_accessLock.Lock();
}

void BfDocument::unlockWrite()
{
    m_accessLock.Unlock();
}

void BfDocument::setPath(const XpString& path)
{
    m_readPath = path;
    m_filePath = path;
    m_writePath = path;
    m_fileName = XpFileOperation::GetLastComponent(path);
}

void BfDocument::setReadPath(const XpString& path)
{
    m_readPath = path;
    m_writePath = path;
}

bool BfDocument::requiresRawConversionOnSave() const
{
    const XpString extension = XpFileOperation::GetExtension(m_filePath);
    return extension.CompareNoCase(u".QMT") == 0 || extension.CompareNoCase(u".QM2") == 0 ||
           xpNeedsVzkConversion(m_filePath);
}

void BfDocument::setReader(const XpSharedPtr<BfDocumentReader>& reader)
{
    replaceGuarded(m_transactionLock, m_reader, reader);
}

XpSharedPtr<BfDocumentReader> BfDocument::reader() const
{
    return copyGuarded(m_transactionLock, m_reader);
}

void BfDocument::setWriter(const XpSharedPtr<BfDocumentWriter>& writer)
{
    replaceGuarded(m_transactionLock, m_writer, writer);
}

XpSharedPtr<BfDocumentWriter> BfDocument::writer() const
{
    return copyGuarded(m_transactionLock, m_writer);
}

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
    return expected;
}
