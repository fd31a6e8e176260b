// Where the converter's palettes stand when the program starts again on
// another screen: what the program held back or collapsed to fit a small
// screen comes back on a larger one (only what the user did is kept),
// places stored on a larger screen or at a smaller scale are brought inside
// the screen now, and no palette starts over another. The real main window
// and its menus, headless, on monitors of the test's own (a screen at scale
// 2 is the monitor list the window system gives then: half its pixels, in
// each direction).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "MainFrameProgramFixture.h"
#include "tessaro/controls/PixmapButton.h"
#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteManager.h"
#include "ui/UiMdiChild.h"
#include "ui/UiProfile.h"
#include "UiRealWindows.h"
#include "XpTestRender.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_palette_places_test {

namespace {

using Palette = CMainFrame::Palette;

// The palette windows a RAW picture brings with the default places, and the
// command of each in View > Palettes.
struct Item {
    Palette palette;
    uint32_t command;
};
constexpr Item kWindows[] = {
    {CMainFrame::kContainer1, 32922}, {CMainFrame::kContainer2, 32923}, {CMainFrame::kContainer3, 32924},
    {CMainFrame::kHistogram, 32902},  {CMainFrame::kNavigator, 32901},  {CMainFrame::kInformation, 32903},
    {CMainFrame::kToneCurve, 32912},  {CMainFrame::kVersionStack, 32920},
};
constexpr uint32_t kCmdCloseAll = 32826;

// A window manager's frame around every palette window: a caption and
// borders that come only once the window is on the screen, and a window
// left a caption's height higher each time it is hidden (as a frame that
// goes takes the window's place with it).
class WindowManagerModel : public QObject {
public:
    static constexpr QMargins kFrame{4, 35, 4, 4};

    WindowManagerModel()
    {
        qApp->installEventFilter(this);
        restart();
    }
    ~WindowManagerModel() override
    {
        qApp->removeEventFilter(this);
        UiPaletteBar::setFrameModel({});
    }

    // A new run of the program: nothing is known of the frame.
    void restart()
    {
        m_framed.clear();
        UiPaletteBar::setFrameModel([this](const UiPaletteBar& palette) -> std::optional<QMargins> {
            if (m_framed.count(&palette))
                return kFrame;
            return std::nullopt;
        });
    }

