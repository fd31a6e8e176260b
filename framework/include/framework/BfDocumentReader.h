#pragma once
// BfDocumentReader: fills a freshly made document from its file on a thread
// of its own.
//
// One class per kind of document: BfDocumentReaderJPEG, BfDocumentReaderTIFF
// and BfDocumentReaderQMT (RAW files). A reader decodes the image into image
// slot 0 at three zoom levels (3 full size, 1 preview, 0 small) as engine
// pixmaps, decides the document's colour space, reads the file's tags and
// orientation and, for RAW files, its development settings and versions.
//
// The document manager makes the reader with the document; the document
// controller starts it (start). The reader thread then:
//   1. posts a progress notification (10002) at 0 %, and again for every
//      step the image readers report;
//   2. takes the document's access lock exclusively and reads the file;
//      the questions it asks the user (repair a damaged file, the meaning
//      of an embedded colour profile, the working colour space) are
//      synchronous prompts it waits for while holding the lock, so the
//      window code that shows them must never lock the document;
//   3. on success chooses the document's colour space and marks it loaded;
//   4. releases the lock and posts the progress at 100 % (answered);
//   5. on failure shows an error prompt with the file's name (code 10002)
//      and waits for it; on success posts 20001 (asynchronous,
//      propagating), after the lock was released;
//   6. finishes the transaction object with the read's result as output.
//
// Results of read: 0 or an error code; a failed read leaves the document
// not loaded with whatever levels it stored so far. start answers 0x810D
// without a document and 0x8200 when no thread can be made. Destroying a
// reader waits for its thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfTransaction.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageRepair.h"
#include "imaging/XpPixmap.h"

class BfDocument;
class BfNotificationProgress;
class BfPixmap;
class XpFile;
class XpImageIoJpeg;
class XpAbstractFile;
class XpCmsTransform;
class XpThread;
class XpTiffTagManager;

class BfDocumentReader : public BfTransactionObject, public XpImageIoProgressCallback {
public:
    BfDocumentReader();
    // Waits for a running read.
    ~BfDocumentReader() override;

    // Starts reading the document on a new thread: 0, 0x810D for an empty
    // pointer, 0x8200 when the thread cannot be made. A reader reads once;
    // a second start answers 0x8000.
    XpResult start(const XpSharedPtr<BfDocument>& document);
    // Waits until the read has ended (nothing when it never started) and
    // answers its result.
    XpResult wait();

    // Reports progress of the read: each call posts a progress notification
    // of its own that carries this percentage, so that a window sees every
    // step in order, whenever it gets to them. Always 0 (go on).
    int32_t Progress(int32_t percent) override;

    XpSharedPtr<BfDocument> document() const { return m_document; }

    // Set before start: what the opener shows the picture at. A reader that
    // can decode at a reduced size (JPEG) reads a picture larger than that
    // at the smallest reduced size that still covers `cover` and holds at
    // most `maxPixels` pixels; the document is then of that size. (0, 0)
    // and 0: no limit, the full size.
    void setReadLimits(const XpSize& cover, uint64_t maxPixels)
    {
        m_cover = cover;
        m_maxPixels = maxPixels;
    }
    const XpSize& readCover() const { return m_cover; }
    uint64_t readMaxPixels() const { return m_maxPixels; }

    // Set before start: every prompt the read raises carries the mark as its
    // data, so that whoever started the open recognises its prompts, also
    // those that name no document (none by default).
    void setPromptMark(const XpSharedPtr<BfObject>& mark) { m_promptMark = mark; }
    const XpSharedPtr<BfObject>& promptMark() const { return m_promptMark; }

    // --- Shared by the readers -------------------------------------------

    // The repair question (TryCorrect, true only for Yes) and the notice
    // after a repair (NotifyCorrected), as the image readers take them.
    static XpAskRepairCallback askRepairCallback();
    static XpRepairedCallback repairedCallback();

    // askUser from inside read(): the document's exclusive lock is let go
    // while the user is asked (a window showing the prompt may need to read
    // the document), and taken again afterwards. The same as askUser outside
    // read().
    int32_t askUserWhileReading(const XpSharedPtr<BfDocument>& about, int32_t code, int32_t kind,
                                const XpString& message, uint32_t buttons);

