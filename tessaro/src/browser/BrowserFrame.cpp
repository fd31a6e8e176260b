/*
 * Puts the file browser, a BrowserWnd form above its status bar, into an MDI child frame. Menu
 * commands and shortcuts run the same mapped handlers, which pass the work to the form or its main
 * view. Opening takes another path: the selected paths go to a DocumentPlaceQueue, which works
 * through hooks into the frame, and files beyond the document limit are named in a warning. The
 * stored placement is read while the frame is built, but its maximised or minimised state waits
 * for the first show; closing writes it back.
 */
#include "tessaro/browser/BrowserFrame.h"

#include "base/XpFileOperation.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "imaging/XpDevelopmentParameters.h"
#include "platform/XpClipboard.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserStatusBar.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro_browser/BbUIView.h"
#include "ui/UiCmdUI.h"
#include "ui/UiWindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QShortcut>
#include <QPointer>
#include <QVBoxLayout>

#include "framework/BfApplication.h"
#include "framework/BfPriorityThreadGroup.h"
#include "tessaro_browser/BbCommandExecutor.h"
#include "tessaro_browser/BbCoreSettings.h"

namespace tessaro_browser {

namespace {

// Pairs a menu command with the key that sortBy() takes. mapCommands() builds the command and its
// radio mark from the same row, so the two cannot name different keys.
struct SortCommand {
    uint32_t id;
    int32_t key;
};
constexpr SortCommand kSortCommands[] = {
    {kBrowserSortByName, 3},       {kBrowserSortByDateTaken, 36867}, {kBrowserSortByAperture, 33437},
    {kBrowserSortByShutter, 37377}, {kBrowserSortByIso, 34855},       {kBrowserSortByBias, 37380},
    {kBrowserSortByModel, 272},
};

} // namespace

BrowserFrame::BrowserFrame(UiMdiFrame* frame, BbCore* core, BbCoreSettings* settings)
    : UiMdiChild(frame), m_form(new BrowserWnd(nullptr, core, settings)),
      m_settings(settings ? settings : &bbCoreSettings())
{
    // The form above, the browser's status bar along the bottom.
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The form was made without a parent; the layout hands it and the status bar to client.
    // Stretch 1 gives the form the spare height.
    layout->addWidget(m_form, 1);
    layout->addWidget(m_form->statusBar());
    m_form->statusBar()->setMinimumHeight(22);
    setClient(client);
    setMinimumSize(200, 200);
    setWindowTitle(QString::fromUtf16(bfGetString(u"FileBrowser/Title").GetString()));
    m_canPaste = [] { return xpClipboard().HasFormat(XpDevelopmentParameters::kClipboardFormatName); };
    m_warn = [](int32_t code, const XpString& text) {
        XpSharedPtr<BfNotificationWarning> warning(new BfNotificationWarning(
            XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(code), XpSharedPtr<BfObject>()));
        warning->setMessage(text);
        bfPostNotification(warning);
    };
    // Enter and a double click open as the command does, within the limit.
    makePlaceQueue();
    m_form->browserView()->setOpenSelectionHandler([this] { openSelected(); });
    mapCommands();
    addShortcuts();
    restorePlacement();
}

void BrowserFrame::addShortcuts()
{
    struct Key {
        QKeySequence keys;
        uint32_t id;
    };
    // The browser's own keys only. The main window's shortcuts reach the
    // browser as they reach an image window: Ctrl+O is the File menu's Open
    // (Enter and a double click open the selected files), and Ctrl+C and
    // Ctrl+V copy and paste the settings of the selected files, since those
    // commands go to the active window first. A key of the browser's own
    // with the same keys would take them from the main window.
    const Key keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_A), kBrowserSelectAll},
        {QKeySequence(Qt::Key_Delete), kBrowserDelete},
        {QKeySequence(Qt::Key_F5), kBrowserRefresh},
        {QKeySequence(Qt::CTRL | Qt::Key_R), kBrowserRotateRight},
        {QKeySequence(Qt::CTRL | Qt::Key_L), kBrowserRotateLeft},
    };
    for (const Key& key : keys) {
        auto* shortcut = new QShortcut(key.keys, this);
        // The keys work while the focus is in this frame or a child of it, so Delete in an image
        // window does not reach the browser.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Copied, because key refers into a local array that is gone when the shortcut fires.
        const uint32_t id = key.id;
        QObject::connect(shortcut, &QShortcut::activated, this, [this, id] {
            // Typing in the path box triggers no command.
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
                    return;
            UiCmdUI item(id);
            // A key obeys the same state as the menu item: Delete with nothing selected stops
            // here. Commands without an update handler, such as select all, run at once.
            if (hasUpdateHandler(id)) {
                runUpdate(item);
                if (!item.isEnabled())
                    return;
            }
            runCommand(id);
        });
    }
}

