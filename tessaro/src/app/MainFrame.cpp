#include "tessaro/app/MainFrame.h"

#include <algorithm>
#include <compare>
#include <limits>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QWindowStateChangeEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QMenu>
#include <QScreen>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfCommand.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/palettes/DlgDevelopment.h"
#include "tessaro/palettes/DlgDevelopmentToneCurve.h"
#include "tessaro/palettes/DlgDevelopmentVersion.h"
#include "tessaro/dialogs/DlgBatch.h"
#include "ui/UiPrompt.h"
#include "ui/DlgMessage.h"
#include "tessaro/dialogs/DlgSettings.h"
#include "tessaro/dialogs/DlgParameterPool.h"
#include "ui/DlgPrintPreview.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraToolBar.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiModalFocusReturn.h"
#include "ui/UiPaletteFocus.h"
#include "ui/UiPopupMenu.h"
#include "ui/UiDocument.h"
#include "ui/UiMdiChild.h"
#include "ui/UiProfile.h"
#include "ui/UiWindowPlacement.h"
#include "ui/UiString.h"
#include "ui/UiWindowMessage.h"

namespace {

CMainFrame* g_mainFrame = nullptr;

constexpr const char16_t* kPlacementSection = u"WindowPlacement";
constexpr const char16_t* kBarStateSection = u"PaletteWindow";
constexpr const char16_t* kBarStateEntry = u"BarState";
constexpr const char16_t* kConfigurationFile = u"config.xml";
// The warning of an unsupported system, and the one of a quit refused while
// the browser works.
constexpr int32_t kUnsupportedPlatformCode = 0xC000;
constexpr int32_t kBrowserBusyCode = 1;
// The warning of a configuration file that could not be read.
constexpr int32_t kConfigurationCode = 0xC001;

QRect QRectOf(const XpRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Properties of a palette window: the count of the user's clicks and keys
// when it was shown last, and whether it had the keys when it was hidden.
constexpr const char* kShownAtInput = "xpShownAtInput";
constexpr const char* kHadKeys = "xpHadKeys";

} // namespace

// --- Placement ------------------------------------------------------------------

MainFramePlacement mainFramePlacement(const UiProfile& profile, const std::vector<UiMonitor>& monitors)
{
    MainFramePlacement placement;
    const XpRect primary = workArea(monitors, primaryIndex(monitors));
    placement.showCmd = profile.getInt(kPlacementSection, u"ShowCmd", -1);
    const QRect normal = uiReadNormalPosition(
        [&](const char16_t* name, int32_t fallback) { return profile.getInt(kPlacementSection, name, fallback); });
    const XpRect stored(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());
    // A rectangle without area would make a window nobody can see or reach:
    // it counts as never stored.
    if (placement.showCmd == -1 || stored.IsEmpty()) {
        placement.rect = primary;
        placement.applyRect = !primary.IsEmpty();
        return placement;
    }
    placement.rect = stored;
    if (visibleFraction(monitors, stored) < 0.1 && !primary.IsEmpty())
        placement.rect = pullOntoWorkArea(stored, primary);
    placement.applyRect = placement.showCmd == 1;
    return placement;
}

// --- The creation table ------------------------------------------------------

const std::array<CMainFrame::PaletteEntry, CMainFrame::kPaletteCount>& CMainFrame::paletteTable()
{
    static const std::array<PaletteEntry, kPaletteCount> table = {{
        {kContainer1, 1000, u"Strings/PaletteTitle/Development1", -1},
        {kContainer2, 1001, u"Strings/PaletteTitle/Development2", -1},
        {kContainer3, 1002, u"Strings/PaletteTitle/Development3", -1},
        {kMaster, 200, u"Strings/PaletteTitle/Master", -1},
        {kHistogram, 201, u"Strings/PaletteTitle/Histogram", -1},
        {kNavigator, 202, u"Strings/PaletteTitle/Navigator", -1},
        {kInformation, 203, u"Strings/PaletteTitle/Information", -1},
        {kDisplayControl, 223, u"Strings/PaletteTitle/DisplayControl", kContainer2},
        {kExposure, 204, u"Strings/PaletteTitle/Exposure", kContainer2},
        {kContrast, 210, u"Strings/PaletteTitle/Contrast", kContainer2},
        {kKLV, kKLVPaletteId, u"Strings/PaletteTitle/KLV", kContainer2},
        {kWhiteBalance, 205, u"Strings/PaletteTitle/WhiteBalance", kContainer1},
        {kSaturation, 208, u"Strings/PaletteTitle/Saturation", kContainer1},
        {kHue, 209, u"Strings/PaletteTitle/Hue", kContainer1},
        {kSharpness, 206, u"Strings/PaletteTitle/Sharpness", kContainer3},
        {kNoiseReduction, 207, u"Strings/PaletteTitle/NR", kContainer3},
        {kSpecialEffect, 211, u"Strings/PaletteTitle/SpecialEffect", kContainer3},
        // The high-colour switch has a title of its own, so that the two
        // palettes of the container can be told apart.
        {kHighColor, 216, u"Strings/PaletteTitle/HighColor", kContainer3},
        {kColorMode, 213, u"Strings/PaletteTitle/ColorMode", kContainer3},
        {kVersionStack, 215, u"Strings/PaletteTitle/VersionStack", -1},
        {kToneCurve, 212, u"Strings/PaletteTitle/ToneCurve", -1},
        {kParameterPool, 214, u"Strings/PaletteTitle/ParameterPool", -1},
    }};
    return table;
}

const std::array<CMainFrame::DefaultPlace, CMainFrame::kPaletteCount>& CMainFrame::defaultPlaces()
{
    constexpr uint32_t all = 0xFFFFFFFFu;
    constexpr uint32_t raw = kRawKinds;
    static const std::array<DefaultPlace, kPaletteCount> places = {{
        {kMaster, false, kFromLeft, 7, 95, all},
        {kHistogram, true, kFromRight, 490, 95, all},
        {kNavigator, true, kFromRight, 248, 95, all},
        {kInformation, true, kFromRight, 808, 95, all},
        {kDisplayControl, true, kFromRight, 808, 95, raw},
        {kExposure, true, kFromRight, 248, 650, raw},
        {kWhiteBalance, true, kFromRight, 248, 278, raw},
        {kSharpness, true, kFromRight, 490, 200, raw},
        {kNoiseReduction, true, kFromRight, 490, 230, raw},
        {kSaturation, true, kFromRight, 490, 260, raw},
        {kHue, true, kFromRight, 490, 290, raw},
        {kContrast, true, kFromRight, 490, 320, raw},
        {kSpecialEffect, true, kFromRight, 490, 350, raw},
        {kColorMode, true, kFromRight, 490, 380, raw},
        {kKLV, true, kFromRight, 490, 380, raw},
        {kHighColor, true, kFromRight, 490, 380, raw},
        {kVersionStack, true, kFromRight, 490, 380, raw},
        {kToneCurve, true, kFromRight, 490, 410, all},
        {kParameterPool, false, kFromRight, 490, 440, raw},
        {kContainer1, true, kFromRight, 248, 278, raw},
        // One cascade step above container 3, so that both captions show.
        {kContainer2, true, kFromRight, 490, 290, raw},
        {kContainer3, true, kFromRight, 490, 320, raw},
    }};
    return places;
}

QPoint CMainFrame::defaultPosition(const DefaultPlace& place, const XpRect& area)
{
    const int32_t x = place.edge == kFromLeft ? area.left + place.dx : area.right - place.dx;
    return QPoint(x, area.top + place.dy);
}

// One line per palette: the class that makes it.
BaseDialogBar* CMainFrame::createPaletteObject(Palette which, QWidget* parent, uint32_t id)
{
    BfViewDevelopment* view = m_paletteManager->developmentView();
    switch (which) {
    case kContainer1:
    case kContainer2:
    case kContainer3: return new DlgPaletteParent(parent, id, m_paletteManager);
    case kMaster: return new DlgDevelopment(parent, id, kMasterWidth, profile());
    case kHistogram: return new DlgHistogram(parent, id);
    case kNavigator: return new DlgNavigator(parent, tessaroBitmapFolder(), id);
    case kInformation: return new DlgInformation(parent, profile(), id);
    case kDisplayControl: return new DlgDisplayControl(parent, view, id);
    case kExposure: return new DlgDevelopmentExposure(parent, view, id);
    case kContrast: return new DlgDevelopmentContrast(parent, view, id);
    case kKLV: return new DlgDevelopmentKLV(parent, view, id);
    case kWhiteBalance: return new DlgDevelopmentWhiteBalance(parent, view, id);
    case kSaturation: return new DlgDevelopmentSaturation(parent, view, id);
    case kHue: return new DlgDevelopmentHue(parent, view, id);
    case kSharpness: return new DlgDevelopmentSharpness(parent, view, id);
    case kNoiseReduction: return new DlgDevelopmentNR(parent, view, id);
    case kSpecialEffect: return new DlgDevelopmentSpecialEffect(parent, view, id);
    case kHighColor: return new DlgDevelopmentHighColor(parent, view, id);
    case kColorMode: return new DlgDevelopmentColorMode(parent, view, id);
    case kVersionStack: return new DlgDevelopmentVersion(parent, view, id);
    case kToneCurve: return new DlgDevelopmentToneCurve(parent, view, id);
    case kParameterPool: return new DlgParameterPool(parent, view, id);
    case kPaletteCount: break;
    }
    return nullptr;
}

// --- The window --------------------------------------------------------------------

CMainFrame::CMainFrame() : m_monitorSource(uiMonitors)
{
    g_mainFrame = this;
    refreshMonitors();
    setClientBackground(QColor::fromRgb(kDefaultClientColor));
}

CMainFrame::~CMainFrame()
{
    destroyWindow();
    closeAdapter();
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

CMainFrame* CMainFrame::instance() { return g_mainFrame; }

void CMainFrame::setMonitorSource(std::function<std::vector<UiMonitor>()> source)
{
    m_monitorSource = std::move(source);
    refreshMonitors();
    if (m_paletteManager)
        m_paletteManager->setMonitorSource(m_monitorSource);
}

void CMainFrame::refreshMonitors() { m_monitors = m_monitorSource ? m_monitorSource() : std::vector<UiMonitor>(); }

UiProfile* CMainFrame::profile() const
{
    UiApp* app = UiApp::instance();
    return app ? &app->profile() : nullptr;
}

void CMainFrame::applyPlacement()
{
    static const UiProfile none;
    const UiProfile* stored = profile();
    m_placement = mainFramePlacement(stored ? *stored : none, m_monitors);
    // The rectangle the window has when it is neither maximised nor
    // minimised: the stored one (also under a stored maximised state, so
    // that the restore gives the user's size back), else the primary work
    // area, whose frame is fitted to it once the window system has framed
    // the window.
    const XpRect primary = workArea(m_monitors, primaryIndex(m_monitors));
    const XpRect normal = m_placement.rect.IsEmpty() ? primary : m_placement.rect;
    m_fitFrame = m_placement.showCmd == -1 || m_placement.rect == primary;
    if (normal.IsEmpty())
        return;
    if (windowPositionsHonoured())
        setGeometry(QRectOf(normal));
    else
        resize(normal.Width(), normal.Height());
    m_normal = geometry();
    m_startSize = m_normal.size();
    m_normalsBefore.clear();
}

void CMainFrame::showWindow()
{
    if (m_placement.showCmd == 3)
        showMaximized();
    else
        show();
    scheduleFrameFit();
    // The started program takes the keys: a window manager would give them,
    // but without one nothing else does.
    activateWindow();
}

void CMainFrame::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    raisePalettes();
}

void CMainFrame::raisePalettes()
{
    if (!m_created || m_destroyed)
        return;
    auto shown = [](QWidget* bar) { return bar && bar->isWindow() && bar->isVisible(); };
    // Those placed among the others last, in the order placed (the one
    // brought forward last on top), so that a palette over another still
    // leaves its caption free.
    for (BaseDialogBar* bar : m_palettes)
        if (shown(bar) && std::none_of(m_placedPalettes.begin(), m_placedPalettes.end(),
                                       [bar](const QPointer<QWidget>& placed) { return placed == bar; }))
            bar->raise();
    for (const QPointer<QWidget>& placed : m_placedPalettes)
        if (shown(placed))
            placed->raise();
}

bool CMainFrame::create(const Start& start)
{
    if (m_created)
        return true;
    UiProfile* settings = profile();

    // The toolbar, docked at the top, with the state it had.
    m_toolBar = new QuintaraToolBar(this);
    m_toolBar->composeImages();
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    loadBarState();

    // The framework's application, with this window as its window side.
    BfApplicationStart framework = start.framework;
    framework.notificationHandler = &UiWindowAdapter::notifyCallback;
    framework.updateHandler = &UiWindowAdapter::redrawCallback;
    framework.context = plugContext();
    bfCreateApplication(framework);

    loadConfiguration();
    // What the user stores is on the disk from then on, not only at the end.
    if (BfApplication* app = bfApplication(); app && app->getConfiguration())
        app->getConfiguration()->setChangeHandler(
            [this](const BfConfiguration::Change& change) { writeConfiguration(change); });
    if (!BfApplication::isSupportedPlatform())
        postWarning(kUnsupportedPlatformCode, bfGetString(u"Warnings/Platform/NotSupportedPlatform"),
                    bfGetString(u"Messages/NotDisplayedAgain"), u"NotSupportedPlatform");
    setWindowTitle(uiText(u"Strings/ApplicationName"));

    m_paletteManager = new PaletteManager();
    m_paletteManager->setMainFrame(this);
    m_paletteManager->setMonitorSource(m_monitorSource);
    // Whatever shows a palette (an image window, a document read or
    // switched to, a command), the palettes are spread once it is through.
    m_paletteManager->setShowListener([this](UiPaletteBar*) { scheduleSpread(); });
    createPalettes();
    groupPalettes();
    registerPalettes();
    m_paletteManager->setChangeListener(masterPalette());
    // Palettes with no stored place are placed among the others when they
    // first show (spreadNewPalettes); those with one come back there.
    if (settings)
        m_paletteManager->loadPositions(*settings);

    // "MDIClientColor" is 0x00BBGGRR: red in the low byte.
    const int32_t color = settings ? settings->getInt(u"Settings", u"MDIClientColor", -1) : -1;
    if (color != -1) {
        const uint32_t bgr = uint32_t(color) & 0xFFFFFFu;
        setClientBackground(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
    }

    if (BfApplication* app = bfApplication(); app && app->getConfiguration())
        m_toolBar->refreshImages(*app->getConfiguration());

    qApp->installEventFilter(this);
    m_filterInstalled = true;
    m_dropTarget.registerTarget(this, this);
    mapCommands();
    mapMenuCommands();
    createMenuBar();
    createAccelerators();
    m_toolBar->setWindowTitle(uiText(u"Strings/Menu/ToolBar"));
    connectScreens();
    for (uint32_t id : QuintaraToolBar::buttonIds()) {
        if (id == 0 || !QuintaraToolBar::isDropDown(id))
            continue;
        QAction* action = m_toolBar->action(id);
        QMenu* menu = action ? action->menu() : nullptr;
        if (!menu)
            continue;
        // The arrow's menu is made afresh each time it opens.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, id] {
            menu->clear();
            QMenu* made = makeDropDownMenu(id);
            if (!made)
                return;
            for (QAction* item : made->actions()) {
                item->setParent(menu);
                menu->addAction(item);
            }
            delete made;
            if (UiApp* app = UiApp::instance())
                app->commandRouter().updateMenu(menu);
        });
    }

