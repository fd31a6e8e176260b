#pragma once
// BfDocumentController: the one object through which the program changes an
// open document. It opens and closes documents, makes one current, undoes
// and redoes, builds, re-prioritises and withdraws the conversions that
// compute the pixmaps shown, printed and saved, and turns finished
// conversion tasks into update rectangles and progress for the views.
//
// It keeps no state of its own: everything lives in the documents, their
// image slots, the document manager and the application's managers. The
// application owns one and registers it on the notification bus.
//
// Conventions of every operation: a document that must be loaded and is not
// answers 0x8000 (or an empty pointer). An operation holds the document's
// operation lock (re-entrant, so one operation may call another), reads the
// document under its read lock and changes it under its write lock. Every
// change is announced as an asynchronous, propagating internal
// notification for the document; nothing waits for it. Errors are reported
// as error prompts of operation 10002 with the text of the result code.
//
// Threads: opening, the conversion requests and the selection run on the
// user-interface thread (and the writers' threads); startReading and
// closeDocument also on the batch thread; notify on the bus's dispatchers.
// openDocument blocks its caller until the reader has finished, keeping the
// caller's private messages flowing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfObject.h"
#include "framework/BfUpdateRect.h"
#include "framework/IBfNotificationObserver.h"

class BfConvertManager;
class BfConvertTask;
class BfDocument;
class BfDocumentManager;
class BfDevelopmentParameters;
class BfExportParameters;
class BfPixmap;
class BfTransaction;
class BfTransactionManager;
class BfVersionData;

namespace vize_moriva {
class RawCancelToken;
}

// How one open runs. The cancel token reaches the RAW file before it is
// read: cancelling it makes the engine give up at its next check, and the
// open answers 0x8115 without reporting anything (nobody is asked about a
// file they no longer want). Without a token nothing can stop the open.
//
// The prompt mark travels as the data of every prompt the open raises (the
// first-open note of a JPEG or TIFF file, the reader's questions and its
// error), so that whoever started the open can tell its prompts from the
// others, also those that name no document.
struct BfDocumentOpenOptions {
    std::shared_ptr<const vize_moriva::RawCancelToken> cancelToken;
    XpSharedPtr<BfObject> promptMark;
    // What the opener shows the picture at: a JPEG larger than that is read
    // at the smallest reduced size that covers `cover` (as shown, turned by
    // its orientation) and holds at most `maxPixels` pixels, and the
    // document is of that size. (0, 0) and 0: the full size.
    XpSize cover{0, 0};
    uint64_t maxPixels = 0;
    // Whether the document becomes the current one as it is made. One read
    // behind the windows (its window comes once it is read) stays behind
    // the current document until its window makes it current, so that the
    // views following the current document do not take it meanwhile.
    bool atFront = true;
};

class BfDocumentController : public IBfNotificationObserver {
public:
    // Added to the priority of every tile task of a batch document: the
    // tasks of an open image lie between 10,000 and a few 100,000 (a tile
    // count and the slot's and kind's steps added), withdrawn ones at
    // 1,000,000, so the workers always take an image's tiles before any of
    // a batch document, which only gets the workers the editor leaves idle.
    static constexpr int32_t kBatchPriorityBand = -1000000;

    // Documents come from the manager, tasks go to the convert manager and
    // transactions to the transaction manager; null members are taken from
    // the application when used.
    BfDocumentController(BfDocumentManager* documents = nullptr, BfConvertManager* converter = nullptr,
                         BfTransactionManager* transactions = nullptr);
    ~BfDocumentController() override;
    BfDocumentController(const BfDocumentController&) = delete;
    BfDocumentController& operator=(const BfDocumentController&) = delete;

    static bool isDocumentLoaded(const XpSharedPtr<BfDocument>& document);

    // --- Opening and closing --------------------------------------------

