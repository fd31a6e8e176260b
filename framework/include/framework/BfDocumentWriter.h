#pragma once
// BfDocumentWriter: saves one document into one file on a thread of its
// own: as JPEG or TIFF from a full-size development of image slot 0
// (BfDocumentWriterJPEG, BfDocumentWriterTIFF), or, for a RAW document, by
// writing its versions, orientation and capture date back into the RAW
// container (BfDocumentWriterQMT).
//
// Two layers: the writer is the transaction object the document and the
// progress dialogs see (cancel, isCancelled, isFinished, the result left by
// finish); its implementation (BfDocumentWriterImpl) owns the thread,
// observes the bus for cancel requests and is the image writers' progress
// callback.
//
// The document controller makes a writer per save, withdraws the document's
// conversions, hands it to the document (BfDocument::setWriter) and starts
// it. The writing thread then:
//   1. refuses (0x8111) a RAW write whose document's file is no longer the
//      file the document read or last wrote (another picture copied over
//      it, of the same second or not, or another file's bytes written into
//      it, of the same samples and size; only the browser's rating and
//      turn, rewritten in place, leave it the document's), a write into
//      such a file, and a write into the document's own file after
//      something else replaced it (BfDocument::markFileReplaced); refuses
//      an existing target that is not writable (0x8108);
//   2. has the full-size pixmap developed (IBfFullSizeDevelopment) and
//      waits for it in one-second steps, so that a cancel is seen within a
//      second; a development that ends with tiles of the written area not
//      done fails with 0x8401;
//   3. writes the image into a hidden temporary file of ours beside the
//      target (XpFileReplacement: a link's target is replaced and the link
//      stays, the mode is kept, a killed run's leftover is swept away),
//      while posting a progress notification (10003) for the document;
//   4. removes the developed pixmaps of its type from slot 0;
//   5. on success puts the temporary file in the target's place in one
//      step; on any failure, or when cancelled, removes it: the target
//      stays as it was;
//   6. reports: cancelled -> 20032 and result 0xC200; failed -> an error
//      prompt (10003) naming the file being written (a refusal of step 1
//      names the file that changed), not waited for; written -> the file
//      becomes the document's recorded file when the write refreshes the
//      document or replaced its recorded file; with the
//      refresh flag the written file's tags replace the document's, then
//      20006; always 20003 last, then finishes the writer with the result.
// The progress dialogs watch the writer through its progress interface
// (isRunning, destinationPath, isFinished, result) and the notifications above.
//
// Cancelling: cancel() at any time, or a cancel request (20031 with
// BfData<bfNotificationCode> holding 10003) for the writer's document.
//
// Lifetime: a writer runs once. Its implementation holds the document until
// the writer is destroyed, so whoever removes a document lets go of its
// writer (setWriter with an empty pointer). Destroying the writer waits for
// a running write, then hands the implementation to the bus for deletion.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/XpFileOperation.h"
#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfTransaction.h"
#include "framework/IBfWriterProgress.h"
#include "framework/IBfNotificationObserver.h"
#include "imaging/XpImageIo.h"

class BfDocument;
class BfDocumentWriter;
class BfNotificationProgress;
class BfPixmap;
class XpFile;
class XpMemoryFile;
class XpThread;
class XpTiffTagManager;

// The result of a writer that was cancelled.
inline constexpr XpResult BF_S_WRITE_CANCELLED = 0xC200;

// What a writer needs of the document controller: the full-size development
// of image slot 0 and the withdrawal of a document's conversions. The
// controller installs itself (bfSetFullSizeDevelopment); without it a
// writer finds only the pixmaps that already exist.
class IBfFullSizeDevelopment {
public:
    virtual ~IBfFullSizeDevelopment() = default;

    // Starts developing slot 0 of the document at level 3 into a pixmap of
    // the type (1 8-bit RGB, 2 16-bit RGB) in the colour space, keeping the
    // orientation of the data. Answers a transaction of the writer's own
    // that completes when the pixmap is rendered (or cannot be), or empty
    // when nothing was started.
    virtual XpSharedPtr<BfTransaction> developFullSize(const XpSharedPtr<BfDocument>& document,
                                                       int32_t pixmapType, int32_t colorSpace) = 0;
    // Withdraws every conversion of the document.
    virtual void cancelAllConversions(const XpSharedPtr<BfDocument>& document) = 0;
};

// Installs the development the writers use (null: none). Install before
// writers start and uninstall only after they ended.
void bfSetFullSizeDevelopment(IBfFullSizeDevelopment* development);
IBfFullSizeDevelopment* bfFullSizeDevelopment();

class BfDocumentWriterImpl : public XpImageIoProgressCallback, public IBfNotificationObserver {
public:
    // Its writer puts it on the application's bus once it is made.
    BfDocumentWriterImpl(bool refresh, int32_t colorSpace, int32_t areaMode);
    // Waits for the writing thread.
    ~BfDocumentWriterImpl() override;
    BfDocumentWriterImpl(const BfDocumentWriterImpl&) = delete;
    BfDocumentWriterImpl& operator=(const BfDocumentWriterImpl&) = delete;

    // Keeps both and starts the writing thread: 0, 0x810D for an empty
    // document, 0x8200 when no thread can be made, 0x8000 for a second
    // start.
    XpResult start(const XpSharedPtr<BfDocument>& document, const XpString& path);
    // Waits until the thread has ended (at once when none runs).
    void wait();

