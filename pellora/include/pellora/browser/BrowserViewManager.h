#pragma once
// BrowserViewManager: the controller of pellora's thumbnail browser.
//
// It owns the browser library's controller (BbBrowser) over the workspace's
// accessor, the browser's view (PlUIViewContents) and the thumbnail view
// window (PlBrowserView). It keeps the sort mode, the rating filter and the
// version-stack switch in step with the configuration, counts the tiles for
// the toolbar, and carries out the file commands on the selection: open,
// copy to a folder, rate, rotate, remove or delete, make a version current,
// add or save development settings. It is the contents styles' listener
// (PlContentsListener) and their browser controller's half.
//
// What it asks of the rest of the program goes through two interfaces that
// the workspace manager hands to bind: the preview panes
// (BrowserPreviewPanes, the preview view manager) and the shell's services
// (BrowserViewServices: the program launchers and choosers, which it runs
// itself, and the workspace manager's follow-ups). A gone preview view
// manager makes the preview operations do nothing. Its sort, filter and
// version values share their stored values with the configuration's.
//
// Everything runs on the user-interface thread. Create it with lfCreate.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/common/PreviewKey.h"
#include "uikit/LfLink.h"
#include "uikit/LfValue.h"

class BfDevelopmentParameters;
class LfControl;

namespace browser {
class BbBrowser;
class BbUIObjectContents;
class BbUIView;
}

namespace pellora {

class BrowserContentCountDisplay;
class BrowserFilterComboBox;
template <class V>
class PlValueButton;
class DlgProgressSimple;
class PlDatabaseAccessor;

// Sort keys of the view: the shooting date and the rating.
inline constexpr int32_t kPlSortShootingDate = 0x9003;
inline constexpr int32_t kPlSortRating = 0x30006;

// Message boxes of the file commands.
inline constexpr int32_t kPlBoxTypeRemove = 0x200C | kPlBoxDefaultSecond;   // warning, buttons 4 and 8, No the default
inline constexpr int32_t kPlBoxTypeCommandError = 0x2001;   // warning, OK

// openSelection's modes.
inline constexpr int32_t kPlOpenDefault = 0;
inline constexpr int32_t kPlOpenConverter = 2;
inline constexpr int32_t kPlOpenTethra = 4;

// The preview panes, as the browser controller uses them.
class BrowserPreviewPanes : public LfObject {
public:
    // What each pane shows, one entry per pane (an empty pane has no
    // record).
    virtual std::vector<PlPreviewEntry> getPreviewContents() const = 0;
    virtual void clearPane(int32_t pane) = 0;
    // Tells the listeners of the panes' list that it changed.
    virtual void publishPaneContents() = 0;
    // Empties every pane showing the file, in any version.
    virtual void clearPanesShowing(const PreviewKey& key) = 0;
    virtual void setActivePaneContents(const PreviewKey& key) = 0;
    // With "ShowVersion" off, every pane shows its item itself.
    virtual void resetPaneVersions() = 0;
    // The active pane's item version and its development parameters (empty
    // while they are not known yet); false without an active preview.
    virtual bool getActivePreview(PreviewKey* key, XpSharedPtr<BfDevelopmentParameters>* parameters) const = 0;
};

// The program launchers, the file choosers and the workspace manager's
// follow-ups. The launchers and choosers are pellora's own (PlLaunchers.h:
// argument lists, a failed start reported in the message box); the
// follow-ups do nothing until the workspace manager takes them over.
class BrowserViewServices {
public:
    virtual ~BrowserViewServices() = default;
    virtual void openWithDefaultProgram(const XpString& path);
    // One file, at a settings version when the version is 0 or more.
    virtual void openInConverter(const XpString& path, int32_t version);
    virtual void openManyInConverter(const std::vector<XpString>& paths);
    virtual void startTethraProgram();
    // Appends the chosen folder to the path; false when cancelled.
    virtual bool chooseFolder(XpString& path);
    // Open (save false) or save a development-parameters file proposed
    // after the base name; false when cancelled.
    virtual bool chooseParametersFile(XpString& path, bool save, const XpString& baseName);
    // The workspace manager: after the visible tiles changed; after a
    // selected file went away or came back; refresh the active preview once
    // the items read again are in; one preview pane; the thumbnail-only
    // layout.
    virtual void visibleTilesChanged() {}
    virtual void selectedFilesChanged() {}
    virtual void setPreviewAfterImport() {}
    virtual void viewPreview1() {}
    virtual void viewThumbnail() {}
};

// The configuration's values the manager shares (each may be null).
struct BrowserViewSettings {
    LfConfiguration::LongValue* sortMode = nullptr;                // "SortMode"
    LfConfiguration::AlwaysNotifiedLongValue* findMode = nullptr;  // "FindMode"
    LfConfiguration::BoolValue* showVersion = nullptr;             // "ShowVersion"
    LfConfiguration::BoolValue* layoutMode = nullptr;   // "LayoutMode": the preview area is shown
    LfConfiguration::BoolValue* hasVisibleTiles = nullptr;  // set after each change of the visible tiles

