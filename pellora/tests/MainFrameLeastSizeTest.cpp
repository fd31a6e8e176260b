// pellora's main window at its least size, and in a client area made
// smaller still (a window system that does not keep to the least size, as a
// bare X server): in every arrangement of thumbnails and previews the parts
// of the window lie side by side whole, none over another, and none of the
// buttons and boxes of a bar over another or beyond its bar.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QImage>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameFragment.h"
#include "pellora/app/RootPanel.h"
#include "uikit/LfContainer.h"

namespace main_frame_least_size_test {

using namespace pellora;

namespace {

std::string describe(const XpRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The comparisons are strict, so parts that only share an edge do not overlap: for (0, 0) - (10,
// 10) and (10, 0) - (20, 10) the test 10 < 10 fails.
bool overlap(const XpRect& a, const XpRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Edges are inclusive: a rectangle that touches the outer one's border, or equals it, still counts
// as within.
bool within(const XpRect& inner, const XpRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The checks read the live bounds of the root panel, so a test must pump the events after a change
// of settings or size before it calls them.
class MainFrameLeastSizeTest : public pellora_test::MainFrameFixture {
protected:
    // Filled in the constructor, so the entry is already there when the test body makes the frame.
    MainFrameLeastSizeTest() { pendingOpenList() = {XpString(u"pending")}; }

    // The parts of the root panel shown now, by name.
    static std::vector<std::pair<std::string, XpSharedPtr<LfControl>>> shownParts(RootPanel& root)
    {
        const RootPanelParts& p = root.parts();
        std::vector<std::pair<std::string, XpSharedPtr<LfControl>>> all = {
            {"main toolbar", p.mainToolbar},   {"preview toolbar", p.previewToolbar},
            {"information bar", p.infoBar},    {"thumbnails", p.browserView},
            {"title", root.titlePanel()},      {"counter", root.countPanel()},
            {"version buttons", root.versionPanel()}, {"splitter", root.splitter()},
        };
        // The names "pane 0", "pane 1" and so on start with the prefix by which
        // expectNothingOverlaps tells panes from bars.
        for (size_t i = 0; i < p.panes.size(); ++i)
            all.emplace_back("pane " + std::to_string(i), p.panes[i]);
        std::vector<std::pair<std::string, XpSharedPtr<LfControl>>> shown;
        // A part may be null in some arrangements, so the pointer is tested before isHidden is
        // called on it.
        for (const auto& part : all)
            if (part.second && !part.second->isHidden())
                shown.push_back(part);
        return shown;
    }

    // No part over another nor beyond the panel; in each bar, no control
    // over another nor beyond the bar.
    static void expectNothingOverlaps(RootPanel& root)
    {
        // The parts' bounds are compared with a rectangle at the origin, that is, in the panel's
        // own coordinates and not in those of the window.
        const XpRect panel(0, 0, root.bounds().Width(), root.bounds().Height());
        const auto parts = shownParts(root);
        for (size_t i = 0; i < parts.size(); ++i) {
            const XpRect a = parts[i].second->bounds();
            EXPECT_TRUE(within(a, panel)) << parts[i].first << " " << describe(a) << " beyond " << describe(panel);
            // Starting at i + 1 takes each pair once and spares a part the comparison with itself:
            // three parts give 0-1, 0-2 and 1-2.
            for (size_t j = i + 1; j < parts.size(); ++j) {
                const XpRect b = parts[j].second->bounds();
                EXPECT_FALSE(overlap(a, b)) << parts[i].first << " " << describe(a) << " over " << parts[j].first
                                            << " " << describe(b);
            }
            // The cast gives null for a part that holds no children of its own. The thumbnails and
            // the panes are left out by name: their content is not held to the rule for bars.
            const auto* bar = dynamic_cast<const LfContainer*>(parts[i].second.get());
            if (!bar || parts[i].first == "thumbnails" || parts[i].first.rfind("pane", 0) == 0)
                continue;
            // Children are placed relative to their bar, so the bar's rectangle is moved to the
            // origin: a bar at (0, 40) - (420, 70) becomes (0, 0) - (420, 30).
            const XpRect inside(0, 0, a.Width(), a.Height());
            std::vector<XpRect> controls;
            // Null and hidden children are dropped here, so the control numbers in the messages
            // count the shown controls and can differ from the child index.
            for (int32_t k = 0; k < bar->childCount(); ++k)
                if (const XpSharedPtr<LfControl> child = bar->childAt(k); child && !child->isHidden())
                    controls.push_back(child->bounds());
            for (size_t k = 0; k < controls.size(); ++k) {
                EXPECT_TRUE(within(controls[k], inside))
                    << parts[i].first << ": control " << k << " " << describe(controls[k]) << " beyond the bar";
                for (size_t m = k + 1; m < controls.size(); ++m)
                    EXPECT_FALSE(overlap(controls[k], controls[m]))
                        << parts[i].first << ": control " << k << " over control " << m;
            }
        }
    }
};

} // namespace

// One window goes through all arrangements in turn, so settings carry over from row to row. Each
// pass sets up the arrangement, checks at the least size, checks again in the smaller client area,
// then enlarges the window for the next pass.
TEST_F(MainFrameLeastSizeTest, NothingOverlapsAtTheWindowsLeastSize)
{
    auto frame = makeFrame();
    frame->window().show();
    pump();
    LfConfiguration& c = frame->configuration();
    RootPanel& root = frame->rootPanel();
    QWidget* client = frame->window().centralWidget();
    ASSERT_NE(client, nullptr);

    struct Arrangement {
        const char* what;
        std::vector<uint32_t> commands;
        int32_t stripSize;
        bool toolbar;
    };
    // The commands run from left to right: 310 or 311 picks the layout, 320 puts the strip beside
    // the panes and 321 below them, and 330 to 333 give one to four panes. The strip size and the
    // toolbar are set in every row, so neither is left over from the row before.
    const Arrangement arrangements[] = {
        {"thumbnails", {311}, 200, true},
        {"strip beside one pane", {310, 320, 330}, 200, true},
        {"widest strip beside four panes", {310, 320, 333}, RootPanel::kMaxThumbnailSize, true},
        {"widest strip beside three panes", {310, 320, 332}, RootPanel::kMaxThumbnailSize, true},
        {"strip below two panes", {310, 321, 331}, 200, true},
        {"tallest strip below four panes", {310, 321, 333}, RootPanel::kMaxThumbnailSize, true},
        {"tallest strip below one pane, no toolbar", {310, 321, 330}, RootPanel::kMaxThumbnailSize, false},
    };
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.what);
        for (const uint32_t command : a.commands)
            frame->window().commandAction(command)->trigger();
        c.showToolbar() = a.toolbar;
        c.layoutThumbWidth() = a.stripSize;
        pump(10);
        // This is checked before the window shrinks; a failure ends the whole test, not just this
        // pass.
        ASSERT_EQ(c.layoutThumbWidth().get(), a.stripSize) << "the user's size stays";

        // The window at its least size.
        frame->window().resize(frame->window().minimumSize());
        pump(10);
        // The constants are a lower bound only; an arrangement that needs more room may raise the
        // window's minimum above them.
        EXPECT_GE(frame->window().minimumWidth(), MainFrameFragment::kMinimumWidth);
        EXPECT_GE(frame->window().minimumHeight(), MainFrameFragment::kMinimumHeight);
        // Asked anew for each arrangement, and kept for the second check below, where the panel
        // must still be at least this large.
        const XpSize least = root.leastSize();
        EXPECT_GE(client->width(), least.x);
        EXPECT_GE(client->height(), least.y);
        expectNothingOverlaps(root);
        // The arrangement's name becomes the file name, with blanks turned into hyphens: "strip
        // beside one pane" is saved as strip-beside-one-pane-least.png.
        xpSaveTestRender(frame->window().grab(), QString::fromUtf8(a.what).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                                     QStringLiteral("-least.png"));

        // A client area of 420 x 300: the panel keeps its least size, cut off
        // at the window's edges.
        client->resize(420, 300);
        pump(10);
        EXPECT_GE(root.bounds().Width(), least.x);
        EXPECT_GE(root.bounds().Height(), least.y);
        expectNothingOverlaps(root);
        xpSaveTestRender(client->grab(), QString::fromUtf8(a.what).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                             QStringLiteral("-420.png"));
        // Without this the next arrangement would be set up in the squeezed client area.
        frame->window().resize(1000, 700);
        pump(10);
    }
    // The last row set the strip to kMaxThumbnailSize, so this shows that shrinking the window and
    // the client area did not write a smaller size back to the settings.
    EXPECT_EQ(c.layoutThumbWidth().get(), RootPanel::kMaxThumbnailSize);
}

} // namespace main_frame_least_size_test
