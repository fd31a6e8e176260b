/*
 * Opens a document on a thread of its own, started in the constructor, and keeps the outcome for
 * the owner to poll, wait for or fetch. The controller is called without the lock; document,
 * result and done flag are then stored together under m_lock. Cancelling only sets a token shared
 * with the open, which still has to return. The destructor cancels, joins and closes the document,
 * so it can block until the open gives up.
 */
#include "pellora/common/BfDocumentLoader.h"

#include <chrono>
#include <utility>

#include "engine/core/RawImageFile.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "pellora/common/PlFramework.h"

namespace pellora {

namespace {

class FrameworkController final : public BfDocumentLoader::Controller {
public:
    XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                         const BfDocumentOpenOptions& options) override
    {
        // Looked up at each call instead of being kept, so a missing controller makes the open
        // fail and turns the other calls into nothing.
        BfDocumentController* controller = getBfDocumentController();
        if (!controller) {
            *result = XP_E_FAIL;
            return XpSharedPtr<BfDocument>();
        }
        return controller->openDocument(path, result, nullptr, options);
    }
    void cancelAllConversions(const XpSharedPtr<BfDocument>& document) override
    {
        if (BfDocumentController* controller = getBfDocumentController())
            controller->cancelAllConversions(document);
    }
    // Somebody else may be using the document (an index print renders a
    // document a preview opened): the controller closes the file as one
    // operation, never under a conversion.
    void closeRawFile(const XpSharedPtr<BfDocument>& document) override
    {
        if (BfDocumentController* controller = getBfDocumentController())
            controller->closeRawFile(document);
    }
    void closeDocument(const XpSharedPtr<BfDocument>& document) override
    {
        if (BfDocumentController* controller = getBfDocumentController())
            controller->closeDocument(document);
    }
};

} // namespace

std::shared_ptr<BfDocumentLoader::Controller> BfDocumentLoader::frameworkController()
{
    // One stateless instance serves the loaders that were given no controller; the language makes
    // its first creation thread-safe.
    static const std::shared_ptr<Controller> controller = std::make_shared<FrameworkController>();
    return controller;
}

BfDocumentLoader::BfDocumentLoader(const XpString& path, std::shared_ptr<Controller> controller,
                                   const BfDocumentOpenOptions& options)
    : m_path(path)
    , m_controller(controller ? std::move(controller) : frameworkController())
    , m_cancelToken(std::make_shared<vize_moriva::RawCancelToken>())
    , m_options(options)
{
    // Replaces a token the caller may have set, and must come before the thread starts: run()
    // reads m_options without a lock.
    m_options.cancelToken = m_cancelToken;
    m_thread = std::thread([this] { run(); });
}

BfDocumentLoader::~BfDocumentLoader()
{
    // Nobody wants the document any more: an open still running gives up at
    // the engine's next check instead of reading the whole file.
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    XpSharedPtr<BfDocument> document;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Taken out under the lock so that the controller calls below run without it.
        document.swap(m_document);
    }
    if (!document)
        return;
    // Conversions are stopped before the file they read is closed, and the document itself goes
    // last.
    m_controller->cancelAllConversions(document);
    m_controller->closeRawFile(document);
    m_controller->closeDocument(document);
}

void BfDocumentLoader::run()
{
    XpResult result = XP_E_FAIL;
    XpSharedPtr<BfDocument> document = m_controller->openDocument(m_path, &result, m_options);
    // A null document with XP_OK counts as a failure, so that XP_OK from a finished loader means
    // there is a document.
    if (!document && result == XP_OK)
        result = XP_E_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_document = std::move(document);
        m_result = result;
        m_done = true;
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    m_doneChanged.notify_all();
}

bool BfDocumentLoader::isDone() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_done;
}

bool BfDocumentLoader::waitUntilDone(int32_t milliseconds) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // A negative time waits without limit, and 0 only looks at the flag. The predicate also covers
    // an open that finished before the wait began.
    if (milliseconds < 0) {
        m_doneChanged.wait(guard, [this] { return m_done; });
        return true;
    }
    return m_doneChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_done; });
}

XpSharedPtr<BfDocument> BfDocumentLoader::getDocument() const
{
    // Null while the open runs and also after one that gave no document; isDone() tells the two
    // apart.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_document;
}

XpResult BfDocumentLoader::getResult() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_result;
}

void BfDocumentLoader::cancel()
{
    m_cancelToken->cancel();
}

bool BfDocumentLoader::isCancelled() const
{
    return m_cancelToken->isCancelled();
}

} // namespace pellora