    // The user drags the palette by its caption until its frame's corner
    // is at the point.
    static void drag(UiPaletteBar& palette, const QPoint& frameTopLeft)
    {
        palette.setGeometry(QRect(frameTopLeft + QPoint(kFrame.left(), kFrame.top()), palette.size()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* palette = dynamic_cast<UiPaletteBar*>(watched);
        if (!palette || !palette->isWindow())
            return false;
        if (event->type() == QEvent::Paint && !m_framed.count(palette)) {
            m_framed.insert(palette);
            connect(palette, &QObject::destroyed, this, [this, palette] { m_framed.erase(palette); });
        } else if (event->type() == QEvent::Hide) {
            palette->move(palette->pos() - QPoint(0, kFrame.top()));
        }
        return false;
    }

private:
    std::set<const QObject*> m_framed;
};

class MainFramePalettePlacesTest : public MainFrameProgramFixture {
protected:
    std::string WriteJpeg(const std::string& name)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        return WriteBytes("pictures/" + name, xpfixtures::MakeJpeg(recipe)).ToUtf8();
    }

    void Screen(int width, int height)
    {
        monitorScreen = XpRect(0, 0, width, height);
        monitorWork = XpRect(0, 0, width, height);
    }
    QRect Work() const { return QRect(monitorWork.left, monitorWork.top, monitorWork.Width(), monitorWork.Height()); }

    bool Shown(Palette p) const
    {
        BaseDialogBar* bar = frame->palette(p);
        return bar && bar->isWindow() && bar->isVisible();
    }

    // The palette windows on the screen, once the palettes that come with
    // the picture are laid out (the containers shown, every palette window
    // placed) and the posted layouts are through.
    std::vector<std::pair<Palette, QRect>> Settled()
    {
        EXPECT_TRUE(WaitFor([this] {
            for (const Palette p : {CMainFrame::kContainer1, CMainFrame::kContainer2, CMainFrame::kHistogram})
                if (!Shown(p))
                    return false;
            const std::vector<QWidget*> placed = frame->placedPalettes();
            for (const Item& item : kWindows)
                if (Shown(item.palette) &&
                    std::find(placed.begin(), placed.end(), frame->palette(item.palette)) == placed.end())
                    return false;
            return true;
        })) << Describe();
        Settle();
        std::vector<std::pair<Palette, QRect>> rects;
        for (const Item& item : kWindows)
            if (Shown(item.palette))
                rects.emplace_back(item.palette, frame->palette(item.palette)->floatingFrameRect());
        return rects;
    }

    // The palette windows on the screen for a JPEG picture, once the posted
    // layouts are through.
    std::vector<std::pair<Palette, QRect>> SettledWithout()
    {
        EXPECT_TRUE(WaitFor([this] { return !Shown(CMainFrame::kContainer1) && Shown(CMainFrame::kHistogram); }))
            << Describe();
        Settle();
        std::vector<std::pair<Palette, QRect>> rects;
        for (const Item& item : kWindows)
            if (Shown(item.palette))
                rects.emplace_back(item.palette, frame->palette(item.palette)->floatingFrameRect());
        return rects;
    }

    // What each palette window is doing, when they do not settle.
    std::string Describe() const
    {
        std::string out;
        const std::vector<QWidget*> placed = frame->placedPalettes();
        for (const Item& item : kWindows) {
            BaseDialogBar* bar = frame->palette(item.palette);
            const QRect r = bar->floatingFrameRect();
            out += "\npalette " + std::to_string(item.palette) + (Shown(item.palette) ? " shown" : " hidden") +
                   (std::find(placed.begin(), placed.end(), bar) != placed.end() ? " placed" : "") +
                   (frame->paletteManager()->isHeldBack(bar) ? " held back" : "") +
                   (Recorded(bar) && Recorded(bar)->visible ? " wanted" : "") +
                   " at " +
                   std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                   std::to_string(r.height());
        }
        return out;
    }

    const PaletteManager::PaletteRecord* Recorded(BaseDialogBar* bar) const
    {
        return frame->paletteManager()->record(bar);
    }

    bool Apart(const std::vector<std::pair<Palette, QRect>>& rects) const
    {
        for (size_t i = 0; i < rects.size(); ++i) {
            if (!Work().contains(rects[i].second))
                return false;
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (rects[i].second.intersects(rects[j].second))
                    return false;
        }
        return true;
    }

    // Every palette window shown lies on the work area, and none on another.
    void ExpectApartOnTheScreen(const std::vector<std::pair<Palette, QRect>>& rects, const char* when)
    {
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(Work().contains(rects[i].second)) << when << ": palette " << rects[i].first;
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].second.intersects(rects[j].second))
                    << when << ": palettes " << rects[i].first << " and " << rects[j].first;
        }
    }

    static std::map<Palette, QPoint> Places(const std::vector<std::pair<Palette, QRect>>& rects)
    {
        std::map<Palette, QPoint> places;
        for (const auto& [p, r] : rects)
            places[p] = r.topLeft();
        return places;
    }

    // The palettes shown both times stand at the same places.
    static void ExpectUnmoved(const std::map<Palette, QPoint>& before, const std::map<Palette, QPoint>& after,
                              const char* when, Palette except = CMainFrame::kPaletteCount)
    {
        size_t compared = 0;
        for (const auto& [p, at] : after)
            if (const auto was = before.find(p); was != before.end() && p != except) {
                EXPECT_EQ(at, was->second) << when << ": palette " << p;
                ++compared;
            }
        EXPECT_GE(compared, 3u) << when;
    }

    std::string Shot(const char* name)
    {
        if (QScreen* screen = frame->screen())
            xpSaveTestRender(screen->grabWindow(0).toImage(), QString::fromLatin1(name));
        return name;
    }

    int32_t Stored(Palette p, const char16_t* value)
    {
        return app->profile().getInt(UiProfile::paletteSection(frame ? frame->palette(p)->controlId()
                                                                       : m_controlIds.at(size_t(p))),
                                     value, -1);
    }

    // The control ids of the palettes, for reading the profile between runs.
    void KeepControlIds()
    {
        m_controlIds.clear();
        for (int p = 0; p < CMainFrame::kPaletteCount; ++p)
            m_controlIds.push_back(frame->palette(Palette(p))->controlId());
    }


    // The development palettes, each with a setting the user changes.
    struct Setting {
        Palette palette;
        const char* name;
    };
    static constexpr Setting kSettings[] = {
        {CMainFrame::kExposure, "Exposure"},         {CMainFrame::kContrast, "Contrast"},
        {CMainFrame::kKLV, "Dynamic Range"},         {CMainFrame::kDisplayControl, "Display"},
        {CMainFrame::kHue, "Hue"},                   {CMainFrame::kSaturation, "Saturation"},
        {CMainFrame::kHighColor, "High Colour"},     {CMainFrame::kSharpness, "Sharpness"},
        {CMainFrame::kNoiseReduction, "Noise Reduction"}, {CMainFrame::kSpecialEffect, "Special Effect"},
        {CMainFrame::kWhiteBalance, "White Balance"}, {CMainFrame::kColorMode, "Colour Mode"},
    };

    static QRect OnScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

    // The first control of the palette a user changes the setting with: an
    // enabled slider, else a choice not made yet, else a list.
    static QWidget* SettingControl(ChildPaletteBar& palette)
    {
        for (QAbstractSlider* slider : palette.findChildren<QAbstractSlider*>())
            if (slider->isEnabled() && slider->isVisibleTo(&palette))
                return slider;
        for (QAbstractButton* button : palette.findChildren<QAbstractButton*>())
            if (button != palette.captionButton() && button->isCheckable() && !button->isChecked() &&
                button->isEnabled() && button->isVisibleTo(&palette))
                return button;
        for (QComboBox* combo : palette.findChildren<QComboBox*>())
            if (combo->isEnabled() && combo->count() > 1 && combo->isVisibleTo(&palette))
                return combo;
        return nullptr;
    }

    // The wheel over the container until the widget is in sight in it (a
    // container the screen cannot hold whole).
    void ScrollIntoSight(QWidget& container, const QWidget& widget)
    {
        for (int turn = 0; turn < 60 && !OnScreen(&container).contains(OnScreen(&widget)); ++turn) {
            const int down = OnScreen(&widget).top() > OnScreen(&container).top() ? -120 : 120;
            const QPoint at(container.width() / 2, container.height() / 2);
            QWheelEvent wheel(QPointF(at), QPointF(container.mapToGlobal(at)), QPoint(), QPoint(0, down), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&container, &wheel);
            Settle();
        }
    }

    // The user reaches the setting of the palette and changes it: opens the
    // palette when it is folded (its caption button), scrolls its container
    // (the wheel) when the control is out of its sight, and clicks the
    // control. The control must be whole on the work area, in sight within
    // its container, under no other palette, and take the change.
    void ReachAndChange(const Setting& setting)
    {
        SCOPED_TRACE(setting.name);
        auto* palette = dynamic_cast<ChildPaletteBar*>(frame->palette(setting.palette));
        ASSERT_NE(palette, nullptr);
        QWidget* container = palette->window();
        ASSERT_TRUE(container->isVisible()) << "its container is on the screen" << Describe();
        if (!frame->paletteManager()->isPaletteVisible(palette)) {
            ScrollIntoSight(*container, *palette->captionButton());
            ASSERT_TRUE(OnScreen(container).contains(OnScreen(palette->captionButton()))) << "its caption in sight";
            ASSERT_TRUE(Work().contains(OnScreen(palette->captionButton()))) << "its caption on the work area";
            ASSERT_TRUE(WaitFor([&] { return palette->captionButton()->isEnabled(); }));
            QTest::mouseClick(palette->captionButton(), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return frame->paletteManager()->isPaletteVisible(palette); }));
            Settled();
        }
        ASSERT_TRUE(container->isVisible()) << "its container still on the screen" << Describe();
        QWidget* control = SettingControl(*palette);
        ASSERT_NE(control, nullptr);
        ScrollIntoSight(*container, *control);
        const QRect shown = OnScreen(control);
        EXPECT_TRUE(OnScreen(container).contains(shown)) << "in sight in its container" << Describe();
        EXPECT_TRUE(Work().contains(shown)) << "on the work area" << Describe();
        EXPECT_GE(container->height(), PaletteManager::kCaptionStrip) << "no smaller than what it shows";
        for (const Item& item : kWindows) {
            BaseDialogBar* other = frame->palette(item.palette);
            if (other != container && Shown(item.palette))
                EXPECT_FALSE(other->floatingFrameRect().intersects(shown)) << "under palette " << item.palette;
        }
        if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
            const int before = slider->value();
            const int x = before > (slider->minimum() + slider->maximum()) / 2 ? slider->width() / 8
                                                                              : slider->width() * 7 / 8;
            QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
            EXPECT_TRUE(WaitFor([&] { return slider->value() != before; })) << "the slider moved";
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // The choice goes to the document, which may keep its own (a
            // camera without the setting).
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            // On its mark.
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
            EXPECT_EQ(clicked.count(), 1) << "the choice made";
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QSignalSpy activated(combo, &QComboBox::activated);
            QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_EQ(activated.count(), 1) << "another entry chosen";
        }
        Settle();
    }

    // The frame of every palette window shown, and for a container whether
    // it is as tall as the palettes it shows (no taller, no smaller).
    void ExpectContainersFitWhatTheyShow(const char* when)
    {
        for (int32_t c = CMainFrame::kContainer1; c <= CMainFrame::kContainer3; ++c) {
            DlgPaletteParent* container = frame->container(c);
            if (!container->isVisible())
                continue;
            int32_t height = 0;
            for (UiPaletteBar* child : container->children())
                height += child->height();
            const int32_t captions = int32_t(container->children().size()) * PaletteManager::kCaptionStrip;
            // As tall as the stack, or scrolling where the room is short.
            const auto* scrollBar = container->findChild<QWidget*>(QStringLiteral("containerScrollBar"));
            if (scrollBar && scrollBar->isVisible()) {
                EXPECT_LT(container->height(), height) << when << ": container " << c;
                EXPECT_GE(container->height(), captions) << "every caption in sight, " << when << ": container " << c;
            } else {
                EXPECT_EQ(container->height(), height) << when << ": container " << c;
            }
            EXPECT_TRUE(Work().contains(container->floatingFrameRect())) << when << ": container " << c;
        }
    }

