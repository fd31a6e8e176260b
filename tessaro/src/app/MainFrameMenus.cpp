// The main window's menu bar and keyboard shortcuts, the commands that only
// the menus carry (closing the active window, ending the program, the
// toolbar, the master palette, the browser's window, cascading and tiling),
// and the file browser's window.
//
// The menus are tables of command ids and text keys; every item runs
// through the command router, whose update passes enable, check and name
// the items as the active document asks when a menu opens. The shortcut of
// an item is shown after a tab in its text (the keys themselves are the
// accelerator table's).

#include <algorithm>
#include <chrono>

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

#include "framework/BfApplication.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/palettes/DlgDevelopment.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraToolBar.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserWnd.h"
#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDocument.h"
#include "ui/UiModalFocusReturn.h"
#include "ui/UiPaletteFocus.h"
#include "ui/UiString.h"

namespace {

// An item of a menu: id 0 is a separator; a key without id opens a
// sub-menu made of the items up to the matching end marker.
struct MenuItem {
    uint32_t id;
    const char16_t* key;
};
constexpr uint32_t kSubMenu = 0xFFFFFFFE;
constexpr uint32_t kEndSubMenu = 0xFFFFFFFD;
constexpr MenuItem kSeparator{0, nullptr};

constexpr uint32_t kCmdClose = uiIdFileClose;
constexpr uint32_t kCmdCloseAll = 32826;
constexpr uint32_t kCmdBatch = 32854;
constexpr uint32_t kCmdSendTo = 32000;
constexpr uint32_t kCmdPreferences = 32842;
constexpr uint32_t kCmdOpenPellora = 32831;
constexpr uint32_t kCmdOpenPelloraButton = 32303;
constexpr uint32_t kCmdTogglePalettes = 32913;
constexpr uint32_t kCmdMenuPlaceholder = 32900;

const std::vector<MenuItem>& fileMenu()
{
    static const std::vector<MenuItem> items = {
        {uiIdFileOpen, u"Open"},
        {uiIdFileMruFirst, u"RecentFiles"},
        kSeparator,
        {kCmdClose, u"Close"},
        {kCmdCloseAll, u"CloseAll"},
        kSeparator,
        {uiIdFileSave, u"Save"},
        {uiIdFileSaveAs, u"SaveAs"},
        {kCmdBatch, u"Batch"},
        kSeparator,
        {32926, u"LoadParameters"},
        {32925, u"SaveParameters"},
        kSeparator,
        // The programs to send the picture to, numbered: a menu of their
        // own, so that their numbers are no keys of the recent files too.
        {kSubMenu, u"SendToMenu"},
        {kCmdSendTo, u"SendTo"},
        {kEndSubMenu, nullptr},
        kSeparator,
        {uiIdFilePrint, u"Print"},
        kSeparator,
        {kCmdPreferences, u"Preferences"},
        {kCmdOpenPellora, u"StartPellora"},
        kSeparator,
        {uiIdAppExit, u"Exit"},
    };
    return items;
}

const std::vector<MenuItem>& editMenu()
{
    static const std::vector<MenuItem> items = {
        {uiIdEditUndo, u"Undo"},
        {uiIdEditRedo, u"Redo"},
        kSeparator,
        {uiIdEditCopy, u"Copy"},
        {uiIdEditPaste, u"Paste"},
        kSeparator,
        {32777, u"RotateLeft"},
        {32776, u"RotateRight"},
        {32778, u"Trim"},
        kSeparator,
        {32917, u"ParameterPool"},
    };
    return items;
}

const std::vector<MenuItem>& viewMenu()
{
    static const std::vector<MenuItem> items = {
        {32782, u"ZoomIn"},
        {32781, u"ZoomOut"},
        {32857, u"ZoomFit"},
        {32783, u"Zoom100"},
        kSeparator,
        {32834, u"ToolHand"},
        {32835, u"ToolZoom"},
        {32836, u"ToolSelectArea"},
        kSeparator,
        {32796, u"Compare"},
        {32851, u"TakeComparison"},
        {32850, u"ResetComparison"},
        kSeparator,
        {kSubMenu, u"DisplayOptions"},
        {32816, u"MarkShadows"},
        {32815, u"MarkHighlights"},
        {32817, u"MarkGamut"},
        {32896, u"AspectMask"},
        kSeparator,
        {32890, u"ColorSpaceSRGB"},
        {32891, u"ColorSpaceAdobeRGB"},
        {32892, u"ColorSpaceWideGamut"},
        {kEndSubMenu, nullptr},
        kSeparator,
        {CMainFrame::kCmdBrowser, u"Browser"},
        {kSubMenu, u"Palettes"},
        {kCmdTogglePalettes, u"ShowPalettes"},
        {CMainFrame::kCmdMasterPalette, u"MasterPalette"},
        kSeparator,
        {32300, u"GroupInformation"},
        {32301, u"GroupDevelopment"},
        {32302, u"GroupVersions"},
        kSeparator,
        {32922, u"Container1"},
        {32923, u"Container2"},
        {32924, u"Container3"},
        kSeparator,
        {32902, u"Histogram"},
        {32901, u"Navigator"},
        {32903, u"Information"},
        {32921, u"DisplayControl"},
        {32905, u"Exposure"},
        {32910, u"Contrast"},
        {32918, u"KLV"},
        {32904, u"WhiteBalance"},
        {32908, u"Saturation"},
        {32909, u"Hue"},
        {32906, u"Sharpness"},
        {32907, u"NoiseReduction"},
        {32911, u"SpecialEffect"},
        {32919, u"HighColor"},
        {33002, u"ColorMode"},
        {32912, u"ToneCurve"},
        {32920, u"VersionStack"},
        {32917, u"ParameterPool"},
        kSeparator,
        {1115, u"MinimizeMaster"},
        {kEndSubMenu, nullptr},
        {CMainFrame::kCmdToolBar, u"ToolBar"},
    };
    return items;
}

const std::vector<MenuItem>& windowMenu()
{
    static const std::vector<MenuItem> items = {
        {CMainFrame::kCmdWindowCascade, u"Cascade"},
        {CMainFrame::kCmdWindowTile, u"Tile"},
        kSeparator,
        {uiIdNextWindow, u"NextWindow"},
        {uiIdPrevWindow, u"PreviousWindow"},
        kSeparator,
        {uiIdNextPane, u"NextPane"},
        {uiIdPrevPane, u"PreviousPane"},
        kSeparator,
    };
    return items;
}

const std::vector<MenuItem>& helpMenu()
{
    // The first item and the separator after it stand in for entries made
    // at run time; they go when the menu first opens.
    static const std::vector<MenuItem> items = {
        {kCmdMenuPlaceholder, u"Placeholder"},
        kSeparator,
        {uiIdHelp, u"Help"},
        {uiIdAppAbout, u"About"},
    };
    return items;
}

struct Shortcut {
    QKeySequence keys;
    uint32_t id;
    // Shown in the menu item's text (the first key of a command only).
    bool shown;
};

const std::vector<Shortcut>& shortcuts()
{
    static const std::vector<Shortcut> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), uiIdFileOpen, true},
        {QKeySequence(Qt::CTRL | Qt::Key_W), kCmdClose, true},
        {QKeySequence(Qt::CTRL | Qt::Key_S), uiIdFileSave, true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), uiIdFileSaveAs, true},
        {QKeySequence(Qt::CTRL | Qt::Key_B), kCmdBatch, true},
        {QKeySequence(Qt::CTRL | Qt::Key_P), uiIdFilePrint, true},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), uiIdAppExit, true},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), uiIdEditUndo, true},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), uiIdEditRedo, true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), uiIdEditRedo, false},
        {QKeySequence(Qt::CTRL | Qt::Key_C), uiIdEditCopy, true},
        {QKeySequence(Qt::CTRL | Qt::Key_V), uiIdEditPaste, true},
        // Ctrl and the plus key: typed with Shift on most layouts, on the
        // keypad without.
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), 32782, true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), 32782, false},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 32782, false},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), 32781, true},
        {QKeySequence(Qt::CTRL | Qt::Key_0), 32857, true},
        {QKeySequence(Qt::CTRL | Qt::Key_1), 32783, true},
        {QKeySequence(Qt::Key_Tab), kCmdTogglePalettes, true},
        {QKeySequence(Qt::Key_F6), uiIdNextPane, true},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), uiIdPrevPane, true},
        // From window to window, in the order the Window menu lists them.
        // (The Window menu shows the first keys of each.)
        {QKeySequence(Qt::CTRL | Qt::Key_F6), uiIdNextWindow, true},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), uiIdNextWindow, false},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), uiIdPrevWindow, true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), uiIdPrevWindow, false},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), uiIdPrevWindow, false},
        {QKeySequence(Qt::Key_F1), uiIdHelp, true},
    };
    return table;
}

