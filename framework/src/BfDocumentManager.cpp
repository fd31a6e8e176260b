/*
 * Keeps the list of open documents, whose front entry is the current one, and derives document
 * kinds and output names from file extensions. Opening a file makes its path absolute, chooses the
 * kind, lists a document with a matching reader and, for files that need it, runs an external
 * conversion first; if that fails, the user is told and the document is removed again. One mutex
 * guards the list and the two installed callbacks. The callbacks are copied under it and called
 * after it is released, so they may call back into the manager.
 */
#include "framework/BfDocumentManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "imaging/XpImageIoRaw.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentPath.h"
#include "framework/BfDocumentReaderJPEG.h"
#include "framework/BfDocumentReaderQMT.h"
#include "framework/BfDocumentReaderTIFF.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"

namespace {

struct ExtensionKind {
    const char16_t* extension;
    int32_t kind;
};

// Entries include the dot and are compared without regard to case, so ".jpeg" finds kJpeg. A new
// kind listed here also needs a reader in createReader and a place in the range createDocument
// accepts.
constexpr ExtensionKind kKinds[] = {
    {u".QMT", BfDocumentManager::kRaw},  {u".QM2", BfDocumentManager::kRaw},  {u".VZK", BfDocumentManager::kRaw},
    {u".JPG", BfDocumentManager::kJpeg}, {u".JPE", BfDocumentManager::kJpeg}, {u".JPEG", BfDocumentManager::kJpeg},
    {u".TIF", BfDocumentManager::kTiff}, {u".TIFF", BfDocumentManager::kTiff},
};

// Indexed by export type minus one, so the order must follow the type numbers 1 to 3. pathForType
// also relies on the first entry being the raw one.
const char16_t* const kOutputExtensions[] = {u".VZK", u".JPG", u".TIF"};

// Whether the text has letters and none of them upper-case.
bool isLowerCase(const XpString& text)
{
    bool letters = false;
    for (const char16_t c : text.GetView()) {
        if (c >= u'A' && c <= u'Z')
            return false;
        letters = letters || (c >= u'a' && c <= u'z');
    }
    // A text of dots and digits alone gives false, so pathForType then uses the upper-case
    // extension.
    return letters;
}

// Changes the letters A to Z only, independent of any locale. The text must end with a zero
// character.
XpString lowerCase(const char16_t* text)
{
    XpString out;
    for (; *text; ++text)
        out += *text >= u'A' && *text <= u'Z' ? char16_t(*text - u'A' + u'a') : *text;
    return out;
}

// What a JPEG or TIFF document takes, in units of 1,024 bytes.
constexpr uint64_t kRgbDocumentMemory = 48000;

} // namespace

BfDocumentManager::BfDocumentManager() = default;

BfDocumentManager::~BfDocumentManager() = default;

bool BfDocumentManager::notify(XpSharedPtr<BfNotification>)
{
    // Every notification is answered with false, and its content is not looked at.
    return false;
}

int32_t BfDocumentManager::documentKindOf(const XpString& path)
{
    // Reduced to the last component first, so that a dot in a folder's name is not taken for the
    // file's extension.
    const XpString extension = XpFileOperation::GetExtension(XpFileOperation::GetLastComponent(path));
    if (extension.IsEmpty())
        return kNotSupported;
    for (const ExtensionKind& entry : kKinds) {
        if (extension.CompareNoCase(entry.extension) == 0)
            return entry.kind;
    }
    return kNotSupported;
}

// Swaps the extension without looking at the old one: "a/b.jpg" with type 3 gives "a/b.TIF". A
// type outside 1 to 3 adds nothing, and the path comes back without its extension.
XpString BfDocumentManager::outputPath(const XpString& path, int32_t exportType)
{
    XpString folder;
    XpString title;
    XpFileOperation::SplitPath(path, &folder, &title, nullptr);
    if (exportType >= 1 && exportType <= 3)
        title += kOutputExtensions[exportType - 1];
    return folder + title;
}

// Makes a typed name fit the export type while keeping what the user wrote where possible. For
// type 3, "x.tiff" stays, "x.jpg" becomes "x.tif", "x.Jpg" becomes "x.TIF" and "x.v2" becomes
// "x.v2.TIF".
XpString BfDocumentManager::pathForType(const XpString& path, int32_t exportType)
{
    if (exportType < 1 || exportType > 3 || path.IsEmpty())
        return path;
    const int32_t kind = documentKindOf(path);
    const XpString extension = XpFileOperation::GetExtension(XpFileOperation::GetLastComponent(path));
    // Raw output accepts .VZK only, although .QMT and .QM2 are raw kinds too, so "x.QMT" becomes
    // "x.VZK". For JPEG and TIFF each listed spelling of the kind fits.
    const bool fits = exportType == BfExportParameters::kTypeRaw
                          ? extension.CompareNoCase(kOutputExtensions[0]) == 0
                          : kind == (exportType == BfExportParameters::kTypeJpeg ? kJpeg : kTiff);
    if (fits)
        return path;
    const char16_t* wanted = kOutputExtensions[exportType - 1];
    // A picture's extension of another type is replaced, in the case it
    // was typed in; anything else is part of the name.
    if (kind != kNotSupported) {
        XpString folder;
        XpString title;
        XpFileOperation::SplitPath(path, &folder, &title, nullptr);
        return folder + title + (isLowerCase(extension) ? lowerCase(wanted) : XpString(wanted));
    }
    XpString named = path;
    // Trailing dots go first, so "name." becomes "name.TIF" and not "name..TIF".
    while (named.GetLength() > 0 && named[named.GetLength() - 1] == u'.')
        named = named.Left(named.GetLength() - 1);
    return named + wanted;
}