private:
    std::vector<uint32_t> m_controlIds;
};

} // namespace

// At 1280 x 800 a RAW picture opened after a JPEG finds too little room:
// the program holds back what does not fit and collapses palettes of the
// containers. The user hides the navigator. At the end the profile keeps
// only that: every other palette is stored as shown. Again at 1600 x 1000,
// with JPEGs opened and closed with Close All and a RAW file handed over by
// another start: every palette window but the navigator shows, on the work
// area and over no other, each container with its first palette open.
TEST_F(MainFramePalettePlacesTest, PalettesComeBackOnALargerScreen)
{
    Screen(1280, 800);
    Start();
    ASSERT_NE(OpenLoaded(WriteJpeg("a.jpg")), nullptr);
    Settle();
    ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
    ExpectApartOnTheScreen(Settled(), "1280 x 800");
    Shot("palettes-come-back-1280.png");
    // Not everything fits: the program held something back.
    bool heldSomething = false;
    for (int p = 0; p < CMainFrame::kPaletteCount; ++p)
        heldSomething = heldSomething || frame->paletteManager()->isHeldBack(frame->palette(Palette(p)));
    EXPECT_TRUE(heldSomething);
    ASSERT_TRUE(RunMenuItem(32901));
    ASSERT_FALSE(Shown(CMainFrame::kNavigator));
    KeepControlIds();
    ExitByMenu();

    // Only the user's hide was stored.
    for (int p = 0; p < CMainFrame::kPaletteCount; ++p) {
        const Palette palette = Palette(p);
        if (palette == CMainFrame::kMaster || palette == CMainFrame::kParameterPool)
            continue;
        EXPECT_EQ(Stored(palette, u"Visible"), palette == CMainFrame::kNavigator ? 0 : 1) << "palette " << p;
        EXPECT_EQ(Stored(palette, u"Placed"), 0) << "no place of the user's: palette " << p;
    }

    Screen(1600, 1000);
    Start();
    ASSERT_NE(OpenLoaded(WriteJpeg("c.jpg")), nullptr);
    ASSERT_NE(OpenLoaded(WriteJpeg("d.jpg")), nullptr);
    Settle();
    ASSERT_TRUE(RunMenuItem(kCmdCloseAll));
    ASSERT_TRUE(WaitFor([this] { return app->documents().empty(); }));
    const std::string raw = WriteRaw("e.VZK");
    windows->openHandedOver(XpString::FromUtf8(raw));
    ASSERT_TRUE(WaitFor([this] { return !app->documents().empty() && frame->activeChild(); }));
    // The first layout of the picture's palettes settles it: none that has
    // room there waits, held back, for whether another layout follows.
    ASSERT_TRUE(WaitFor([this] {
        const std::vector<QWidget*> placed = frame->placedPalettes();
        return std::find(placed.begin(), placed.end(), frame->palette(CMainFrame::kContainer1)) != placed.end();
    })) << Describe();
    for (const Item& item : kWindows)
        EXPECT_FALSE(frame->paletteManager()->isHeldBack(frame->palette(item.palette)))
            << "palette " << item.palette << " at the first layout" << Describe();
    SettlePrompts();
    const std::vector<std::pair<Palette, QRect>> rects = Settled();
    Shot("palettes-come-back-1600.png");
    ExpectApartOnTheScreen(rects, "1600 x 1000");
    for (const Item& item : kWindows) {
        const bool hidden = item.palette == CMainFrame::kNavigator;
        EXPECT_EQ(Shown(item.palette), !hidden) << "palette " << item.palette;
        QAction* action = MenuAction(item.command);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isChecked(), !hidden) << "palette " << item.palette;
    }
    for (int32_t c = CMainFrame::kContainer1; c <= CMainFrame::kContainer3; ++c) {
        DlgPaletteParent* container = frame->container(c);
        ASSERT_FALSE(container->children().empty());
        EXPECT_TRUE(frame->paletteManager()->isPaletteVisible(container->children().front()))
            << "the first palette of container " << c << " open";
    }
}

