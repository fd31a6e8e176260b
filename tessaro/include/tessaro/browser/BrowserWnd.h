#pragma once
// The client form of the converter's file browser: the folder box with its
// history (most recent first, item 0 the folder shown), the folder button,
// the three view-mode buttons, the RAW-only box, the browser's main view and
// its status bar. It opens folders through the browser core, remembers
// path, history, mode and filter in the browser settings, and hands the
// navigation keys to the view logic while the view has the focus.
//
// Lives on the user-interface thread.

#include <functional>
#include <memory>

#include <QWidget>

#include "base/XpString.h"
#include "ui/UiCmdTarget.h"

class PixmapButton;
class PixmapButtonMultiState;
class QCheckBox;
class QComboBox;

namespace tessaro_browser {

class BbCore;
class BbCoreSettings;
class BrowserMainView;
class BrowserStatusBar;

// Enter in the path box runs the path box's command on the form, as if an
// item had been chosen.
class BrowserWnd : public QWidget, public UiCmdTarget {
public:
    static constexpr int kHistorySize = 10;
    static constexpr uint32_t kPathChosenCommand = 1308;

    // Without a core the form makes and opens its own. `settings`: the
    // process's browser settings unless given.
    explicit BrowserWnd(QWidget* parent = nullptr, BbCore* core = nullptr, BbCoreSettings* settings = nullptr);
    // Stores path, RAW-only state, history and mode.
    ~BrowserWnd() override;

    // Restores the stored state and opens the first folder.
    void initialUpdate();

    XpString currentPath() const { return m_currentPath; }
    BrowserMainView* browserView() const { return m_view; }
    BrowserStatusBar* statusBar() const { return m_statusBar; }
    QComboBox* pathCombo() const { return m_pathCombo; }
    QCheckBox* rawOnlyCheck() const { return m_rawOnly; }
    PixmapButtonMultiState* modeButton(int32_t mode) const;
    BbCore* core() const { return m_core; }

    void setSliderPos(int32_t position);
    // Makes the current path an existing folder: missing folders leave the
    // history, then the default folder, the home folder and "/" are tried.
    void checkPath();
    void openCurrentFolder();
    void refreshCurrentFolder();
    void setViewMode(int32_t mode);

    // The folder the user chose starting at a folder, empty when cancelled
    // (default: the window layer's folder dialog).
    using FolderChooser = std::function<XpString(const XpString& start, bool allowNew)>;
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
    void chooseFolder();
    // A history item chosen, or Enter in the box.
    void onPathChosen(int index);

    // File commands on the selection.
    void copySelectedTo();
    void moveSelectedTo();
    void deleteSelected();
    void rotateSelected(int32_t code);
    void copyParameters();
    void pasteParameters();

    // A sunken edge around the form, shown while its frame is maximised.
    void setClientEdge(bool on);
    bool hasClientEdge() const { return m_clientEdge; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int findItem(const XpString& path) const;
    void insertFirst(const XpString& path);
    void trimHistory();
    void positionControls();
    void storeState();
    XpString choose(bool allowNew);

    std::unique_ptr<BbCore> m_ownCore;
    BbCore* m_core;
    BbCoreSettings* m_settings;
    BrowserStatusBar* m_statusBar;
    QComboBox* m_pathCombo;
    bool m_clientEdge = false;
    PixmapButton* m_folderButton;
    PixmapButtonMultiState* m_modeButtons[3];
    QCheckBox* m_rawOnly;
    BrowserMainView* m_view;
    XpString m_currentPath;
    FolderChooser m_chooser;
    bool m_stored = false;
};

} // namespace tessaro_browser