XpSharedPtr<BfDocumentReader> BfDocumentManager::createReader(int32_t kind)
{
    switch (kind) {
    case kRaw:
        return XpSharedPtr<BfDocumentReader>(new BfDocumentReaderQMT);
    case kJpeg:
        return XpSharedPtr<BfDocumentReader>(new BfDocumentReaderJPEG);
    case kTiff:
        return XpSharedPtr<BfDocumentReader>(new BfDocumentReaderTIFF);
    default:
        return XpSharedPtr<BfDocumentReader>();
    }
}

XpSharedPtr<BfDocument> BfDocumentManager::createDocument(int32_t kind, bool atFront, const XpString& path)
{
    // Rejected before anything is built or listed; openDocument passes the resulting empty pointer
    // on to its caller.
    if (kind < kRaw || kind > kTiff)
        return XpSharedPtr<BfDocument>();
    XpSharedPtr<BfDocument> document(new BfDocument(kind));
    document->setReader(createReader(kind));
    // Named before it is listed: other threads look documents up by path.
    if (!path.IsEmpty())
        document->setPath(path);
    // Taken only for the insertion: until then no other thread can reach the new document.
    std::lock_guard<std::mutex> guard(m_lock);
    if (atFront)
        m_documents.push_front(document);
    else
        m_documents.push_back(document);
    return document;
}

// Returns false when the document is not listed, so a second removal does nothing to its reader or
// writer.
bool BfDocumentManager::removeDocument(const XpSharedPtr<BfDocument>& document)
{
    XpSharedPtr<BfDocument> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = std::find(m_documents.begin(), m_documents.end(), document);
        if (found == m_documents.end())
            return false;
        removed = *found;
        m_documents.erase(found);
    }
    // Outside the lock: the reader or writer may be the last holder of
    // something that takes time to let go.
    removed->setReader(XpSharedPtr<BfDocumentReader>());
    removed->setWriter(XpSharedPtr<BfDocumentWriter>());
    return true;
}

// Returns a listed document, or an empty pointer. For an unsupported extension the pointer is
// empty while *result stays XP_OK, so callers must test the pointer as well.
XpSharedPtr<BfDocument> BfDocumentManager::openDocument(const XpString& given, bool atFront,
                                                        const BeforeConversion& beforeConversion, XpResult* result,
                                                        bool waitOnError)
{
    if (result)
        *result = XP_OK;
    // Whatever way the path came, the document holds it one way: absolute,
    // so that it names the same file after the working folder changed.
    const XpString path = XpFileOperation::MakeAbsolute(given);
    const XpSharedPtr<BfDocument> document = createDocument(documentKindOf(path), atFront, path);
    if (!document)
        return document;
    // A save or export into this folder that was killed left its hidden
    // temporary behind; one a running writer holds stays.
    xpSweepAbandonedTemporaries(XpFileOperation::GetFolder(path));
    if (!xpNeedsVzkConversion(path))
        return document;

    // The document is already listed while the conversion runs, so findDocument can return it
    // before its readable file exists.
    XpResult failure = convertVzk(document, beforeConversion);
    if (failure == XP_OK)
        return document;

    // The file is missing or the program could not run: the user is told
    // no more than that the file could not be opened.
    if (failure == XP_E_FILE_NOT_FOUND || failure == XP_E_SYNC_SYSTEM)
        failure = XP_E_FAIL;
    XpSharedPtr<BfNotificationError> error(
        new BfNotificationError(document, static_cast<bfNotificationCode>(bfOperationDocumentRead),
                                XpSharedPtr<BfObject>()));
    error->setMessage(bfGetFileErrorString(failure, document->fileName(), false));
    bfPostNotification(error);
    if (waitOnError)
        error->waitForResult(-1);
    // Removed only after the error was posted and, if asked for, answered, since the notification
    // refers to this document.
    removeDocument(document);
    // The caller gets the reduced code as well: a missing file arrives as XP_E_FAIL.
    if (result)
        *result = failure;
    return XpSharedPtr<BfDocument>();
}