    if (start.arguments.empty())
        taskTarget().post(uiMsgSearchPhotoEditors, [this] { searchPhotoEditors(); });
    m_created = true;

    // The file browser's window, shown as it was left (and at the first
    // start). A picture opened with the start stays in front and active:
    // the browser comes up behind it.
    if (start.browser) {
        createBrowserFrame();
        // Once the window shows: the browser's first place is measured in
        // the client area, which has its size only then.
        if (tessaro_browser::bbCoreSettings().intValue(u"ShowCmd", 1) != 0)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(m_browser.data());
                        browser && !m_destroyed) {
                        browser->restorePlacement();
                        showBrowser(true, false);
                    }
                },
                Qt::QueuedConnection);
    }
    return true;
}

void CMainFrame::createPalettes()
{
    for (const PaletteEntry& entry : paletteTable()) {
        QWidget* parent = entry.parent < 0 ? static_cast<QWidget*>(this) : m_palettes[size_t(entry.parent)];
        BaseDialogBar* palette = createPaletteObject(entry.palette, parent, entry.controlId);
        // A palette of a container is a plain child of it, not a window of
        // its own.
        if (entry.parent >= 0)
            palette->setParent(parent, Qt::WindowFlags());
        palette->create();
        palette->setWindowTitle(uiText(entry.titleKey));
        // A window manager's frame, known once a palette is on the screen,
        // may make palettes placed side by side overlap: laid out again.
        palette->setFrameListener([this](UiPaletteBar&) { scheduleSpread(); });
        if (auto* stack = dynamic_cast<DlgPaletteParent*>(palette))
            stack->setHeightLimit(
                [this](const DlgPaletteParent& container) { return containerHeightLimit(container); });
        m_palettes[size_t(entry.palette)] = palette;
    }
}

void CMainFrame::groupPalettes()
{
    static constexpr Palette kMasterList[] = {kExposure,   kWhiteBalance, kSharpness,     kNoiseReduction, kSaturation,
                                              kHue,        kContrast,     kSpecialEffect, kToneCurve,      kColorMode,
                                              kKLV,        kHighColor,    kVersionStack,  kDisplayControl};
    DlgDevelopment* master = masterPalette();
    for (Palette p : kMasterList)
        if (auto* development = dynamic_cast<PaletteDialogBar*>(palette(p)))
            master->addChildPalette(development);

    struct Group {
        int32_t container;
        std::vector<Palette> members;
    };
    const Group groups[] = {
        {kContainer1, {kWhiteBalance, kHue, kSaturation}},
        {kContainer2, {kExposure, kContrast, kKLV, kDisplayControl}},
        {kContainer3, {kColorMode, kHighColor, kSharpness, kNoiseReduction, kSpecialEffect}},
    };
    for (const Group& group : groups)
        for (Palette p : group.members)
            container(group.container)->addChildPalette(palette(p));
}

void CMainFrame::registerPalettes()
{
    const XpRect area = workArea(m_monitors, primaryIndex(m_monitors));
    for (const DefaultPlace& place : defaultPlaces()) {
        const QPoint position = defaultPosition(place, area);
        m_paletteManager->registerPalette(palette(place.palette), place.shown, &position, place.kindMask);
    }
}

DlgDevelopment* CMainFrame::masterPalette() const { return static_cast<DlgDevelopment*>(palette(kMaster)); }
DlgHistogram* CMainFrame::histogramPalette() const { return static_cast<DlgHistogram*>(palette(kHistogram)); }
DlgNavigator* CMainFrame::navigatorPalette() const { return static_cast<DlgNavigator*>(palette(kNavigator)); }
DlgInformation* CMainFrame::informationPalette() const
{
    return static_cast<DlgInformation*>(palette(kInformation));
}
DlgPaletteParent* CMainFrame::container(int32_t index) const
{
    if (index < kContainer1 || index > kContainer3)
        return nullptr;
    return static_cast<DlgPaletteParent*>(palette(Palette(index)));
}

DlgPrintPreview* CMainFrame::printPreviewDialog()
{
    if (!m_printPreview)
        m_printPreview = new DlgPrintPreview(this);
    return m_printPreview;
}

void CMainFrame::setImageWindowActive(bool active)
{
    // A palette that had the keys and steps aside (for the file browser)
    // gives them to the main window: without a window manager nothing
    // else does.
    const QPointer<QWidget> keysWith = QApplication::activeWindow();
    if (m_paletteManager)
        m_paletteManager->setImageWindowActive(active);
    if (keysWith && keysWith != this && !keysWith->isVisible() && isVisible() && !m_destroyed)
        activateWindow();
    if (active)
        scheduleSpread();
}

