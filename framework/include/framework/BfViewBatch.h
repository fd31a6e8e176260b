#pragma once
// BfViewBatch: converts a list of RAW files one after the other in the
// background. Each file is opened as a document, read, optionally given a
// stored parameter set, exported by the document writers under a name
// chosen beforehand, and closed again.
//
// A batch dialog fills a BatchSettings record and calls prepare, which
// checks the settings with the user (refusals are warnings of operation
// 10030; the overwrite and make-folder questions are waited for) and builds
// the input and output lists; then start, and shows a progress dialog
// driven by a BfViewProgress that follows documents. Everything the batch
// tells the user during the run travels as batch messages (20035, carrying
// a BfData<XpString>), which the progress dialog lists. A run reports per
// file "Proccessing" and then "CompleteProcessing" ("CompleteProcessingAs",
// naming the output, when its name is not the input's title with the new
// extension), or a 20038 when it gave the file up, then "BatchComplete", the
// summary (how many files were converted, how many failed and their names,
// how many were skipped, how many were left unconverted) and 20037. The
// run begins with "SkipExisting" for each input whose existing output the
// user chose to keep. A failed write names its error (the writer's own
// message, told by the batch so that it stands before the summary) and
// stops the run: the files it leaves get "NotProcessed"; the files a
// cancelled run leaves, the one it was at among them, get
// "SkipProcessing". The summary is the last message.
//
// Chosen files (useFileList) may lie in several folders: the source folder
// becomes the deepest one holding them all, and their outputs go into the
// destination folder itself.
//
// Output names lie relative to the destination folder: the input's relative
// path (a chosen file's name) with the export type's extension (or the prefix and a running number
// of five digits); names that occur more than once, compared without regard
// to case, get "_QMT", "_VZK" or "_QM2" after their input's extension, and
// any name still taken after that a further "_2", "_3", ..., so no two
// inputs ever write one file.
//
// The editor comes first: the batch thread, and the reader and writer
// threads of batch documents, lower their scheduling priority once; the
// batch thread forms a thread group of its own that gives way while
// another group (the image windows') is active; and the tile tasks of a
// batch document are queued below every task of an open image
// (BfDocumentController::kBatchPriorityBand).
//
// Cancelling: a cancel request (20031) stops the run before the next file;
// the running writer is cancelled by the same request (its 20032 stops the
// run), and a cancel that comes between the start of an export and the
// wait for its writer cancels that writer too. A cancelled or failed write
// leaves an existing target as it was.
//
// Threads: prepare and start run on the user-interface thread, which never
// waits for the batch thread (start refuses while a run is going; a run
// that ended is joined). notify runs on the bus's dispatchers and sets
// atomic flags that the batch thread reads between its steps. The
// destructor asks a running batch to stop and joins it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpWaitable.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfExportParameters.h"
#include "framework/BfPriorityThreadGroup.h"
#include "framework/BfView.h"

class BfDocument;
class BfDocumentWriter;
class XpThread;

// What a batch dialog asks for, and what prepare makes of it.
struct BatchSettings {
    // The inputs: paths relative to sourceFolder (with useFileList, the
    // chosen files' paths); prepare leaves the RAW files to process.
    std::vector<XpString> files;
    // With useFileList, the version each chosen file is developed with
    // (parallel to files): -1 (or no entry) its current settings, else the
    // position of a stored version in the file's own list (a position the
    // file does not hold: its current settings). prepare keeps it parallel
    // to the files it leaves.
    std::vector<int32_t> versions;
    XpString sourceFolder;
    // Filled by prepare: one name per input, relative to destinationFolder.
    std::vector<XpString> outputNames;
    XpString destinationFolder;
    // The inputs were chosen as files rather than as a folder.
    bool useFileList = false;
    // The folder is collected with its subfolders.
    bool includeSubfolders = false;
    // Type 1 RAW, 2 JPEG, 3 TIFF, with colour space, bit count, quality
    // step and image area.
    BfExportParameters exportParameters;
    // Every file takes developmentParameters' development values before it
    // is exported.
    bool useParameterSet = false;
    BfDevelopmentParameters developmentParameters;
    // The outputs are named namePrefix and a running number.
    bool numberedNames = false;
    XpString namePrefix;
    // Filled by prepare: the inputs the user left out (taken out of files),
    // by name, with the names of their outputs that exist and were not to
    // be replaced (empty for a source whose window holds unsaved changes);
    // the run names them as skipped.
    struct Declined {
        XpString file;
        XpString output;
    };
    std::vector<Declined> declined;
};