// Places the user gave the palettes on a larger screen (1920 x 1080), and
// on a 2560 x 1600 screen at scale 1 then opened at scale 2 (1280 x 800
// for the windows): on the screen now every palette lies inside the work
// area, over no other, its whole controls in reach. What the program moved
// to fit is not stored: back on the screen they were given on, the palettes
// stand at the user's places again.
TEST_F(MainFramePalettePlacesTest, SavedPlacesFitTheScreenNow)
{
    struct Case {
        const char* what;
        QSize large;
        QSize now;
    } cases[] = {
        {"1920 x 1080 then 1280 x 800", {1920, 1080}, {1280, 800}},
        {"2560 x 1600 at scale 1, then at scale 2", {2560, 1600}, {1280, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XpRegistry::SetStoreFolder(Path(std::string("registry-") + std::to_string(c.large.width())));
        MakeApp();
        Screen(c.large.width(), c.large.height());
        Start();
        ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
        const std::vector<std::pair<Palette, QRect>> before = Settled();
        // The user drags the palette windows, all alike, a little to the
        // left: places of the user's near the large screen's right edge,
        // beyond the smaller screen.
        std::vector<std::pair<Palette, QPoint>> dragged;
        for (const auto& [p, r] : before) {
            const QPoint to = r.topLeft() - QPoint(30, 0);
            frame->palette(p)->move(to);
            dragged.emplace_back(p, to);
        }
        Settle();
        KeepControlIds();
        ExitByMenu();
        for (const auto& [p, at] : dragged) {
            EXPECT_EQ(Stored(p, u"Placed"), 1) << "the user's place: palette " << p;
            EXPECT_EQ(Stored(p, u"Position_X"), at.x()) << "palette " << p;
        }

        Screen(c.now.width(), c.now.height());
        Start();
        ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
        const std::vector<std::pair<Palette, QRect>> now = Settled();
        Shot(c.large.width() == 2560 ? "saved-places-at-scale-2.png" : "saved-places-1280.png");
        ExpectApartOnTheScreen(now, c.what);
        EXPECT_TRUE(std::any_of(now.begin(), now.end(),
                                [](const auto& shown) { return shown.first == CMainFrame::kContainer1; }))
            << "white balance";
        EXPECT_TRUE(std::any_of(now.begin(), now.end(),
                                [](const auto& shown) { return shown.first == CMainFrame::kContainer2; }))
            << "exposure";
        ExitByMenu();
        for (const auto& [p, at] : dragged) {
            EXPECT_EQ(Stored(p, u"Placed"), 1) << "palette " << p;
            EXPECT_EQ(Stored(p, u"Position_X"), at.x()) << "the user's place kept: palette " << p;
            EXPECT_EQ(Stored(p, u"Position_Y"), at.y()) << "palette " << p;
        }

        // Back on the large screen: at the user's places.
        Screen(c.large.width(), c.large.height());
        Start();
        ASSERT_NE(OpenLoaded(WriteRaw("c.VZK")), nullptr);
        const std::vector<std::pair<Palette, QRect>> again = Settled();
        for (const auto& [p, at] : dragged) {
            const auto found =
                std::find_if(again.begin(), again.end(), [p = p](const auto& shown) { return shown.first == p; });
            ASSERT_NE(found, again.end()) << "palette " << p;
            EXPECT_EQ(found->second.topLeft(), at) << "palette " << p;
        }
        ExitByMenu();
    }
}

// Under a window manager whose frame comes only once a palette is on the
// screen, and which leaves a hidden palette a caption's height higher: the
// palettes first shown stand apart (no caption covered), and a JPEG picture
// after a RAW one leaves every palette it keeps where it stood.
TEST_F(MainFramePalettePlacesTest, PalettesKeepTheirPlaces)
{
    WindowManagerModel windowManager;
    Screen(1600, 1000);
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    // Once the frames are known, the palettes stand apart.
    std::vector<std::pair<Palette, QRect>> first;
    EXPECT_TRUE(WaitFor([&] {
        first = Settled();
        return Apart(first);
    }));
    ExpectApartOnTheScreen(first, "first shown");
    Shot("palettes-keep-their-places-first.png");

    // The Sharpness palette collapsed and opened again from the menu: its
    // container grows where it stands, the others stay.
    auto* sharpness = dynamic_cast<ChildPaletteBar*>(frame->palette(CMainFrame::kSharpness));
    ASSERT_NE(sharpness, nullptr);
    if (frame->paletteManager()->isPaletteVisible(sharpness)) {
        ASSERT_TRUE(RunMenuItem(sharpness->showHideCommandId()));
        ASSERT_TRUE(WaitFor([&] { return !frame->paletteManager()->isPaletteVisible(sharpness); }));
    }
    const std::vector<std::pair<Palette, QRect>> before = Settled();
    ASSERT_TRUE(RunMenuItem(sharpness->showHideCommandId()));
    ASSERT_TRUE(WaitFor([&] { return frame->paletteManager()->isPaletteVisible(sharpness); }));
    const std::vector<std::pair<Palette, QRect>> expanded = Settled();
    ExpectUnmoved(Places(before), Places(expanded), "a palette expanded", CMainFrame::kContainer3);
    ExpectApartOnTheScreen(expanded, "a palette expanded");

    ASSERT_NE(OpenLoaded(WriteJpeg("b.jpg")), nullptr);
    ExpectUnmoved(Places(expanded), Places(SettledWithout()), "a JPEG picture");
}

// Settings stored from a session on a 1600 x 1000 screen, then the program
// on a 1280 x 800 and on a 1024 x 600 screen: every development setting is
// found on the screen, inside the work area and under no other palette, and
// the user changes it through its control (opening a folded palette and
// scrolling a container that the screen cannot hold whole, as a user would).
TEST_F(MainFramePalettePlacesTest, EveryPaletteIsReachableOnASmallScreen)
{
    Screen(1600, 1000);
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    ExpectApartOnTheScreen(Settled(), "1600 x 1000");
    ExitByMenu();

    for (const QSize screen : {QSize(1280, 800), QSize(1024, 600)}) {
        const std::string what = std::to_string(screen.width()) + " x " + std::to_string(screen.height());
        SCOPED_TRACE(what);
        Screen(screen.width(), screen.height());
        Start();
        ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
        ExpectApartOnTheScreen(Settled(), what.c_str());
        Shot(screen.width() == 1280 ? "reachable-1280.png" : "reachable-1024.png");
        for (const Setting& setting : kSettings)
            ReachAndChange(setting);
        ExpectApartOnTheScreen(Settled(), what.c_str());
        ExpectContainersFitWhatTheyShow(what.c_str());
        // The changes are not kept.
        messageAnswer = bfPromptNo;
        ExitByMenu();
        messageAnswer = bfPromptOk;
    }
}

// Under a window manager whose frame comes only once a palette is on the
// screen: folding and unfolding a palette of a container (Contrast,
// Sharpness), a JPEG picture and back to the RAW one, hiding a neighbour
// (the navigator, White Balance folded) and a restart leave every palette
// window where it stood, each container as tall as what it shows, and
// nothing stored as placed by the user.
TEST_F(MainFramePalettePlacesTest, PalettesStayWhereTheyStand)
{
    WindowManagerModel windowManager;
    Screen(1600, 1000);
    Start();
    QuintaraDoc* raw = OpenLoaded(WriteRaw("a.VZK"));
    ASSERT_NE(raw, nullptr);
    std::vector<std::pair<Palette, QRect>> first;
    EXPECT_TRUE(WaitFor([&] {
        first = Settled();
        return Apart(first);
    }));
    const std::map<Palette, QPoint> places = Places(first);
    ExpectContainersFitWhatTheyShow("first shown");

    // The user folds and unfolds by the caption buttons.
    auto toggle = [this](Palette which) {
        auto* palette = dynamic_cast<ChildPaletteBar*>(frame->palette(which));
        ASSERT_NE(palette, nullptr);
        const bool was = frame->paletteManager()->isPaletteVisible(palette);
        // The update pass enables the caption once the picture is back.
        ASSERT_TRUE(WaitFor([&] { return palette->captionButton()->isEnabled(); }));
        QTest::mouseClick(palette->captionButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return frame->paletteManager()->isPaletteVisible(palette) != was; }))
            << "palette " << which << (palette->captionButton()->isVisible() ? " caption shown" : " caption hidden")
            << (palette->captionButton()->isEnabled() ? " enabled" : " disabled") << Describe();
    };
    for (const Palette which : {CMainFrame::kContrast, CMainFrame::kSharpness, CMainFrame::kExposure}) {
        SCOPED_TRACE("palette " + std::to_string(which));
        for (int twice = 0; twice < 2; ++twice) {
            toggle(which);
            const std::vector<std::pair<Palette, QRect>> now = Settled();
            ExpectUnmoved(places, Places(now), "folded or unfolded");
            ExpectContainersFitWhatTheyShow("folded or unfolded");
        }
    }

    ASSERT_NE(OpenLoaded(WriteJpeg("b.jpg")), nullptr);
    ExpectUnmoved(places, Places(SettledWithout()), "a JPEG picture");
    UiMdiChild* rawWindow = nullptr;
    for (UiFrame* window : raw->frames())
        if (auto* child = dynamic_cast<UiMdiChild*>(window))
            rawWindow = child;
    ASSERT_NE(rawWindow, nullptr);
    frame->setActiveChild(rawWindow);
    ExpectUnmoved(places, Places(Settled()), "the RAW picture again");

    ASSERT_TRUE(RunMenuItem(32901));
    ASSERT_TRUE(WaitFor([this] { return !Shown(CMainFrame::kNavigator); }));
    ExpectUnmoved(places, Places(Settled()), "the navigator hidden");
    toggle(CMainFrame::kContrast);
    ExpectUnmoved(places, Places(Settled()), "a palette opened beside the navigator's place");
    ASSERT_TRUE(RunMenuItem(32901));
    ASSERT_TRUE(WaitFor([this] { return Shown(CMainFrame::kNavigator); }));
    ExpectUnmoved(places, Places(Settled()), "the navigator shown again");
    ExpectApartOnTheScreen(Settled(), "the navigator shown again");
    toggle(CMainFrame::kWhiteBalance);
    ExpectUnmoved(places, Places(Settled()), "white balance folded");
    ExpectContainersFitWhatTheyShow("white balance folded");
    toggle(CMainFrame::kWhiteBalance);
    ExpectUnmoved(places, Places(Settled()), "white balance unfolded");
    KeepControlIds();
    ExitByMenu();
    for (const Item& item : kWindows)
        EXPECT_EQ(Stored(item.palette, u"Placed"), 0) << "no place of the user's: palette " << item.palette;

    windowManager.restart();
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("c.VZK")), nullptr);
    ExpectUnmoved(places, Places(Settled()), "a restart");
    ExpectContainersFitWhatTheyShow("a restart");
}

