#pragma once
// MainFrameFragment: pellora's main window: the menu bar, a one-pane status
// bar, the keyboard shortcuts, files dropped from the desktop and the close
// that asks about an unsaved workspace. The client area takes the root
// panel (setRootWidget).
//
// What the commands do belongs to the host (the workspace manager and the
// main frame controller, MainFrameHost): the window routes every menu item
// and shortcut to MainFrameHost::onCommand through the application's command
// router, shows the check marks and enable states the host computes
// (applyMenuState, pellora/app/MainFrameMenuState.h), and lists the workspace
// history in the File menu (items 11024 + i, newest first, rebuilt when the
// menu opens).
//
// Drops: one dropped workspace file (extension compared without case)
// replaces the workspace once the unsaved-change question was not cancelled,
// and a workspace that cannot be read is reported; anything else dropped is
// imported whole (folders checked, with their subfolders).
//
// Close: the unsaved-change question; cancelled, the window stays and the
// settings are still written; otherwise the settings are written and the
// background work ends before the window goes.
//
// Notices (what asks nothing, such as a rating a file has no place for)
// are said in the status bar beside the status text, where they take no
// click or key meant for the window: each stays until the next one, or
// until the workspace is replaced (clearNotice).
//
// The window is never smaller than 800 x 600. The status text may be set
// from any thread. Lives on the user-interface thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "base/XpString.h"
#include "pellora/app/MainFrameMenuState.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "ui/UiDropTarget.h"
#include "ui/UiFrame.h"

class QLabel;
class QMenu;
class UiAccelTable;
class UiStatusBar;

namespace pellora {

// The main window's side of the workspace manager and the controller.
class MainFrameHost : public PipeRequestHandler {
public:
    // A command of a menu item or a shortcut.
    virtual void onCommand(uint32_t id) = 0;
    // Files and folders to add, with the folder check and subfolders.
    virtual void importPaths(const std::vector<XpString>& paths) = 0;
    // Writes the settings ("config.xml") at the end.
    virtual void saveSettingsOnExit() = 0;
    // Ends the background work before the window goes.
    virtual void shutdown() = 0;
    // The workspace history, newest first.
    virtual std::vector<XpString> workspaceHistory() const = 0;
    // The window got a new size (every resize and every showing, the
    // first one included).
    virtual void onFrameSize() {}
};

class MainFrameFragment : public QMainWindow, public UiFrame, public UiDropHandler, public PlNoticeBoard {
public:
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;
    static constexpr uint32_t kHistoryFirstId = 11024;
    static constexpr int32_t kHistoryCount = 11;
    // The position of the history's sub-menu in the File menu.
    static constexpr int32_t kHistoryPosition = 9;

    explicit MainFrameFragment(MainFrameHost& host, const XpString& workspaceExtension = XpString());
    ~MainFrameFragment() override;

    // The client area's content; the window takes it.
    void setRootWidget(QWidget* root);
    // The window's least size: 800 x 600, or more when the
    // client area needs more (least) beside the menu bar and status bar.
    void keepLeastClientSize(const QSize& least);

    // Any thread.
    void setStatusText(const XpString& text);
    XpString statusText() const;
    // The notice shown now (user-interface thread); empty when none.
    void notice(const XpString& text) override;
    XpString noticeText() const;
    void clearNotice() { notice(XpString()); }

    void applyMenuState(const MenuState& state);
    // The menu item of the command; null when the menus have none.
    QAction* commandAction(uint32_t id) const;
    // The five menus: File, View, Rating, Preview, Help.
    QMenu* topMenu(int32_t position) const;
    // Rebuilds the history items (as opening the File menu does).
    void rebuildHistoryMenu();

    // What a drop of files does (the drop handler's work).
    void dropFiles(const std::vector<XpString>& paths);
    // Brings the window to the front (the activation request).
    void raiseWindow();

    UiStatusBar* statusBarPane() const { return m_statusBar; }
    UiAccelTable* accelerators() const { return m_accelerators.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    uint32_t onDragEnter(const UiDataObject& data, uint32_t keyState, const QPoint& point) override;
    uint32_t onDragOver(const UiDataObject& data, uint32_t keyState, const QPoint& point) override;
    bool onDrop(const UiDataObject& data, uint32_t effect, const QPoint& point) override;

private:
    void buildMenus();
    void addCommand(QMenu* menu, uint32_t id, const char16_t* textKey);
    void executeMenuCommand(uint32_t id);
    void openHistoryEntry(int32_t index);

    MainFrameHost& m_host;
    XpString m_extension;
    UiStatusBar* m_statusBar = nullptr;
    QLabel* m_notice = nullptr;
    std::vector<QMenu*> m_menus;
    QPointer<QMenu> m_historyMenu;
    std::map<uint32_t, QAction*> m_actions;
    std::unique_ptr<UiAccelTable> m_accelerators;
    UiDropTarget m_dropTarget;
};

} // namespace pellora