QString shortcutText(uint32_t id)
{
    for (const Shortcut& shortcut : shortcuts())
        if (shortcut.id == id && shortcut.shown)
            return shortcut.keys.toString(QKeySequence::NativeText);
    return QString();
}

QString menuText(const char16_t* key)
{
    return uiMenuLabel(uiText(XpString(u"Strings/Menu/") + key));
}

void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, size_t& at)
{
    while (at < items.size()) {
        const MenuItem& item = items[at++];
        if (item.id == kEndSubMenu)
            return;
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        if (item.id == kSubMenu) {
            QMenu* sub = menu->addMenu(menuText(item.key));
            fillMenu(sub, items, at);
            continue;
        }
        QString text = menuText(item.key);
        const QString keys = shortcutText(item.id);
        if (!keys.isEmpty())
            text += QLatin1Char('\t') + keys;
        uiSetId(menu->addAction(text), item.id);
    }
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QMenu* CMainFrame::menu(MenuIndex which) const
{
    return which >= 0 && which < kMenuCount ? m_menus[size_t(which)] : nullptr;
}

void CMainFrame::createMenuBar()
{
    struct Top {
        MenuIndex index;
        const char16_t* key;
        const std::vector<MenuItem>* items;
    };
    const Top tops[] = {
        {kMenuFile, u"File", &fileMenu()},     {kMenuEdit, u"Edit", &editMenu()},
        {kMenuView, u"View", &viewMenu()},     {kMenuWindow, u"Window", &windowMenu()},
        {kMenuHelp, u"HelpMenu", &helpMenu()},
    };
    QMenuBar* bar = menuBar();
    UiApp* app = UiApp::instance();
    for (const Top& top : tops) {
        QMenu* made = bar->addMenu(menuText(top.key));
        size_t at = 0;
        fillMenu(made, *top.items, at);
        m_menus[size_t(top.index)] = made;
        if (app)
            app->commandRouter().attachMenu(made);
    }
    // The Window menu lists the open windows below its commands.
    QMenu* window = m_menus[kMenuWindow];
    connect(window, &QMenu::aboutToShow, this, [this, window] { fillWindowMenu(window); });
}

void CMainFrame::fillWindowMenu(QMenu* window)
{
    const QList<QAction*> actions = window->actions();
    for (QAction* action : actions)
        if (action->property("xpWindowEntry").toBool())
            delete action;
    int32_t number = 0;
    for (UiMdiChild* child : childFrames()) {
        if (child->isHidden())
            continue;
        ++number;
        // A file's name shows as it is: its ampersands are no keys, its
        // control characters visible, and a long one shortened in its middle.
        const QString title = uiToQString(uiMenuLiteral(uiVisibleText(
            uiShortenedName(uiFromQString(child->windowTitle().remove(QStringLiteral("[*]"))), uiMenuNameLength))));
        QAction* entry = window->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title) : title);
        entry->setProperty("xpWindowEntry", true);
        entry->setCheckable(true);
        entry->setChecked(child == activeChild());
        QPointer<UiMdiChild> target(child);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (target)
                setActiveChild(target);
        });
    }
}