// Under a real window manager, which keeps windows on the screen by its
// own rules, on a 1280 x 800 screen, from fresh settings, after Close All
// and over four restarts: once the manager has had its say, every palette
// window stands where the program put it (the X server agreeing), on the
// screen and over no other's caption, at the same place each time, and none
// is stored as placed by the user.
TEST_F(MainFramePalettePlacesTest, PalettesKeepTheirPlacesUnderARealWindowManager)
{
    UI_RUN_IN_REAL_WINDOWS_UNDER_A_WINDOW_MANAGER();
    Screen(1280, 800);
    const std::string raw = WriteRaw("a.VZK");
    // Every shown palette framed, apart, and where the server has it.
    std::string why;
    auto inPlace = [this, &why](std::vector<std::pair<Palette, QRect>>& rects) {
        rects = Settled();
        why = "apart";
        if (!Apart(rects))
            return false;
        for (const auto& [p, r] : rects) {
            BaseDialogBar* bar = frame->palette(p);
            const QPoint server = uiWhereTheServerHasIt(bar).value_or(QPoint(-1, -1));
            const QPoint window = bar->geometry().topLeft();
            const QMargins margins = bar->frameMargins();
            why = "palette " + std::to_string(p) + ": window at " + std::to_string(window.x()) + "," +
                  std::to_string(window.y()) + ", on the server at " + std::to_string(server.x()) + "," +
                  std::to_string(server.y()) + ", caption " + std::to_string(margins.top());
            if (margins.isNull() || server != window || window != r.topLeft() + QPoint(margins.left(), margins.top()))
                return false;
        }
        return true;
    };
    // In place, and still so after a second and a half: the manager's late
    // answers are in.
    auto settledInPlace = [&] {
        std::vector<std::pair<Palette, QRect>> rects;
        QElapsedTimer held;
        EXPECT_TRUE(WaitFor([&] {
            if (!inPlace(rects)) {
                held.invalidate();
                return false;
            }
            if (!held.isValid())
                held.start();
            return held.elapsed() > 1500;
        })) << why << Describe();
        ExpectApartOnTheScreen(rects, "under the window manager");
        return Places(rects);
    };
    std::map<Palette, QPoint> firstRun;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        Start();
        ASSERT_NE(OpenLoaded(raw), nullptr);
        const std::map<Palette, QPoint> places = settledInPlace();
        if (run == 0) {
            firstRun = places;
            // Close All and the picture opened again: the palettes hide and
            // show again where they stood.
            ASSERT_TRUE(RunMenuItem(kCmdCloseAll));
            ASSERT_TRUE(WaitFor([this] { return app->documents().empty(); }));
            ASSERT_NE(OpenLoaded(raw), nullptr);
            ExpectUnmoved(firstRun, settledInPlace(), "after Close All");
        } else {
            ExpectUnmoved(firstRun, places, "after a restart");
        }
        KeepControlIds();
        ExitByMenu();
        for (const Item& item : kWindows)
            EXPECT_EQ(Stored(item.palette, u"Placed"), 0) << "no place of the user's: palette " << item.palette;
    }
}

