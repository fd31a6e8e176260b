#pragma once
// BfDocumentLoader: opens one file as a framework document on a thread of
// its own, so that a preview can be developed without blocking anybody.
//
// The loader starts its thread when it is made. The open runs through a
// controller (the framework's document controller, or a test's stand-in)
// with a cancel token of its own, which reaches the RAW file before it is
// read: `cancel` makes the engine give up at its next check, and no other
// open of the process is touched.
//
// Destruction cancels the open, joins the thread (so the destroying thread
// waits only until the engine's next cancel check, never for a whole open)
// and then closes what was opened: the document's conversions are stopped,
// its RAW file closed and the document closed, each once. A failed open
// leaves nothing to close.
//
// Threads: any thread may ask isDone, getDocument, waitUntilDone and cancel;
// the last holder destroys the loader on whichever thread lets it go (not
// the loader's own thread).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfDocumentController.h"

class BfDocument;

namespace vize_moriva {
class RawCancelToken;
}

namespace pellora {

class BfDocumentLoader {
public:
    // What the loader asks of the documents layer.
    class Controller {
    public:
        virtual ~Controller() = default;
        // Opens and reads the file; empty with result set on failure.
        virtual XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                                     const BfDocumentOpenOptions& options) = 0;
        virtual void cancelAllConversions(const XpSharedPtr<BfDocument>& document) = 0;
        // Closes the engine's file of a RAW document; nothing for others.
        virtual void closeRawFile(const XpSharedPtr<BfDocument>& document) = 0;
        virtual void closeDocument(const XpSharedPtr<BfDocument>& document) = 0;
    };

    // The framework's document controller (getBfDocumentController), asked
    // when used: without a framework an open fails and closing does nothing.
    static std::shared_ptr<Controller> frameworkController();

    // Starts opening the path through the controller (the framework's when
    // null). The options are passed on with the loader's cancel token in
    // place of any they hold.
    explicit BfDocumentLoader(const XpString& path, std::shared_ptr<Controller> controller = nullptr,
                              const BfDocumentOpenOptions& options = BfDocumentOpenOptions());
    ~BfDocumentLoader();
    BfDocumentLoader(const BfDocumentLoader&) = delete;
    BfDocumentLoader& operator=(const BfDocumentLoader&) = delete;

    const XpString& getPath() const { return m_path; }
    // True once the open has returned.
    bool isDone() const;
    // Waits at most the milliseconds (negative: without a limit) for the
    // open to return; true when it has.
    bool waitUntilDone(int32_t milliseconds) const;
    // The opened document: empty while opening and after a failed open.
    XpSharedPtr<BfDocument> getDocument() const;
    // The open's result: 0x8000 while opening, then the controller's.
    XpResult getResult() const;

    // Asks the open to give up at the engine's next check.
    void cancel();
    bool isCancelled() const;

private:
    void run();

    const XpString m_path;
    const std::shared_ptr<Controller> m_controller;
    const std::shared_ptr<vize_moriva::RawCancelToken> m_cancelToken;
    BfDocumentOpenOptions m_options;

    mutable std::mutex m_lock; // guards the three members below
    mutable std::condition_variable m_doneChanged;
    bool m_done = false;
    XpSharedPtr<BfDocument> m_document;
    XpResult m_result = XP_E_FAIL;

    std::thread m_thread; // last: started when everything above is set
};

} // namespace pellora