BrowserFrame::~BrowserFrame() = default;

// Both queries may be set after the constructor, since the queue's hooks read the members at each
// call. While isOpen is unset, no path counts as open already.
void BrowserFrame::setDocumentQueries(std::function<int32_t()> count, std::function<bool(const XpString&)> isOpen)
{
    m_documentCount = std::move(count);
    m_isOpen = std::move(isOpen);
}

// Calls must not be nested: the inner one would clear m_busy while the outer work still runs.
template <class F>
void BrowserFrame::busyWhile(F&& work)
{
    m_busy = true;
    work();
    m_busy = false;
}

void BrowserFrame::mapCommands()
{
    BrowserMainView* view = m_form->browserView();
    auto selection = [view](UiCmdUI& item) { item.enable(!view->selectedObjects().empty()); };

    mapCommand(kBrowserClose, [this] { close(); });
    mapCommand(kBrowserCopyParameters, [this] { m_form->copyParameters(); });
    // One source is needed, so exactly one file must be selected. Its contents may be null and are
    // tested before the type is asked.
    mapUpdate(kBrowserCopyParameters, [view](UiCmdUI& item) {
        const auto selected = view->selectedObjects();
        item.enable(selected.size() == 1 && selected[0]->contents() && selected[0]->contents()->isQmtOrQm2());
    });
    mapCommand(kBrowserPasteParameters, [this] { m_form->pasteParameters(); });
    mapUpdate(kBrowserPasteParameters,
              [this, view](UiCmdUI& item) { item.enable(m_canPaste() && !view->selectedObjects().empty()); });
    mapCommand(kBrowserSelectAll, [view] { view->selectAll(); });
    mapCommand(kBrowserDelete, [this] { busyWhile([this] { m_form->deleteSelected(); }); });
    mapUpdate(kBrowserDelete, selection);
    mapCommand(kBrowserCopyTo, [this] { busyWhile([this] { m_form->copySelectedTo(); }); });
    mapUpdate(kBrowserCopyTo, selection);
    mapCommand(kBrowserMoveTo, [this] { busyWhile([this] { m_form->moveSelectedTo(); }); });
    mapUpdate(kBrowserMoveTo, selection);
    mapCommand(kBrowserRotateRight, [this] { m_form->rotateSelected(3); });
    mapUpdate(kBrowserRotateRight, selection);
    mapCommand(kBrowserRotateLeft, [this] { m_form->rotateSelected(1); });
    mapUpdate(kBrowserRotateLeft, selection);
    mapCommand(kBrowserRefresh, [this] { m_form->refreshCurrentFolder(); });

    const uint32_t modes[3] = {kBrowserThumbnails, kBrowserInformation, kBrowserDetails};
    // The index is the view mode itself: 0 thumbnails, 1 information, 2 details. The order of the
    // array must keep to that.
    for (int32_t mode = 0; mode < 3; ++mode) {
        mapCommand(modes[mode], [this, mode] { m_form->setViewMode(mode); });
        mapUpdate(modes[mode], [view, mode](UiCmdUI& item) { item.setRadio(view->viewMode() == mode); });
    }

    // Tile sizes: the thirds of the mode's slider range.
    const uint32_t sizes[3] = {kBrowserSmallTiles, kBrowserMediumTiles, kBrowserLargeTiles};
    for (int32_t size = 0; size < 3; ++size) {
        mapCommand(sizes[size], [this, view, size] {
            // The range belongs to the view mode, so it is read when the command runs, not when it
            // is mapped. A range of 100 to 400 would give 100, 250 and 400.
            const BrowserStatusBar::Range r = BrowserStatusBar::range(view->viewMode());
            m_form->setSliderPos(size == 0 ? r.minimum : size == 1 ? (r.minimum + r.maximum) / 2 : r.maximum);
        });
        mapUpdate(sizes[size], [view, size](UiCmdUI& item) {
            const BrowserStatusBar::Range r = BrowserStatusBar::range(view->viewMode());
            // With a range of 100 to 400 a third is 100: widths up to 199 mark small, 200 to 299
            // medium, 300 and more large. The middle position 250 thus falls into the medium band.
            const int32_t third = (r.maximum - r.minimum) / 3;
            const int32_t d = view->tileSize().x - r.minimum;
            const int32_t band = d < third ? 0 : d < 2 * third ? 1 : 2;
            item.setRadio(band == size);
        });
    }

    for (const SortCommand& sort : kSortCommands) {
        const int32_t key = sort.key;
        mapCommand(sort.id, [view, key] { view->sortBy(key, true); });
        mapUpdate(sort.id, [view, key](UiCmdUI& item) { item.setRadio(view->sortKey() == key); });
    }
    mapCommand(kBrowserOpenSelected, [this] { openSelected(); });
}

