/*
 * Builds the main window's menu bar, status bar, shortcuts and file drop, and hands what the user
 * asks for to a MainFrameHost. The constructor builds the menus through addCommand, which files
 * each QAction under its command id in m_actions; applyMenuState and commandAction later look
 * items up there. A menu click passes through executeMenuCommand to the application's command
 * router, or straight to the host when this window is not the registered main frame. Opening a
 * workspace, from the history or from a drop, first asks confirmSave, then either applies the
 * window placement or reports the failure.
 */
#include "pellora/app/MainFrameFragment.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>

#include "base/XpFileOperation.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiStatusBar.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

struct Command {
    uint32_t id;
    const char16_t* textKey; // null: a separator
};

constexpr Command kSeparator{0, nullptr};

// The accelerator table: Ctrl+N ... Ctrl+Insert, and the edit and pane keys.
struct Accelerator {
    QKeyCombination keys;
    uint32_t id;
};

} // namespace

// An empty workspaceExtension falls back to workspaceFileExtension(); dropFiles compares a dropped
// file against the result.
MainFrameFragment::MainFrameFragment(MainFrameHost& host, const XpString& workspaceExtension)
    : m_host(host), m_extension(workspaceExtension.IsEmpty() ? workspaceFileExtension() : workspaceExtension)
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowTitle(uiText(u"Strings/ApplicationName"));
    m_statusBar = new UiStatusBar(this);
    setStatusBar(m_statusBar);
    // Beside the status text: a long notice is cut at the window's edge
    // (the whole of it in its tip), never widens the window.
    m_notice = new QLabel(m_statusBar);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(false);
    m_notice->setMinimumWidth(1);
    // Ignored makes the layout disregard the label's size hint, so the length of a notice has no
    // say in the window's width.
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusBar->insertWidget(1, m_notice, 2);
    buildMenus();

    m_accelerators = std::make_unique<UiAccelTable>(this);
    // Several key combinations may share one id: Ctrl+V and Shift+Insert both give 57637. Ids such
    // as 200 or 57665 must match those given to addCommand in buildMenus, or the key finds no
    // command.
    const Accelerator accelerators[] = {
        {Qt::CTRL | Qt::Key_N, 200},           {Qt::CTRL | Qt::Key_O, 201},
        {Qt::CTRL | Qt::Key_S, 202},           {Qt::CTRL | Qt::SHIFT | Qt::Key_S, 203},
        {Qt::CTRL | Qt::Key_I, 210},           {Qt::CTRL | Qt::Key_F, 211},
        {Qt::CTRL | Qt::Key_D, 220},           {Qt::CTRL | Qt::Key_P, 221},
        {Qt::CTRL | Qt::Key_Insert, 57634},    {Qt::CTRL | Qt::Key_Q, 57665},
        // Paste, cut, undo and the pane keys have no command here: a key
        // without one goes on to the control with the focus. Delete is the
        // thumbnail view's own key.
        {Qt::CTRL | Qt::Key_V, 57637},         {Qt::SHIFT | Qt::Key_Insert, 57637},
        {Qt::CTRL | Qt::Key_X, 57635},         {Qt::SHIFT | Qt::Key_Delete, 57635},
        {Qt::CTRL | Qt::Key_Z, 57643},         {Qt::ALT | Qt::Key_Backspace, 57643},
        {QKeyCombination(Qt::Key_F6), 57680},  {Qt::SHIFT | Qt::Key_F6, 57681},
    };
    for (const Accelerator& a : accelerators)
        m_accelerators->add(QKeySequence(a.keys), a.id);
    // The copy of the shortcut has no menu item; it reaches the host too.
    mapCommand(57634, [this] { m_host.onCommand(57634); });
    // The range is inclusive, hence the - 1. The handler turns the id back into a list position:
    // kHistoryFirstId + 3 opens entry 3.
    mapCommandRange(kHistoryFirstId, kHistoryFirstId + kHistoryCount - 1,
                    [this](uint32_t id) { openHistoryEntry(int32_t(id - kHistoryFirstId)); });
    m_dropTarget.registerTarget(this, this);
}

