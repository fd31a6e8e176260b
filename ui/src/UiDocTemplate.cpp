#include "ui/UiDocTemplate.h"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "framework/BfDocumentPath.h"
#include "ui/UiDocument.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"

UiDocTemplate::UiDocTemplate(uint32_t resourceId, DocumentFactory documentFactory, FrameFactory frameFactory)
    : m_resourceId(resourceId), m_documentFactory(std::move(documentFactory)), m_frameFactory(std::move(frameFactory))
{
}

UiDocTemplate::~UiDocTemplate()
{
    // No window is made any more for an opening that ends meanwhile.
    *m_alive = false;
    m_finishing = true;
    closeAllDocuments();
}

void UiDocTemplate::setFilter(const XpString& name, const XpString& extension)
{
    m_filterName = name;
    m_filterExtension = extension;
}

UiDocument* UiDocTemplate::createNewDocument()
{
    std::unique_ptr<UiDocument> document = m_documentFactory ? m_documentFactory() : nullptr;
    if (!document)
        return nullptr;
    document->m_template = this;
    m_documents.push_back(std::move(document));
    return m_documents.back().get();
}

UiFrame* UiDocTemplate::createNewFrame(UiDocument& document)
{
    return m_frameFactory ? m_frameFactory(document) : nullptr;
}

UiDocument* UiDocTemplate::openDocumentFile(const XpString& given, bool makeVisible)
{
    const XpString path = uiNormalizePath(given);
    UiDocument* document = createNewDocument();
    if (!document)
        return nullptr;
    // Until the document has accepted, losing its views does not close it:
    // a failed opening is cleaned up here as a whole.
    document->m_opening = true;
    UiFrame* frame = createNewFrame(*document);
    if (!frame) {
        discard(document, nullptr);
        return nullptr;
    }

    bool accepted;
    if (path.IsEmpty()) {
        accepted = document->onNewDocument();
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        accepted = document->onOpenDocument(path);
        QGuiApplication::restoreOverrideCursor();
    }
    if (!accepted) {
        discard(document, frame);
        return nullptr;
    }

    document->m_opening = false;
    if (!path.IsEmpty())
        document->setPathName(path);
    frame->initialUpdateFrame(document, makeVisible);
    return document;
}

UiDocument* UiDocTemplate::openDocumentFileInBackground(const XpString& given, bool makeVisible,
                                                        std::function<void(UiDocument*)> opened)
{
    const XpString path = uiNormalizePath(given);
    if (path.IsEmpty())
        return openDocumentFile(path, makeVisible);
    UiDocument* document = createNewDocument();
    if (!document) {
        if (opened)
            opened(nullptr);
        return nullptr;
    }
    // The frame is made once the document has accepted: till then nothing
    // of the opening shows, and nothing can be done to it but closing it.
    document->m_opening = true;
    document->m_openingPath = path;
    m_openings.push_back(Opening{document, path, makeVisible, std::move(opened)});
    document->beginOpenDocument(path, [this, document](bool accepted) {
        const auto found = std::find_if(m_openings.begin(), m_openings.end(),
                                        [document](const Opening& o) { return o.document == document; });
        if (found == m_openings.end())
            return;
        if (!accepted) {
            // A refused document makes no window: it goes at once and holds
            // no place meanwhile.
            const Opening refused = *found;
            m_openings.erase(found);
            finishOpening(refused.document, refused.path, refused.makeVisible, false, refused.opened);
            // The documents asked for after it and read meanwhile (while
            // its error box was answered) no longer wait for it.
            finishInOrder();
            return;
        }
        found->answered = true;
        found->accepted = true;
        finishInOrder();
    });
    return contains(document) ? document : nullptr;
}

