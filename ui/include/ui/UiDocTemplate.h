#pragma once
// UiDocTemplate: how one kind of document is opened: which document object,
// which child frame (with its views) show it.
//
// openDocumentFile makes the document, then its child frame with the views
// (the frame factory adds them to the frame and to the document), and then
// asks the document to open the file. When the document refuses, the frame
// with its views and the document are discarded at once and nothing of the
// attempt remains. When it accepts, the document takes the path (and joins
// the recent-file list), the views are brought up to date and the frame is
// shown.
//
// The template owns its open documents and deletes them when they close.
// Used on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpString.h"

class UiDocument;
class UiFrame;

class UiDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<UiDocument>()>;
    // Makes the child frame of the document and its views; null when it
    // cannot.
    using FrameFactory = std::function<UiFrame*(UiDocument& document)>;

    UiDocTemplate(uint32_t resourceId, DocumentFactory documentFactory, FrameFactory frameFactory);
    // Closes the documents still open (closeAllDocuments).
    virtual ~UiDocTemplate();
    UiDocTemplate(const UiDocTemplate&) = delete;
    UiDocTemplate& operator=(const UiDocTemplate&) = delete;

    uint32_t resourceId() const { return m_resourceId; }

    // The entry of the open-file dialog's filter list: a name and an
    // extension with its full stop (".qm2"); empty when the template has
    // none.
    void setFilter(const XpString& name, const XpString& extension);
    const XpString& filterName() const { return m_filterName; }
    const XpString& filterExtension() const { return m_filterExtension; }

    // An empty path makes a new document (onNewDocument). Answers the open
    // document, or null when any step failed or the document refused.
    virtual UiDocument* openDocumentFile(const XpString& path, bool makeVisible = true);
    // The same without keeping the user-interface thread while the file is
    // read: the document starts to open (UiDocument::beginOpenDocument) and
    // is answered at once, counted among the documents and found by its
    // path, but with no frame yet; once it has accepted, its frame is made
    // and shown as openDocumentFile shows it, in the order the files were
    // asked for (a document read early waits for those asked before it). A
    // document that refuses is discarded then. `opened` runs on the user-interface thread when the
    // opening has ended, with the document or null (not when the template
    // closed the document meanwhile). Null at once when the document cannot
    // be made or refused at once.
    UiDocument* openDocumentFileInBackground(const XpString& path, bool makeVisible = true,
                                             std::function<void(UiDocument*)> opened = {});

    // Runs the document's onCloseDocument, then removes and deletes it.
    // Nothing for a document that is not this template's or already closing.
    void closeDocument(UiDocument* document);
    // Closes every document, the newest first.
    void closeAllDocuments();
    // Asks each modified document (UiDocument::saveModified); false as soon
    // as one refuses.
    bool saveAllModified();

    std::vector<UiDocument*> documents() const;
    bool contains(const UiDocument* document) const;
    // The open document whose path is the path, compared as written after
    // both were made absolute and cleaned of "." and ".." steps (a document
    // opening in the background by the path it reads); null when none.
    UiDocument* findDocument(const XpString& path) const;

protected:
    // The steps of openDocumentFile.
    virtual UiDocument* createNewDocument();
    virtual UiFrame* createNewFrame(UiDocument& document);

private:
    // Takes the frame away and closes the document of a failed opening.
    void discard(UiDocument* document, UiFrame* frame);
    // The end of an opening in the background.
    void finishOpening(UiDocument* document, const XpString& path, bool makeVisible, bool accepted,
                       const std::function<void(UiDocument*)>& opened);
    // Ends the openings in the background whose documents have answered,
    // in the order they began, up to the first still reading.
    void finishInOrder();
    // Drops the document's opening in the background; false when it has
    // none.
    bool forgetOpening(const UiDocument* document);

    struct Opening {
        UiDocument* document;
        XpString path;
        bool makeVisible;
        std::function<void(UiDocument*)> opened;
        bool answered = false;
        bool accepted = false;
    };
    std::vector<Opening> m_openings;
    bool m_finishing = false;
    bool m_finishQueued = false;
    // False once the template goes: a queued finishing then does nothing.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    const uint32_t m_resourceId;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    XpString m_filterName;
    XpString m_filterExtension;
    std::vector<std::unique_ptr<UiDocument>> m_documents;
};

// The path made absolute (against the working folder) and cleaned of "."
// and ".." steps and doubled separators; the empty text stays empty.
XpString uiNormalizePath(const XpString& path);