// The batch thread's family of threads (see BfPriorityThreadGroup).
class BfBatchThreadGroup final : public BfPriorityThreadGroup {
public:
    // The thread, lowered already, runs at its own priority while active.
    explicit BfBatchThreadGroup(XpThread* thread);
    const void* getGroupKey() const override { return groupKey(); }
    static const void* groupKey();
};

class BfViewBatch : public BfView {
public:
    // Empty settings, no thread, every flag clear.
    BfViewBatch();
    // Asks a running batch to stop and waits for it.
    ~BfViewBatch() override;

    // Checks and completes the settings with the user; 0 when the batch can
    // start, otherwise 0x8000, 0x8106 (no source folder), 0x8107 (a file is
    // open as a document) or the code of a folder that cannot be made.
    XpResult prepare(BatchSettings& settings);
    // Starts the batch thread on a copy of the settings: 0; 0x8000 while a
    // run is still going, 0x8200 when no thread can be made, 0x8604 when
    // the settings name no output for some input (they were not prepared).
    XpResult start(const BatchSettings& settings);

    // The answers for batch documents, the writer's cancel, the progress
    // dialog's start and its cancel request.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Posts a batch message (20035) for the document, propagating.
    static void postMessage(const XpSharedPtr<BfDocument>& document, const XpString& text);

    // The folder's files relative to base, each folder's own files in the
    // desktop's logical order, then (recursive) each subfolder in that order;
    // a folder that cannot be opened adds nothing.
    static void collectFiles(const XpString& base, const XpString& relative, bool recursive,
                             std::vector<XpString>& out);
    // One output name per input of the settings (see the top of the file).
    static std::vector<XpString> makeOutputNames(const BatchSettings& settings);

    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    // The batch thread has posted its 20037 and ends.
    bool hasFinished() const { return m_finished.load(std::memory_order_acquire); }
    bool isStopped() const { return m_stopped.load(std::memory_order_acquire); }
    bool isCancelRequested() const { return m_cancelRequested.load(std::memory_order_acquire); }
    // The batch thread while it runs or until it is joined; null otherwise.
    XpThread* batchThread() const;
    // The settings the running (or last) batch works on.
    const BatchSettings& settings() const { return m_settings; }

    // Where the run stands, for a subclass that watches it (tests).
    enum class Step {
        beforeExport,     // the file is read, its export is about to start
        exportStarted,    // the export started; the flags are looked at next
        waitingForWriter, // the batch now waits for the file's writer
    };
    // Called on the batch thread at each step, after reached: lets a
    // window's test hold the batch mid-file where it cannot subclass the
    // view. Set it while no run goes (before start); null removes it.
    void setStepWatcher(std::function<void(Step, int32_t)> watcher);

protected:
    // Called on the batch thread at each step with the index of the file.
    virtual void reached(Step step, int32_t index);

private:
    static uint32_t threadEntry(void* view);
    void run();
    // What became of one file.
    enum class Outcome { converted, failed, skipped };
    Outcome convertFile(int32_t index);
    // The run's last line: counts of converted, failed (named), skipped and
    // unconverted files.
    static XpString summaryText(int32_t converted, const std::vector<XpString>& failed, int32_t skipped,
                                int32_t notConverted);
    // The export of a read document.
    Outcome exportDocument(const XpSharedPtr<BfDocument>& document, int32_t index);
    // reached, then the step watcher.
    void passStep(Step step, int32_t index);
    // Joins a batch thread that ended; false while one still runs.
    bool joinFinishedThread(bool wait);
    bool shouldStop() const { return isStopped() || isCancelRequested(); }

    BatchSettings m_settings;
    mutable std::mutex m_threadLock; // guards the two members below
    XpThread* m_thread = nullptr;
    BfBatchThreadGroup* m_group = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopped{false};
    // Batch thread only: the run stopped at a failed write.
    bool m_stoppedByFailure = false;
    std::atomic<bool> m_cancelRequested{false};
    XpManualEvent m_progressStarted;
    std::function<void(Step, int32_t)> m_stepWatcher;
};