void CMainFrame::scheduleSpread()
{
    if (!m_created || m_destroyed || m_spreadPosted)
        return;
    m_spreadPosted = true;
    // After the containers' layouts, which are posted (twice) when they show.
    QPointer<CMainFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (!self)
                            return;
                        self->m_spreadPosted = false;
                        self->spreadNewPalettes();
                    },
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

namespace {

// The strip at the top of a palette that shows its caption.
QRect captionStrip(const QRect& r)
{
    return QRect(r.left(), r.top(), r.width(), std::min<int32_t>(r.height(), PaletteManager::kCaptionStrip));
}

// What a palette at r covers of those below it: their captions it lies on,
// and the area.
struct Coverage {
    int64_t captions = 0;
    int64_t area = 0;
    auto operator<=>(const Coverage&) const = default;
};

Coverage coverageOf(const QRect& r, const std::vector<QRect>& below)
{
    Coverage c;
    for (const QRect& t : below) {
        const QRect both = t.intersected(r);
        c.area += int64_t(both.width()) * both.height();
        c.captions += captionStrip(t).intersects(r) ? 1 : 0;
    }
    return c;
}

} // namespace

// Where a work area cannot hold the palettes apart (a small screen): the
// place on the area (below its top row where the palette fits) that covers
// the fewest caption strips of the palettes already there, then the least
// of them, and is the nearest to the default place among equals. The
// palette is then raised above them, so that its own caption shows too.
QRect CMainFrame::crowdedPlace(const QSize& size, const QPoint& wanted, const QRect& work, int32_t topRow,
                               const std::vector<QRect>& taken)
{
    constexpr int32_t kStep = 8;
    const int32_t width = std::min(size.width(), work.width());
    const int32_t height = std::min(size.height(), work.height());
    const int32_t lastX = work.right() + 1 - width;
    const int32_t lastY = work.bottom() + 1 - height;
    // Below the frame's menus and bars where the palette fits there.
    const int32_t firstY = std::min(work.top() + topRow, lastY);
    QRect best(QPoint(std::clamp(wanted.x(), work.left(), lastX), std::clamp(wanted.y(), firstY, lastY)),
               QSize(width, height));
    std::pair<Coverage, int64_t> bestCost{{std::numeric_limits<int64_t>::max(), 0}, 0};
    auto consider = [&](int32_t x, int32_t y) {
        const QRect r(QPoint(x, y), QSize(width, height));
        const int64_t dx = x - wanted.x();
        const int64_t dy = y - wanted.y();
        const std::pair<Coverage, int64_t> cost{coverageOf(r, taken), dx * dx + dy * dy};
        if (cost < bestCost) {
            bestCost = cost;
            best = r;
        }
    };
    for (int32_t y = firstY; y <= lastY; y += kStep) {
        for (int32_t x = work.left(); x <= lastX; x += kStep)
            consider(x, y);
        consider(lastX, y);
    }
    for (int32_t x = work.left(); x <= lastX; x += kStep)
        consider(x, lastY);
    consider(lastX, lastY);
    return best;
}

std::vector<QWidget*> CMainFrame::placedPalettes() const
{
    std::vector<QWidget*> placed;
    for (const QPointer<QWidget>& palette : m_placedPalettes)
        if (palette)
            placed.push_back(palette.data());
    return placed;
}

namespace {

// The order in which palettes showing for the first time get their places:
// what developing needs first, so that where a screen has no room for all,
// the palettes held back are those looked at least.
constexpr CMainFrame::Palette kFirstPlaceOrder[] = {
    CMainFrame::kContainer2,  CMainFrame::kContainer1,   CMainFrame::kHistogram,   CMainFrame::kNavigator,
    CMainFrame::kVersionStack, CMainFrame::kContainer3,  CMainFrame::kToneCurve,   CMainFrame::kInformation,
    CMainFrame::kParameterPool, CMainFrame::kMaster,
};

} // namespace

std::optional<QRect> CMainFrame::freePlace(const QSize& size, const QRect& area, const std::vector<QRect>& taken)
{
    constexpr int32_t kGap = kPaletteGap;
    // The corners a palette can stand at: the area's right edge or beside
    // one taken (left of it, or flush with its right edge), the area's top
    // or below one taken.
    std::vector<int32_t> xs{area.right() + 1 - size.width()};
    std::vector<int32_t> ys{area.top()};
    for (const QRect& t : taken) {
        xs.push_back(t.left() - kGap - size.width());
        xs.push_back(t.right() + 1 - size.width());
        ys.push_back(t.bottom() + 1 + kGap);
    }
    std::optional<QRect> best;
    for (int32_t x : xs)
        for (int32_t y : ys) {
            const QRect r(QPoint(x, y), size);
            if (!area.contains(r) ||
                std::any_of(taken.begin(), taken.end(), [&r](const QRect& t) { return t.intersects(r); }))
                continue;
            // The rightmost, then the highest: columns fill from the right.
            if (!best || r.left() > best->left() || (r.left() == best->left() && r.top() < best->top()))
                best = r;
        }
    return best;
}

QSize CMainFrame::frameSizeFor(BaseDialogBar* bar, const std::function<bool(UiPaletteBar*)>& collapsed) const
{
    const QSize frame = bar->floatingFrameRect().size();
    auto* stack = dynamic_cast<DlgPaletteParent*>(bar);
    if (!stack || stack->children().empty())
        return frame;
    // The stack's own size as its layout will make it (scrolling within the
    // room it has at its place), within the frame around it.
    return stack->windowSizeFor(stack->stackSize(collapsed), stack->heightLimit()) + (frame - stack->size());
}

std::optional<int32_t> CMainFrame::containerHeightLimit(const DlgPaletteParent& container) const
{
    const QRect work = QRectOf(workArea(m_monitors, primaryIndex(m_monitors)));
    if (work.isEmpty())
        return std::nullopt;
    // Down to the work area's bottom, or to the first palette window below
    // the container: a container that grows never moves, nor covers one.
    // Palettes count where they stand for good: placed in this run, or
    // standing again where the last run left them.
    const QRect frame = container.floatingFrameRect();
    int32_t bottom = work.bottom() + 1;
    for (BaseDialogBar* other : m_palettes) {
        if (!other || other == &container || !other->isWindow() || !other->isVisible())
            continue;
        const PaletteManager::PaletteRecord* record = m_paletteManager ? m_paletteManager->record(other) : nullptr;
        const bool stands = std::any_of(m_placedPalettes.begin(), m_placedPalettes.end(),
                                        [other](const QPointer<QWidget>& p) { return p.data() == other; }) ||
                            (record && (record->laidOut || record->stored));
        if (!stands)
            continue;
        const QRect r = other->floatingFrameRect();
        if (r.top() > frame.top() && r.left() <= frame.right() && r.right() >= frame.left())
            bottom = std::min(bottom, r.top() - kPaletteGap);
    }
    return std::max(0, bottom - frame.top() - (frame.height() - container.height()));
}

bool CMainFrame::keepsItsPlace(QWidget* bar) const
{
    auto listed = [bar](const std::vector<QPointer<QWidget>>& list) {
        return std::any_of(list.begin(), list.end(), [bar](const QPointer<QWidget>& p) { return p.data() == bar; });
    };
    auto* palette = dynamic_cast<UiPaletteBar*>(bar);
    return listed(m_keptPalettes) || (palette && palette->movedByUser()) ||
           (listed(m_askedPalettes) && listed(m_placedPalettes));
}

