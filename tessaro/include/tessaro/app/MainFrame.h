#pragma once
// CMainFrame: the converter's one main window. It holds the document
// windows and the file browser's window in its client area, the main
// toolbar, and every palette; its creation puts the program's user interface
// together and its end takes it apart again in a fixed order.
//
// Life of the window (on the user-interface thread, after the application
// object exists):
//   CMainFrame frame;                 // reads the monitors
//   frame.applyPlacement();           // the stored or first-start place
//   frame.create(start);              // toolbar, framework, configuration,
//                                     // palette manager and the 22 palettes
//   frame.showWindow();               // normal or maximised, as stored
//   ... the event loop ...
//   closing the window saves the palettes' places and the toolbar's state,
//   and, once every document agreed to close, destroyWindow() stores the
//   placement, deletes the palettes, writes what of "config.xml" is not
//   written yet and destroys the
//   framework's application object, last. The destructor runs
//   destroyWindow() when nobody did.
//
// Placement ("WindowPlacement" in the profile): on a first start the whole
// window, with the frame a window manager puts around it, covers the
// primary monitor's work area. The stored normal rectangle is applied,
// first pulled onto the primary work area (and cut to its size) when less
// than a tenth of it lies on the monitors' work areas; a stored "ShowCmd" 3
// then opens the window maximised, and the restore gives that rectangle
// back. Back from maximised, the window takes the user's size on the
// screen, whatever size the window manager remembered. Size and maximised
// state are always restored, the position only where the window system
// lets a program place its windows (X11, not Wayland). A stored rectangle
// without area counts as never stored. At the end "ShowCmd" is 3 for a
// maximised window and 1 otherwise (a minimised window too), with the
// normal rectangle: the last one the window had as a normal window (sizes
// a window manager gives on the way to maximised are not), on the screen.
//
// The keys: a palette window that a window manager activates by itself
// (mapping it, at the start or when a picture opens) gives them back to the
// picture; one the user clicked or sent the keys to (F6) keeps them.
//
// Configuration: "config.xml" in the settings folder, written whenever the
// configuration changes (a parameter set stored or removed, the preferences
// accepted), each change made in what the file holds then
// (BfConfiguration::updateFile); a change that could not be written goes
// with the next one and at the end. A file that exists but
// cannot be read is never written over: it is set aside under a name made
// exclusively ("config.xml.unreadable", else "config.xml.unreadable.N"),
// the user is told once, and the program runs with the defaults; when even
// setting it aside fails, the configuration is not saved at the end.
//
// Palettes: the creation table (paletteTable) gives each palette its control
// id, title key and parent, defaultPlaces its first place;
// createPaletteObject makes each palette in one line.
//
// Hooks for the windows around it: setImageWindowActive (an image window
// became active / none is active any more; the browser's activation says
// false), setBrowserFrame / clearBrowserFrame, setViewConnector (how a
// document's view is connected to and disconnected from its notifications
// while the documents close), setMouseHook (the application-wide mouse
// observer that fades the palettes), setPromptHandler (how prompts reach
// the user) and the drop handler (UiDropHandler: nothing accepted yet).
//
// Lives on the user-interface thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QString>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "tessaro/document/ImageWindowHost.h"
#include "tessaro/app/TessaroStartup.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiDropTarget.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiMonitors.h"

class BaseDialogBar;
class BfDocument;
class UiAccelTable;
class UiPaletteFocus;
class UiModalFocusReturn;
class BfNotificationWithPrompt;
class QMenu;
class UiCmdUI;
class DlgDevelopment;
class DlgHistogram;
class DlgInformation;
class DlgNavigator;
class DlgPaletteParent;
class DlgPrintPreview;
class PaletteManager;
class QuintaraToolBar;
class UiPaletteBar;
class UiProfile;
class UiView;

namespace tessaro_browser {
class BrowserFrame;
}

// Where the main window goes: the stored show state (-1: never stored), the
// rectangle, and whether the rectangle is given to the window.
struct MainFramePlacement {
    int32_t showCmd = -1;
    XpRect rect;
    bool applyRect = false;
};