void UiDocTemplate::finishInOrder()
{
    if (m_finishing)
        return;
    m_finishing = true;
    if (!m_openings.empty() && m_openings.front().answered) {
        const Opening opening = m_openings.front();
        m_openings.erase(m_openings.begin());
        finishOpening(opening.document, opening.path, opening.makeVisible, opening.accepted, opening.opened);
    }
    m_finishing = false;
    // One window at a time: the next is made after the events that came
    // meanwhile (the user's keys and clicks) have been served.
    if (!m_openings.empty() && m_openings.front().answered && !m_finishQueued) {
        m_finishQueued = true;
        QTimer::singleShot(0, [this, alive = m_alive] {
            if (!*alive)
                return;
            m_finishQueued = false;
            finishInOrder();
        });
    }
}

void UiDocTemplate::finishOpening(UiDocument* document, const XpString& path, bool makeVisible, bool accepted,
                                  const std::function<void(UiDocument*)>& opened)
{
    if (!contains(document) || document->m_closing)
        return;
    UiFrame* frame = accepted ? createNewFrame(*document) : nullptr;
    if (!frame) {
        discard(document, nullptr);
        if (opened)
            opened(nullptr);
        return;
    }
    document->m_opening = false;
    document->m_openingPath = XpString();
    document->setPathName(path);
    frame->initialUpdateFrame(document, makeVisible);
    if (opened)
        opened(document);
}

void UiDocTemplate::discard(UiDocument* document, UiFrame* frame)
{
    if (frame)
        frame->destroyFrame();
    // A frame that goes later (from the event loop) leaves its views now.
    while (!document->m_views.empty())
        document->removeView(document->m_views.back());
    document->m_opening = false;
    closeDocument(document);
}

void UiDocTemplate::closeDocument(UiDocument* document)
{
    if (!document || document->m_closing || !contains(document))
        return;
    document->m_closing = true;
    document->onCloseDocument();
    // onCloseDocument may have run the event loop (a program's close step
    // can wait for its background work), so the document is looked up again.
    const auto found = std::find_if(m_documents.begin(), m_documents.end(),
                                    [document](const std::unique_ptr<UiDocument>& d) { return d.get() == document; });
    if (found == m_documents.end()) {
        forgetOpening(document);
        return;
    }
    std::unique_ptr<UiDocument> doomed = std::move(*found);
    m_documents.erase(found);
    // An opening given up no longer holds back those after it.
    if (forgetOpening(document))
        finishInOrder();
}

bool UiDocTemplate::forgetOpening(const UiDocument* document)
{
    const auto opening = std::find_if(m_openings.begin(), m_openings.end(),
                                      [document](const Opening& o) { return o.document == document; });
    if (opening == m_openings.end())
        return false;
    m_openings.erase(opening);
    return true;
}

void UiDocTemplate::closeAllDocuments()
{
    while (!m_documents.empty()) {
        UiDocument* newest = m_documents.back().get();
        closeDocument(newest);
        // A document that could not be closed (already closing) is dropped.
        if (!m_documents.empty() && m_documents.back().get() == newest)
            m_documents.pop_back();
    }
}

bool UiDocTemplate::saveAllModified()
{
    for (UiDocument* document : documents()) {
        if (contains(document) && !document->saveModified())
            return false;
    }
    return true;
}

std::vector<UiDocument*> UiDocTemplate::documents() const
{
    std::vector<UiDocument*> result;
    for (const std::unique_ptr<UiDocument>& document : m_documents)
        result.push_back(document.get());
    return result;
}

bool UiDocTemplate::contains(const UiDocument* document) const
{
    return std::any_of(m_documents.begin(), m_documents.end(),
                       [document](const std::unique_ptr<UiDocument>& d) { return d.get() == document; });
}

UiDocument* UiDocTemplate::findDocument(const XpString& path) const
{
    const XpString wanted = uiNormalizePath(path);
    if (wanted.IsEmpty())
        return nullptr;
    for (const std::unique_ptr<UiDocument>& document : m_documents) {
        const XpString& own = document->m_openingPath.IsEmpty() ? document->pathName() : document->m_openingPath;
        if (!document->m_closing && bfSameDocumentPath(uiNormalizePath(own), wanted))
            return document.get();
    }
    return nullptr;
}

XpString uiNormalizePath(const XpString& path)
{
    return XpFileOperation::MakeAbsolute(path);
}