void CMainFrame::createAccelerators()
{
    m_accel = std::make_unique<UiAccelTable>(this);
    for (const Shortcut& shortcut : shortcuts())
        m_accel->add(shortcut.keys, shortcut.id);
    // A development palette folded to its caption opens when the keys
    // come to it.
    UiPaletteFocus::Folds folds;
    folds.folded = [this](QWidget* stop) {
        auto* child = dynamic_cast<ChildPaletteBar*>(stop);
        return child && m_paletteManager && m_paletteManager->record(child) &&
               !m_paletteManager->isPaletteVisible(child);
    };
    folds.unfold = [this](QWidget* stop) {
        if (auto* child = dynamic_cast<ChildPaletteBar*>(stop); child && m_paletteManager)
            m_paletteManager->setPaletteVisible(child, true);
    };
    m_paletteFocus = std::make_unique<UiPaletteFocus>([this] { return keyboardStops(); },
                                                      [this] { return pictureWidget(); }, std::move(folds));
    // Back in the main window the keys go where they were, else to the
    // picture.
    m_modalFocus = std::make_unique<UiModalFocusReturn>(this, [this](QWidget* window) {
        if (m_destroyed)
            return;
        UiModalFocusReturn::focusWhereItWas(window, window == this ? pictureWidget() : nullptr);
    });
}