    // Opens and reads a file; the document, or empty with result set to the
    // failure (0x810D for an unsupported file, which is reported and waited
    // for). beforeConversion is called while a ".VZK" file is converted.
    // JPEG and TIFF files are followed by an information prompt (waited
    // for, its answer unused). result may be null.
    XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                         const std::function<void()>& beforeConversion,
                                         const BfDocumentOpenOptions& options = BfDocumentOpenOptions());
    // Starts the document's reader; 0, or the failure, which is reported:
    // 0x810D for a document without a reader.
    XpResult startReading(const XpSharedPtr<BfDocument>& document);
    // Withdraws the document's conversions, deletes its converted file,
    // empties it and drops it from the manager; posts 20004, and 20005 for
    // the next current document when it was the current one. 0.
    XpResult closeDocument(const XpSharedPtr<BfDocument>& document);
    // Closes the engine's file of a RAW document (nothing for others), as
    // one operation, for an owner that lets the document go while somebody
    // else may still use it: the conversions are withdrawn and waited for,
    // the document stops being loaded, so that no operation begun after
    // starts work on it, and its pixmaps, which show the file's planes, are
    // let go before the file closes. closeDocument is still to be called. 0.
    XpResult closeRawFile(const XpSharedPtr<BfDocument>& document);
    // Makes the document current and posts 20005. 0.
    XpResult setCurrentDocument(const XpSharedPtr<BfDocument>& document);
    // Deletes the temporary ".QM2" file a ".VZK" document was converted
    // into; 0x8101 for an empty document or one read from its own file.
    XpResult deleteConvertedFile(const XpSharedPtr<BfDocument>& document);

    // --- Undo and redo ----------------------------------------------------

    // One step, or up to n steps (as many as the history holds); the result
    // of the last step, 0 when none ran or the document is not loaded.
    XpResult undo(const XpSharedPtr<BfDocument>& document);
    XpResult redo(const XpSharedPtr<BfDocument>& document);
    XpResult undoSteps(const XpSharedPtr<BfDocument>& document, int32_t n);
    XpResult redoSteps(const XpSharedPtr<BfDocument>& document, int32_t n);

    // --- Settings of the windows --------------------------------------------

    // The pointer tool of the image windows; posts 20026. 0.
    XpResult setOperationMode(int32_t mode);
    // The display's profile; posts 20027 when it changed. 0.
    XpResult setMonitorProfile(bool useMonitorProfile, const XpString& profilePath);

    // --- Development and display operations ----------------------------------
    // How slot 0 (and the comparison slot) is developed and shown: parameters,
    // colour mode, orientation, trimming, display options, comparison.
    //
    // Every operation but the comparison's answers 0 (also for an empty
    // document, which it leaves alone). Operations that change development
    // stop the slot's conversion without waiting (only done flags and
    // parameters change); those that turn, clear or share pixmaps wait for it.

    // Slot `imageIndex` takes the parameters; flags (bfDevelopmentEffectFlags)
    // say what is computed again; with storeIntoVersion the applied version
    // keeps them too. Posts 20010 with the flags.
    XpResult applyDevelopmentParameters(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                        const BfDevelopmentParameters& parameters, int32_t flags,
                                        bool storeIntoVersion);
    // A colour mode of slot `imageIndex`; a mode of another colour space also
    // recomputes everything from the source data (a mode whose parameters
    // record no space keeps the image's). Posts 20010 unless the mode is
    // already set.
    XpResult setColorMode(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, int32_t mode,
                          int32_t flags);
    // Quarter turns counter-clockwise, 0..3; the shown pixmaps turn at once.
    // Posts 20003.
    XpResult setOrientation(const XpSharedPtr<BfDocument>& document, int32_t orientation);
    // One quarter turn from the orientation now: to the left counter-
    // clockwise (+1), to the right clockwise (-1), as the rotation commands.
    XpResult rotateLeft(const XpSharedPtr<BfDocument>& document);
    XpResult rotateRight(const XpSharedPtr<BfDocument>& document);
    // The trimming rectangle, in unturned level-3 coordinates of slot 0.
    // Posts 20014.
    XpResult setTrimming(const XpSharedPtr<BfDocument>& document, const XpRect& rect);
    // Display options: flags = set | (flags & ~clear). Posts 20010 (6).
    XpResult setDisplayFlags(const XpSharedPtr<BfDocument>& document, int32_t set, int32_t clear);
    // The working colour space of the display, 1..3 (0x8102 for any other).
    // Posts 20010 (6).
    XpResult setWorkingColorSpace(const XpSharedPtr<BfDocument>& document, int32_t colorSpace);
    // The aspect mask mode. Posts 20010 (6).
    XpResult setAspectMaskMode(const XpSharedPtr<BfDocument>& document, int32_t mode);
    // The display pixmaps computed again. Posts 20010 (6).
    XpResult refreshDisplay(const XpSharedPtr<BfDocument>& document);
    // An engine setting changed: the engine renders a RAW document again
    // with the applied version's parameters.
    XpResult reloadRawDevelopment(const XpSharedPtr<BfDocument>& document);
    // The comparison image (slot 1): a copy of slot 0 with its own computed
    // pixmaps. 0x8000 when already comparing, 0x8401 when a copy failed (the
    // comparison is on all the same, and a low-memory warning is posted).
    XpResult enterCompareMode(const XpSharedPtr<BfDocument>& document);
    // 0x8000 when not comparing. Posts 20016 (false).
    XpResult leaveCompareMode(const XpSharedPtr<BfDocument>& document);
    XpResult closeCompareMode(const XpSharedPtr<BfDocument>& document);
    // takeComparison: slot 0 takes slot 1's parameters as an undoable command
    // (10020); otherwise slot 1 becomes a copy of slot 0 again. Posts 20021.
    // 0x8000 when not comparing, 0x8401 when a copy failed.
    XpResult synchronizeComparison(const XpSharedPtr<BfDocument>& document, bool takeComparison);

    // --- Version operations -------------------------------------------------
    // The document's version stack on behalf of the version commands.
    //
    // All answer 0; an id that is not in the list changes nothing and posts
    // nothing. Every one but setCurrentVersion ends a running comparison
    // first. A change of the list posts 20023.

    // The applied version takes the parameters and the time of now. The
    // caller holds the document's write lock; posts nothing.
    void storeIntoAppliedVersion(const XpSharedPtr<BfDocument>& document, const BfDevelopmentParameters& parameters);
    // A copy of version sourceId under the next free id becomes the applied
    // version; slot 0 takes its parameters without rendering again.
    XpResult addVersion(const XpSharedPtr<BfDocument>& document, int32_t sourceId, int32_t* addedId);
    // Undoes addVersion: the ids to return to were recorded by the command.
    XpResult removeAddedVersion(const XpSharedPtr<BfDocument>& document, int32_t id, int32_t currentId,
                                int32_t appliedId);
    // The version before a deleted current or applied one takes its role;
    // 0x8000, and nothing deleted, when none stands before it.
    XpResult deleteVersion(const XpSharedPtr<BfDocument>& document, int32_t id);
    // Undoes deleteVersion with the record the command kept.
    XpResult restoreDeletedVersion(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfVersionData>& version,
                                   int32_t currentId, int32_t appliedId);
    // The version being edited: the one left keeps slot 0's parameters, the
    // new one's parameters are applied.
    XpResult switchAppliedVersion(const XpSharedPtr<BfDocument>& document, int32_t id);
    // The version marked current in the file; slot 0 is not touched.
    XpResult setCurrentVersion(const XpSharedPtr<BfDocument>& document, int32_t id);

    // --- Saving and export ---------------------------------------------------
    // Writing the document back or into another file through its writers.
    // A zero result means only that the writer started: the outcome of the
    // write arrives through its notifications (progress and errors under
    // 10003, 20006 written, 20032 cancelled, always 20003) and its result.
    // Called on the user-interface thread and on the batch thread.

    // Withdraws the conversions of both slots (waiting for them), hands the
    // writer to the document, which keeps it whatever happens, and starts it
    // on the path. 0x8000 for a document that is not loaded (nothing else
    // happens); a start that fails (0x810D, 0x8200) is reported as an error
    // of 10003 with the document's file name and answered.
    XpResult writeDocument(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfDocumentWriter>& writer,
                           const XpString& path);
    // The document's settings and versions back into a RAW container; a
    // developed JPEG at the quality of a quality step (0 low, 1 middle,
    // 3 maximum, any other high; the number is the text of the step's key,
    // 70 when it holds none, at most 100); a developed TIFF of 8 or 16 bits
    // per sample. refresh: the written file's tags replace the document's
    // afterwards (a save into the document's own file). colorSpace: 1 sRGB,
    // 2 Adobe RGB, 3 wide-gamut RGB; areaMode: the record's storeImageArea.
    // As writeDocument; 0x8000 for a document that is not loaded.
    XpResult saveRaw(bool refresh, const XpSharedPtr<BfDocument>& document, const XpString& path,
                     int32_t colorSpace, int32_t areaMode);
    XpResult saveJpeg(bool refresh, const XpSharedPtr<BfDocument>& document, const XpString& path,
                      int32_t colorSpace, int32_t areaMode, int32_t qualityStep);
    XpResult saveTiff(bool refresh, const XpSharedPtr<BfDocument>& document, const XpString& path,
                      int32_t colorSpace, int32_t areaMode, int32_t bitsPerSample);
    // The save of the record's type (1 RAW, 2 JPEG, 3 TIFF) with its
    // colour space, area and quality step or bit count, without refresh.
    // 0x8000 for a document that is not loaded or another type: nothing is
    // written.
    XpResult exportWithParameters(const XpSharedPtr<BfDocument>& document, const XpString& path,
                                  const BfExportParameters& parameters);
    // Exports into a new file for another program: "EXP00001" with the
    // type's extension (".VZK", ".JPG", ".TIF"), or the next number free for
    // that extension, in a folder of the temporary folder that only the user
    // may enter. The file is made exclusively before the writer starts, so
    // nothing planted under the name is ever written through. path is the
    // file's path once it was made (the caller deletes it when the export
    // or the program's start fails). 0x8000 for a document that is not
    // loaded or another type, no file made; a file that cannot be made is
    // reported as an error of 10003 and answered.
    XpResult exportForApplication(const XpSharedPtr<BfDocument>& document, const BfExportParameters& parameters,
                                  XpString& path);
    // The current undo depth becomes the saved one; posts 20008 without a
    // command. 0, also for a document that is not loaded (nothing happens).
    XpResult markSaved(const XpSharedPtr<BfDocument>& document);

    // --- Visible area and pixmaps to paint -----------------------------------

    // Stores the document's visible rectangle (full-size coordinates) and
    // posts 20013 when it changed. 0.
    XpResult setVisibleRect(const XpSharedPtr<BfDocument>& document, const XpRect& rect);
    // The pixmap of the type in the slot's level of a loaded document; with
    // fallBack the highest lower level that has one. Empty for a document
    // that is not loaded.
    XpSharedPtr<BfPixmap> displayPixmap(const XpSharedPtr<BfDocument>& document, int32_t pixmapType,
                                        int32_t imageIndex, int32_t level, bool fallBack);

    // --- Conversions -------------------------------------------------------

    // The slot's running conversion (re-prioritised for the request), or a
    // new one built for it; empty when nothing needs converting, the
    // document is not loaded, or the chain cannot be built.
    XpSharedPtr<BfTransaction> requestConversion(const XpSharedPtr<BfDocument>& document,
                                                 const BfConvertRequest* request, bool ignoreOrientation);
    // New priorities for the queued tasks of the slot's conversion.
    void reprioritize(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, const XpRect& visibleRect);
    // The same under the document's locks, when a conversion runs. 0, or
    // 0x8000 for a document that is not loaded.
    XpResult prioritizeVisibleArea(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                   const XpRect& visibleRect);
    // Withdraw a slot's running work (cancelled, drained first by the
    // workers, waited for when asked) and forget it. The caller holds the
    // operation lock.
    void cancelSelectionHistogram(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, bool wait);
    void cancelConversion(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, bool wait);
    // Both slots, waiting; 0x8000 for a document that is not loaded.
    XpResult cancelAllConversions(const XpSharedPtr<BfDocument>& document);
    // A writer's own development of slot 0 at full size into a pixmap of the
    // type (1 8-bit, 2 16-bit RGB) in the colour space, keeping the data's
    // orientation: always a new conversion, never a display conversion that
    // happens to run. Empty when nothing needs converting or the document is
    // not loaded. A RAW image developed with the new engine is exported in
    // one step (BfConverterRawExport) into a pixmap computed straight from
    // the RAW data, without the engine's full-size planes, unless the
    // type's full-size pixmap already follows an engine pixmap (whose
    // planes then exist, and the chain converts as the display does).
    XpSharedPtr<BfTransaction> developFullSize(const XpSharedPtr<BfDocument>& document, int32_t pixmapType,
                                               int32_t colorSpace);
    // What the document writers use of the controller; the application
    // installs it for its lifetime.
    IBfFullSizeDevelopment* writerDevelopment() { return &m_writerDevelopment; }

    // The selection of the image view, and the histogram of the area
    // selected; both post 20018. 0.
    XpResult setSelection(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, const XpRect& rect);
    XpResult clearSelection(const XpSharedPtr<BfDocument>& document);
    // Starts the histogram of a full-size area at a level (stored in the
    // slot, completion 20019); always empty.
    XpSharedPtr<BfTransaction> startSelectedAreaHistogram(const XpSharedPtr<BfDocument>& document,
                                                          int32_t imageIndex, const XpRect& rect, int32_t level);

    // --- Zoom and pixel readout ---------------------------------------------
    // The zoom factor and its modes, the pixel under the pointer, the grey
    // point picked for the white balance.
    //
    // The zoom lives in the document's view settings: a factor of 1/8 .. 4,
    // a mode (free, fitted to the window, actual size) and a stack of the
    // factors to return to when a mode is left. Every operation needs a
    // loaded document (0x8000 otherwise) and answers 0.

    // The factor, held to 1/8 .. 4, around a centre in full-size image
    // coordinates: the visible rectangle keeps its centre there and shrinks
    // or grows by the change, cut to the image. A changed factor makes the
    // mode free and posts 20011; an unchanged one does nothing at all.
    XpResult zoomAt(const XpSharedPtr<BfDocument>& document, double zoom, double centreX, double centreY);
    // The same around the centre of the visible rectangle.
    XpResult zoomAtCentre(const XpSharedPtr<BfDocument>& document, double zoom);
    // The next step above or below the current factor (1/20 .. 1/2, 1, 2 ..
    // 5, held to 1/8 .. 4) around a point, or around the visible centre.
    XpResult zoomInAt(const XpSharedPtr<BfDocument>& document, double x, double y);
    XpResult zoomOutAt(const XpSharedPtr<BfDocument>& document, double x, double y);
    XpResult zoomIn(const XpSharedPtr<BfDocument>& document);
    XpResult zoomOut(const XpSharedPtr<BfDocument>& document);
    // Actual size on (the factor is remembered, 1:1) or off (the remembered
    // factor comes back and the mode is free).
    XpResult toggleActualSize(const XpSharedPtr<BfDocument>& document);
    // Fit on (the factor is remembered, mode fitted; posts 20012 so that the
    // image window answers with refitToWindow) or off (the remembered factor
    // comes back, mode free). An answer that comes after the fit was left
    // finds the mode free and changes nothing.
    XpResult toggleFitToWindow(const XpSharedPtr<BfDocument>& document);
    // A window that opens fitted: remembers the factor (unless the document
    // is fitted already, which remembered it), then zooms to the one that
    // fits; the mode becomes fitted. A fitting factor may be smaller than
    // 1/8 (down to 1/1024), so that every shape fits whole.
    XpResult zoomToFit(const XpSharedPtr<BfDocument>& document, double zoom);
    // The image window's answer to 20012, and a fitted window that changed
    // its size (tiled, cascaded): zooms to the factor that fits it now; the
    // mode stays fitted, and the factor the fit goes back to stays the one
    // from before the fit. 0x8000 when the document is not fitted (the user
    // left the fit before the answer came).
    XpResult refitToWindow(const XpSharedPtr<BfDocument>& document, double zoom);
    // The values of the engine result at a point of the slot's full-size
    // display (20015): posts 20017 with the readout of the highest level
    // whose tile at the point is computed, or with the empty readout when
    // none is or the point lies outside the image.
    void probePixel(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, const XpPoint& point);
    // The area picked for the grey point of a custom white balance, in
    // displayed full-size coordinates of slot 0: turned back into the
    // data's orientation and posted with 20020 when it meets the image. 0
    // when posted; 0x8000 otherwise (nothing posted).
    XpResult pickGrayPoint(const XpSharedPtr<BfDocument>& document, const XpRect& rect);

    // --- Notifications --------------------------------------------------------

    // 20003 → 20002; 20015 → the pixel readout (20017); 20024 → update
    // rectangles and progress (20009); 20025 → progress 100 %. Never takes a
    // notification from later observers, except 20024, which it marks
    // handled.
    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    XpSharedPtr<BfTransaction> buildConversion(const XpSharedPtr<BfDocument>& document,
                                               const BfConvertRequest& request, bool ignoreOrientation);
    // developFullSize's export of a RAW image in one step; `handled` false
    // when the image is not exported that way (the chain is built then).
    XpSharedPtr<BfTransaction> buildRawExport(const XpSharedPtr<BfDocument>& document,
                                              const BfConvertRequest& request, bool& handled);
    // The document's read of the level data the open left unread, for the
    // whole level or for a window that shows a part of it, started when
    // none that serves runs; empty when none is needed or it cannot be
    // made. The caller holds the operation lock.
    XpSharedPtr<BfTransaction> fullSizeRead(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfPixmap>& data,
                                            bool whole);
    void postUpdateRects(const XpSharedPtr<BfNotification>& notification);
    // Lets the document's embedded preview go once a display level above
    // the small one of slot 0 is wholly developed; the caller holds the
    // document's shared lock.
    static void releaseCoveredPreview(BfDocument& document);
    static void collectUpdateRects(const XpSharedPtr<BfConvertTask>& task, std::map<int32_t, XpRect>& rects);
    void withdraw(const XpSharedPtr<BfTransaction>& transaction, bool wait);
    static int32_t basePriority(const BfDocument& document, int32_t imageIndex);

    // Helpers of the development and version operations.

    // Slot 0 takes the version's parameters (effect flags 7, not stored back
    // into a version); nothing for an empty version.
    void applyVersion(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfVersionData>& version);
    // A change only the display shows: nothing when `unchanged` answers true
    // under the read lock; otherwise both slots' conversions are withdrawn
    // and waited for, `change` runs under the write lock as the shown display
    // pixmaps are marked, and 20010 (6) is posted. 0.
    XpResult changeDisplay(const XpSharedPtr<BfDocument>& document, const std::function<bool()>& unchanged,
                           const std::function<void()>& change);

    // Helpers of saving and export.

    // Helpers of zoom and readout.
    // The zoom steps above and below a factor, before the factor is held to
    // its range.
    static double zoomStepAbove(double zoom);
    static double zoomStepBelow(double zoom);
    // The current factor; 0 for a document that is not loaded.
    static double currentZoom(const XpSharedPtr<BfDocument>& document);
    // zoomAt with the factor held to floor .. 4.
    XpResult zoomWithin(const XpSharedPtr<BfDocument>& document, double zoom, double centreX, double centreY,
                        double floor);
    // The factor that fits the window, around the visible centre, the mode
    // fitted. The caller holds the operation lock.
    XpResult fitAtCentre(const XpSharedPtr<BfDocument>& document, double zoom);
    // Leaves the 1:1 or fit mode for the factor saved on entering it (kept
    // when none is saved). The caller holds the operation lock. 0.
    XpResult leaveZoomMode(const XpSharedPtr<BfDocument>& document);
    // The readout of the engine result at a point of the slot's full-size
    // display, with its operation and read locks held; empty when no level
    // has the point computed.
    static XpSharedPtr<BfObject> readPixel(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                           const XpPoint& point);

    BfDocumentManager* documents() const;
    BfConvertManager* converter() const;
    BfTransactionManager* transactions() const;

    class WriterDevelopment final : public IBfFullSizeDevelopment {
    public:
        explicit WriterDevelopment(BfDocumentController& controller) : m_controller(controller) {}
        XpSharedPtr<BfTransaction> developFullSize(const XpSharedPtr<BfDocument>& document, int32_t pixmapType,
                                                   int32_t colorSpace) override
        {
            return m_controller.developFullSize(document, pixmapType, colorSpace);
        }
        void cancelAllConversions(const XpSharedPtr<BfDocument>& document) override
        {
            m_controller.cancelAllConversions(document);
        }

    private:
        BfDocumentController& m_controller;
    };

    BfDocumentManager* const m_documents;
    BfConvertManager* const m_converter;
    BfTransactionManager* const m_transactions;
    WriterDevelopment m_writerDevelopment{*this};
};