void CMainFrame::spreadNewPalettes()
{
    if (!m_created || !m_paletteManager || m_destroyed || m_spreading)
        return;
    if (!m_paletteManager->imageWindowActive() || !m_paletteManager->palettesVisible())
        return;
    m_spreading = true;
    std::array<QPoint, 3> containersAt;
    for (int32_t c = kContainer1; c <= kContainer3; ++c)
        containersAt[size_t(c - kContainer1)] = container(c) ? container(c)->floatingFrameRect().topLeft() : QPoint();
    const XpRect area = workArea(m_monitors, primaryIndex(m_monitors));
    const QRect work = QRectOf(area);
    // Columns start at the histogram's row, below the image windows'
    // captions.
    int32_t topRow = 0;
    for (const DefaultPlace& place : defaultPlaces())
        if (place.palette == kHistogram)
            topRow = place.dy;
    const int32_t kind = currentKind();
    auto listed = [](const std::vector<QPointer<QWidget>>& list, const QWidget* bar) {
        return std::any_of(list.begin(), list.end(), [bar](const QPointer<QWidget>& p) { return p.data() == bar; });
    };
    auto placed = [this, &listed](QWidget* bar) {
        if (!listed(m_placedPalettes, bar))
            m_placedPalettes.emplace_back(bar);
    };

    // The palette windows meant to be on the screen: those shown, and those
    // held back for want of room; in the order they get places.
    std::vector<BaseDialogBar*> wanted;
    auto consider = [&](Palette which) {
        BaseDialogBar* bar = palette(which);
        if (!bar || !bar->isWindow() || std::find(wanted.begin(), wanted.end(), bar) != wanted.end())
            return;
        const PaletteManager::PaletteRecord* record = m_paletteManager->record(bar);
        const bool held = record && record->heldBack && record->visible &&
                          m_paletteManager->isPaletteEnabledFor(bar, kind);
        if (bar->isVisible() || held)
            wanted.push_back(bar);
    };
    for (Palette which : kFirstPlaceOrder)
        consider(which);
    for (const DefaultPlace& place : defaultPlaces())
        consider(place.palette);

    // Where the program laid a palette out in the last run, on a work area
    // of this size, it stands again as it stood (a palette of a container
    // collapsed as it was), unless it would cover one that stood so before
    // it: the palettes do not rearrange themselves between runs.
    auto heldBack = [this](UiPaletteBar* child) { return m_paletteManager->isHeldBack(child); };
    std::vector<QRect> restored;
    for (BaseDialogBar* bar : wanted) {
        const PaletteManager::PaletteRecord* record = m_paletteManager->record(bar);
        if (!record || !record->laidOut || record->stored || !bar->isVisible() || listed(m_checkedPalettes, bar) ||
            listed(m_placedPalettes, bar) || work.isEmpty())
            continue;
        m_checkedPalettes.emplace_back(bar);
        if (auto* stack = dynamic_cast<DlgPaletteParent*>(bar))
            for (UiPaletteBar* child : stack->children())
                if (const PaletteManager::PaletteRecord* c = m_paletteManager->record(child); c && c->collapsed)
                    m_paletteManager->holdBack(child);
        const QRect r(bar->floatingFrameRect().topLeft(), frameSizeFor(bar, heldBack));
        if (!work.contains(r) ||
            std::any_of(restored.begin(), restored.end(), [&r](const QRect& t) { return t.intersects(r); }))
            continue;
        restored.push_back(r);
        placed(bar);
        std::erase_if(m_laidOutSizes, [bar](const auto& entry) { return !entry.first || entry.first.data() == bar; });
        m_laidOutSizes.emplace_back(bar, r.size());
    }

    // A place kept from the profile comes inside the work area, where it
    // covers none kept before it; else the program places the palette.
    std::vector<QRect> fixed;
    std::vector<BaseDialogBar*> movable;
    std::vector<BaseDialogBar*> asked;
    for (BaseDialogBar* bar : wanted) {
        const PaletteManager::PaletteRecord* record = m_paletteManager->record(bar);
        if (record && record->stored && !listed(m_checkedPalettes, bar) && bar->isVisible() && !work.isEmpty()) {
            m_checkedPalettes.emplace_back(bar);
            QRect r = bar->floatingFrameRect();
            r.setSize(frameSizeFor(bar, [](UiPaletteBar*) { return false; }));
            const XpRect inside = pullOntoWorkArea(XpRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), area);
            const QRect moved(inside.left, inside.top, inside.Width(), inside.Height());
            if (moved.size() == r.size() &&
                std::none_of(fixed.begin(), fixed.end(), [&moved](const QRect& t) { return t.intersects(moved); })) {
                if (moved.topLeft() != r.topLeft())
                    bar->placeAt(moved.topLeft());
                m_keptPalettes.emplace_back(bar);
                placed(bar);
            }
        }
        if (keepsItsPlace(bar)) {
            if (bar->isVisible())
                fixed.push_back(bar->floatingFrameRect());
        } else if (listed(m_askedPalettes, bar)) {
            asked.push_back(bar);
        } else {
            movable.push_back(bar);
        }
    }

    if (!work.isEmpty()) {
        // Below the top row; the palettes that come by themselves keep to
        // the right of the part of the work area left to the picture.
        const QRect columns(QPoint(work.left(), std::min(work.top() + topRow, work.bottom())), work.bottomRight());
        const int32_t pictureWidth =
            int32_t(int64_t(work.width()) * kPictureShareNumerator / kPictureShareDenominator);
        const QRect beside(QPoint(work.left() + pictureWidth, columns.top()), columns.bottomRight());
        layOutPalettes(movable, fixed, beside, columns);

        // Where the user asked for one, it comes: clear of the others where
        // the work area has room, else over the fewest captions.
        std::vector<QRect> taken;
        for (BaseDialogBar* bar : wanted)
            if (bar->isVisible() && std::find(asked.begin(), asked.end(), bar) == asked.end())
                taken.push_back(bar->floatingFrameRect());
        for (BaseDialogBar* bar : asked) {
            if (!bar->isVisible())
                continue;
            const QRect now = bar->floatingFrameRect();
            std::optional<QRect> place = freePlace(now.size(), columns, taken);
            if (!place)
                place = crowdedPlace(now.size(), now.topLeft(), work, topRow, taken);
            if (place->topLeft() != now.topLeft())
                bar->placeAt(place->topLeft());
            taken.push_back(*place);
            placed(bar);
        }
    }
    for (BaseDialogBar* bar : wanted)
        if (bar->isVisible())
            placed(bar);
    // A container given another place takes the room it has there; one
    // that stays grows only when its own palettes change (a neighbour
    // hidden for a while finds its place free again).
    for (int32_t c = kContainer1; c <= kContainer3; ++c) {
        DlgPaletteParent* stack = container(c);
        if (!stack || !stack->isVisible() || stack->defaultSize().isEmpty())
            continue;
        const QSize wants = stack->windowSizeFor(stack->defaultSize(), stack->heightLimit());
        const bool moved = stack->floatingFrameRect().topLeft() != containersAt[size_t(c - kContainer1)];
        if (wants != stack->size() && (moved || wants.height() < stack->height()))
            stack->layout(0, stack);
    }
    m_spreading = false;
    // Stacked in the order placed (a palette over another never covers its
    // caption), the one the user brought forward last on top: containers
    // that hid and showed again while laying out go back under it.
    raisePalettes();
}

void CMainFrame::layOutPalettes(const std::vector<BaseDialogBar*>& palettes, const std::vector<QRect>& fixed,
                                const QRect& area, const QRect& room)
{
    if (palettes.empty())
        return;
    auto heldBack = [this](UiPaletteBar* child) { return m_paletteManager->isHeldBack(child); };
    auto wasPlaced = [this](const QWidget* bar) {
        return std::any_of(m_placedPalettes.begin(), m_placedPalettes.end(),
                           [bar](const QPointer<QWidget>& p) { return p.data() == bar; });
    };
    auto laidOutSize = [this](const QWidget* bar) -> std::optional<QSize> {
        for (const auto& [palette, size] : m_laidOutSizes)
            if (palette.data() == bar)
                return size;
        return std::nullopt;
    };
    // A palette standing as it was laid out (its size unchanged) stays under
    // one the user put over it: the user chose that.
    auto standsAsLaidOut = [&](BaseDialogBar* bar) {
        return wasPlaced(bar) && !m_paletteManager->isHeldBack(bar) && laidOutSize(bar) == frameSizeFor(bar, heldBack);
    };
    // Laid out again only when one of them has no place of its own on the
    // screen: one shown for the first time, one held back (a palette of a
    // container collapsed), one standing over another or off the work area.
    // Palettes that keep their places do not move when others come and go.
    std::vector<QRect> now;
    bool again = false;
    for (BaseDialogBar* bar : palettes) {
        const QRect r(bar->floatingFrameRect().topLeft(), frameSizeFor(bar, heldBack));
        again = again || !bar->isVisible() || !wasPlaced(bar) || m_paletteManager->isHeldBack(bar) || !area.contains(r);
        for (const QRect& t : fixed)
            again = again || (t.intersects(r) && !standsAsLaidOut(bar));
        for (const QRect& t : now)
            again = again || t.intersects(r);
        now.push_back(r);
        if (auto* stack = dynamic_cast<DlgPaletteParent*>(bar))
            again = again || std::any_of(stack->children().begin(), stack->children().end(), heldBack);
    }
    if (!again)
        return;

    // The whole layout: the palettes in their order, each at the first free
    // place. Where they do not all find one, palettes of containers collapse
    // to their captions one after the other until they do: those of the last
    // container first, from its last palette on, and the first palette of
    // each container (what developing needs first) last of all. The layout
    // that shows the most palettes, with the fewest collapsed, is taken; a
    // palette that finds no room in it is held back until there is room.
    std::vector<UiPaletteBar*> folding;
    for (const bool firsts : {false, true})
        for (auto it = palettes.rbegin(); it != palettes.rend(); ++it)
            if (auto* stack = dynamic_cast<DlgPaletteParent*>(*it)) {
                const std::vector<UiPaletteBar*>& children = stack->children();
                if (firsts && !children.empty())
                    folding.push_back(children.front());
                for (size_t i = children.size(); !firsts && i > 1; --i)
                    folding.push_back(children[i - 1]);
            }
    // Never one the user opened.
    std::erase_if(folding, [this](UiPaletteBar* child) {
        return std::any_of(m_openedPalettes.begin(), m_openedPalettes.end(),
                           [child](const QPointer<QWidget>& p) { return p.data() == child; });
    });
    struct Layout {
        std::vector<std::optional<QRect>> places;
        size_t shown = 0;
        size_t folded = 0;
    };
    std::optional<Layout> best;
    // Only the first layout is a whole one: placed palettes keep their
    // places (below).
    const bool anyPlaced = std::any_of(palettes.begin(), palettes.end(), wasPlaced);
    for (size_t folded = 0; !anyPlaced && folded <= folding.size(); ++folded) {
        auto collapsed = [&folding, folded](UiPaletteBar* child) {
            return std::find(folding.begin(), folding.begin() + std::ptrdiff_t(folded), child) !=
                   folding.begin() + std::ptrdiff_t(folded);
        };
        Layout layout;
        layout.folded = folded;
        std::vector<QRect> taken = fixed;
        for (BaseDialogBar* bar : palettes) {
            const std::optional<QRect> place = freePlace(frameSizeFor(bar, collapsed), area, taken);
            if (place) {
                taken.push_back(*place);
                ++layout.shown;
            }
            layout.places.push_back(place);
        }
        if (!best || layout.shown > best->shown)
            best = layout;
        if (layout.shown == palettes.size())
            break;
    }

    // Once palettes have places, those that stand well keep them: a palette
    // that grew (a palette of its container opened), came again or stands
    // over another finds a free place around them, or stays where it is
    // when it was on the screen already.
    bool incremental = false;
    if (anyPlaced) {
        std::vector<BaseDialogBar*> order(palettes);
        std::stable_partition(order.begin(), order.end(),
                              [&](BaseDialogBar* bar) { return laidOutSize(bar) == frameSizeFor(bar, heldBack); });
        std::vector<QRect> taken;
        std::vector<std::optional<QRect>> places(palettes.size());
        auto indexOf = [&palettes](BaseDialogBar* bar) {
            return size_t(std::find(palettes.begin(), palettes.end(), bar) - palettes.begin());
        };
        std::vector<BaseDialogBar*> rest;
        for (BaseDialogBar* bar : order) {
            const QRect r(bar->floatingFrameRect().topLeft(), frameSizeFor(bar, heldBack));
            // One hidden for a moment (a container laying out its
            // palettes) stands where it will show again.
            auto clear = [&r](const std::vector<QRect>& others) {
                return std::none_of(others.begin(), others.end(), [&r](const QRect& t) { return t.intersects(r); });
            };
            const bool stands = wasPlaced(bar) && !m_paletteManager->isHeldBack(bar) && area.contains(r) &&
                                clear(taken) && (clear(fixed) || standsAsLaidOut(bar));
            if (stands) {
                taken.push_back(r);
                places[indexOf(bar)] = r;
            } else {
                rest.push_back(bar);
            }
        }
        // Those without a place stay clear of every palette.
        taken.insert(taken.end(), fixed.begin(), fixed.end());
        size_t shown = palettes.size() - rest.size();
        for (BaseDialogBar* bar : rest) {
            const QRect r(bar->floatingFrameRect().topLeft(), frameSizeFor(bar, heldBack));
            std::optional<QRect> place = freePlace(r.size(), area, taken);
            // One on the screen already that finds no free place (it grew)
            // looks for one in the wider room, else goes where it covers the
            // fewest captions.
            const bool onScreen = wasPlaced(bar) && !m_paletteManager->isHeldBack(bar);
            // A container coming to the screen is measured as it would wait
            // held back, its palettes collapsed: where that finds room it
            // comes now, and takes the room below its place (its height
            // follows the room it has there, not where it stood before).
            // Else whether it came would hang on whether another layout
            // happened to follow.
            if (!place && !onScreen)
                if (auto* stack = dynamic_cast<DlgPaletteParent*>(bar); stack && !stack->children().empty())
                    place = freePlace(frameSizeFor(bar, [](UiPaletteBar*) { return true; }), area, taken);
            if (!place && onScreen)
                place = freePlace(r.size(), room, taken);
            if (!place && onScreen)
                place = crowdedPlace(r.size(), r.topLeft(), area, 0, taken);
            if (place) {
                taken.push_back(*place);
                ++shown;
            }
            places[indexOf(bar)] = place;
        }
        // Those places stand even where a whole new layout would show more
        // palettes: palettes never rearrange themselves under the user's
        // eyes (what finds no room waits, held back, for the user to ask).
        best = Layout{places, shown, 0};
        folding.clear();
        incremental = true;
    }

    const auto foldedEnd = folding.begin() + std::ptrdiff_t(best->folded);
    for (size_t i = 0; i < palettes.size(); ++i) {
        BaseDialogBar* bar = palettes[i];
        const std::optional<QRect>& place = best->places[i];
        if (auto* stack = dynamic_cast<DlgPaletteParent*>(bar)) {
            // A container held back keeps its palettes collapsed, so that
            // showing one of them (and nothing else) brings it back.
            for (UiPaletteBar* child : stack->children()) {
                if (!place || std::find(folding.begin(), foldedEnd, child) != foldedEnd)
                    m_paletteManager->holdBack(child);
                else if (!incremental || m_paletteManager->isHeldBack(bar) || !bar->isVisible())
                    // Where the palettes keep their places, a container
                    // keeps its palettes as they are.
                    m_paletteManager->release(child);
            }
        }
        if (!place) {
            m_paletteManager->holdBack(bar);
            continue;
        }
        m_paletteManager->release(bar);
        if (bar->floatingFrameRect().topLeft() != place->topLeft())
            bar->placeAt(place->topLeft());
        if (!wasPlaced(bar))
            m_placedPalettes.emplace_back(bar);
        std::erase_if(m_laidOutSizes, [bar](const auto& entry) { return !entry.first || entry.first.data() == bar; });
        m_laidOutSizes.emplace_back(bar, place->size());
    }
}