    // Posts a synchronous prompt (carrying the mark as its data) and waits
    // for its answer.
    static int32_t askUser(const XpSharedPtr<BfDocument>& document, int32_t code, int32_t kind,
                           const XpString& message, uint32_t buttons, const XpString& checkBoxText = XpString(),
                           const XpString& suppressKey = XpString(),
                           const XpSharedPtr<BfObject>& mark = XpSharedPtr<BfObject>());

protected:
    // The kind's reading, on the reader thread under the document's
    // exclusive lock; 0 or an error code.
    virtual XpResult read(XpImageIoProgressCallback* progress) = 0;

    // Opens the file of a JPEG or TIFF document and reads its colour space
    // (from what its embedded profile does, and its EXIF ColorSpace with the
    // interoperability index), its tags and its orientation into the
    // document's information; a profile of none of the known spaces is
    // converted from as the pixels are read. 0 or the open's error.
    XpResult openImageFile(XpImageIo& io, XpFile& file);
    // A new engine pixmap of the pixels' size stored at the level of slot 0,
    // then filled from the pixels in the file's colour space, flipped left
    // to right when the file stores a mirror image; 0, 0x8401, or
    // 0x8000 when the pixels cannot be converted.
    XpResult storeEngineLevel(const XpPixmapRgb8& pixels, int32_t level);
    XpResult storeEngineLevel(const XpPixmapRgb16& pixels, int32_t level);
    // The same for a JPEG decoded at eighths/8 of its size straight into the
    // engine pixmap, a few rows at a time (no decoded copy of the whole
    // picture); size: the stored size.
    XpResult storeJpegLevel(XpImageIoJpeg& jpeg, XpAbstractFile& file, XpImageIoProgressCallback* progress,
                            int32_t eighths, int32_t level, XpSize& size);
    // A new engine pixmap of the size stored at the level of slot 0 and cut
    // into its tiles, none of them done: a level whose pixels are read
    // later (fillJpegLevel). Its memory is not touched until then. 0 or
    // 0x8401.
    XpResult reserveEngineLevel(int32_t width, int32_t height, int32_t level);
    // Decodes a JPEG at eighths/8 of its size straight into the engine
    // pixmap made for it before (mirrored: flipped left to right); 0x8115
    // once `cancelled` is set, 0x8600 when the picture is no longer of the
    // pixmap's size.
    static XpResult fillJpegLevel(XpImageIoJpeg& jpeg, XpAbstractFile& file, int32_t eighths, int32_t colorSpace,
                                  bool mirrored, const XpSharedPtr<BfPixmap>& target,
                                  const std::atomic<bool>& cancelled);
    // The transform of 8-bit pixels from the file's embedded profile into
    // 16-bit pixels of colorSpace when that profile is none of the known
    // spaces; else null.
    static std::unique_ptr<XpCmsTransform> foreignProfileTransform(XpImageIo& io, XpAbstractFile& file,
                                                                   int32_t colorSpace);
    // The settings of slot 0 of a JPEG or TIFF image: colour mode 1 only,
    // the engine's default adjustments; and the image area.
    void setPlainImageSettings(int32_t width, int32_t height);

private:
    static uint32_t threadBody(void* argument);
    XpResult run();
    // The working colour space or, when it differs and the user says No,
    // the file's.
    int32_t chooseColorSpace();
    void readColorSpaceAndTags(XpImageIo& io, XpAbstractFile& file);
    // Posts a progress notification of its own at the percentage (100:
    // answered, marking the end of the read).
    void postProgress(int32_t percent);

    template <class Pixels>
    XpResult storeLevel(const Pixels& pixels, int32_t level);

    std::mutex m_threadLock; // guards m_thread
    XpThread* m_thread = nullptr;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopRequested{false};
    XpSharedPtr<BfDocument> m_document;
    XpSharedPtr<BfNotificationProgress> m_progress;  // the first one posted, while the read runs
    bool m_reading = false;                           // read() runs under the exclusive lock
    XpSharedPtr<BfObject> m_promptMark;
    XpSize m_cover{0, 0};
    uint64_t m_maxPixels = 0;
    // From the embedded profile of a file of none of the known spaces.
    std::unique_ptr<XpCmsTransform> m_fromProfile8;
    std::unique_ptr<XpCmsTransform> m_fromProfile16;
};