// The same window manager: the RAW picture brought forward again after a
// JPEG shows its palettes where they stood, the containers whose palettes
// were all collapsed to fit too; a palette dragged partly over another,
// Close All and reopening, restarts and a session on a smaller screen
// leave every palette where it stood (the program's places as well as the
// user's), none stored off the screen.
TEST_F(MainFramePalettePlacesTest, PalettesStandAgainForTheRawPictureAfterAJpeg)
{
    WindowManagerModel windowManager;
    Screen(1600, 1000);
    Start();
    QuintaraDoc* raw = OpenLoaded(WriteRaw("a.VZK"));
    ASSERT_NE(raw, nullptr);
    std::vector<std::pair<Palette, QRect>> first;
    EXPECT_TRUE(WaitFor([&] {
        first = Settled();
        return Apart(first);
    }));
    ASSERT_NE(OpenLoaded(WriteJpeg("b.jpg")), nullptr);
    SettledWithout();
    UiMdiChild* rawWindow = nullptr;
    for (UiFrame* window : raw->frames())
        if (auto* child = dynamic_cast<UiMdiChild*>(window))
            rawWindow = child;
    ASSERT_NE(rawWindow, nullptr);
    frame->setActiveChild(rawWindow);
    const std::map<Palette, QPoint> places = Places(first);
    ExpectUnmoved(places, Places(Settled()), "the RAW picture again");
    std::map<Palette, QPoint> now;

    // The user drags the navigator, partly over another palette; Close All
    // and reopening, twice.
    const QPoint dragged = places.at(CMainFrame::kNavigator) - QPoint(60, -20);
    WindowManagerModel::drag(*frame->palette(CMainFrame::kNavigator), dragged);
    now = Places(Settled());
    ASSERT_EQ(now.at(CMainFrame::kNavigator), dragged);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(RunMenuItem(kCmdCloseAll));
        ASSERT_TRUE(WaitFor([this] { return app->documents().empty(); }));
        ASSERT_NE(OpenLoaded(WriteRaw("c.VZK")), nullptr);
        ExpectUnmoved(now, Places(Settled()), "Close All and reopening");
    }
    KeepControlIds();
    ExitByMenu();
    for (int p = 0; p < CMainFrame::kPaletteCount; ++p) {
        EXPECT_GE(Stored(Palette(p), u"Position_X"), 0) << "palette " << p;
        EXPECT_GE(Stored(Palette(p), u"Position_Y"), 0) << "palette " << p;
    }
    EXPECT_EQ(Stored(CMainFrame::kNavigator, u"Position_X"), dragged.x());
    EXPECT_EQ(Stored(CMainFrame::kNavigator, u"Position_Y"), dragged.y());

    // Restarts: every palette where it stood.
    for (int run = 0; run < 2; ++run) {
        windowManager.restart();
        Start();
        ASSERT_NE(OpenLoaded(WriteRaw("d.VZK")), nullptr);
        ExpectUnmoved(now, Places(Settled()), "a restart");
        ExitByMenu();
    }

    // A session on a smaller screen, then the larger one again.
    windowManager.restart();
    Screen(1280, 800);
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("e.VZK")), nullptr);
    ExpectApartOnTheScreen(Settled(), "1280 x 800");
    ExitByMenu();
    EXPECT_EQ(Stored(CMainFrame::kNavigator, u"Position_X"), dragged.x()) << "the user's place, not the squeezed one";
    EXPECT_EQ(Stored(CMainFrame::kNavigator, u"Position_Y"), dragged.y());
    windowManager.restart();
    Screen(1600, 1000);
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("f.VZK")), nullptr);
    const std::vector<std::pair<Palette, QRect>> again = Settled();
    Shot("palettes-keep-their-places-again.png");
    ExpectUnmoved(now, Places(again), "the larger screen again");
    // Apart but for the navigator, where the user put it over another.
    std::vector<std::pair<Palette, QRect>> others;
    for (const auto& [p, r] : again)
        if (p == CMainFrame::kNavigator)
            EXPECT_TRUE(Work().contains(r)) << "the navigator";
        else
            others.emplace_back(p, r);
    ExpectApartOnTheScreen(others, "the larger screen again");
}