std::vector<QWidget*> CMainFrame::keyboardStops() const
{
    std::vector<QWidget*> stops;
    if (!m_created || m_destroyed)
        return stops;
    auto add = [this, &stops](Palette which) {
        BaseDialogBar* bar = palette(which);
        if (!bar || std::find(stops.begin(), stops.end(), bar) != stops.end())
            return;
        if (auto* stack = dynamic_cast<DlgPaletteParent*>(bar)) {
            // A palette of the stack that does not apply to the picture
            // shown (a RAW setting of a JPEG) is no stop.
            const int32_t kind = m_paletteManager ? m_paletteManager->currentDocumentKind() : 0;
            for (UiPaletteBar* child : stack->children())
                if (!m_paletteManager || m_paletteManager->isPaletteEnabledFor(child, kind))
                    stops.push_back(child);
            return;
        }
        stops.push_back(bar);
    };
    for (const Palette which : {kContainer2, kContainer1, kContainer3, kHistogram, kNavigator, kVersionStack,
                                kToneCurve, kInformation, kParameterPool, kMaster})
        add(which);
    return stops;
}

QWidget* CMainFrame::pictureWidget() const
{
    UiMdiChild* child = activeChild();
    if (!child)
        return nullptr;
    if (auto* view = dynamic_cast<QWidget*>(child->activeView()))
        return view;
    return child->widget();
}

bool CMainFrame::pelloraInstalled() const
{
    // Looked for again at most every few seconds: the update passes ask
    // often.
    constexpr int64_t kRecheckMs = 3000;
    const int64_t now = nowMs();
    if (m_pelloraCheckedMs < 0 || now - m_pelloraCheckedMs > kRecheckMs) {
        m_pelloraFound = !TessaroApp::findPelloraProgram(TessaroApp::programFolder()).IsEmpty();
        m_pelloraCheckedMs = now;
    }
    return m_pelloraFound;
}