// The application's main frame pointer is cleared only if it still points here, so destroying this
// window does not unregister another one.
MainFrameFragment::~MainFrameFragment()
{
    m_dropTarget.revoke();
    if (UiApp* app = UiApp::instance(); app && app->mainFrame() == this)
        app->setMainFrame(nullptr);
}

// QMainWindow takes ownership of root and deletes a central widget that was set before, so the
// caller must not delete either.
void MainFrameFragment::setRootWidget(QWidget* root) { setCentralWidget(root); }

// Turns the least size wanted for the central area into a minimum for the whole window by adding
// the heights of the menu bar and status bar. With bars of 24 and 20 pixels, a least height of 600
// becomes 644. expandedTo takes the larger value of each dimension, so the result never falls
// below kMinimumWidth by kMinimumHeight.
void MainFrameFragment::keepLeastClientSize(const QSize& least)
{
    const int rows = menuBar()->sizeHint().height() + (statusBar() ? statusBar()->sizeHint().height() : 0);
    const QSize wanted = QSize(kMinimumWidth, kMinimumHeight).expandedTo(QSize(least.width(), least.height() + rows));
    if (wanted != minimumSize())
        setMinimumSize(wanted);
}

// Adds one menu item and connects it in two ways: a click runs executeMenuCommand, and the
// handlers mapped for the id serve the router. A null textKey adds a separator, which gets no id
// and no entry in m_actions. An id should be added once only, since a second item would replace
// the first in m_actions.
void MainFrameFragment::addCommand(QMenu* menu, uint32_t id, const char16_t* textKey)
{
    if (!textKey) {
        menu->addSeparator();
        return;
    }
    QAction* action = menu->addAction(uiMenuLabel(uiText(textKey)));
    uiSetId(action, id);
    m_actions[id] = action;
    connect(action, &QAction::triggered, this, [this, id] { executeMenuCommand(id); });
    // The shortcuts reach the commands through the router; a disabled item
    // takes no shortcut either.
    mapCommand(id, [this, id] { m_host.onCommand(id); });
    // The enabled flag of the QAction is the single source for the router too, so what
    // applyMenuState sets governs both the item and its shortcut.
    mapUpdate(id, [action](UiCmdUI& item) { item.enable(action->isEnabled()); });
}