XpString BrowserFrame::currentFolderPath() const
{
    return m_form->currentPath();
}

std::vector<XpString> BrowserFrame::selectedFilePaths() const
{
    std::vector<XpString> paths;
    // Objects without contents or without a path are left out, so the list may be shorter than the
    // selection.
    for (const BbUIObjectPtr& object : m_form->browserView()->selectedObjects())
        if (object->contents() && !object->contents()->path().IsEmpty())
            paths.push_back(object->contents()->path());
    return paths;
}

XpString browserDocumentLimitText(const std::vector<XpString>& left)
{
    XpString text;
    text.Format(bfGetString(u"Warnings/FileBrowser/CantOpenFiles").GetString(), kBrowserDocumentLimit);
    if (left.empty())
        return text;
    text += u"\n\n";
    text += bfGetString(u"Warnings/FileBrowser/FilesNotOpened");
    for (const XpString& path : left) {
        text += u"\n";
        text += XpFileOperation::GetFileName(path);
    }
    return text;
}

void BrowserFrame::openSelected()
{
    m_places->ask(selectedFilePaths());
}

void BrowserFrame::makePlaceQueue()
{
    DocumentPlaceQueue::Hooks hooks;
    // Without a count of the open documents, each file handed on that
    // opened counts.
    hooks.openCount = [this] { return m_documentCount ? m_documentCount() : m_handedOn; };
    hooks.isOpen = [this](const XpString& path) { return m_isOpen && m_isOpen(path); };
    hooks.open = [this](const XpString& path, DocumentPlaceQueue::Ended ended) {
        // A file that is open already takes no new place and is not counted. Others count from the
        // moment they are handed on, so files still loading hold their place; a refusal gives it
        // back.
        const bool counts = !(m_isOpen && m_isOpen(path));
        if (counts)
            ++m_handedOn;
        // Opening may end after the frame is gone. The QPointer is null then and the counter is
        // left alone, while ended is still called.
        m_form->browserView()->openFile(path, [self = QPointer<BrowserFrame>(this), counts, ended](bool opened) {
            if (self && counts && !opened)
                --self->m_handedOn;
            if (ended)
                ended(opened ? DocumentPlaceQueue::Outcome::Opened : DocumentPlaceQueue::Outcome::Refused);
        });
    };
    hooks.refuse = [this](const std::vector<XpString>& left) {
        m_warn(kBrowserCantOpenFilesCode, browserDocumentLimitText(left));
    };
    m_places = std::make_unique<DocumentPlaceQueue>(kBrowserDocumentLimit, std::move(hooks));
}

namespace {

constexpr const char16_t* kShowCmd = u"ShowCmd";

} // namespace