XpResult BfDocumentManager::convertVzk(const XpSharedPtr<BfDocument>& document,
                                       const BeforeConversion& beforeConversion)
{
    VzkConversionFactory make;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied so that the factory runs without the lock; the mutex is not recursive, and a
        // factory calling back into the manager would otherwise deadlock.
        make = m_makeVzkConversion;
    }
    // Without the maker's program nothing can convert the file.
    std::unique_ptr<IBfVzkConversion> conversion = make ? make() : nullptr;
    if (!conversion)
        return XP_E_FAIL;

    XpString temporary;
    const XpResult started = conversion->start(document->filePath(), temporary);
    // A failed start returns before the callback is run and before the read path is set.
    if (started != XP_OK)
        return started;
    // Called between start and wait, so the caller can act while the conversion is running but
    // only once it has really begun.
    if (beforeConversion)
        beforeConversion();
    const XpResult converted = conversion->wait();
    // From here the document reads from the converted file while filePath still names the
    // original. After a failure the temporary is deleted below and openDocument drops the
    // document.
    document->setReadPath(temporary);
    if (converted != XP_OK && !temporary.IsEmpty())
        XpFileOperation::DeleteFile(temporary, false);
    return converted;
}

XpSharedPtr<BfDocument> BfDocumentManager::findDocument(const XpString& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const XpSharedPtr<BfDocument>& document : m_documents) {
        if (bfSameDocumentPath(document->filePath(), path))
            return document;
    }
    return XpSharedPtr<BfDocument>();
}

XpSharedPtr<BfDocument> BfDocumentManager::currentDocument() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_documents.empty() ? XpSharedPtr<BfDocument>() : m_documents.front();
}

void BfDocumentManager::makeCurrent(const XpSharedPtr<BfDocument>& document)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = std::find(m_documents.begin(), m_documents.end(), document);
    // Splicing relinks the entry without copying it and keeps the order of the others. An unlisted
    // document, or one already in front, changes nothing.
    if (found != m_documents.end() && found != m_documents.begin())
        m_documents.splice(m_documents.begin(), m_documents, found);
}

int32_t BfDocumentManager::documentCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int32_t>(m_documents.size());
}

XpSharedPtr<BfDocument> BfDocumentManager::documentAt(int32_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The count may have changed since documentCount was asked, so an index past the end gives an
    // empty pointer. Indexes follow the current order, which makeCurrent alters.
    if (index < 0 || static_cast<size_t>(index) >= m_documents.size())
        return XpSharedPtr<BfDocument>();
    return *std::next(m_documents.begin(), index);
}

uint64_t BfDocumentManager::estimatedMemoryUse() const
{
    // Without an application or a configuration the cache counts as used, which gives the larger
    // estimate.
    bool useMemoryCache = true;
    if (BfApplication* application = bfApplication()) {
        if (const BfConfiguration* configuration = application->getConfiguration())
            useMemoryCache = configuration->getUseMemoryCache();
    }
    return estimatedMemoryUse(useMemoryCache);
}

uint64_t BfDocumentManager::estimatedMemoryUse(bool useMemoryCache) const
{
    const uint64_t bytesPerPixel = useMemoryCache ? 28 : 20;
    uint64_t total = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const XpSharedPtr<BfDocument>& document : m_documents) {
        if (document->kind() == kRaw) {
            // 64-bit, so that no image size wraps the estimate to a small one.
            const XpRect& area = document->imageInformation().imageArea();
            // Subtracted in 64 bits and held at zero, so an inverted area counts as empty instead
            // of turning into a huge unsigned size.
            const uint64_t width = static_cast<uint64_t>(std::max<int64_t>(0, int64_t{area.right} - area.left));
            const uint64_t height = static_cast<uint64_t>(std::max<int64_t>(0, int64_t{area.bottom} - area.top));
            // The shift turns bytes into units of 1,024. A raw image of 6000 by 4000 takes 656250
            // units with the memory cache and 468750 without.
            total += (width * height * bytesPerPixel) >> 10;
        } else {
            total += kRgbDocumentMemory;
        }
    }
    return total;
}

void BfDocumentManager::refreshRawDocuments()
{
    RedevelopHandler redevelop;
    // Copies of the pointers keep each document alive through the calls below, even if it is
    // removed from the list meanwhile. The handler runs without the lock and may use the manager.
    std::vector<XpSharedPtr<BfDocument>> raw;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        redevelop = m_redevelop;
        for (const XpSharedPtr<BfDocument>& document : m_documents) {
            if (document->kind() == kRaw)
                raw.push_back(document);
        }
    }
    if (!redevelop)
        return;
    for (const XpSharedPtr<BfDocument>& document : raw)
        redevelop(document);
}

void BfDocumentManager::setRedevelopHandler(RedevelopHandler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A refresh already under way keeps the handler it copied; an empty handler turns
    // refreshRawDocuments into a no-op.
    m_redevelop = std::move(handler);
}

void BfDocumentManager::setVzkConversionFactory(VzkConversionFactory factory)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Takes effect with the next conversion. With an empty factory convertVzk returns XP_E_FAIL,
    // so files needing a conversion cannot be opened.
    m_makeVzkConversion = std::move(factory);
}