    // The program's settings.
    static BrowserViewSettings of(LfConfiguration& configuration);
};

// The two buttons that switch the version tiles off and on.
using BrowserVersionButton = PlValueButton<LfConfiguration::BoolValue>;

class BrowserViewManager : public PlContentsListener {
public:
    // Over the application's workspace accessor (PlApplication).
    BrowserViewManager();
    ~BrowserViewManager() override;

    // Once, after construction: keeps the panes weakly and the services (not
    // owned, may be null), binds the values to the configuration's and
    // applies them to the browser.
    void bind(const XpSharedPtr<BrowserPreviewPanes>& panes, BrowserViewServices* services,
              const BrowserViewSettings& settings);

    LfConfiguration::LongValue sortMode;
    LfConfiguration::AlwaysNotifiedLongValue findMode;
    LfConfiguration::BoolValue showVersion;
    LfConfiguration::BoolValue layoutMode;
    LfConfiguration::BoolValue hasVisibleTiles;
    LfValue<int32_t, 0, 1> shownCount;
    LfValue<int32_t, 0, 1> totalCount;
    LfLinkList<XpSharedPtr<browser::BbContents>> contentsUpdatedLinks;

    // --- Listener and controller of the contents styles ------------------------
    void visibleTilesChanged() override;
    void contentsUpdated(const XpSharedPtr<browser::BbContents>& contents) override;
    // The controller the styles' host hands out (its reactions come here).
    XpSharedPtr<PlBrowserController> getBrowserController() const { return m_controller; }

    // --- Filter and sort ----------------------------------------------------------
    void updateFromWorkspace();
    void updateSort(const int32_t& mode);
    void setViewFilterRanking(const int32_t& code);
    void setShowVersionFilter(const bool& show);
    void toggleShowVersion();
    void setFilterNon() { findMode = -1; }
    void setFilterRating1_5() { findMode = 6; }
    void setFilterRating2_5() { findMode = 7; }
    void setFilterRating3_5() { findMode = 8; }
    void setFilterRating4_5() { findMode = 9; }
    void setFilterRating0() { findMode = 0; }
    void setFilterRating1() { findMode = 1; }
    void setFilterRating2() { findMode = 2; }
    void setFilterRating3() { findMode = 3; }
    void setFilterRating4() { findMode = 4; }
    void setFilterRating5() { findMode = 5; }
    void sortByShootingDate(bool ascending);
    void sortBySecondKey(bool ascending);
    // Sorts again; with reveal, the first selected tile is brought into view
    // once the next layout has placed the tiles in their new order.
    void resortAndReveal(bool reveal);

    // --- Styles and the preview panes ------------------------------------------
    void switchToPreviewStyle(int32_t mode);
    void switchToThumbnailStyle();
    void refreshItem(const PreviewKey& key);
    void updatePreviewContents();
    void dropHiddenPreviews();
    // The item of the key has a tile the filter shows (its standing tile).
    bool isShownByTile(const PreviewKey& key) const;
    void deselectHiddenTiles();
    void contentsPreviewSelected();
    void contentsPreviewSelectedInPlace();