// The order of the top calls fixes the positions topMenu accepts: 0 is the File menu and 4 the
// Help menu. Inserting a menu in between shifts those after it.
void MainFrameFragment::buildMenus()
{
    auto top = [this](const char16_t* key) {
        QMenu* menu = menuBar()->addMenu(uiMenuLabel(uiText(key)));
        m_menus.push_back(menu);
        return menu;
    };
    auto sub = [this](QMenu* parent, const char16_t* key, std::initializer_list<Command> commands) {
        QMenu* menu = parent->addMenu(uiMenuLabel(uiText(key)));
        for (const Command& c : commands)
            addCommand(menu, c.id, c.textKey);
        return menu;
    };

    QMenu* file = top(u"Menu/File/Menu_Win");
    // At least one element must name the type Command, because the loop deduces the list's element
    // type from it. The lists passed to sub need no such name, as its parameter declares the type.
    for (const Command& c : {Command{200, u"Menu/File/WSPCreate_Win"}, {201, u"Menu/File/WSPOpen_Win"},
                             {202, u"Menu/File/WSPSave_Win"}, {203, u"Menu/File/WSPSaveAs_Win"}, kSeparator,
                             {210, u"Menu/File/OpenFile_Win"}, {211, u"Menu/File/OpenFolder_Win"},
                             {241, u"Menu/File/OpenFolder2_Win"}, kSeparator})
        addCommand(file, c.id, c.textKey);
    m_historyMenu = file->addMenu(uiMenuLabel(uiText(u"Menu/File/WSPHistory")));
    connect(m_historyMenu, &QMenu::aboutToShow, this, [this] { rebuildHistoryMenu(); });
    // The list is also rebuilt when the File menu opens, because rebuildHistoryMenu enables or
    // disables the submenu. A disabled submenu cannot be opened, so its own aboutToShow would not
    // come to enable it again.
    connect(file, &QMenu::aboutToShow, this, [this] { rebuildHistoryMenu(); });
    for (const Command& c : {kSeparator, Command{240, u"Menu/File/OpenTethra_Win"}, kSeparator,
                             Command{220, u"Menu/File/PrintIndex_Win"}, {221, u"Menu/File/Print_Win"}, kSeparator,
                             {57665, u"Menu/File/Exit_Win"}})
        addCommand(file, c.id, c.textKey);

    QMenu* view = top(u"Menu/View/Menu_Win");
    for (const Command& c : {Command{300, u"Menu/View/Toolbar_Win"}, kSeparator, {310, u"Menu/View/Preview_Win"},
                             {311, u"Menu/View/Thumbnail_Win"}, kSeparator})
        addCommand(view, c.id, c.textKey);
    sub(view, u"Strings/ViewMode/PreviewMethod_Win",
        {{320, u"Strings/ViewMode/PreviewLR_Win"}, {321, u"Strings/ViewMode/PreviewUD_Win"}});
    sub(view, u"Strings/ViewMode/PreviewDivision_Win",
        {{330, u"Strings/ViewMode/Preview1_Win"}, {331, u"Strings/ViewMode/Preview2_Win"},
         {332, u"Strings/ViewMode/Preview3_Win"}, {333, u"Strings/ViewMode/Preview4_Win"}});
    sub(view, u"Strings/ZoomRatio/Menu_Win",
        {{340, u"Strings/ZoomRatio/WindowFit_Win"}, kSeparator, {341, u"Strings/ZoomRatio/25P_Win"},
         {342, u"Strings/ZoomRatio/50P_Win"}, {343, u"Strings/ZoomRatio/75P_Win"},
         {344, u"Strings/ZoomRatio/100P_Win"}, {345, u"Strings/ZoomRatio/200P_Win"},
         {346, u"Strings/ZoomRatio/400P_Win"}});
    sub(view, u"Strings/Grid/Menu_Win",
        {{350, u"Strings/Grid/Non_Win"}, {351, u"Strings/Grid/S_Win"}, {352, u"Strings/Grid/M_Win"},
         {353, u"Strings/Grid/L_Win"}});
    for (const Command& c : {kSeparator, Command{360, u"Menu/View/AllPaletteView_Win"},
                             {361, u"Menu/View/NavigationPalette_Win"}, {362, u"Menu/View/ImageInfoPalette_Win"},
                             {363, u"Menu/View/DevelopmentInfoPalette_Win"}, {364, u"Menu/View/HistogramPalette_Win"},
                             kSeparator, {370, u"Menu/View/VersionStack_Win"}})
        addCommand(view, c.id, c.textKey);

    QMenu* rating = top(u"Menu/Rating/Menu_Win");
    sub(rating, u"Menu/Rating/Setting_Win",
        {{400, u"Strings/Rating/Non_Win"}, {401, u"Strings/Rating/1_Win"}, {402, u"Strings/Rating/2_Win"},
         {403, u"Strings/Rating/3_Win"}, {404, u"Strings/Rating/4_Win"}, {405, u"Strings/Rating/5_Win"}});
    sub(rating, u"Menu/Rating/Find_Win",
        {{410, u"Strings/Find/All_Win"}, kSeparator, {420, u"Strings/Find/Rating0_Win"},
         {421, u"Strings/Find/Rating1_Win"}, {422, u"Strings/Find/Rating2_Win"}, {423, u"Strings/Find/Rating3_Win"},
         {424, u"Strings/Find/Rating4_Win"}, {425, u"Strings/Find/Rating5_Win"}, kSeparator,
         {431, u"Strings/Find/Rating1_5_Win"}, {432, u"Strings/Find/Rating2_5_Win"},
         {433, u"Strings/Find/Rating3_5_Win"}, {434, u"Strings/Find/Rating4_5_Win"}});

    QMenu* preview = top(u"Menu/Preview/Menu_Win");
    for (const Command& c :
         {Command{501, u"Menu/Preview/OpenTessaro_Win"}, {505, u"Menu/Preview/ChangeCurrentVersion_Win"}, kSeparator,
          {510, u"Menu/Preview/Batch_Win"}, {511, u"Menu/Preview/OutDevelopment_Win"},
          {512, u"Menu/Preview/AddDevelopment_Win"}, kSeparator, {520, u"Menu/Preview/RotateR_Win"},
          {521, u"Menu/Preview/RotateL_Win"}, kSeparator, {530, u"Menu/Preview/Copy_Win"},
          {540, u"Menu/Preview/WSPDelete_Win"}, {545, u"Menu/Preview/FileDelete_Win"}, kSeparator,
          {550, u"Menu/Preview/ScrollSync_Win"}})
        addCommand(preview, c.id, c.textKey);

    QMenu* help = top(u"Menu/Help/Menu_Win");
    addCommand(help, 57670, u"Menu/Help/Help_Win");
    addCommand(help, 57664, u"Menu/Help/About_Win");

    // Items with a check mark show it.
    for (uint32_t id : {300u, 310u, 311u, 320u, 321u, 330u, 331u, 332u, 333u, 340u, 341u, 342u, 343u, 344u, 345u,
                        346u, 350u, 351u, 352u, 353u, 361u, 362u, 363u, 364u, 370u, 410u, 420u, 421u, 422u, 423u,
                        424u, 425u, 431u, 432u, 433u, 434u, 550u})
        m_actions[id]->setCheckable(true);
}

