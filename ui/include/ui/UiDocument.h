#pragma once
// UiDocument: the window side of one open file.
//
// The document template makes the document, its child frame and views, and
// then asks the document to open the file (onOpenDocument); a document that
// refuses is discarded with its frame and views. The program derives its own
// document and overrides the steps it needs: opening, saving, closing, the
// title and the modified flag.
//
// A document belongs to its template, which deletes it when it closes
// (UiDocTemplate::closeDocument): through its own close command, when its
// last view goes away, or when the application closes every document.
// onCloseDocument runs first and takes the frames away.
//
// Documents live on the user-interface thread.

#include <functional>
#include <vector>

#include "base/XpString.h"
#include "ui/UiCmdTarget.h"

class UiDocTemplate;
class UiFrame;
class UiView;

class UiDocument : public UiCmdTarget {
public:
    UiDocument() = default;
    // Detaches the views that remain.
    ~UiDocument() override;

    UiDocTemplate* docTemplate() const { return m_template; }

    const XpString& pathName() const { return m_pathName; }
    // Keeps the path, takes its file name as the title and, with
    // addToRecentFiles, puts it on the application's recent-file list.
    virtual void setPathName(const XpString& path, bool addToRecentFiles = true);
    const XpString& title() const { return m_title; }
    // Keeps the title and tells the frames.
    virtual void setTitle(const XpString& title);

    virtual bool isModified() const { return m_modified; }
    virtual void setModifiedFlag(bool modified = true) { m_modified = modified; }

    // The steps of the template and of the file commands. A new document is
    // accepted here; opening needs a file that can be read (otherwise the
    // user is told and false answered) and leaves the document unmodified;
    // saving only clears the modified flag (a program's document writes its
    // file itself).
    virtual bool onNewDocument();
    virtual bool onOpenDocument(const XpString& path);
    // Opening without keeping the user-interface thread: starts to open the
    // file and answers at once; `done` runs later, on the user-interface
    // thread, with whether the document accepted, and never once the
    // document has closed. The default opens at once (onOpenDocument) and
    // calls `done` before it answers.
    virtual void beginOpenDocument(const XpString& path, std::function<void(bool)> done);
    virtual bool onSaveDocument(const XpString& path);
    // Takes every frame of the document away; the template deletes the
    // document afterwards.
    virtual void onCloseDocument();
    // Saves to the document's own path; false without one.
    virtual bool doFileSave();
    // Before the document closes: true when it may close. A modified
    // document asks the user whether to save it first: Yes saves
    // (doFileSave, and a failed save keeps the document open), No closes
    // without saving, Cancel keeps it open.
    virtual bool saveModified();

    const std::vector<UiView*>& views() const { return m_views; }
    // The frames of the views, each once, in the order of the views.
    std::vector<UiFrame*> frames() const;
    void addView(UiView* view);
    void removeView(UiView* view);
    // The view list changed; a document that lost its last view closes,
    // unless its template is still opening it or it is closing already.
    virtual void onChangedViewList();

    bool isClosing() const { return m_closing; }
    // Whether the template is still opening the document (its file is being
    // read in the background).
    bool isOpening() const { return m_opening; }

private:
    friend class UiDocTemplate;

    UiDocTemplate* m_template = nullptr;
    XpString m_pathName;
    XpString m_title;
    // The file an opening in the background reads, till it is accepted.
    XpString m_openingPath;
    bool m_modified = false;
    bool m_opening = false;
    bool m_closing = false;
    std::vector<UiView*> m_views;
};