void CMainFrame::bringPaletteForward(QWidget* bar)
{
    if (!bar || !bar->isWindow())
        return;
    const auto at = std::find_if(m_placedPalettes.begin(), m_placedPalettes.end(),
                                 [bar](const QPointer<QWidget>& p) { return p.data() == bar; });
    if (at == m_placedPalettes.end())
        return;
    m_placedPalettes.erase(at);
    m_placedPalettes.emplace_back(bar);
}

void CMainFrame::paletteToggled(BaseDialogBar* bar)
{
    if (!bar || !m_paletteManager)
        return;
    auto listedIn = [](const std::vector<QPointer<QWidget>>& list, const QWidget* widget) {
        return std::any_of(list.begin(), list.end(), [widget](const QPointer<QWidget>& p) { return p.data() == widget; });
    };
    const bool shown = m_paletteManager->isPaletteVisible(bar);
    if (!bar->isWindow()) {
        // A palette the user opened in its container stays open: the
        // others make room for it.
        std::erase_if(m_openedPalettes, [bar](const QPointer<QWidget>& p) { return !p || p.data() == bar; });
        if (shown)
            m_openedPalettes.emplace_back(bar);
    }
    if (!shown)
        return;
    // A palette inside a container comes forward with it; a container on the
    // screen is laid out among the others again, one held back comes where
    // the user asked for it.
    QWidget* window = bar->isWindow() ? bar : bar->window();
    auto* stack = dynamic_cast<UiPaletteBar*>(window);
    const bool onScreen = window->isVisible() && !(stack && m_paletteManager->isHeldBack(stack));
    if ((bar->isWindow() || !onScreen) && !listedIn(m_askedPalettes, window))
        m_askedPalettes.emplace_back(window);
    bringPaletteForward(window);
    if (window->isVisible())
        window->raise();
    scheduleSpread();
}

void CMainFrame::onActiveChildChanged(UiMdiChild* child)
{
    // The last document window went: no image window is active any more.
    if (!child)
        setImageWindowActive(false);
}

void CMainFrame::setBrowserFrame(tessaro_browser::BrowserFrame* frame)
{
    if (!frame) {
        clearBrowserFrame();
        return;
    }
    frame->setActivationHandler([this] { setImageWindowActive(false); });
    setBrowserFrame(
        frame, [frame] { return frame->isBusy(); }, [frame] { frame->savePlacement(); });
}

void CMainFrame::setBrowserFrame(UiMdiChild* window, std::function<bool()> isBusy,
                                 std::function<void()> savePlacement)
{
    m_browser = window;
    m_browserBusy = std::move(isBusy);
    m_browserSavePlacement = std::move(savePlacement);
}

void CMainFrame::clearBrowserFrame()
{
    m_browser = nullptr;
    m_browserBusy = nullptr;
    m_browserSavePlacement = nullptr;
}

void CMainFrame::setViewsConnected(bool connected)
{
    if (m_paletteManager)
        m_paletteManager->setClosingFlag(!connected);
    UiApp* app = UiApp::instance();
    if (!app || !m_viewConnector)
        return;
    for (UiDocument* document : app->documents())
        for (UiView* view : document->views())
            m_viewConnector(*view, connected);
}

void CMainFrame::searchPhotoEditors()
{
    // The editors the search looks for are registered with another system's
    // registry, which this one has not: nothing is found, nothing asked and
    // nothing stored.
    ++m_photoEditorSearches;
}

// --- Closing and the end ---------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_destroyed) {
        event->accept();
        return;
    }
    if (m_browser && m_browserBusy && m_browserBusy()) {
        postWarning(kBrowserBusyCode, bfGetString(u"Warnings/FileBrowser/CantQuitDuringProcessing"));
        event->ignore();
        return;
    }
    if (m_paletteManager)
        if (UiProfile* settings = profile())
            m_paletteManager->savePositions(*settings);
    saveBarState();
    if (m_browser && m_browserSavePlacement)
        m_browserSavePlacement();
    setViewsConnected(false);
    if (!onClose()) {
        setViewsConnected(true);
        event->ignore();
        return;
    }
    event->accept();
    destroyWindow();
}

void CMainFrame::destroyWindow()
{
    if (m_destroyed || !m_created)
        return;
    m_destroyed = true;
    if (m_closeImageWindows)
        m_closeImageWindows();
    savePlacement();
    // The program ends with this window: the recent files are kept for the
    // next start.
    if (UiApp* app = UiApp::instance())
        app->saveRecentFileList();
    for (const QMetaObject::Connection& connection : m_screenConnections)
        disconnect(connection);
    m_screenConnections.clear();
    m_paletteFocus.reset();
    m_accel.reset();
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    // The palettes in the order they are taken down; the containers, which
    // hold the rest, last.
    static constexpr Palette kOrder[] = {
        kMaster,     kNavigator, kHistogram, kInformation, kExposure,     kWhiteBalance,   kSharpness,
        kNoiseReduction, kSaturation, kHue,  kContrast,    kSpecialEffect, kToneCurve,     kColorMode,
        kVersionStack,   kParameterPool, kKLV, kHighColor, kDisplayControl, kContainer1, kContainer2, kContainer3};
    for (Palette p : kOrder) {
        delete m_palettes[size_t(p)];
        m_palettes[size_t(p)] = nullptr;
    }
    delete m_printPreview;
    m_printPreview = nullptr;
    if (m_browser)
        delete m_browser.data();
    clearBrowserFrame();
    delete m_paletteManager;
    m_paletteManager = nullptr;
    m_dropTarget.revoke();
    saveConfiguration();
    // Nothing of the framework is used after this.
    closeAdapter();
    bfDestroyApplication();
}

void CMainFrame::savePlacement()
{
    UiProfile* settings = profile();
    if (!settings)
        return;
    const int32_t showCmd = isMaximized() ? 3 : 1;
    settings->writeInt(kPlacementSection, u"ShowCmd", showCmd);
    uiWriteNormalPosition(
        [settings](const char16_t* name, int32_t value) { settings->writeInt(kPlacementSection, name, value); },
        insideWorkArea(m_normal));
}

void CMainFrame::followNormal()
{
    if (!isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect now = geometry();
    if (now == m_normal)
        return;
    // A window manager that maximises the window may give it the maximised
    // size before it says the window is maximised: the places before are
    // kept to go back to.
    m_normalsBefore.push_back(m_normal);
    if (m_normalsBefore.size() > 4)
        m_normalsBefore.erase(m_normalsBefore.begin());
    m_normal = now;
    scheduleFrameFit();
}

QRect CMainFrame::insideWorkArea(const QRect& normal) const
{
    const XpRect primary = workArea(m_monitors, primaryIndex(m_monitors));
    if (primary.IsEmpty() || normal.isEmpty())
        return normal;
    // The frame the window system puts around the window counts: the whole
    // window, caption and borders, stands on the work area.
    const QRect frame = frameGeometry();
    const QRect inside = geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                           frame.bottom() - inside.bottom());
    const QRect work = QRectOf(primary).marginsRemoved(margins);
    if (work.isEmpty())
        return normal;
    QRect r(normal.topLeft(), normal.size().boundedTo(work.size()));
    // Moved in only where it reaches out of the area, as far as it does.
    const int32_t x = std::clamp(r.left(), work.left(), work.right() + 1 - r.width());
    const int32_t y = std::clamp(r.top(), work.top(), work.bottom() + 1 - r.height());
    r.moveTopLeft(QPoint(x, y));
    return r;
}