void CMainFrame::mapMenuCommands()
{
    mapCommand(uiIdNextPane, [this] {
        if (m_paletteFocus)
            m_paletteFocus->next();
    });
    mapCommand(uiIdPrevPane, [this] {
        if (m_paletteFocus)
            m_paletteFocus->previous();
    });
    for (uint32_t id : {uiIdNextPane, uiIdPrevPane})
        mapUpdate(id, [this](UiCmdUI& item) {
            item.enable(m_paletteManager && m_paletteManager->imageWindowActive() &&
                        m_paletteManager->palettesVisible());
        });

    mapCommand(uiIdNextWindow, [this] { activateNextChild(true); });
    mapCommand(uiIdPrevWindow, [this] { activateNextChild(false); });
    for (uint32_t id : {uiIdNextWindow, uiIdPrevWindow})
        mapUpdate(id, [this](UiCmdUI& item) { item.enable(childrenByUse().size() > 1); });

    mapCommand(kCmdClose, [this] {
        if (UiMdiChild* child = activeChild())
            child->close();
    });
    mapUpdate(kCmdClose, [this](UiCmdUI& item) { item.enable(activeChild() != nullptr); });

    mapCommand(uiIdAppExit, [this] { close(); });
    mapUpdate(uiIdAppExit, [](UiCmdUI& item) { item.enable(true); });

    mapCommand(kCmdToolBar, [this] {
        if (m_toolBar)
            m_toolBar->setVisible(m_toolBar->isHidden());
    });
    mapUpdate(kCmdToolBar, [this](UiCmdUI& item) {
        item.enable(m_toolBar != nullptr);
        item.setCheck(m_toolBar && !m_toolBar->isHidden() ? 1 : 0);
    });

    mapCommand(kCmdMasterPalette, [this] {
        if (m_paletteManager)
            m_paletteManager->togglePalette(palette(kMaster));
    });
    mapUpdate(kCmdMasterPalette, [this](UiCmdUI& item) {
        const bool live = m_paletteManager && m_paletteManager->imageWindowActive();
        item.setCheck(live && m_paletteManager->isPaletteVisible(palette(kMaster)) ? 1 : 0);
        item.enable(live && m_paletteManager->palettesVisible());
    });

    // Behind a picture the browser comes forward; in front, it goes.
    mapCommand(kCmdBrowser, [this] { showBrowser(!browserShown() || activeChild() != m_browser.data()); });
    mapUpdate(kCmdBrowser, [this](UiCmdUI& item) {
        item.enable(true);
        item.setCheck(browserShown() ? 1 : 0);
    });

    // The pictures that fitted their windows fit their new sizes, so that
    // "Fit to Window" stays true to what is shown.
    auto refit = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (UiMdiChild* child : childFrames())
            if (auto* image = dynamic_cast<CChildFrame*>(child))
                image->rightView()->keepFitting();
    };
    mapCommand(kCmdWindowCascade, [this, refit] {
        cascadeChildren();
        refit();
    });
    mapCommand(kCmdWindowTile, [this, refit] {
        mdiArea()->tileSubWindows();
        refit();
    });
    for (uint32_t id : {kCmdWindowCascade, kCmdWindowTile})
        mapUpdate(id, [this](UiCmdUI& item) { item.enable(activeChild() != nullptr); });

    // Pellora can be started only where it is installed; the menu says so
    // where it is not.
    for (uint32_t id : {kCmdOpenPellora, kCmdOpenPelloraButton})
        mapUpdate(id, [this](UiCmdUI& item) {
            const bool found = pelloraInstalled();
            item.enable(found);
            if (item.isMenuItem())
                item.setText(uiFromQString(menuText(found ? u"StartPellora" : u"PelloraNotInstalled")));
        });
}

// --- The file browser's window -----------------------------------------------------

tessaro_browser::BrowserFrame* CMainFrame::createBrowserFrame()
{
    if (auto* existing = dynamic_cast<tessaro_browser::BrowserFrame*>(m_browser.data()))
        return existing;
    auto* browser = new tessaro_browser::BrowserFrame(this);
    // The limit of open documents counts the documents of every window; a
    // file already open is found by its path.
    browser->setDocumentQueries(
        [] {
            UiApp* app = UiApp::instance();
            return app ? int32_t(app->documents().size()) : 0;
        },
        [](const XpString& path) {
            UiApp* app = UiApp::instance();
            if (!app)
                return false;
            // Also a file still being read.
            for (UiDocTemplate* docTemplate : app->docTemplates())
                if (docTemplate->findDocument(path))
                    return true;
            return false;
        });
    browser->form()->initialUpdate();
    setBrowserFrame(browser);
    return browser;
}

bool CMainFrame::browserShown() const { return m_browser && !m_browser->isHidden(); }

void CMainFrame::showBrowser(bool show, bool activate)
{
    if (!show) {
        if (!m_browser)
            return;
        const bool wasActive = activeChild() == m_browser.data();
        m_browser->hide();
        // The picture used last comes forward in its place.
        if (wasActive)
            activateNextAfter(m_browser.data());
        return;
    }
    if (!m_browser)
        createBrowserFrame();
    UiMdiChild* browser = m_browser.data();
    // The window the user works in: the active one, else the last opened.
    UiMdiChild* keep = nullptr;
    if (!activate) {
        keep = activeChild();
        if (!keep || keep == browser) {
            keep = nullptr;
            for (UiMdiChild* child : childFrames())
                if (child != browser && !child->isHidden())
                    keep = child;
        }
    }
    browser->show();
    // Activating the kept window raises it over the browser.
    setActiveChild(keep ? keep : browser);
}
