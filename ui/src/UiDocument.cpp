/*
 * Keeps a document's path, title, modified flag and views, and carries out the basic steps of
 * opening, saving and closing. Frames are not stored but found through the views, so a new title
 * or a close reaches the frames that hold a view of the document. When the last view goes, the
 * document asks its template to close it, unless it is still opening or already closing.
 */
#include "ui/UiDocument.h"

#include <algorithm>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "ui/UiApp.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiFrame.h"
#include "ui/UiView.h"

namespace {

// The window layer's own messages: the program's string table may word them
// (under "Messages/Framework/"); these stand in where it does not.
XpString frameworkText(const XpString& key, const XpString& fallback)
{
    const XpString text = bfGetString(XpString(u"Messages/Framework/") + key);
    return text.IsEmpty() ? fallback : text;
}

} // namespace

UiDocument::~UiDocument()
{
    // Views may outlive the document, so their pointers back to it are cleared.
    for (UiView* view : m_views)
        view->m_document = nullptr;
}

void UiDocument::setPathName(const XpString& path, bool addToRecentFiles)
{
    m_pathName = path;
    // This replaces any earlier title, so a title other than the file name has to be set after the
    // path.
    setTitle(XpFileOperation::GetFileName(path));
    if (addToRecentFiles && !path.IsEmpty()) {
        if (UiApp* app = UiApp::instance())
            app->addToRecentFileList(path);
    }
}

void UiDocument::setTitle(const XpString& title)
{
    m_title = title;
    for (UiFrame* frame : frames())
        frame->onUpdateFrameTitle();
}

bool UiDocument::onNewDocument()
{
    m_pathName = XpString();
    m_modified = false;
    return true;
}

bool UiDocument::onOpenDocument(const XpString& path)
{
    XpFile file(path);
    // Opening for reading only tests that the file is accessible; it is closed again below without
    // being read.
    if (!XpFileOperation::FileExists(path) || file.Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK) {
        XpString text;
        text.Format(frameworkText(u"CannotOpen", u"Cannot open the file %s.").GetString(), path);
        if (UiApp* app = UiApp::instance())
            app->showMessage(text, bfPromptKindError | bfPromptOk);
        return false;
    }
    file.Close();
    m_modified = false;
    return true;
}

void UiDocument::beginOpenDocument(const XpString& path, std::function<void(bool)> done)
{
    const bool accepted = onOpenDocument(path);
    // A refused opening can destroy this document inside done, so no member may be touched after
    // it.
    if (done)
        done(accepted);
}

bool UiDocument::onSaveDocument(const XpString& /*path*/)
{
    m_modified = false;
    return true;
}

void UiDocument::onCloseDocument()
{
    // Set before the frames go: losing the last view would otherwise ask the template to close the
    // document again. frames() returns a copy, so views may leave during the loop.
    m_closing = true;
    for (UiFrame* frame : frames())
        frame->destroyFrame();
}

bool UiDocument::doFileSave()
{
    return !m_pathName.IsEmpty() && onSaveDocument(m_pathName);
}

bool UiDocument::saveModified()
{
    // True means the caller may go on: nothing changed, nobody to ask, No, or a successful save.
    // Cancel and a failed save give false.
    if (!isModified())
        return true;
    UiApp* app = UiApp::instance();
    if (!app)
        return true;
    const XpString name = m_title.IsEmpty() ? m_pathName : m_title;
    XpString text;
    text.Format(frameworkText(u"SaveChanges", u"Save changes to %s?").GetString(), name);
    switch (app->showMessage(text, bfPromptKindWarning | bfPromptYes | bfPromptNo | bfPromptCancel)) {
    case bfPromptYes:
        return doFileSave();
    case bfPromptNo:
        return true;
    default:
        return false;
    }
}

std::vector<UiFrame*> UiDocument::frames() const
{
    std::vector<UiFrame*> result;
    for (UiView* view : m_views) {
        // Two views in one frame yield that frame once; a view without a frame is passed over.
        if (view->frame() && std::find(result.begin(), result.end(), view->frame()) == result.end())
            result.push_back(view->frame());
    }
    return result;
}

void UiDocument::addView(UiView* view)
{
    if (!view || view->m_document == this)
        return;
    // Taking away the other document's last view can close that document.
    if (view->m_document)
        view->m_document->removeView(view);
    view->m_document = this;
    m_views.push_back(view);
    onChangedViewList();
}

void UiDocument::removeView(UiView* view)
{
    if (!view || view->m_document != this)
        return;
    std::erase(m_views, view);
    view->m_document = nullptr;
    onChangedViewList();
}

void UiDocument::onChangedViewList()
{
    // closeDocument can delete this object, so this call stays the last step here and in the
    // callers.
    if (m_views.empty() && m_template && !m_opening && !m_closing)
        m_template->closeDocument(this);
}