bool CMainFrame::framed() const
{
    return frameGeometry() != geometry();
}

void CMainFrame::scheduleFrameFit()
{
    if (m_frameFitPosted || !(m_fitFrame || m_restoreNormal))
        return;
    postOnce(&CMainFrame::m_frameFitPosted, &CMainFrame::fitFrame);
}

void CMainFrame::postOnce(bool CMainFrame::*posted, void (CMainFrame::*step)())
{
    if (this->*posted)
        return;
    this->*posted = true;
    QPointer<CMainFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, posted, step] {
            if (!self)
                return;
            self.data()->*posted = false;
            (self.data()->*step)();
        },
        Qt::QueuedConnection);
}

void CMainFrame::fitFrame()
{
    if (!isVisible() || m_destroyed ||
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // Only once the window has its frame: without a window manager there is
    // none, and the window stands as it was placed.
    if (!framed())
        return;
    const XpRect primary = workArea(m_monitors, primaryIndex(m_monitors));
    // A size given since the start (by the user, or by the program on the
    // user's behalf) is not the first start's any more.
    const bool firstStart = m_fitFrame && geometry().size() == m_startSize;
    const bool restoring = m_restoreNormal;
    m_fitFrame = false;
    m_restoreNormal = false;
    QRect target;
    if (firstStart)
        // The whole window, frame and all, covers the primary work area.
        target = insideWorkArea(QRectOf(primary));
    else if (restoring)
        // Back from maximised: the user's own size, on the screen.
        target = insideWorkArea(m_normal);
    if (target.isEmpty() || target == geometry())
        return;
    setGeometry(target);
}

void CMainFrame::changeEvent(QEvent* event)
{
    UiMdiFrame::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Sizes given on the way there that cover the work area were the
        // window manager's, not the user's.
        const QRect work = QRectOf(workArea(m_monitors, primaryIndex(m_monitors)));
        const QSize frame = frameGeometry().size() - geometry().size();
        auto covers = [&work, &frame](const QRect& r) {
            return !work.isEmpty() && r.width() + frame.width() >= work.width() &&
                   r.height() + frame.height() >= work.height();
        };
        while (!m_normalsBefore.empty() && covers(m_normal)) {
            m_normal = m_normalsBefore.back();
            m_normalsBefore.pop_back();
        }
    } else if ((before & (Qt::WindowMaximized | Qt::WindowFullScreen)) && !(windowState() & Qt::WindowMinimized)) {
        m_restoreNormal = true;
        scheduleFrameFit();
    }
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    UiMdiFrame::moveEvent(event);
    followNormal();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    UiMdiFrame::resizeEvent(event);
    followNormal();
    // Once after the resizes that come together.
    if (isVisible())
        postOnce(&CMainFrame::m_restackPosted, &CMainFrame::raisePalettes);
}

void CMainFrame::saveBarState()
{
    if (UiProfile* settings = profile())
        settings->writeString(kBarStateSection, kBarStateEntry,
                              XpString::FromUtf8(saveState().toBase64().toStdString()));
}

void CMainFrame::loadBarState()
{
    UiProfile* settings = profile();
    if (!settings)
        return;
    const XpString text = settings->getString(kBarStateSection, kBarStateEntry);
    if (!text.IsEmpty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(text.ToUtf8())));
}

// --- Configuration ------------------------------------------------------------------

XpString CMainFrame::configurationPath(bool create)
{
    const XpString folder = getSettingsFolderPath(create);
    return folder.IsEmpty() ? XpString() : XpFileOperation::JoinPath(folder, kConfigurationFile);
}

void CMainFrame::loadConfiguration()
{
    BfApplication* app = bfApplication();
    const XpString path = configurationPath(false);
    if (!app || path.IsEmpty() || !XpFileOperation::FileExists(path))
        return;
    if (app->loadConfiguration(path) == XP_OK)
        return;
    // What it held (registered editors, stored parameter sets) must not be
    // lost to the defaults written at the end.
    m_configUnreadable = true;
    const XpString shown = xpGetDisplayPath(path);
    if (setAsideUnreadableFile(path, m_configKeptAs) == XP_OK)
        postWarning(kConfigurationCode,
                    bfFormatString(u"Warnings/Configuration/Unreadable", shown, xpGetDisplayPath(m_configKeptAs)));
    else
        postWarning(kConfigurationCode, bfFormatString(u"Warnings/Configuration/UnreadableKept", shown));
}

void CMainFrame::saveConfiguration()
{
    BfApplication* app = bfApplication();
    if (!app || !app->getConfiguration())
        return;
    app->getConfiguration()->setChangeHandler({});
    // Every change was written when it was made: the end writes only what
    // could not be written then, and a file that is not there yet.
    if (m_unwrittenChanges.empty() && XpFileOperation::FileExists(configurationPath(false)))
        return;
    writeConfiguration({});
}

void CMainFrame::writeConfiguration(const BfConfiguration::Change& change)
{
    BfApplication* app = bfApplication();
    if (!app || !app->getConfiguration())
        return;
    if (change)
        m_unwrittenChanges.push_back(change);
    // A file that could not be read and could not be set aside stays.
    if (m_configUnreadable && m_configKeptAs.IsEmpty())
        return;
    const XpString path = configurationPath(true);
    if (path.IsEmpty())
        return;
    // Those that could not be written before go with this one, in order.
    const std::vector<BfConfiguration::Change> changes = m_unwrittenChanges;
    const XpResult written = app->getConfiguration()->updateFile(path, [&changes](BfConfiguration& record) {
        for (const BfConfiguration::Change& each : changes)
            each(record);
    });
    if (written == XP_OK)
        m_unwrittenChanges.clear();
}

// --- The framework's window side ---------------------------------------------------

void CMainFrame::postWarning(int32_t code, const XpString& message, const XpString& checkBoxText,
                             const XpString& suppressKey)
{
    XpSharedPtr<BfNotificationWarning> warning(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfNotificationCode(code), XpSharedPtr<BfObject>()));
    warning->setMessage(message);
    if (!checkBoxText.IsEmpty()) {
        warning->setCheckBoxText(checkBoxText);
        warning->setSuppressKey(suppressKey);
    }
    bfPostNotification(warning);
}

namespace {

// A document that could not be read: its window closes after the message.
constexpr int32_t kUnreadableDocumentCode = 10002;
constexpr int32_t kTypeFatal = 5;

} // namespace

int32_t CMainFrame::showPrompt(BfNotificationWithPrompt& prompt)
{
    if (m_promptHandler)
        return m_promptHandler(prompt);
    // The box belongs to the main window: it stands above the palettes that
    // float over the main window instead of being covered by them.
    return uiShowPrompt(prompt, this);
}

bool CMainFrame::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const int32_t type = notification->getType();
    if (type != bfNotificationTypeInformation && type != bfNotificationTypeWarning &&
        type != bfNotificationTypeError && type != kTypeFatal)
        return false;
    auto* prompt = dynamic_cast<BfNotificationWithPrompt*>(notification.get());
    if (!prompt)
        return false;
    notification->setResult(showPrompt(*prompt));
    closeDocumentAfterPrompt(*notification);
    return true;
}

void CMainFrame::closeDocumentAfterPrompt(const BfNotification& notification)
{
    if (int32_t(notification.getCode()) != kUnreadableDocumentCode)
        return;
    const int32_t type = notification.getType();
    const XpSharedPtr<BfDocument> named = notification.getDocument();
    if (!named || (type != bfNotificationTypeError && type != kTypeFatal))
        return;
    UiMdiChild* child = activeChild();
    UiView* view = child ? child->activeView() : nullptr;
    if (!view)
        return;
    XpSharedPtr<BfDocument> shown;
    if (m_viewDocument)
        shown = m_viewDocument(*view);
    else if (auto* image = dynamic_cast<QuintaraView*>(view))
        shown = image->bfDocument();
    if (shown.get() != named.get())
        return;
    // After the message, as a posted close: the window may be in the middle
    // of the call that reported the error.
    QPointer<UiMdiChild> target(child);
    QMetaObject::invokeMethod(
        this,
        [target] {
            if (target)
                target->close();
        },
        Qt::QueuedConnection);
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == UiWindowMessageEvent::eventType()) {
        const uint32_t message = static_cast<UiWindowMessageEvent*>(event)->message();
        if (message == uiMsgReapplyPalettes && m_paletteManager) {
            m_paletteManager->reapplyAll();
            scheduleSpread();
            return true;
        }
    }
    return UiMdiFrame::event(event);
}

bool CMainFrame::isPaletteWindow(const QObject* object) const
{
    if (!object || !object->isWidgetType() || !static_cast<const QWidget*>(object)->isWindow())
        return false;
    return std::find(m_palettes.begin(), m_palettes.end(), object) != m_palettes.end();
}

void CMainFrame::watchPaletteActivation(QObject* watched, QEvent* event)
{
    // A window manager may give the keys to a palette window it maps (at
    // the start, when a picture opens, after a second start handed a file
    // over), by its own rules: the keys belong to the picture until the
    // user asks for a palette (a click, a key into it, F6).
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: ++m_userInputs; return;
    default: break;
    }
    if (!isPaletteWindow(watched))
        return;
    auto* palette = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show: palette->setProperty(kShownAtInput, QVariant::fromValue(m_userInputs)); break;
    case QEvent::Hide:
        // One hidden with the keys takes them back when it shows again.
        palette->setProperty(kHadKeys, palette->isActiveWindow());
        break;
    case QEvent::WindowActivate:
        if (!activationAsked(palette))
            QMetaObject::invokeMethod(
                this, [self = QPointer<CMainFrame>(this), bar = QPointer<QWidget>(palette)] {
                    if (self && bar)
                        self->keysBackFrom(bar);
                },
                Qt::QueuedConnection);
        palette->setProperty(kHadKeys, false);
        break;
    default: break;
    }
}