    // The image writers' progress: 0x8607 once the writer is cancelled (the
    // image writer then stops), else the percentage is posted with the
    // progress notification and 0 answered.
    int32_t Progress(int32_t percent) override;
    // Cancels the writer on a cancel request for its document's write.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // The pixmap type developed and written: 1, 2, or 4 for RAW.
    virtual int32_t pixmapType() const = 0;
    // Writes the pixmap (the part crop of it; empty: all of it) with the
    // tags into the open file; removeFrameTag drops the maker note's frame
    // size. 0 or the image writer's code.
    virtual XpResult write(const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpFile& file,
                           const XpRect& crop, bool removeFrameTag) = 0;
    // The tags of a written file; empty when they cannot be read.
    virtual XpSharedPtr<XpTiffTagManager> readTagManager(const XpString& path) = 0;

    XpString path() const;
    // The temporary file the image was written into (kept after the
    // write, for the record); empty before.
    XpString temporaryPath() const;
    // The message of the error the write posted; empty without one.
    XpString errorMessage() const;
    int32_t colorSpace() const { return m_colorSpace; }
    int32_t areaMode() const { return m_areaMode; }
    bool refreshes() const { return m_refresh; }

protected:
    // Makes the writing thread; null when it cannot be made.
    virtual XpThread* createThread();
    // The RAW write-back; answers 0x8605 here.
    virtual XpResult writeRaw(const XpString& target);

    // The profile of the colour space written, to embed: that of Adobe RGB
    // or of the wide-gamut space (made in code, so that every export
    // carries it wherever the program runs); null for sRGB, which is marked
    // by the tags alone.
    std::unique_ptr<XpMemoryFile> embeddedProfile() const;
    // The document's orientation, read by the thread before writing.
    int32_t documentOrientation() const { return m_orientation; }
    XpSharedPtr<BfDocument> document() const;
    bool isCancelled() const;
    // Posts the progress notification of the write (10003) at 0 %, and at
    // 100 % answered.
    void beginProgress(const XpSharedPtr<BfDocument>& document);
    void endProgress();
    // A write tells the identity of the file it put in place, as it wrote
    // it: that file becomes the document's own (a file put over it later
    // never does). A write that tells none leaves the document's record.
    void setWrittenIdentity(const XpFileIdentity& identity);

private:
    friend class BfDocumentWriter;

    static uint32_t threadBody(void* argument);
    XpResult run();
    XpResult writeImage(const XpSharedPtr<BfDocument>& document, const XpString& target, int32_t type);
    XpSharedPtr<BfPixmap> fullSizePixmap(const XpSharedPtr<BfDocument>& document, int32_t type);
    // 0x8111 when the write would read or replace a file of the document's
    // that is no longer the file it read or wrote (named: that file's name).
    XpResult refuseChangedFile(const XpSharedPtr<BfDocument>& document, const XpString& target, int32_t type,
                               XpString& named) const;
    // reason: the failure's text where the code's own would mislead.
    void report(const XpSharedPtr<BfDocument>& document, const XpString& target, XpResult& result,
                const XpString& named, const XpString& reason);
    void finishOwner(XpResult result);
    void attach(BfDocumentWriter* owner);
    void detach();

    const bool m_refresh;
    const int32_t m_colorSpace;
    const int32_t m_areaMode;
    mutable std::mutex m_lock; // guards the members below up to m_errorMessage
    BfDocumentWriter* m_owner = nullptr;
    XpThread* m_thread = nullptr;
    bool m_started = false;
    XpSharedPtr<BfDocument> m_document;
    XpString m_path;
    XpString m_temporaryPath;
    XpString m_errorMessage;
    // Writing thread only.
    XpSharedPtr<BfNotificationProgress> m_progress;
    XpFileIdentity m_written;
    std::atomic<int32_t> m_orientation{0};
};

class BfDocumentWriter : public BfTransactionObject, public IBfWriterProgress {
public:
    // The operation code of writing, under which progress and errors are
    // posted and cancel requests arrive.
    static constexpr bfNotificationCode kOperation = bfOperationDocumentWrite;

    // Waits for a running write, then hands the implementation to the bus
    // for deletion.
    ~BfDocumentWriter() override;

    // Starts writing the document into path: 0, or 0x810D without an
    // implementation or document, 0x8200 when no thread can be made. The
    // outcome of the write arrives through the notifications and finish.
    XpResult start(const XpSharedPtr<BfDocument>& document, const XpString& path);
    // Waits for the writing thread and answers the result.
    XpResult wait();

    // The target path (empty before start).
    XpString path() const;
    XpString temporaryPath() const;
    // Started and not finished yet.
    bool isRunning() const override { return m_started.load(std::memory_order_acquire) && !isFinished(); }
    bool isFinished() const override { return BfTransactionObject::isFinished(); }
    XpString destinationPath() const override { return path(); }
    // What the write ended with: 0 written, 0xC200 cancelled, else the
    // error; 0 before the end.
    XpResult result() const override { return static_cast<XpResult>(getOutput()); }
    // The message of the error the write posted (10003), as posted: a
    // caller that tells the user itself (a batch's log) need not wait for
    // the notification. Empty before the end and after a write that
    // posted none.
    XpString errorMessage() const;
    BfDocumentWriterImpl* implementation() const { return m_impl; }

protected:
    // Takes the implementation (may be null: start then fails with 0x810D)
    // and puts it on the application's bus.
    explicit BfDocumentWriter(BfDocumentWriterImpl* implementation);

private:
    BfDocumentWriterImpl* const m_impl;
    std::atomic<bool> m_started{false};
};