    // --- Selection ---------------------------------------------------------------
    void clearSelection();
    void getSelectedContents(browser::BbContentsVector& out) const;
    void getSelectedTiles(std::vector<XpSharedPtr<browser::BbUIObjectContents>>& out) const;
    void getTiles(std::vector<XpSharedPtr<browser::BbUIObjectContents>>& out, bool all) const;
    void getSelectedPreviewKeys(std::vector<PreviewKey>& out) const;
    // The key of the tile with the focus; empty when none has it.
    PreviewKey focusedPreviewKey() const;
    XpSharedPtr<browser::BbBrowser> getBrowser() const { return m_browser; }
    XpSharedPtr<browser::BbUIView> getView() const { return m_view; }
    // The thumbnail view window (a PlBrowserView); set once, at
    // construction, and dropped only by the destructor.
    XpSharedPtr<LfControl> getBrowserView() const { return m_browserView; }
    // The selection kept aside while items are added, by item and version:
    // an item read anew meanwhile has tiles (and a record) of its own.
    // Restoring selects the tiles standing for them again, those the filter
    // shows, and lets the list go.
    void rememberSelection();
    bool isRememberedSelectionEmpty() const { return m_rememberedSelection.empty(); }
    void restoreRememberedSelection();
    void forgetRememberedSelection() { m_rememberedSelection.clear(); }
    // Whether a selected tile is one the remembered selection does not
    // name: the user picked it since (any selection, with none remembered).
    bool selectionAddsToRemembered() const;
    // Posts the link to the browser view's window; it fires later on the
    // user-interface thread. False when nothing can take it.
    bool postCommand(const LfLink<void>& link);
    void revealItem(const browser::BbContentsKey& key, int32_t version);
    void selectItemOnly(const browser::BbContentsKey& key, int32_t version);
    void selectTile(const XpSharedPtr<browser::BbUIObject>& tile, bool useCurrentVersion, bool reveal = true);
    // The tile selectTile selects for the tile: the one standing for its item
    // now (see there); empty when the view has none.
    XpSharedPtr<browser::BbUIObject> tileStandingFor(const XpSharedPtr<browser::BbUIObject>& tile,
                                                     bool useCurrentVersion) const;
    // The first shown tile in the order the view sorts to (a pending sort
    // is applied first) becomes selected, with the focus when asked; it is
    // brought into view after the next layout, where its place is known.
    void selectFirstTile(bool focus);
    // The item's tile (of that version, else its own) is kept in view from
    // the next layout on, until the user moves the view or acts on it.
    void keepItemInView(const PreviewKey& key);
    // The version index that stands for the record now: its current version
    // when it has versions and "ShowVersion" is on, else -1.
    int32_t standingVersion(const browser::BbContents& contents) const;

    // --- File commands -------------------------------------------------------------
    void setRatingOfSelection(int32_t value);
    void setRatingForContents(const browser::BbContentsVector& list, int32_t value);
    void openSelection(int32_t mode);
    void copySelectionToFolder();
    void makeSelectedVersionCurrent();
    void removeSelection(bool ask);
    // Turn each file of the list a quarter turn (right: clockwise) in the
    // file; the records whose files could not be turned, which keep their
    // pictures as they were.
    browser::BbContentsVector rotateRight(const browser::BbContentsVector& list);
    browser::BbContentsVector rotateLeft(const browser::BbContentsVector& list);
    void rotateSelectionRight();
    void rotateSelectionLeft();
    void contentsAddDevelopmentSettings();
    void contentsSaveDevelopmentSettings();

    // --- Toolbar controls ----------------------------------------------------------
    // The rating filter box over findMode; the "shown of total" counter; the
    // buttons that hide and show the version tiles, bound to showVersion.
    XpSharedPtr<BrowserFilterComboBox> createFilterComboBox();
    XpSharedPtr<BrowserContentCountDisplay> createCountDisplay();
    XpSharedPtr<BrowserVersionButton> createVersionHideButton();
    XpSharedPtr<BrowserVersionButton> createVersionShowButton();

    // --- Counts ------------------------------------------------------------------------
    void updateCounts();
    void notifyContentsUpdated(const XpSharedPtr<browser::BbContents>& contents);

    // Whether the record carries a version stack (a tile per version).
    static bool hasVersionData(const browser::BbContents& contents);