// Through the router, the click ends in the handler addCommand mapped, which calls onCommand on
// the host. Without an application object, or with another main frame registered, the host is
// called directly, so the menu works in that case too.
void MainFrameFragment::executeMenuCommand(uint32_t id)
{
    UiApp* app = UiApp::instance();
    if (app && app->mainFrame() == this)
        app->commandRouter().execute(id);
    else
        m_host.onCommand(id);
}

// Returns null for an id without a menu item, such as 57634 or the history ids, so callers must
// check.
QAction* MainFrameFragment::commandAction(uint32_t id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Returns null for a negative position or one past the last menu. The sign is tested before the
// cast to size_t, which would turn -1 into a huge index.
QMenu* MainFrameFragment::topMenu(int32_t position) const
{
    return position >= 0 && position < int32_t(m_menus.size()) ? m_menus[size_t(position)] : nullptr;
}

// Qt flips the mark of a checkable item by itself when it is clicked; this sets it back to what
// the state says. setChecked does not emit triggered, so no command runs from here. History
// entries are not in m_actions and stay as they are.
void MainFrameFragment::applyMenuState(const MenuState& state)
{
    for (const auto& [id, action] : m_actions) {
        if (action->isCheckable())
            action->setChecked(state.isChecked(id));
        action->setEnabled(state.isEnabled(id));
    }
}

void MainFrameFragment::rebuildHistoryMenu()
{
    if (!m_historyMenu)
        return;
    // clear also deletes the actions the menu owns, and their connections go with them, so
    // repeated rebuilding does not pile up entries.
    m_historyMenu->clear();
    const std::vector<XpString> history = m_host.workspaceHistory();
    // The cap at kHistoryCount keeps the ids inside the range mapped in the constructor.
    for (int32_t i = 0; i < int32_t(history.size()) && i < kHistoryCount; ++i) {
        QAction* action = m_historyMenu->addAction(uiToQString(uiMenuLiteral(history[size_t(i)])));
        const uint32_t id = kHistoryFirstId + uint32_t(i);
        uiSetId(action, id);
        connect(action, &QAction::triggered, this, [this, i] { openHistoryEntry(i); });
    }
    m_historyMenu->setEnabled(!history.empty());
}

// Serves both the menu items and the mapped id range. The index is checked against a freshly
// fetched list, since a mapped id may lie beyond the entries there are.
void MainFrameFragment::openHistoryEntry(int32_t index)
{
    // This local list is taken before confirmSave, so index still names the same entry if the
    // host's history changes while the user is asked.
    const std::vector<XpString> history = m_host.workspaceHistory();
    if (index < 0 || index >= int32_t(history.size()))
        return;
    // A result of 2 abandons the opening and leaves the current workspace in place.
    if (m_host.confirmSave() == 2)
        return;
    const XpString path = history[size_t(index)];
    if (m_host.openWorkspace(path))
        m_host.applyWindowPlacement();
    else
        m_host.reportWorkspaceLoadFailure(path);
}

void MainFrameFragment::setStatusText(const XpString& text) { m_statusBar->postPaneText(0, text); }

XpString MainFrameFragment::statusText() const { return m_statusBar->paneText(0); }

// The label may show only part of the text, so the tip carries all of it. An empty text clears
// both.
void MainFrameFragment::notice(const XpString& text)
{
    const QString shown = uiToQString(text);
    m_notice->setText(shown);
    m_notice->setToolTip(shown);
}

// Gives the whole notice even when the window shows it cut, because the label keeps its full text.
XpString MainFrameFragment::noticeText() const { return uiFromQString(m_notice->text()); }

// A single file with the workspace extension, in any letter case, is opened as a workspace. All
// else goes to importPaths: a folder, even one whose name ends in that extension, and two or more
// paths, even if they are all workspace files.
void MainFrameFragment::dropFiles(const std::vector<XpString>& paths)
{
    if (paths.empty())
        return;
    if (paths.size() == 1 && !XpFileOperation::FolderExists(paths[0]) &&
        XpFileOperation::GetExtension(paths[0]).CompareNoCase(m_extension.GetString()) == 0) {
        // Never replace a workspace with unsaved changes unasked.
        if (m_host.confirmSave() == 2)
            return;
        if (m_host.openWorkspace(paths[0]))
            m_host.applyWindowPlacement();
        else
            m_host.reportWorkspaceLoadFailure(paths[0]);
        return;
    }
    m_host.importPaths(paths);
}

// The qualified name reaches the free function; a bare raiseWindow would find this method instead,
// which takes no argument.
void MainFrameFragment::raiseWindow() { pellora::raiseWindow(*this); }

void MainFrameFragment::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_host.onFrameSize();
}

