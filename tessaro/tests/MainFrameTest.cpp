// The converter's main window: its placement, palettes, client colour,
// closing and end, with monitors of the test's own on the headless platform,
// and its placement on a real X server (a private Xvfb).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "MainFrameFixture.h"
#include "UiRealWindows.h"
#include "base/XpFileOperation.h"
#include "base/XpRegistry.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfNotification.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/palettes/DlgDevelopment.h"
#include "ui/DlgPrintPreview.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraToolBar.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiApp.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiDocument.h"
#include "ui/UiMdiChild.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"
#include "ui/UiView.h"

namespace main_frame_test {

namespace {

// The monitor most tests hand to the window: 1920 x 1080 with its origin at zero, so the expected
// coordinates can be read straight off the numbers.
const XpRect kScreen(0, 0, 1920, 1080);
// The same monitor less a panel 40 pixels high at the bottom. Default places are measured from
// this rectangle, not from the whole screen; here the two differ only in height, and the first
// start test covers panels on other sides.
const XpRect kWork(0, 0, 1920, 1040);

// A copy of the two parts of a prompt the tests compare, kept because the handler gets the
// notification by reference and the tests look at it later.
struct Prompt {
    int32_t code;
    std::string text;
};

class Document final : public UiDocument {
public:
    // Reports success with no content to set up, so opening an empty path gives the close test a
    // document it can mark as modified.
    bool onNewDocument() override { return true; }
};

class View final : public QWidget, public UiView {};

// A document's window reduced to one view. The view is a Qt child of the window and is deleted
// with it; addView ties it to the document, which is how the document's view list gets the entry
// the connector test compares with.
class DocumentWindow final : public QWidget, public UiFrame {
public:
    explicit DocumentWindow(UiDocument& document)
    {
        view = new View;
        view->setParent(this);
        addView(view, &document);
    }
    // Nothing to raise: the window is a plain widget and does not sit in the main window's MDI
    // area.
    void activateFrame() override {}
    View* view;
};

class MainFrameTest : public MainFrameFixture {
protected:
    MainFrameTest()
    {
        // Message boxes are answered without a person. The lambda reads answer at each call, not
        // when it is installed, so a test can cancel one close and refuse to save at the next.
        app->setMessageHandler([this](const XpString& text, uint32_t) {
            messages.push_back(text.ToUtf8());
            return answer;
        });
    }

    // The window as the program makes it, on the given monitors.
    void Start(std::vector<UiMonitor> screens, std::vector<XpString> arguments = {})
    {
        // The assignment builds the new window before it destroys an old one. A test that starts
        // twice therefore resets frame first, so that two main windows never exist together.
        frame = std::make_unique<CMainFrame>();
        // An empty list leaves the window's own monitor source in place; the real window test
        // relies on this to get the X server's screen. The list is captured by value because the
        // lambda lives on after this call returns.
        if (!screens.empty())
            frame->setMonitorSource([screens] { return screens; });
        // Installed before the window is created, so a prompt raised during the start, such as the
        // one about an unreadable configuration, is recorded as well. Each prompt is answered with
        // OK.
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            prompts.push_back({int32_t(prompt.getCode()), prompt.getMessage().ToUtf8()});
            return int32_t(bfPromptOk);
        });
        // Comes last: creation works out the placement and reads the configuration, so the
        // monitors and the prompt handler have to be in place by then.
        createFrame(std::move(arguments));
    }
    void Start() { Start({{kScreen, kWork, true}}); }

    // Prompts come through the framework's bus: their number once it has
    // reached n (or the wait budget is spent).
    size_t WaitForPrompts(size_t n)
    {
        // The wait ends at n or more, and the real count is returned. Comparing the result with 1
        // thus fails both when no prompt came and when two had already come.
        WaitFor([&] { return prompts.size() >= n; });
        return prompts.size();
    }

