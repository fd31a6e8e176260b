#include "ui/UiMdiChild.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>

#include "ui/UiDocTemplate.h"
#include "ui/UiDocument.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiString.h"

UiMdiChild::UiMdiChild(UiMdiFrame* frame) : m_frame(frame)
{
    if (frame)
        frame->m_area->addSubWindow(this);
    // The keys of the system menu's items (Ctrl+W closing the window among
    // them) would be taken before the main window's shortcuts: the main
    // window's table runs its own Close, through the window's command.
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions())
            action->setShortcuts({});
}

UiMdiChild::~UiMdiChild()
{
    if (!m_frame || m_destroying)
        return;
    // Out of the client area while the window is whole; its own hooks do not
    // run any more (its derived part is gone).
    m_destroying = true;
    m_deleted = true;
    m_frame->removeChild(this);
}

bool UiMdiChild::isActiveChild() const
{
    return m_frame && m_frame->m_active == this;
}

void UiMdiChild::setClient(QWidget* client)
{
    setWidget(client);
}

void UiMdiChild::activateFrame()
{
    if (!m_frame || m_destroying)
        return;
    if (isHidden())
        show();
    m_frame->m_area->setActiveSubWindow(this);
}

void UiMdiChild::onUpdateFrameTitle()
{
    // Within a frame the caption may tell the file from another of its name.
    if (m_frame && !m_destroying)
        m_frame->refreshChildTitles();
    else if (UiDocument* document = activeDocument())
        setWindowTitle(uiToQString(document->title()));
}

void UiMdiChild::destroyFrame()
{
    if (m_destroying)
        return;
    m_destroying = true;
    if (UiMdiFrame* frame = m_frame)
        frame->removeChild(this);
    deleteLater();
}

bool UiMdiChild::onCloseFrame()
{
    UiDocument* document = activeDocument();
    if (!document || document->frames().size() > 1) {
        destroyFrame();
        return true;
    }
    if (!document->saveModified())
        return false;
    if (UiDocTemplate* docTemplate = document->docTemplate())
        docTemplate->closeDocument(document);
    else
        document->onCloseDocument();
    return true;
}

void UiMdiChild::closeEvent(QCloseEvent* event)
{
    // The window goes through destroyFrame, never by the close itself.
    event->ignore();
    if (!m_destroying)
        onCloseFrame();
}