bool CMainFrame::activationAsked(QWidget* palette) const
{
    const QVariant shownAt = palette->property(kShownAtInput);
    return !shownAt.isValid() || shownAt.value<uint64_t>() != m_userInputs ||
           palette->property(kHadKeys).toBool() || UiPaletteFocus::keysSentTo() == palette;
}

void CMainFrame::keysBackFrom(QWidget* palette)
{
    if (!m_created || m_destroyed || QApplication::activeWindow() != palette || activationAsked(palette) ||
        QApplication::activeModalWidget() || !isVisible())
        return;
    QWidget* picture = pictureWidget();
    activateWindow();
    if (picture && picture->isVisible())
        picture->setFocus(Qt::ActiveWindowFocusReason);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_created && !m_destroyed)
        watchPaletteActivation(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseMove:
        // Each widget under the pointer sees the event once: fade on the
        // widget it is meant for only.
        if (watched->isWidgetType() && m_created && !m_destroyed) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            fadePalettes(mouse->globalPosition().toPoint(), mouse->buttons());
            // A palette clicked comes to the top of the stack and stays
            // there when the palettes are raised again.
            if (event->type() == QEvent::MouseButtonPress)
                bringPaletteForward(static_cast<QWidget*>(watched)->window());
        }
        break;
    default: break;
    }
    if (m_mouseHook) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::NonClientAreaMouseButtonPress: m_mouseHook(watched, event); break;
        default: break;
        }
    }
    return UiMdiFrame::eventFilter(watched, event);
}

// --- Commands -------------------------------------------------------------------

namespace {

constexpr uint32_t kCmdTogglePalettes = 32913;
constexpr uint32_t kCmdCloseAll = 32826;
constexpr uint32_t kCmdMinimizeMaster = 1115;
constexpr uint32_t kCmdToolFirst = 32834; // hand, zoom, select area
constexpr uint32_t kCmdToolLast = 32836;
constexpr uint32_t kCmdPreferences = 32842;
constexpr uint32_t kCmdSendTo = 32000;
constexpr uint32_t kCmdSendToLast = 32098;
constexpr uint32_t kCmdBatch = 32854;
constexpr uint32_t kCmdOpenPellora = 32831;
constexpr uint32_t kCmdOpenPelloraButton = 32303;
constexpr uint32_t kCmdGroupFirst = 32300;
constexpr uint32_t kCmdGroupLast = 32302;
constexpr uint32_t kCmdContainerFirst = 32922;
constexpr uint32_t kCmdMenuPlaceholder = 32900;
constexpr uint32_t kCmdUndoListFirst = 32100;
constexpr uint32_t kCmdRedoListFirst = 32200;
constexpr int32_t kDropDownEntries = 10;
// A command still being dragged wraps the command it will become.
constexpr int32_t kUnfinishedCommandId = 10001;

struct PaletteCommand {
    uint32_t id;
    CMainFrame::Palette palette;
};
constexpr PaletteCommand kPaletteCommands[] = {
    {32901, CMainFrame::kNavigator},     {32902, CMainFrame::kHistogram},      {32903, CMainFrame::kInformation},
    {32905, CMainFrame::kExposure},      {32904, CMainFrame::kWhiteBalance},   {32906, CMainFrame::kSharpness},
    {32907, CMainFrame::kNoiseReduction}, {32908, CMainFrame::kSaturation},    {32909, CMainFrame::kHue},
    {32910, CMainFrame::kContrast},      {32911, CMainFrame::kSpecialEffect},  {32912, CMainFrame::kToneCurve},
    {33002, CMainFrame::kColorMode},     {32918, CMainFrame::kKLV},            {32919, CMainFrame::kHighColor},
    {32920, CMainFrame::kVersionStack},  {32921, CMainFrame::kDisplayControl}, {32917, CMainFrame::kParameterPool},
};

} // namespace

CMainFrame::Palette CMainFrame::paletteOfCommand(uint32_t id)
{
    for (const PaletteCommand& command : kPaletteCommands)
        if (command.id == id)
            return command.palette;
    return kPaletteCount;
}

XpSharedPtr<BfDocument> CMainFrame::currentDocument() const
{
    if (m_currentDocument)
        return m_currentDocument();
    BfDocumentManager* documents = bfApplication() ? bfDocumentManager() : nullptr;
    return documents ? documents->currentDocument() : XpSharedPtr<BfDocument>();
}

int32_t CMainFrame::currentKind() const
{
    const XpSharedPtr<BfDocument> document = currentDocument();
    return document ? document->kind() : 0;
}

bool CMainFrame::paletteApplies(BaseDialogBar* bar) const
{
    return m_paletteManager && bar && m_paletteManager->isPaletteEnabledFor(bar, currentKind());
}

std::vector<BaseDialogBar*> CMainFrame::paletteGroup(uint32_t id) const
{
    switch (id) {
    case 32300: return {palette(kHistogram), palette(kNavigator), palette(kInformation)};
    case 32301: {
        std::vector<BaseDialogBar*> group{palette(kContainer1), palette(kContainer2), palette(kContainer3)};
        if (paletteApplies(palette(kToneCurve)))
            group.push_back(palette(kToneCurve));
        return group;
    }
    case 32302:
        if (paletteApplies(palette(kVersionStack)))
            return {palette(kVersionStack)};
        return {};
    default: return {};
    }
}

void CMainFrame::mapCommands()
{
    mapCommand(kCmdTogglePalettes, [this] {
        if (m_paletteManager)
            m_paletteManager->setPalettesVisible(!m_paletteManager->palettesVisible());
    });
    mapUpdate(kCmdTogglePalettes, [this](UiCmdUI& item) {
        item.enable(m_paletteManager && m_paletteManager->imageWindowActive());
        item.setCheck(m_paletteManager && !m_paletteManager->palettesVisible() ? 1 : 0);
    });

    mapCommand(kCmdCloseAll, [this] {
        UiApp* app = UiApp::instance();
        if (!app || !app->saveAllModified())
            return;
        app->closeAllDocuments();
        if (m_browser)
            m_browser->close();
    });
    mapUpdate(kCmdCloseAll, [this](UiCmdUI& item) { item.enable(activeChild() != nullptr); });

    for (const PaletteCommand& command : kPaletteCommands) {
        const Palette which = command.palette;
        mapCommand(command.id, [this, which] {
            if (!m_paletteManager)
                return;
            m_paletteManager->togglePalette(palette(which));
            paletteToggled(palette(which));
        });
        mapUpdate(command.id, [this, which](UiCmdUI& item) {
            BaseDialogBar* bar = palette(which);
            const bool live = m_paletteManager && currentDocument() && m_paletteManager->imageWindowActive() &&
                              paletteApplies(bar);
            item.setCheck(live && m_paletteManager->isPaletteVisible(bar) ? 1 : 0);
            item.enable(live && m_paletteManager->palettesVisible());
        });
    }
    for (int32_t i = 0; i < 3; ++i) {
        const Palette which = Palette(kContainer1 + i);
        mapCommand(kCmdContainerFirst + uint32_t(i), [this, which] {
            if (!m_paletteManager)
                return;
            m_paletteManager->togglePalette(palette(which));
            paletteToggled(palette(which));
        });
        mapUpdate(kCmdContainerFirst + uint32_t(i), [this, which](UiCmdUI& item) {
            const bool document = m_paletteManager && currentDocument();
            item.setCheck(document && m_paletteManager->isPaletteVisible(palette(which)) ? 1 : 0);
            item.enable(document && m_paletteManager->palettesVisible());
        });
    }

    mapCommand(kCmdMinimizeMaster, [this] {
        if (DlgDevelopment* master = masterPalette())
            master->setMinimized(!master->isMinimized());
    });
    mapUpdate(kCmdMinimizeMaster, [this](UiCmdUI& item) {
        DlgDevelopment* master = masterPalette();
        item.enable(true);
        item.setCheck(master && master->isMinimized() ? 1 : 0);
    });

    mapCommandRange(kCmdToolFirst, kCmdToolLast, [](uint32_t id) {
        if (BfApplication* app = bfApplication(); app && app->getDocumentController())
            app->getDocumentController()->setOperationMode(int32_t(id - kCmdToolFirst));
    });
    mapUpdateRange(kCmdToolFirst, kCmdToolLast, [](UiCmdUI& item) {
        BfApplication* app = bfApplication();
        const int32_t mode =
            app && app->getOperationSettings() ? app->getOperationSettings()->getOperationMode() : 0;
        item.enable(true);
        item.setRadio(item.id() == kCmdToolFirst + uint32_t(mode));
    });

    mapCommand(kCmdPreferences, [this] {
        bool accepted = false;
        // The sheet's pages set their values one by one: written together.
        BfApplication* application = bfApplication();
        BfConfiguration::ChangeGroup together(application ? application->getConfiguration() : nullptr);
        if (m_preferencesRunner) {
            accepted = m_preferencesRunner(this);
        } else {
            DlgSettings sheet(this, 0);
            accepted = sheet.doModal() == int32_t(uiIdOk);
        }
        if (!accepted)
            return;
        if (BfApplication* app = bfApplication(); app && app->getConfiguration() && m_toolBar)
            m_toolBar->refreshImages(*app->getConfiguration());
        if (m_paletteManager)
            m_paletteManager->redrawPalettes();
    });
    mapUpdate(kCmdPreferences, [](UiCmdUI& item) { item.enable(true); });

    mapCommand(kCmdBatch, [this] {
        std::vector<XpString> files;
        XpString folder;
        if (m_browser) {
            if (m_browserSelection) {
                std::tie(files, folder) = m_browserSelection();
            } else if (auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(m_browser.data())) {
                files = browser->selectedFilePaths();
                folder = browser->currentFolderPath();
            }
        }
        if (m_batchRunner)
            m_batchRunner(this, files, folder);
        else
            tessaroRunBatch(this, files, folder);
    });
    mapUpdate(kCmdBatch, [](UiCmdUI& item) { item.enable(true); });

    for (uint32_t id : {kCmdOpenPellora, kCmdOpenPelloraButton}) {
        mapCommand(id, [] {
            if (auto* app = dynamic_cast<TessaroApp*>(UiApp::instance()))
                app->launchPelloraProgram({});
        });
        mapUpdate(id, [](UiCmdUI& item) { item.enable(true); });
    }

    for (uint32_t id : {32783u, 32857u})
        mapUpdate(id, [](UiCmdUI& item) {
            item.enable(false);
            item.setCheck(0);
        });

    mapCommandRange(kCmdGroupFirst, kCmdGroupLast, [this](uint32_t id) {
        if (!m_paletteManager)
            return;
        const std::vector<BaseDialogBar*> group = paletteGroup(id);
        bool anyHidden = false;
        for (BaseDialogBar* bar : group)
            anyHidden = anyHidden || !m_paletteManager->isPaletteVisible(bar);
        for (BaseDialogBar* bar : group)
            m_paletteManager->setPaletteVisible(bar, anyHidden);
        for (BaseDialogBar* bar : group)
            paletteToggled(bar);
    });
    mapUpdateRange(kCmdGroupFirst, kCmdGroupLast, [this](UiCmdUI& item) { item.enable(bool(currentDocument())); });

    mapUpdate(kCmdSendTo, [this](UiCmdUI& item) { updateSendTo(item); });

    // The stand-in item (and the separator after it) of a menu that is
    // filled at run time goes the first time the menu opens.
    mapUpdate(kCmdMenuPlaceholder, [](UiCmdUI& item) {
        QMenu* menu = item.menu();
        if (!menu)
            return;
        for (int i = 0; i < 2 && !menu->actions().isEmpty(); ++i) {
            QAction* first = menu->actions().first();
            menu->removeAction(first);
            first->deleteLater();
        }
    });
}