// Showing the window reports the size as well, so the host is told even when no resize comes with
// it.
void MainFrameFragment::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_host.onFrameSize();
}

// The host is shut down only once confirmSave has let the close go on; a result of 2 ignores the
// event and the window stays open.
void MainFrameFragment::closeEvent(QCloseEvent* event)
{
    // The settings are kept before anything is asked: an end that does not
    // wait for the answer (a second end signal, a logout) keeps them too.
    m_host.saveSettingsOnExit();
    if (m_host.confirmSave() == 2) {
        // The window stays, but what was set so far is kept.
        m_host.saveSettingsOnExit();
        event->ignore();
        return;
    }
    // Saved once more, after the question and before shutdown, so that settings changed in the
    // meantime are kept.
    m_host.saveSettingsOnExit();
    m_host.shutdown();
    event->accept();
}

// Only data that holds files is accepted, and then as a copy; key state and position play no part.
// onDragOver gives the same answer while the pointer moves.
uint32_t MainFrameFragment::onDragEnter(const UiDataObject& data, uint32_t, const QPoint&)
{
    return data.files().empty() ? uiDropEffectNone : uiDropEffectCopy;
}

uint32_t MainFrameFragment::onDragOver(const UiDataObject& data, uint32_t keyState, const QPoint& point)
{
    return onDragEnter(data, keyState, point);
}

// True means that files were passed to dropFiles, not that anything was opened: it is also
// returned when the user backs out or the workspace fails to load.
bool MainFrameFragment::onDrop(const UiDataObject& data, uint32_t, const QPoint&)
{
    const std::vector<XpString> files = data.files();
    if (files.empty())
        return false;
    dropFiles(files);
    return true;
}

} // namespace pellora