// The placement the profile and the monitors call for (see above).
MainFramePlacement mainFramePlacement(const UiProfile& profile, const std::vector<UiMonitor>& monitors);
// pullOntoWorkArea and windowPositionsHonoured: ui/UiMonitors.h.

class CMainFrame : public UiMdiFrame,
                   public UIAdapterForWin<CMainFrame>,
                   public UiDropHandler,
                   public ImageWindowHost {
public:
    // The palettes, in creation order.
    enum Palette : int32_t {
        kContainer1,
        kContainer2,
        kContainer3,
        kMaster,
        kHistogram,
        kNavigator,
        kInformation,
        kDisplayControl,
        kExposure,
        kContrast,
        kKLV,
        kWhiteBalance,
        kSaturation,
        kHue,
        kSharpness,
        kNoiseReduction,
        kSpecialEffect,
        kHighColor,
        kColorMode,
        kVersionStack,
        kToneCurve,
        kParameterPool,
        kPaletteCount
    };

    // A row of the creation table. parent: -1 the frame, else the container
    // (kContainer1..3) that stacks the palette.
    struct PaletteEntry {
        Palette palette;
        uint32_t controlId;
        const char16_t* titleKey;
        int32_t parent;
    };
    // A row of the default places: shown at first, the position from the
    // primary work area's left, top or right edge, and the document kinds.
    enum Edge : int32_t { kFromLeft, kFromRight };
    struct DefaultPlace {
        Palette palette;
        bool shown;
        Edge edge;
        int32_t dx;
        int32_t dy;
        uint32_t kindMask;
    };

    static constexpr uint32_t kToolBarId = 0xE800;
    // The dynamic-range palette's control id: one no other palette has.
    static constexpr uint32_t kKLVPaletteId = 217;
    static constexpr uint32_t kRawKinds = 2;
    // The client area's colour unless the profile names one.
    static constexpr QRgb kDefaultClientColor = 0xFF646464;
    // The master palette's width when expanded.
    static constexpr int32_t kMasterWidth = 140;

    static const std::array<PaletteEntry, kPaletteCount>& paletteTable();
    // In the order the palettes are registered.
    static const std::array<DefaultPlace, kPaletteCount>& defaultPlaces();
    // The default position of a palette in a work area.
    static QPoint defaultPosition(const DefaultPlace& place, const XpRect& workArea);

    // How the window starts: the program's command line (after the program
    // name) and the framework's start-up (its window handlers become the
    // frame's).
    struct Start {
        std::vector<XpString> arguments;
        BfApplicationStart framework;
        // Whether the file browser's window is made (a run without anybody
        // at the screen has no use for it).
        bool browser = true;
    };

    // Commands of the frame's own menus beside those of the palettes: the
    // browser's window, the master palette, the toolbar, closing the active
    // window, cascading and tiling the windows, ending the program.
    static constexpr uint32_t kCmdBrowser = 32930;
    static constexpr uint32_t kCmdMasterPalette = 32914;
    static constexpr uint32_t kCmdToolBar = kToolBarId;
    static constexpr uint32_t kCmdWindowCascade = 0xE132;
    static constexpr uint32_t kCmdWindowTile = 0xE133;

    CMainFrame();
    ~CMainFrame() override;

    // The frame while it exists.
    static CMainFrame* instance();

    // --- Creation
    // Reads "WindowPlacement" and gives the window its place.
    void applyPlacement();
    const MainFramePlacement& placement() const { return m_placement; }
    // Puts the window together; false when it cannot be made.
    bool create(const Start& start);
    // Shows the window in the stored state.
    void showWindow();
    // Brings the window to the front as it was (maximised or not), with its
    // floating palettes above it (a later start handing files over does).
    void bringToFront();
    // Raises the shown floating palettes above the main window again: a
    // window system that stacks them by itself keeps them there anyway; one
    // that does not (a bare X server) put the main window over them when
    // it was raised, and leaves them under it after a resize.
    void raisePalettes();
    // The end: placement stored, palettes and browser gone, palette manager
    // deleted, drop target revoked, configuration saved, framework
    // application destroyed. Runs once.
    void destroyWindow();
    bool isDestroyed() const { return m_destroyed; }

    // --- Monitors
    // Where the monitors are read (the desktop's unless replaced; before
    // applyPlacement and create).
    void setMonitorSource(std::function<std::vector<UiMonitor>()> source);
    void refreshMonitors();
    const std::vector<UiMonitor>& monitors() const { return m_monitors; }

    // --- Parts
    PaletteManager* paletteManager() const { return m_paletteManager; }
    BaseDialogBar* palette(Palette which) const { return m_palettes[size_t(which)]; }
    // The palettes placed on the screen, bottom of the stack first.
    std::vector<QWidget*> placedPalettes() const;
    // A placed palette window goes to the top of the stack.
    void bringPaletteForward(QWidget* bar);
    // After the user showed or hid a palette: shown, it is placed among the
    // others when it shows for the first time, and comes above them.
    void paletteToggled(BaseDialogBar* bar);
    DlgDevelopment* masterPalette() const;
    DlgHistogram* histogramPalette() const;
    DlgNavigator* navigatorPalette() const;
    DlgInformation* informationPalette() const;
    DlgPaletteParent* container(int32_t index) const;
    QuintaraToolBar* toolBar() const { return m_toolBar; }
    // Made on first use, with the frame as parent.
    DlgPrintPreview* printPreviewDialog();

    // --- Image windows
    // An image window became active (true) / no image window is active any
    // more (false): the palettes follow.
    void setImageWindowActive(bool active) override;
    // Runs first when the window goes, while the framework still serves the
    // documents: the image windows close there.
    void setClosingImageWindows(std::function<void()> close) { m_closeImageWindows = std::move(close); }

    // The update of the Send-To placeholder (32000) of a menu: the entries
    // of the registered applications take its place, and it comes back
    // when there are none. The document's update of the entries runs it
    // first.
    void updateSendTo(UiCmdUI& item);

    // --- Menus and keys
    // The menu bar's menus: File, Edit, View, Window, Help.
    enum MenuIndex : int32_t { kMenuFile, kMenuEdit, kMenuView, kMenuWindow, kMenuHelp, kMenuCount };
    QMenu* menu(MenuIndex which) const;
    UiAccelTable* accelerators() const { return m_accel.get(); }
    // F6 and Shift+F6 go from the picture to the palettes and on from
    // palette to palette, Escape back to the picture (UiPaletteFocus). The
    // stops, in order: the palettes of the containers, each on its own,
    // then the other palette windows, the development palettes first.
    std::vector<QWidget*> keyboardStops() const;
    // The widget of the picture the keyboard goes back to: the active
    // window's pane; null without one.
    QWidget* pictureWidget() const;
    UiPaletteFocus* paletteFocus() const { return m_paletteFocus.get(); }

    // --- The file browser's window
    // Makes the browser's window (hidden) with a core of its own, unless it
    // exists; the browser's files open through the application and count
    // against its document limit with the open documents.
    tessaro_browser::BrowserFrame* createBrowserFrame();
    // Shows the browser, making it again when the user closed it, and
    // makes it the active window (true), or hides it (false; the picture
    // used last becomes the active window in its place). Shown with
    // activate false, it comes up behind an open image window, which stays
    // the active one (the browser is activated only when no other window
    // is open). View > File Browser brings it forward, or hides it when it
    // is in front.
    void showBrowser(bool show, bool activate = true);
    bool browserShown() const;
    void setBrowserFrame(tessaro_browser::BrowserFrame* frame);
    // A window that stands in for the browser, with its two questions.
    void setBrowserFrame(UiMdiChild* window, std::function<bool()> isBusy, std::function<void()> savePlacement);
    UiMdiChild* browserFrame() const { return m_browser.data(); }
    void clearBrowserFrame();

    // --- Closing
    // Palettes live (true) or not while documents close (false); every view
    // of every open document is connected or disconnected through the view
    // connector.
    void setViewsConnected(bool connected);
    using ViewConnector = std::function<void(UiView& view, bool connected)>;
    void setViewConnector(ViewConnector connector) { m_viewConnector = std::move(connector); }

    // --- Hooks
    // Sees every mouse event of the application (never takes one).
    using MouseHook = std::function<void(QObject* watched, QEvent* event)>;
    void setMouseHook(MouseHook hook) { m_mouseHook = std::move(hook); }
    bool mouseHookInstalled() const { return m_filterInstalled; }
    // Shows a prompt and answers the button chosen (default: DlgMessage).
    using PromptHandler = std::function<int32_t(BfNotificationWithPrompt& prompt)>;
    void setPromptHandler(PromptHandler handler) { m_promptHandler = std::move(handler); }
    bool dropTargetRegistered() const { return m_dropTarget.window() == this; }

    // The one-time search for photo editors: there are none to find here.
    void searchPhotoEditors();
    int32_t photoEditorSearches() const { return m_photoEditorSearches; }

    // --- Commands (mapped on the frame's command table when it is made)
    // The current document (by default the framework's); null when none.
    using CurrentDocumentSource = std::function<XpSharedPtr<BfDocument>()>;
    void setCurrentDocumentSource(CurrentDocumentSource source) { m_currentDocument = std::move(source); }
    XpSharedPtr<BfDocument> currentDocument() const;
    // The framework document a view shows (by default an image view's).
    using ViewDocument = std::function<XpSharedPtr<BfDocument>(UiView& view)>;
    void setViewDocumentLookup(ViewDocument lookup) { m_viewDocument = std::move(lookup); }
    // The palette a palette command shows or hides; kPaletteCount for none.
    static Palette paletteOfCommand(uint32_t id);
    // The members of a palette group (32300 to 32302) for the current document.
    std::vector<BaseDialogBar*> paletteGroup(uint32_t id) const;
    // The pop-up menu of a toolbar drop-down button (null for a button
    // without one); the caller owns it.
    QMenu* makeDropDownMenu(uint32_t buttonId);
    // Runs the batch dialog (replaceable, for windows that must not block).
    using BatchRunner = std::function<int32_t(QWidget* parent, const std::vector<XpString>& files,
                                              const XpString& folder)>;
    void setBatchRunner(BatchRunner runner) { m_batchRunner = std::move(runner); }
    // The browser's selection and folder for the batch dialog (a browser
    // window that stands in gives none).
    using BrowserSelection = std::function<std::pair<std::vector<XpString>, XpString>()>;
    void setBrowserSelection(BrowserSelection selection) { m_browserSelection = std::move(selection); }
    // Runs the preferences (replaceable, as above): true on OK.
    using PreferencesRunner = std::function<bool(QWidget* parent)>;
    void setPreferencesRunner(PreferencesRunner runner) { m_preferencesRunner = std::move(runner); }

    // --- Drops
    uint32_t onDragOver(const UiDataObject& data, uint32_t keyState, const QPoint& point) override;
    int32_t onDropEx(const UiDataObject& data, uint32_t defaultEffect, uint32_t allowedEffects,
                     const QPoint& point) override;
    // The paths dropped and not opened yet, in arrival order.
    const DroppedItemQueue& pendingFiles() const { return m_pending; }
    // Opens the pending paths in arrival order (posted after a drop).
    void openPendingFiles();
    // How a path is opened (by default the application's openDocumentFile).
    void setFileOpener(std::function<void(const XpString&)> open) { m_openFile = std::move(open); }

    // --- Palette fading
    // The pointer is at the screen point with the buttons held: the palette
    // under it fades to the active opacity and the others to the inactive one
    // when transparent palettes are on, every palette turns opaque when not.
    void fadePalettes(const QPoint& globalPosition, Qt::MouseButtons buttons);
    // The screens changed: every visible palette comes back onto a monitor.
    void onScreensChanged();
    // Gives the palette windows on the screen their places; runs after any
    // palette showed (its container laid out). A place the user chose
    // stays: one stored in the profile (the first time it shows in this
    // run it is brought inside the work area, and kept where it covers no
    // palette kept before it), and one the user dragged a palette to. The
    // palettes that come by themselves (the first image, a new kind of
    // document) are laid out around those, one after the other (the
    // development palettes first), in columns from the right edge of the
    // work area, each below the palettes already there or in a new column
    // left of them, never over another, and to the right of the part of the
    // work area left to the picture (kPictureShare...). Where they do not
    // all find room, containers stack their palettes collapsed, the last
    // container first, and a palette that still finds none is held back
    // (hidden) until there is room: all of that is the program's, neither
    // stored as the user's choice nor kept past this run. They are laid out
    // again only when one of them has no place (new, held back, collapsed,
    // or over another), so that palettes do not move while others come and
    // go. A palette the user asked for may use the whole work area, and
    // where nothing is free it covers the fewest captions.
    void spreadNewPalettes();
    // The share of the work area's width, from its left edge, that the
    // palettes leave to the picture when they come by themselves.
    static constexpr int32_t kPictureShareNumerator = 2;
    static constexpr int32_t kPictureShareDenominator = 5;
    // The free place of that size in the area among those taken, at a corner
    // a column makes (the area's right edge or beside one taken; the area's
    // top or below one taken): the rightmost, then the highest; none when
    // nothing there is free.
    static std::optional<QRect> freePlace(const QSize& size, const QRect& area, const std::vector<QRect>& taken);
    // The gap between palettes placed side by side or one below another.
    static constexpr int32_t kPaletteGap = 4;
    // The height a container's window may take where it stands: down to the
    // work area's bottom or to the palette below it (see DlgPaletteParent).
    std::optional<int32_t> containerHeightLimit(const DlgPaletteParent& container) const;
    static QRect crowdedPlace(const QSize& size, const QPoint& wanted, const QRect& work, int32_t topRow,
                              const std::vector<QRect>& taken);

    // --- Configuration
    // "config.xml" in the settings folder (made when create is true).
    static XpString configurationPath(bool create);
    // The file could not be read at start-up; where it was set aside (empty
    // when it could not be).
    bool configurationUnreadable() const { return m_configUnreadable; }
    const XpString& configurationKeptAs() const { return m_configKeptAs; }

    // --- The framework's window side
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override { return 0; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Messages the palettes post: 0x8069 re-applies which palettes show.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onActiveChildChanged(UiMdiChild* child) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    UiProfile* profile() const;
    void mapCommands();
    void mapMenuCommands();
    void createMenuBar();
    void createAccelerators();
    void fillWindowMenu(QMenu* menu);
    bool pelloraInstalled() const;
    void connectScreens();
    int32_t currentKind() const;
    bool paletteApplies(BaseDialogBar* bar) const;
    int32_t showPrompt(BfNotificationWithPrompt& prompt);
    void closeDocumentAfterPrompt(const BfNotification& notification);
    bool openable(const XpString& path) const;
    BaseDialogBar* createPaletteObject(Palette which, QWidget* parent, uint32_t controlId);
    void createPalettes();
    void groupPalettes();
    void registerPalettes();
    void loadConfiguration();
    void saveConfiguration();
    // Writes the change (with those not written yet) into the file.
    void writeConfiguration(const BfConfiguration::Change& change);
    void savePlacement();
    void saveBarState();
    void loadBarState();
    void followNormal();
    // The rectangle moved and cut so that the window with its frame stands
    // on the primary work area.
    QRect insideWorkArea(const QRect& normal) const;
    // Whether the window system has put a frame around the window.
    bool framed() const;
    // Once the window is framed and normal: on a first start its frame is
    // fitted to the work area; back from maximised it takes the user's size
    // (on the screen) whatever size the window manager remembered.
    void scheduleFrameFit();
    // Runs `step` once from the event loop, however often it is asked for
    // before then; `posted` says it is on its way.
    void postOnce(bool CMainFrame::*posted, void (CMainFrame::*step)());
    void fitFrame();
    // The keys at the start and after a hand-over (see watchPaletteActivation).
    bool isPaletteWindow(const QObject* object) const;
    void watchPaletteActivation(QObject* watched, QEvent* event);
    // Whether the user (or the program for the user) sent the keys to the
    // palette window since it showed.
    bool activationAsked(QWidget* palette) const;
    // Gives the keys from a palette that took them by itself back to the
    // picture.
    void keysBackFrom(QWidget* palette);
    void postWarning(int32_t code, const XpString& message, const XpString& checkBoxText = {},
                     const XpString& suppressKey = {});

    std::function<std::vector<UiMonitor>()> m_monitorSource;
    std::vector<UiMonitor> m_monitors;
    MainFramePlacement m_placement;
    QRect m_normal;
    // The normal rectangles before the last ones (see followNormal).
    std::vector<QRect> m_normalsBefore;
    bool m_fitFrame = false;
    QSize m_startSize;
    bool m_restoreNormal = false;
    bool m_frameFitPosted = false;
    // The user's clicks and keys so far.
    uint64_t m_userInputs = 0;
    QuintaraToolBar* m_toolBar = nullptr;
    std::array<BaseDialogBar*, kPaletteCount> m_palettes{};
    PaletteManager* m_paletteManager = nullptr;
    std::function<void()> m_closeImageWindows;
    DlgPrintPreview* m_printPreview = nullptr;
    QPointer<UiMdiChild> m_browser;
    std::function<bool()> m_browserBusy;
    std::function<void()> m_browserSavePlacement;
    UiDropTarget m_dropTarget;
    ViewConnector m_viewConnector;
    MouseHook m_mouseHook;
    PromptHandler m_promptHandler;
    bool m_filterInstalled = false;
    bool m_created = false;
    bool m_destroyed = false;
    bool m_restackPosted = false;
    bool m_configUnreadable = false;
    XpString m_configKeptAs;
    std::vector<BfConfiguration::Change> m_unwrittenChanges;
    int32_t m_photoEditorSearches = 0;
    CurrentDocumentSource m_currentDocument;
    ViewDocument m_viewDocument;
    BatchRunner m_batchRunner;
    BrowserSelection m_browserSelection;
    PreferencesRunner m_preferencesRunner;
    DroppedItemQueue m_pending;
    std::function<void(const XpString&)> m_openFile;
    // The Send-To placeholder while registered applications stand in its
    // place: where it stood and its text.
    bool m_sendToSaved = false;
    int32_t m_sendToIndex = 0;
    QString m_sendToText;
    std::vector<QMetaObject::Connection> m_screenConnections;
    std::unique_ptr<UiAccelTable> m_accel;
    std::unique_ptr<UiPaletteFocus> m_paletteFocus;
    // Gives the keys back to the window the user was in after every modal
    // dialog, message and prompt.
    std::unique_ptr<UiModalFocusReturn> m_modalFocus;
    std::array<QMenu*, kMenuCount> m_menus{};
    // The palettes placed on the screen, bottom of the stack first (see
    // spreadNewPalettes).
    std::vector<QPointer<QWidget>> m_placedPalettes;
    // The palette windows shown by the user's own command (View > Palettes,
    // the master palette, the toolbar's menus).
    std::vector<QPointer<QWidget>> m_askedPalettes;
    // The palettes of containers the user opened (expanded) in this run:
    // never collapsed to make room.
    std::vector<QPointer<QWidget>> m_openedPalettes;
    // Those whose place from the profile was checked against the screen,
    // and of them those that keep it.
    std::vector<QPointer<QWidget>> m_checkedPalettes;
    std::vector<QPointer<QWidget>> m_keptPalettes;
    // The frame size each palette was laid out at last.
    std::vector<std::pair<QPointer<QWidget>, QSize>> m_laidOutSizes;
    bool m_spreading = false;
    bool m_spreadPosted = false;
    void scheduleSpread();
    // The palette's frame size when laid out (a container with its palettes
    // as the user left them, those named collapsed to their captions).
    QSize frameSizeFor(BaseDialogBar* bar, const std::function<bool(UiPaletteBar*)>& collapsed) const;
    // Whether the palette stands where the user wants it: a place from the
    // profile kept, one the user dragged it to, or one given when the user
    // asked for it.
    bool keepsItsPlace(QWidget* bar) const;
    // Places the palettes that came by themselves in the area around the
    // fixed rectangles (see spreadNewPalettes); one that grew and finds no
    // room there may go anywhere in the wider room.
    void layOutPalettes(const std::vector<BaseDialogBar*>& palettes, const std::vector<QRect>& fixed,
                        const QRect& area, const QRect& room);
    // Whether pellora was found, and when it was last looked for.
    mutable bool m_pelloraFound = false;
    mutable int64_t m_pelloraCheckedMs = -1;
};