void CMainFrame::updateSendTo(UiCmdUI& item)
{
    QMenu* menu = item.menu();
    if (!menu)
        return;
    BfApplication* app = bfApplication();
    BfConfiguration* configuration = app ? app->getConfiguration() : nullptr;
    const int32_t count = configuration ? configuration->registeredApplicationCount() : 0;
    if (count == 0 && !m_sendToSaved)
        return;
    if (count > 0 && !m_sendToSaved) {
        m_sendToSaved = true;
        m_sendToIndex = std::max(0, item.index());
        m_sendToText = item.action() ? item.action()->text() : QString();
    }
    for (QAction* action : menu->actions()) {
        const uint32_t id = uiId(action);
        if (id >= kCmdSendTo && id <= kCmdSendToLast) {
            // The pass still holds the items: they go once it is over.
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    const QList<QAction*> rest = menu->actions();
    QAction* before = m_sendToIndex < rest.size() ? rest[m_sendToIndex] : nullptr;
    if (count > 0) {
        for (int32_t i = 0; i < count; ++i) {
            XpString name;
            configuration->registeredApplicationAt(i).getName(name);
            // The program's name shows as it is: its ampersands are no keys.
            const QString text = QStringLiteral("&%1 ").arg(i + 1) +
                                 uiToQString(bfFormatString(u"Strings/SendTo", uiMenuLiteral(name)));
            auto* entry = new QAction(text, menu);
            uiSetId(entry, kCmdSendTo + uint32_t(i));
            menu->insertAction(before, entry);
        }
        // The item the pass was made for is gone: its state is the first
        // entry's.
        return;
    }
    auto* placeholder = new QAction(m_sendToText, menu);
    uiSetId(placeholder, kCmdSendTo);
    placeholder->setEnabled(false);
    menu->insertAction(before, placeholder);
    m_sendToSaved = false;
    m_sendToText.clear();
}

// --- Toolbar drop-downs ---------------------------------------------------------

QMenu* CMainFrame::makeDropDownMenu(uint32_t buttonId)
{
    std::vector<UiMenuItem> items;
    auto titled = [](uint32_t id, const char16_t* key) { return UiMenuItem{id, bfGetString(key)}; };
    switch (buttonId) {
    case 32300:
        items = {titled(32902, u"Strings/PaletteTitle/Histogram"), titled(32901, u"Strings/PaletteTitle/Navigator"),
                 titled(32903, u"Strings/PaletteTitle/Information")};
        break;
    case 32301:
        items = {titled(32922, u"Strings/PaletteTitle/Development1"),
                 titled(32923, u"Strings/PaletteTitle/Development2"),
                 titled(32924, u"Strings/PaletteTitle/Development3"),
                 titled(32912, u"Strings/PaletteTitle/ToneCurve")};
        break;
    case 32302: items = {titled(32920, u"Strings/PaletteTitle/VersionStack")}; break;
    case uiIdEditUndo:
    case uiIdEditRedo: {
        const bool undo = buttonId == uiIdEditUndo;
        const XpSharedPtr<BfDocument> document = currentDocument();
        if (document) {
            BfCommandHistory& history = document->commandHistory();
            const int32_t count = std::min(undo ? history.undoCount() : history.redoCount(), kDropDownEntries);
            for (int32_t i = 0; i < count; ++i) {
                const XpSharedPtr<BfCommand> command = undo ? history.undoCommandAt(i) : history.redoCommandAt(i);
                int32_t id = command ? command->getId() : 0;
                if (id == kUnfinishedCommandId)
                    if (auto* unfinished = dynamic_cast<BfCommandUnfinished*>(command.get());
                        unfinished && unfinished->command())
                        id = unfinished->command()->getId();
                const XpString key = XpString::FromUtf8(std::to_string(id - 10000));
                items.push_back({(undo ? kCmdUndoListFirst : kCmdRedoListFirst) + uint32_t(i),
                                 bfGetGroupString(u"Commands", key)});
            }
        }
        break;
    }
    default: return nullptr;
    }
    return uiMakePopupMenu(items, nullptr);
}

// --- Drops ------------------------------------------------------------------------

namespace {

constexpr std::string_view kItemFormat = "vizeRawApp_Clipboard";

} // namespace

bool CMainFrame::openable(const XpString& path) const { return BfDocumentManager::documentKindOf(path) != 0; }

uint32_t CMainFrame::onDragOver(const UiDataObject& data, uint32_t /*keyState*/, const QPoint& /*point*/)
{
    if (!isEnabled())
        return uiDropEffectNone;
    const std::vector<XpString> files = data.files();
    if (!files.empty()) {
        for (const XpString& path : files)
            if (openable(path))
                return uiDropEffectCopy;
        return uiDropEffectNone;
    }
    return data.hasFormat(kItemFormat) ? uiDropEffectCopy : uiDropEffectNone;
}

int32_t CMainFrame::onDropEx(const UiDataObject& data, uint32_t /*defaultEffect*/, uint32_t /*allowedEffects*/,
                             const QPoint& /*point*/)
{
    if (!isEnabled())
        return int32_t(uiDropEffectNone);
    bool queued = false;
    const std::vector<XpString> files = data.files();
    if (!files.empty()) {
        // Whole paths, however long: a cut name could open another file.
        for (const XpString& path : files)
            if (openable(path) && m_pending.addPath(path))
                queued = true;
    } else if (data.hasFormat(kItemFormat)) {
        for (const XpString& item : splitClipboardItems(clipboardItemsText(data.data(kItemFormat))))
            if (m_pending.add(item))
                queued = true;
    }
    if (!queued)
        return int32_t(uiDropEffectNone);
    activateWindow();
    raise();
    taskTarget().post(uiMsgOpenPendingFiles, [this] { openPendingFiles(); });
    return int32_t(uiDropEffectCopy);
}

void CMainFrame::openPendingFiles()
{
    for (const XpString& path : m_pending.take()) {
        if (m_openFile)
            m_openFile(path);
        else if (UiApp* app = UiApp::instance())
            app->openDocumentFileInBackground(path);
    }
}

// --- Palette fading and screens ------------------------------------------------------

void CMainFrame::fadePalettes(const QPoint& globalPosition, Qt::MouseButtons buttons)
{
    static constexpr Palette kOrder[] = {
        kMaster,        kNavigator,   kHistogram,    kInformation,   kWhiteBalance, kExposure,    kSharpness,
        kNoiseReduction, kSaturation, kHue,          kContrast,      kSpecialEffect, kToneCurve,  kColorMode,
        kVersionStack,  kParameterPool, kContainer1, kContainer2,    kContainer3};
    static constexpr int32_t kFadeMs = 100;
    BfApplication* app = bfApplication();
    BfConfiguration* configuration = app ? app->getConfiguration() : nullptr;
    if (!configuration)
        return;
    if (!configuration->getUseTransparentPalette()) {
        for (Palette p : kOrder)
            if (BaseDialogBar* bar = palette(p))
                bar->resetOpacity();
        return;
    }
    if (buttons & Qt::LeftButton)
        return;
    const int32_t active = configuration->getActivePaletteAlpha();
    const int32_t inactive = configuration->getInactivePaletteAlpha();
    for (Palette p : kOrder)
        if (BaseDialogBar* bar = palette(p))
            bar->fadeTo(bar->floatingFrameRect().contains(globalPosition) ? active : inactive, kFadeMs);
}

void CMainFrame::onScreensChanged()
{
    refreshMonitors();
    if (!m_paletteManager)
        return;
    m_paletteManager->keepAllOnMonitors();
    // Places kept are checked against the screens anew; the palettes the
    // program placed or held back are laid out for them.
    m_checkedPalettes.clear();
    m_keptPalettes.clear();
    scheduleSpread();
}

void CMainFrame::connectScreens()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return;
    auto watch = [this](QScreen* screen) {
        m_screenConnections.push_back(
            connect(screen, &QScreen::geometryChanged, this, [this] { onScreensChanged(); }));
        m_screenConnections.push_back(
            connect(screen, &QScreen::availableGeometryChanged, this, [this] { onScreensChanged(); }));
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    m_screenConnections.push_back(connect(gui, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        onScreensChanged();
    }));
    m_screenConnections.push_back(
        connect(gui, &QGuiApplication::screenRemoved, this, [this] { onScreensChanged(); }));
}