void BrowserFrame::restorePlacement()
{
    QRect normal = uiReadNormalPosition(
        [this](const char16_t* name, int32_t fallback) { return m_settings->intValue(name, fallback); });
    // Never stored (or stored without area): centred in the client area.
    if (!normal.isValid()) {
        // An empty rectangle stays if there is no MDI area, and the geometry is then left as it
        // is.
        normal = QRect();
        if (QMdiArea* area = mdiFrame() ? mdiFrame()->mdiArea() : nullptr) {
            const QSize client = area->viewport()->size();
            // Half the width and two thirds of the height: a client area of 1200 by 900 gives 600
            // by 600 at (300, 150).
            const QSize size(client.width() / 2, 2 * client.height() / 3);
            normal = QRect(QPoint((client.width() - size.width()) / 2, (client.height() - size.height()) / 2), size);
        }
    }
    if (normal.isValid())
        setGeometry(normal);
    // Read back rather than copied from normal, because the minimum size of 200 by 200 may have
    // enlarged it.
    m_normal = geometry();
    // hide() must come before the state is chosen: it calls setVisible(false), which clears
    // m_pendingState.
    hide();
    // The state of the last placement comes back when the frame is shown.
    switch (m_settings->intValue(kShowCmd, 0)) {
    case 3:
        m_pendingState = Qt::WindowMaximized;
        break;
    case 2:
    case 6:
        m_pendingState = Qt::WindowMinimized;
        break;
    default:
        m_pendingState = Qt::WindowNoState;
        break;
    }
}

void BrowserFrame::setVisible(bool visible)
{
    const Qt::WindowStates pending = visible ? m_pendingState : Qt::WindowNoState;
    // Cleared before the frame is shown, because showMaximized() and showMinimized() call
    // setVisible() again and would otherwise find the state still pending and repeat without end.
    m_pendingState = Qt::WindowNoState;
    UiMdiChild::setVisible(visible);
    if (pending & Qt::WindowMaximized)
        showMaximized();
    else if (pending & Qt::WindowMinimized)
        showMinimized();
}

void BrowserFrame::savePlacement()
{
    // A maximised or minimised frame has the geometry of that state, so the rectangle it returns
    // to is stored instead.
    const QRect normal = isMaximized() || isMinimized() ? m_normal : geometry();
    uiWriteNormalPosition([this](const char16_t* name, int32_t value) { m_settings->setIntValue(name, value); },
                          normal);
    // restorePlacement() reads these values back: 3 is maximised and 2 minimised, while 0 and 1
    // bring no special state.
    const int32_t show = !isVisible() ? 0 : isMaximized() ? 3 : isMinimized() ? 2 : 1;
    m_settings->setIntValue(kShowCmd, show);
}

bool BrowserFrame::onCloseFrame()
{
    // Closed by the user: the next start leaves the browser hidden. (The
    // main frame's own closing saves the placement with its show state.)
    savePlacement();
    // Must follow savePlacement(), which has just stored the frame's real state under the same
    // name.
    m_settings->setIntValue(kShowCmd, 0);
    return UiMdiChild::onCloseFrame();
}

void BrowserFrame::moveEvent(QMoveEvent* event)
{
    UiMdiChild::moveEvent(event);
    followNormal();
}

void BrowserFrame::resizeEvent(QResizeEvent* event)
{
    UiMdiChild::resizeEvent(event);
    followNormal();
}

// Runs after moves and resizes. A frame of 600 by 400 that is maximised keeps 600 by 400 in
// m_normal, which is what savePlacement() stores.
void BrowserFrame::followNormal()
{
    // The rectangle a maximised or minimised frame comes back to.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        m_normal = geometry();
}

void BrowserFrame::changeEvent(QEvent* event)
{
    UiMdiChild::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_form->setClientEdge(isMaximized());
}

void BrowserFrame::onActivate()
{
    if (m_activated)
        m_activated();
    // The application or its thread group manager may be absent; then no thread group is
    // activated.
    if (BfApplication* app = bfApplication())
        if (BfPriorityThreadGroupManager* groups = app->getThreadGroupManager())
            groups->activateGroupsOf(bbBrowserThreadGroupKey());
}

} // namespace tessaro_browser