    // --- Files on the disk ---------------------------------------------------------
    // Looks whether each record's file is still there. A file renamed,
    // moved, deleted or emptied since it was read (one that cannot be read:
    // PlDatabaseAccessor::isReadableFile) has its tiles marked as missing
    // (its pictures let go); one marked so that is there again is read anew.
    // Answers how many records changed.
    int32_t checkFilesOnDisk(const browser::BbContentsVector& records);
    // The same, each file looked at once, for the records of the tiles in
    // view and those marked as missing wherever their tiles are (with
    // everyRecord, for every record the view holds, the filtered ones too):
    // whether any of them is missing now.
    bool checkFollowedFilesOnDisk(bool everyRecord);
    // The record's file was written anew elsewhere (the converter saved
    // it): the record stays, with its tiles, its selection and its rating,
    // and is read again from the file with its pictures; a file that cannot
    // be read now (away, empty, unreadable) leaves the record as the
    // workspace knows it, its tiles marked missing until the file is back
    // (checkFilesOnDisk).
    void refreshRewrittenItem(const XpSharedPtr<browser::BbContents>& contents);
    // Every contents tile on the screen draws its picture (or the mark of a
    // file that cannot be read), there is at least one, and the view rests
    // with its last frame shown.
    bool tilesInSightDrawn() const;
    // Called (user-interface thread) when a record is found marked missing,
    // by a check or by a read of its file.
    void setMissingMarkListener(std::function<void()> listener) { m_missingMarked = std::move(listener); }
    // The records (tiles) whose files can be reached now, for a command
    // that needs the files; the others are named in one warning and their
    // tiles marked.
    browser::BbContentsVector keepReachable(const browser::BbContentsVector& records);
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> keepReachable(
        const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& tiles);

protected:
    // The progress window of adding development settings (tests watch it).
    virtual DlgProgressSimple* createProgressDialog();

private:
    std::function<void()> m_missingMarked;
    void invalidateScrollMetrics();
    // Reads the record's file again and makes its tiles anew.
    void rereadItem(const XpSharedPtr<browser::BbContents>& contents);
    // The record as its file is now: read again when the file is there,
    // marked missing (with every tile) when not; see checkFilesOnDisk.
    void takeFileAsItIs(const XpSharedPtr<browser::BbContents>& contents, bool there);
    // Makes the record's tiles anew for the versions it holds now; the
    // selection, focus and anchor pass to the new tiles.
    void remakeTiles(const XpSharedPtr<browser::BbContents>& contents);
    PlDatabaseAccessor* accessor() const;
    XpSharedPtr<BrowserPreviewPanes> panes() const { return m_panes.lock(); }
    PlUIStyleContents* contentsStyle(int32_t type) const;
    // Puts the style of the type in use, filled with the workspace's items.
    void selectStyle(int32_t type);
    // The tile of (record, version), empty when the view has none.
    XpSharedPtr<browser::BbUIObject> findTile(const XpSharedPtr<browser::BbContents>& contents, int32_t version) const;
    void showError(const char16_t* key) const;
    browser::BbContentsVector rotate(const browser::BbContentsVector& list, int32_t code);

    XpSharedPtr<browser::BbBrowser> m_browser;
    XpSharedPtr<browser::BbUIView> m_view;
    XpSharedPtr<LfControl> m_browserView;
    XpWeakPtr<BrowserPreviewPanes> m_panes;
    BrowserViewServices* m_services = nullptr;
    XpSharedPtr<PlBrowserController> m_controller;
    std::vector<PreviewKey> m_rememberedSelection;
    bool m_bound = false;
};

// The contents styles' host over a manager: the manager listens, the
// commands the styles post run later on the user-interface thread through
// the thumbnail view window (none once the window or the manager is gone),
// and the manager's controller answers the styles' reactions. The
// workspace manager installs one (setPlContentsHost). Any thread.
class BrowserViewContentsHost final : public PlContentsHost {
public:
    explicit BrowserViewContentsHost(const XpSharedPtr<BrowserViewManager>& manager) : m_manager(manager) {}
    XpSharedPtr<PlContentsListener> getContentsListener() override { return m_manager.lock(); }
    bool postToBrowserViewManager(const XpSharedPtr<LfMessage>& message) override;
    XpSharedPtr<PlBrowserController> getBrowserController() override;

private:
    XpWeakPtr<BrowserViewManager> m_manager;
};

} // namespace pellora