    UiProfile& profile() { return app->profile(); }
    std::string ConfigNative(const std::string& name = "config.xml") const
    {
        // With an empty name this is the folder itself, which the configuration tests use to
        // create it and to change its permissions.
        return Native("config/Vize Corporation/tessaro/2.0/" + name);
    }
    static std::string ReadAll(const std::string& path)
    {
        // A file that is missing or cannot be opened reads as an empty string, so a test fails at
        // its own comparison and not with an exception here.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const PaletteManager::PaletteRecord& Record(CMainFrame::Palette p)
    {
        // A missing record fails the test but must not be dereferenced. ASSERT_NE cannot be used
        // in a function that returns a value, so the check is an EXPECT_NE and the caller gets a
        // reference to a static default record, which stays valid after the return.
        const PaletteManager::PaletteRecord* r = frame->paletteManager()->record(frame->palette(p));
        EXPECT_NE(r, nullptr);
        static const PaletteManager::PaletteRecord none;
        return r ? *r : none;
    }

    std::vector<std::string> messages;
    std::vector<Prompt> prompts;
    // What message boxes return, read anew at each one; the close test changes it between two
    // closes.
    uint32_t answer = bfPromptOk;
};

TEST_F(MainFrameTest, StoredPlacementIsPulledOnScreenOnlyWhenMostlyOff)
{
    const std::vector<UiMonitor> monitors = {{kScreen, kWork, true}};
    // The limit is a tenth of the window's area. A 1000 x 1000 window at left 1820 shows 100 of
    // its columns on a 1920 wide monitor, exactly a tenth, and stays; at 1830 it shows 90 and
    // moves left until its right edge is 1920, which gives left 920. Pulling keeps the size and,
    // where it fits, the top. A maximised window still reports its rectangle, but with applyRect
    // false.
    struct Case {
        const char* what;
        int32_t showCmd;
        XpRect stored;
        XpRect expected;
        bool applied;
    } cases[] = {
        {"never stored", -1, {}, kWork, true},
        {"normal, on screen", 1, {100, 80, 900, 680}, {100, 80, 900, 680}, true},
        {"maximised: not applied", 3, {100, 80, 900, 680}, {100, 80, 900, 680}, false},
        {"a tenth visible stays", 1, {1820, 0, 2820, 1000}, {1820, 0, 2820, 1000}, true},
        {"less than a tenth is pulled", 1, {1830, 0, 2830, 1000}, {920, 0, 1920, 1000}, true},
        {"an unplugged monitor to the right", 1, {3000, 100, 3800, 700}, {1120, 100, 1920, 700}, true},
        {"larger than the work area is cut", 1, {-5000, -100, -1000, 2000}, kWork, true},
        {"no area counts as never stored", 1, {0, 0, 0, 0}, kWork, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The profile outlives each turn of the loop, so the values of the case before have to go,
        // or "never stored" would read them.
        profile().removeSection(u"WindowPlacement");
        // -1 stands for a profile without the section: nothing is written at all, which differs
        // from the last case, where a rectangle of zeros is stored.
        if (c.showCmd != -1) {
            profile().writeInt(u"WindowPlacement", u"ShowCmd", c.showCmd);
            profile().writeInt(u"WindowPlacement", u"NormalPosition_Left", c.stored.left);
            profile().writeInt(u"WindowPlacement", u"NormalPosition_Top", c.stored.top);
            profile().writeInt(u"WindowPlacement", u"NormalPosition_Right", c.stored.right);
            profile().writeInt(u"WindowPlacement", u"NormalPosition_Bottom", c.stored.bottom);
        }
        // The placement is computed from the profile and the monitor list alone; no main window is
        // made in this test.
        const MainFramePlacement placement = mainFramePlacement(profile(), monitors);
        EXPECT_EQ(placement.rect, c.expected);
        EXPECT_EQ(placement.applyRect, c.applied);
    }
}

// First start: the window covers the primary work area and the palettes
// take their places from its edges, wherever the panels are.
TEST_F(MainFrameTest, FirstStartFollowsThePrimaryWorkArea)
{
    // The work area loses a strip at the bottom, the left and the top in turn, so an offset
    // measured from the screen's corner instead of the work area's would show up in the second or
    // third case.
    struct Case {
        const char* what;
        XpRect work;
    } cases[] = {
        {"panel at the bottom", kWork},
        {"panel on the left", {60, 0, 1920, 1080}},
        {"panel at the top", {0, 40, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame.reset();
        profile().removeSection(u"WindowPlacement");
        // A second monitor to the left, with negative coordinates and listed first. It is not
        // marked primary, so choosing the first or the leftmost monitor would put everything in
        // the wrong place.
        const UiMonitor other{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, false};
        Start({other, {kScreen, c.work, true}});
        const int32_t L = c.work.left, T = c.work.top, R = c.work.right;
        EXPECT_EQ(frame->geometry(), QRect(L, T, c.work.Width(), c.work.Height()));
        // The master palette keeps its distance from the left edge, the others from the right, and
        // all of them from the top. With the panel on the left, L is 60 and the master stands at x
        // 67 while the histogram stays at 1430; with the panel at the top, T is 40 and the
        // exposure palette stands at y 690.
        struct Place {
            CMainFrame::Palette palette;
            int32_t x, y;
            bool shown;
        } places[] = {
            {CMainFrame::kMaster, L + 7, T + 95, false},
            {CMainFrame::kHistogram, R - 490, T + 95, true},
            {CMainFrame::kNavigator, R - 248, T + 95, true},
            {CMainFrame::kInformation, R - 808, T + 95, true},
            {CMainFrame::kExposure, R - 248, T + 650, true},
            {CMainFrame::kToneCurve, R - 490, T + 410, true},
            {CMainFrame::kParameterPool, R - 490, T + 440, false},
            {CMainFrame::kContainer1, R - 248, T + 278, true},
            {CMainFrame::kContainer2, R - 490, T + 290, true},
            {CMainFrame::kContainer3, R - 490, T + 320, true},
        };
        for (const Place& p : places) {
            SCOPED_TRACE(p.palette);
            const PaletteManager::PaletteRecord& r = Record(p.palette);
            EXPECT_EQ(r.x, p.x);
            EXPECT_EQ(r.y, p.y);
            EXPECT_EQ(r.visible, p.shown);
        }
        // The kind mask differs by palette: the histogram serves all kinds of document, the
        // exposure palette just the raw ones.
        EXPECT_EQ(Record(CMainFrame::kHistogram).kindMask, PaletteManager::kAllKinds);
        EXPECT_EQ(Record(CMainFrame::kExposure).kindMask, CMainFrame::kRawKinds);
    }
}

TEST_F(MainFrameTest, PalettesAreMadeGroupedAndTitledAsTheTableSays)
{
    Start();
    // Listed in the order of the Palette enumeration, since the loop below uses one index for
    // both. A palette's place is stored in a profile section named from its id, so changing an id
    // loses the place users have stored.
    const uint32_t expectedIds[CMainFrame::kPaletteCount] = {1000, 1001, 1002, 200, 201, 202, 203, 223,
                                                             204,  210,  CMainFrame::kKLVPaletteId,
                                                             205,  208,  209,  206, 207, 211, 216, 213,
                                                             215,  212,  214};
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < CMainFrame::kPaletteCount; ++i) {
        BaseDialogBar* p = frame->palette(CMainFrame::Palette(i));
        // Stops the test at a missing palette, because the lines below dereference it.
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->controlId(), expectedIds[i]) << i;
        ids.push_back(p->controlId());
        EXPECT_FALSE(p->windowTitle().isEmpty()) << i;
        EXPECT_NE(frame->paletteManager()->record(p), nullptr) << "registered: " << i;
    }
    // adjacent_find compares neighbours only, so the ids are sorted first to bring equal ones
    // together. Two palettes with one id would share a profile section and overwrite each other's
    // place.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every palette has an id of its own";

    auto title = [&](CMainFrame::Palette p) { return uiFromQString(frame->palette(p)->windowTitle()); };
    EXPECT_EQ(title(CMainFrame::kHighColor), bfGetString(u"Strings/PaletteTitle/HighColor"));
    EXPECT_NE(title(CMainFrame::kHighColor), title(CMainFrame::kSpecialEffect));
    EXPECT_EQ(title(CMainFrame::kContainer2), bfGetString(u"Strings/PaletteTitle/Development2"));
    EXPECT_EQ(title(CMainFrame::kKLV), bfGetString(u"Strings/PaletteTitle/KLV"));

    // The real palettes where they exist.
    EXPECT_NE(dynamic_cast<DlgHistogram*>(frame->palette(CMainFrame::kHistogram)), nullptr);
    EXPECT_NE(dynamic_cast<DlgNavigator*>(frame->palette(CMainFrame::kNavigator)), nullptr);
    EXPECT_NE(dynamic_cast<DlgInformation*>(frame->palette(CMainFrame::kInformation)), nullptr);
    EXPECT_NE(dynamic_cast<DlgDisplayControl*>(frame->palette(CMainFrame::kDisplayControl)), nullptr);
    EXPECT_NE(dynamic_cast<VersionStackPaletteMark*>(frame->palette(CMainFrame::kVersionStack)), nullptr);
    EXPECT_NE(dynamic_cast<ToneCurvePaletteMark*>(frame->palette(CMainFrame::kToneCurve)), nullptr);
    for (CMainFrame::Palette child : {CMainFrame::kExposure, CMainFrame::kHue, CMainFrame::kColorMode})
        EXPECT_NE(dynamic_cast<ChildPaletteBar*>(frame->palette(child)), nullptr);

    // Copies a container's children in their order into a vector of base pointers, the type bars
    // returns. Comparing the two vectors checks both which palettes are inside and the order they
    // stand in.
    auto members = [&](int32_t container) {
        std::vector<UiPaletteBar*> list;
        for (UiPaletteBar* p : frame->container(container)->children())
            list.push_back(p);
        return list;
    };
    auto bars = [&](std::initializer_list<CMainFrame::Palette> list) {
        std::vector<UiPaletteBar*> result;
        for (CMainFrame::Palette p : list)
            result.push_back(frame->palette(p));
        return result;
    };
    using P = CMainFrame;
    EXPECT_EQ(members(P::kContainer1), bars({P::kWhiteBalance, P::kHue, P::kSaturation}));
    EXPECT_EQ(members(P::kContainer2), bars({P::kExposure, P::kContrast, P::kKLV, P::kDisplayControl}));
    EXPECT_EQ(members(P::kContainer3),
              bars({P::kColorMode, P::kHighColor, P::kSharpness, P::kNoiseReduction, P::kSpecialEffect}));
    // A palette in a container is an embedded child widget and not a window. The rendering test
    // uses the same isWindow check to tell free palettes from contained ones.
    for (P::Palette child : {P::kExposure, P::kWhiteBalance, P::kColorMode})
        EXPECT_FALSE(frame->palette(child)->isWindow()) << "inside its container";

    // The master lists another pointer type, so each entry is converted to the common base before
    // comparing. The list holds the twelve palettes of the three containers plus the tone curve
    // and the version stack, in an order of its own.
    std::vector<UiPaletteBar*> master;
    for (PaletteDialogBar* p : frame->masterPalette()->childPalettes())
        master.push_back(p);
    EXPECT_EQ(master, bars({P::kExposure, P::kWhiteBalance, P::kSharpness, P::kNoiseReduction, P::kSaturation,
                            P::kHue, P::kContrast, P::kSpecialEffect, P::kToneCurve, P::kColorMode, P::kKLV,
                            P::kHighColor, P::kVersionStack, P::kDisplayControl}));
    EXPECT_EQ(frame->paletteManager()->changeListener(), frame->masterPalette());
    EXPECT_EQ(frame->paletteManager()->mainFrame(), frame.get());
    EXPECT_TRUE(frame->dropTargetRegistered());
    EXPECT_TRUE(frame->mouseHookInstalled());
}

TEST_F(MainFrameTest, ClientColourComesFromTheProfile)
{
    // The stored number holds red in its low byte, then green, then blue. 0x7F00FF00 loses its top
    // byte and leaves 0x00FF00, which is pure green. -1 has to be caught before that masking: its
    // low 24 bits would give white, but it means the default grey of 100, 100, 100, as an absent
    // value does.
    struct Case {
        const char* what;
        bool stored;
        int32_t value;
        QColor expected;
    } cases[] = {
        {"absent", false, 0, QColor(100, 100, 100)},
        {"-1", true, -1, QColor(100, 100, 100)},
        {"red in the low byte", true, 0x0000FF, QColor(255, 0, 0)},
        {"only the low 24 bits", true, 0x7F00FF00, QColor(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame.reset();
        profile().removeValue(u"Settings", u"MDIClientColor");
        if (c.stored)
            profile().writeInt(u"Settings", u"MDIClientColor", c.value);
        Start();
        EXPECT_EQ(frame->clientBackground(), c.expected);
        frame->resize(400, 300);
        // grab paints the widget even though the window was never shown. No child window is open,
        // so the middle pixel is the background; this checks that the colour is really painted and
        // not just reported.
        const QImage pixels = frame->mdiArea()->viewport()->grab().toImage();
        ASSERT_FALSE(pixels.isNull());
        EXPECT_EQ(QColor(pixels.pixel(pixels.width() / 2, pixels.height() / 2)), c.expected);
        frame->close();
    }
}

// The end: placement, palette places and bar state stored, configuration
// written into a folder made for it, the framework gone last.
TEST_F(MainFrameTest, ClosingStoresPlacesAndEndsTheFramework)
{
    // ShowCmd is 1 for a normal window and 3 for a maximised one. A minimised window is stored as
    // 1, so the next start does not begin with a window the user cannot see.
    struct Case {
        const char* what;
        Qt::WindowState state;
        int32_t showCmd;
    } cases[] = {
        {"normal", Qt::WindowNoState, 1},
        {"maximised", Qt::WindowMaximized, 3},
        {"minimised is stored as normal", Qt::WindowMinimized, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame.reset();
        // With the folder gone, the check for config.xml at the end also proves that closing makes
        // the folders on the way to it.
        std::filesystem::remove_all(Native("config"));
        profile().removeSection(u"WindowPlacement");
        Start();
        frame->showWindow();
        // The normal rectangle is set before the state changes. All three cases must store this
        // one, not the maximised or minimised size: right is 120 + 900 = 1020 and bottom is 90 +
        // 600 = 690.
        frame->setGeometry(120, 90, 900, 600);
        Settle();
        frame->setWindowState(c.state);
        Settle();
        ASSERT_NE(bfApplication(), nullptr);
        // Read before the close, which takes the palette manager away; the id is needed afterwards
        // to find the palette's profile section.
        const uint32_t histogramId = frame->palette(CMainFrame::kHistogram)->controlId();
        EXPECT_TRUE(frame->close());
        EXPECT_TRUE(frame->isDestroyed());
        EXPECT_EQ(bfApplication(), nullptr) << "the framework's application is destroyed at the end";
        EXPECT_EQ(frame->paletteManager(), nullptr);
        EXPECT_FALSE(frame->dropTargetRegistered());
        EXPECT_FALSE(frame->mouseHookInstalled());
        EXPECT_EQ(profile().getInt(u"WindowPlacement", u"ShowCmd", -1), c.showCmd);
        EXPECT_EQ(profile().getInt(u"WindowPlacement", u"NormalPosition_Left", 0), 120);
        EXPECT_EQ(profile().getInt(u"WindowPlacement", u"NormalPosition_Top", 0), 90);
        EXPECT_EQ(profile().getInt(u"WindowPlacement", u"NormalPosition_Right", 0), 1020);
        EXPECT_EQ(profile().getInt(u"WindowPlacement", u"NormalPosition_Bottom", 0), 690);
        // The histogram was never moved, so this is its default place, 490 from the right edge of
        // the work area. Closing stores places whether or not the user changed them.
        EXPECT_EQ(profile().getInt(UiProfile::paletteSection(histogramId), u"Position_X", -1), 1920 - 490);
        EXPECT_FALSE(profile().getString(u"PaletteWindow", u"BarState").IsEmpty());
        EXPECT_NE(ReadAll(ConfigNative()).find("<plist"), std::string::npos)
            << "config.xml written, its folder made";
    }
}

TEST_F(MainFrameTest, StoredStateReturnsAtTheNextStart)
{
    // 3 asks for a maximised start. The rectangle beside it is 800 x 600 and must survive as the
    // size to restore to, although it is not applied at the start.
    profile().writeInt(u"WindowPlacement", u"ShowCmd", 3);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Left", 100);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Top", 80);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Right", 900);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Bottom", 680);
    Start();
    frame->showWindow();
    Settle();
    EXPECT_TRUE(frame->isMaximized());
    // The stored rectangle is the one the restore goes back to.
    frame->showNormal();
    Settle();
    EXPECT_EQ(frame->geometry().size(), QSize(800, 600)) << "the restore gives the user's size";
    frame->showMaximized();
    Settle();

    // The toolbar's state comes back; a palette moved by the user keeps its
    // place.
    frame->toolBar()->hide();
    // The palettes get a document state and an active image window before they are moved, so the
    // moves happen as they would with a picture open.
    frame->paletteManager()->setDocumentSource([] { return PaletteManager::DocumentState{1, true, 5}; });
    frame->setImageWindowActive(true);
    Settle();
    frame->palette(CMainFrame::kNavigator)->move(300, 200);
    frame->palette(CMainFrame::kContainer1)->move(500, 400);
    frame->close();
    // The second window takes its state from the profile the first one wrote on closing; the
    // profile belongs to the application and outlives both windows.
    frame.reset();
    Start();
    // isHidden tells a toolbar that was hidden on purpose from one whose window is not on screen
    // yet. isVisible would be false in both cases here, as this second window is never shown.
    EXPECT_TRUE(frame->toolBar()->isHidden());
    EXPECT_EQ(Record(CMainFrame::kNavigator).x, 300);
    EXPECT_EQ(Record(CMainFrame::kNavigator).y, 200);
    EXPECT_EQ(Record(CMainFrame::kContainer1).x, 500) << "a container comes back where it stood";
    EXPECT_EQ(Record(CMainFrame::kContainer1).y, 400);
    EXPECT_FALSE(Record(CMainFrame::kMaster).visible) << "the master palette starts hidden";
}

TEST_F(MainFrameTest, QuitIsRefusedWhileTheBrowserWorks)
{
    Start();
    frame->showWindow();
    auto* browser = new UiMdiChild(frame.get());
    bool busy = true;
    int saved = 0;
    // The first callback is asked at each close whether the browser is busy, the second saves its
    // placement. Both refer to local variables, so the test can end the work between two closes.
    frame->setBrowserFrame(browser, [&] { return busy; }, [&] { ++saved; });
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->isDestroyed());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(WaitForPrompts(1), 1u);
    EXPECT_EQ(prompts[0].code, 1);
    EXPECT_EQ(prompts[0].text, bfGetString(u"Warnings/FileBrowser/CantQuitDuringProcessing").ToUtf8());
    EXPECT_EQ(saved, 0);
    // The refusal comes before anything is stored, so a refused close leaves no half-saved state
    // in the profile.
    EXPECT_EQ(profile().getString(u"PaletteWindow", u"BarState"), XpString()) << "nothing saved";

    busy = false;
    // A QPointer turns null when its object is deleted. The frame object itself is still alive
    // when this is checked, so it is the close that removes the browser's window.
    QPointer<UiMdiChild> watched(browser);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(saved, 1) << "the browser saved its placement";
    EXPECT_TRUE(watched.isNull()) << "its window went with the frame";
}

// A close cancelled at the save question connects the views again and the
// palettes are live again.
TEST_F(MainFrameTest, CancelledCloseConnectsTheViewsAgain)
{
    Start();
    auto owned = std::make_unique<UiDocTemplate>(
        129, [] { return std::make_unique<Document>(); },
        [](UiDocument& document) -> UiFrame* { return new DocumentWindow(document); });
    // The template is moved into the application two lines below, so the plain pointer has to be
    // taken while owned still holds it.
    UiDocTemplate* documents = owned.get();
    app->addDocTemplate(std::move(owned));
    UiDocument* document = documents->openDocumentFile(XpString());
    ASSERT_NE(document, nullptr);
    // An unmodified document would close without a question, and there would be nothing to cancel.
    document->setModifiedFlag(true);
    std::vector<std::pair<UiView*, bool>> calls;
    std::vector<bool> liveWhileConnecting;
    // Notes at each call whether the palettes are live at that moment, since afterwards only the
    // final state could be seen.
    frame->setViewConnector([&](UiView& view, bool connected) {
        calls.push_back({&view, connected});
        liveWhileConnecting.push_back(frame->masterPalette()->isLive());
    });

    answer = bfPromptCancel;
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(messages.size(), 1u) << "asked whether to save";
    // One view gives two calls: it is disconnected before the question is asked and connected
    // again once the answer is Cancel. Both must name the same view.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(document->views()[0], false));
    EXPECT_EQ(calls[1], std::make_pair(document->views()[0], true));
    EXPECT_FALSE(liveWhileConnecting[0]) << "the palettes draw nothing while documents close";
    EXPECT_TRUE(frame->masterPalette()->isLive());
    EXPECT_TRUE(frame->palette(CMainFrame::kHistogram)->isLive());
    EXPECT_FALSE(frame->isDestroyed());
    EXPECT_NE(bfApplication(), nullptr);

    // No throws the changes away and lets the close go through, so this time the last call is a
    // disconnect with no connect after it.
    answer = bfPromptNo;
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(app->documents().empty());
    EXPECT_EQ(calls.back().second, false);
    EXPECT_TRUE(frame->isDestroyed());
}

TEST_F(MainFrameTest, PhotoEditorSearchOnlyWithoutArguments)
{
    Start({{kScreen, kWork, true}}, {u"/v2", Path("photo.qm2")});
    // Gives a posted search the chance to run, so the zero below means that none was posted and
    // not that it is still waiting.
    Settle();
    EXPECT_EQ(frame->photoEditorSearches(), 0);
    frame->close();
    frame.reset();

    Start();
    EXPECT_EQ(frame->photoEditorSearches(), 0) << "posted, not run at once";
    Settle();
    Settle();
    EXPECT_EQ(frame->photoEditorSearches(), 1);
    EXPECT_TRUE(prompts.empty()) << "nothing found, nothing asked";
    // -1 is the fallback passed to getInt, so getting it back shows that no answer was recorded
    // when nothing was found.
    EXPECT_EQ(profile().getInt(u"Settings", u"CheckPhotoshop", -1), -1) << "nothing stored";
}

TEST_F(MainFrameTest, ImageDocumentsPrintThroughTheMainWindowsPreview)
{
    // The services are shared by all image documents and not tied to one window, so an earlier
    // test may have left a preview there. The reset gives the check for null a known start.
    QuintaraDoc::resetServices();
    EXPECT_EQ(QuintaraDoc::services().printPreview(), nullptr) << "no main window";
    Start();
    DlgPrintPreview* preview = QuintaraDoc::services().printPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview, frame->printPreviewDialog());
    EXPECT_EQ(preview->parentWidget(), frame.get());
}

TEST_F(MainFrameTest, MouseEventsReachTheHookWhileTheWindowLives)
{
    Start();
    frame->showWindow();
    int seen = 0;
    frame->setMouseHook([&](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress)
            ++seen;
    });
    QTest::mouseClick(frame->mdiArea()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    // Seen by the widget clicked and by each parent it goes on to.
    EXPECT_GE(seen, 1);
    // The number of calls for one click depends on how many parents the event passes through, so
    // the later check compares with this count and not with a fixed one.
    const int before = seen;
    frame->close();
    // A widget outside the main window: a filter left on the application after the close would
    // still see its clicks and raise the count.
    QWidget other;
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(seen, before) << "the filter went with the window";
}

// A configuration file that cannot be read is set aside, never written
// over; the user is told once.
TEST_F(MainFrameTest, UnreadableConfigurationIsKeptAside)
{
    std::filesystem::create_directories(ConfigNative(""));
    // Cut off in the middle of a key, like a file whose writing was interrupted. It has to be
    // found again byte for byte in the copy set aside.
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>Registered";
    {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the window starts and reads it.
        std::ofstream(ConfigNative(), std::ios::binary) << damaged;
        // A name someone made already is not used.
        std::ofstream(ConfigNative("config.xml.unreadable"), std::ios::binary) << "planted";
    }
    Start();
    EXPECT_EQ(CMainFrame::configurationPath(false), XpString::FromUtf8(ConfigNative()));
    EXPECT_TRUE(frame->configurationUnreadable());
    // The plain .unreadable name is taken, so the first numbered name is used. The two checks
    // below show that the damaged text went there and the file already present was left alone.
    EXPECT_EQ(frame->configurationKeptAs(), XpString::FromUtf8(ConfigNative("config.xml.unreadable.0")));
    EXPECT_EQ(ReadAll(ConfigNative("config.xml.unreadable.0")), damaged);
    EXPECT_EQ(ReadAll(ConfigNative("config.xml.unreadable")), "planted");
    ASSERT_EQ(WaitForPrompts(1), 1u);
    EXPECT_NE(prompts[0].text.find("config.xml.unreadable.0"), std::string::npos) << prompts[0].text;
    frame->close();
    EXPECT_EQ(prompts.size(), 1u) << "told once";
    EXPECT_NE(ReadAll(ConfigNative()).find("<plist"), std::string::npos) << "a new file with the defaults";
    EXPECT_EQ(ReadAll(ConfigNative("config.xml.unreadable.0")), damaged);

    // A file that loads is written as before, and nothing is set aside.
    frame.reset();
    // The prompt from the first start would otherwise still be in the list and spoil the check
    // that this start asks nothing.
    prompts.clear();
    Start();
    EXPECT_FALSE(frame->configurationUnreadable());
    frame->close();
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(std::filesystem::exists(ConfigNative("config.xml.unreadable.1")));
}

TEST_F(MainFrameTest, UnreadableConfigurationThatCannotBeSetAsideIsNotOverwritten)
{
    std::filesystem::create_directories(ConfigNative(""));
    std::ofstream(ConfigNative(), std::ios::binary) << "not a property list";
    // The folder refuses new names (an unprivileged user cannot make files
    // in a folder without write permission).
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder";
    // Without write permission on the folder, no file in it can be created or renamed, but
    // config.xml itself can still be opened for writing. That its text is unchanged at the end
    // therefore shows that the window chose not to write it.
    std::filesystem::permissions(ConfigNative(""), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    Start();
    EXPECT_TRUE(frame->configurationUnreadable());
    EXPECT_TRUE(frame->configurationKeptAs().IsEmpty());
    ASSERT_EQ(WaitForPrompts(1), 1u);
    frame->close();
    // Permission comes back after the close, so that the window met the closed folder both at its
    // start and at its end, and the temporary folder can be removed later.
    std::filesystem::permissions(ConfigNative(""), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ReadAll(ConfigNative()), "not a property list");
}

// The main window with its palettes at their default places, for a person
// to look at: XP_RENDER_DIR=<folder> writes main-frame.png.
TEST_F(MainFrameTest, RendersWithPalettesAtTheirPlaces)
{
    // Smaller than the monitor of the other tests, so the default places run out of room and the
    // palettes have to give way to each other.
    const XpRect screen(0, 0, 1600, 900), work(0, 0, 1600, 860);
    Start({{screen, work, true}});
    frame->showWindow();
    frame->paletteManager()->setDocumentSource([] { return PaletteManager::DocumentState{1, true, 5}; });
    frame->setImageWindowActive(true);
    Settle();
    // Of the histogram, navigator, information, versions, tone curve and
    // the three containers, those that find no room beside the picture
    // start hidden: the development palettes, the histogram and the
    // navigator are there.
    int shown = 0;
    // Counts palettes that are windows of their own. Those inside a container may be visible too,
    // but they belong to the container's window and would inflate the number.
    for (int32_t i = 0; i < CMainFrame::kPaletteCount; ++i)
        if (BaseDialogBar* p = frame->palette(CMainFrame::Palette(i)); p->isWindow() && p->isVisible())
            ++shown;
    EXPECT_GE(shown, 6);
    for (CMainFrame::Palette p : {CMainFrame::kContainer1, CMainFrame::kContainer2, CMainFrame::kHistogram,
                                  CMainFrame::kNavigator})
        EXPECT_TRUE(frame->palette(p)->isVisible()) << p;
    EXPECT_FALSE(frame->masterPalette()->isVisible());
    // The default places do not all fit this work area (the tallest
    // container would cover another); each palette shown finds a place of
    // its own on it.
    std::vector<QRect> frames;
    for (int32_t i = 0; i < CMainFrame::kPaletteCount; ++i)
        if (BaseDialogBar* p = frame->palette(CMainFrame::Palette(i)); p->isWindow() && p->isVisible())
            frames.push_back(p->floatingFrameRect());
    // j starts after i, so each pair is compared once and no palette is compared with itself.
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(QRect(0, 0, 1600, 860).contains(frames[i])) << i;
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " and " << j;
    }

    QImage canvas(screen.Width(), screen.Height(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // The main window is drawn first and the palettes over it in a later loop, each at its own
    // position, because grab paints one window and not the others floating above it.
    painter.drawPixmap(frame->geometry().topLeft(), frame->grab());
    for (int32_t i = 0; i < CMainFrame::kPaletteCount; ++i) {
        BaseDialogBar* p = frame->palette(CMainFrame::Palette(i));
        if (!p->isWindow() || !p->isVisible())
            continue;
        // The window system's caption, as a strip above the palette.
        const QRect caption(p->x(), p->y() - 16, p->width(), 16);
        painter.fillRect(caption, QColor(60, 60, 90));
        painter.setPen(Qt::white);
        painter.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter, p->windowTitle());
        painter.drawPixmap(p->pos(), p->grab());
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    // Without the variable no picture is written and the test consists of the checks above.
    if (const char* dir = std::getenv("XP_RENDER_DIR")) {
        canvas.save(QString::fromUtf8(dir) + "/main-frame.png");
        // Each container on its own, as it is shown.
        for (int32_t c = CMainFrame::kContainer1; c <= CMainFrame::kContainer3; ++c)
            frame->container(c)->grab().save(QString::fromUtf8(dir) + QString("/container-%1.png").arg(c + 1));
    }
    frame->close();
}

// Only a real X server places windows: the window stands at the stored
// normal rectangle, and closing stores it again.
TEST_F(MainFrameTest, RealWindowStandsAtTheStoredRectangle)
{
    UI_RUN_IN_REAL_WINDOWS();
    ASSERT_TRUE(windowPositionsHonoured());
    profile().writeInt(u"WindowPlacement", u"ShowCmd", 1);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Left", 100);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Top", 80);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Right", 900);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Bottom", 680);
    // No monitor list, so the window asks the X server's screen and not the tests' own monitors.
    Start({});
    frame->showWindow();
    // The server maps and places a window some time after it is asked to, so the geometry means
    // nothing before the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), xpfixtures::kWaitBudgetMilliseconds));
    Settle();
    EXPECT_EQ(frame->geometry(), QRect(100, 80, 800, 600));
    frame->move(150, 120);
    // The move also goes through the server; closing at once could store the position from before
    // it.
    QTest::qWait(50);
    Settle();
    frame->close();
    EXPECT_EQ(profile().getInt(u"WindowPlacement", u"NormalPosition_Left", 0), 150);
    // The height of 600 is kept by the move, so the bottom is 120 + 600 = 720.
    EXPECT_EQ(profile().getInt(u"WindowPlacement", u"NormalPosition_Bottom", 0), 720);

    // A rectangle left on a monitor that is gone comes back onto the screen
    // (the server's one screen of 1280 x 800).
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Left", 3000);
    profile().writeInt(u"WindowPlacement", u"NormalPosition_Right", 3800);
    frame.reset();
    Start({});
    frame->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), xpfixtures::kWaitBudgetMilliseconds));
    Settle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right is the last column inside the rectangle, one less than left plus width. Both
    // sides are counted the same way, so equal values mean the window ends exactly at the screen's
    // edge.
    EXPECT_EQ(frame->geometry().right(), screen.right());
    EXPECT_EQ(frame->geometry().width(), 800);
    frame->close();
}

} // namespace

} // namespace main_frame_test