// However the file browser comes forward (View > File Browser, its entry
// in the Window menu, closing the last picture), the palettes step aside,
// and they come back with a picture: View > File Browser once more, in
// front, hides it and the picture used last comes forward.
TEST_F(MainFramePalettePlacesTest, PalettesStepAsideForTheFileBrowser)
{
    Start(true);
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
    ASSERT_TRUE(WaitFor([this] { return frame->browserShown(); }));
    UiMdiChild* browser = frame->browserFrame();
    ASSERT_NE(browser, nullptr);
    auto anyPalette = [this] {
        for (const Item& item : kWindows)
            if (Shown(item.palette))
                return true;
        return false;
    };
    auto windowEntry = [this](UiMdiChild* child) -> QAction* {
        QMenu* window = frame->menu(CMainFrame::kMenuWindow);
        emit window->aboutToShow();
        const QString title = child->windowTitle().remove(QStringLiteral("[*]"));
        for (QAction* entry : window->actions())
            if (entry->property("xpWindowEntry").toBool() && entry->text().endsWith(title))
                return entry;
        return nullptr;
    };
    Settled();
    UiMdiChild* picture = frame->activeChild();
    ASSERT_NE(picture, browser);

    ASSERT_TRUE(RunMenuItem(CMainFrame::kCmdBrowser));
    ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == browser; })) << "View > File Browser";
    EXPECT_TRUE(WaitFor([&] { return !anyPalette(); })) << "View > File Browser";
    ASSERT_TRUE(RunMenuItem(CMainFrame::kCmdBrowser));
    ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == picture && !browser->isVisible(); }));
    Settled();

    ASSERT_TRUE(RunMenuItem(CMainFrame::kCmdBrowser));
    ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == browser; }));
    QAction* back = windowEntry(picture);
    ASSERT_NE(back, nullptr);
    back->trigger();
    ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == picture; }));
    Settled();
    QAction* entry = windowEntry(browser);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == browser; })) << "Window > File Browser";
    EXPECT_TRUE(WaitFor([&] { return !anyPalette(); })) << "Window > File Browser";

    windowEntry(picture)->trigger();
    Settled();
    windows->closeAll();
    ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == browser; })) << "the pictures closed";
    EXPECT_TRUE(WaitFor([&] { return !anyPalette(); })) << "the pictures closed";
}

} // namespace main_frame_palette_places_test
