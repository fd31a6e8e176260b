// pellora's main window comes back where the user left it: the place and
// size the program writes into its "config.xml" at a close are those the
// next start opens the window at, before it shows and before the start-up
// chooser runs over it. Headless (the screen is the platform's own).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QGuiApplication>
#include <QScreen>

#include "MainFrameFixture.h"
#include "base/XpIniElement.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/WorkspaceManager.h"

namespace main_frame_place_test {

using namespace pellora;

namespace {

using MainFramePlace = pellora_test::MainFrameFixture;

// The window's place and size as "config.xml" holds them.
QRect savedPlace(const std::string& file)
{
    XpIniDict* dict = XpIniDict::Create();
    EXPECT_NE(dict, nullptr);
    QRect place;
    if (dict && dict->Load(XpString::FromUtf8(file).GetString()) == XP_OK) {
        auto value = [dict](const char16_t* key) {
            int32_t v = -1;
            const XpIniElement* element = dict->Find(key);
            EXPECT_NE(element, nullptr) << XpString(key).ToUtf8();
            if (element)
                element->GetInt(v);
            return v;
        };
        place = QRect(value(u"WindowPositionX"), value(u"WindowPositionY"), value(u"WindowSizeW"),
                      value(u"WindowSizeH"));
    }
    if (dict)
        XpIniDict::Release(dict);
    return place;
}

} // namespace

TEST_F(MainFramePlace, WindowPlaceComesBack)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A place the user gave: as large as the screen allows up to 1590 x 900,
    // away from its corner where it fits.
    const QSize size(std::min(screen.width(), 1590), std::min(screen.height(), 900));
    const QPoint at(screen.left() + std::min(150, screen.width() - size.width() + 150),
                    screen.top() + std::min(90, screen.height() - size.height() + 90));
    // Where the window system put the window the user placed.
    QRect left;
    {
        auto frame = makeFrame();
        frame->window().show();
        EXPECT_TRUE(waitFor([&] { return choosers == 1; }));
        frame->window().setGeometry(QRect(at, size));
        pump(10);
        left = frame->window().normalGeometry();
        EXPECT_EQ(left.size(), size);
        EXPECT_TRUE(frame->window().close());
    }
    const QRect saved = savedPlace(Native("settings/config.xml"));
    EXPECT_EQ(saved, left) << "written at the close";

    // The next start: placed before it shows, the chooser after it shows.
    choosers = 0;
    QRect atChooser;
    auto frame = makeFrame([&](MainFrame& f) { atChooser = f.window().normalGeometry(); });
    EXPECT_EQ(frame->window().geometry(), left) << "placed as it is made";
    EXPECT_EQ(frame->configuration().windowRect().get(),
              XpRect(left.x(), left.y(), left.x() + left.width(), left.y() + left.height()))
        << "the setting is not overwritten by the size the window was made with";
    frame->window().show();
    ASSERT_TRUE(waitFor([&] { return choosers == 1; }));
    EXPECT_EQ(atChooser, left) << "the chooser comes up over the window in its place";
    EXPECT_EQ(frame->window().normalGeometry(), left);

    // Written again unchanged at this close.
    EXPECT_TRUE(frame->window().close());
    EXPECT_EQ(savedPlace(Native("settings/config.xml")), left);
}

} // namespace main_frame_place_test
