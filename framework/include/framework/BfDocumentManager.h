#pragma once
// BfDocumentManager: the converter's list of open documents, the current one
// (whose window is active) at its front.
//
// It decides a file's document kind by its extension, creates documents with
// their reader, opens a file as a document (a ".VZK" file of the one camera
// model that needs it is first converted into a temporary ".QM2" file, which
// the document then reads), finds an open document by path, estimates the
// memory the open documents take, and asks for RAW documents to be
// developed again when an engine switch of the configuration changes. The
// application object owns one for the program's lifetime.
//
// The documents are held through shared pointers; removing one only drops
// the list's reference and its reader and writer.
//
// Threads: the user-interface thread and the batch thread both open, find
// and close documents through it, so the list is guarded by the manager's
// own lock. No call runs the conversion, a prompt or the redevelop handler
// with that lock held.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/IBfNotificationObserver.h"
#include "framework/IBfVzkConversion.h"

class BfDocument;
class BfDocumentReader;

class BfDocumentManager : public IBfNotificationObserver {
public:
    enum Kind : int32_t { kNotSupported = 0, kRaw = 1, kJpeg = 2, kTiff = 3 };

    // Makes the conversion of a ".VZK" file; may answer null.
    using VzkConversionFactory = std::function<std::unique_ptr<IBfVzkConversion>()>;
    // Develops one RAW document again with the engine's current settings.
    using RedevelopHandler = std::function<void(const XpSharedPtr<BfDocument>&)>;
    // Called while a ".VZK" file is converted, before the opening waits for
    // the conversion (the shell shows its progress window there).
    using BeforeConversion = std::function<void()>;

    // An empty list; no conversion program (a file that needs it fails to
    // open with 0x8000) and no redevelop handler.
    BfDocumentManager();
    // Releases every document reference.
    ~BfDocumentManager() override;
    BfDocumentManager(const BfDocumentManager&) = delete;
    BfDocumentManager& operator=(const BfDocumentManager&) = delete;

    // Takes nothing: documents hear of their news through their views.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // The kind of a file by the extension of its last component, compared
    // without regard to case: ".QMT", ".QM2", ".VZK" RAW; ".JPG", ".JPE",
    // ".JPEG" JPEG; ".TIF", ".TIFF" TIFF; anything else 0.
    static int32_t documentKindOf(const XpString& path);
    // The path with its extension replaced by that of an export type: 1
    // ".VZK", 2 ".JPG", 3 ".TIF"; no extension for any other type.
    static XpString outputPath(const XpString& path, int32_t exportType);
    // The path a file of the export type is written under: unchanged when
    // its extension is one of the type's (".JPG", ".jpeg", ".tiff"; for
    // type 1 only ".VZK"); another picture type's extension replaced by the
    // type's, lower-case when it was typed so ("x.tif" → "x.jpg", "x.QMT" →
    // "x.VZK"); the type's extension added to any other name ("x" →
    // "x.JPG", "trip.2024" → "trip.2024.JPG"). Any other type: unchanged.
    static XpString pathForType(const XpString& path, int32_t exportType);
    // A new reader of the kind's class; empty for any other kind.
    static XpSharedPtr<BfDocumentReader> createReader(int32_t kind);

    // A new document of kind 1 to 3 with its reader (named path, when one is
    // given), listed at the front or
    // at the back; empty (and nothing listed) for any other kind.
    XpSharedPtr<BfDocument> createDocument(int32_t kind, bool atFront, const XpString& path = XpString());
    // Drops a listed document, with its reader and writer; false when it is
    // not listed.
    bool removeDocument(const XpSharedPtr<BfDocument>& document);
    // Creates and lists the document of a file (see the header comment).
    // result is set to 0, or to the failure of a ".VZK" conversion, which is
    // reported to the user (error prompt of operation 10002, waited for
    // when waitOnError) before the document is removed again and its
    // temporary file deleted. Empty for an unsupported file (result 0) and
    // after a failed conversion. result may be null.
    XpSharedPtr<BfDocument> openDocument(const XpString& path, bool atFront, const BeforeConversion& beforeConversion,
                                         XpResult* result, bool waitOnError);

    // The first document that is the file the path names, however the
    // path reaches it (bfSameDocumentPath: a link, "..", a relative path);
    // empty when none.
    XpSharedPtr<BfDocument> findDocument(const XpString& path) const;
    // The front document; empty when none is open.
    XpSharedPtr<BfDocument> currentDocument() const;
    // Moves a listed document to the front; anything else changes nothing.
    void makeCurrent(const XpSharedPtr<BfDocument>& document);
    int32_t documentCount() const;
    // The document at a position of the list; empty past its end.
    XpSharedPtr<BfDocument> documentAt(int32_t index) const;

    // The memory the open documents take, in units of 1,024 bytes: per RAW
    // document its image area's width x height x 28 (with the memory cache)
    // or x 20 (without), shifted right by 10; 48,000 per JPEG or TIFF.
    // The first form reads "UseMemoryCache" from the application's
    // configuration (on without an application).
    uint64_t estimatedMemoryUse() const;
    uint64_t estimatedMemoryUse(bool useMemoryCache) const;

    // Hands every listed RAW document to the redevelop handler.
    void refreshRawDocuments();

    // The document controller installs how a RAW document is developed
    // again; the program installs the conversion of ".VZK" files.
    void setRedevelopHandler(RedevelopHandler handler);
    void setVzkConversionFactory(VzkConversionFactory factory);

private:
    // The conversion step of openDocument; 0 or the failure.
    XpResult convertVzk(const XpSharedPtr<BfDocument>& document, const BeforeConversion& beforeConversion);

    mutable std::mutex m_lock; // guards every member below
    std::list<XpSharedPtr<BfDocument>> m_documents;
    RedevelopHandler m_redevelop;
    VzkConversionFactory m_makeVzkConversion;
};
