/*
 * Checks the images, tooltips and button order of a tool bar by driving it and comparing what it
 * reports with values worked out here. The bitmap tests hand composeImages a strip built in
 * memory, a null pointer or nothing, then read back images, icons and actions by command id.
 * Expected pixels come from two reference functions that repeat the blend in plain integer
 * arithmetic. The application tests first write programs, icons and desktop entries under a
 * temporary data directory, then let refreshImages turn the configuration's list into buttons
 * after the separator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QMainWindow>
#include <QToolButton>

#include "TessaroTestApp.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ShellWord.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfExportParameters.h"
#include "imaging/XpBitmap.h"
#include "imaging/XpPixmap.h"
#include "tessaro/document/QuintaraToolBar.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace quintara_tool_bar_test {

namespace {

constexpr int kButtons = 16;

// A strip of one cell per button: each cell its own colour, alpha running
// 0, 255 and the values between over the cell.
void FillStrip(XpPixmapBgra& strip)
{
    // ASSERT macros compile only in functions returning void, so the strip is passed in and filled
    // rather than returned. 32 * 16 gives a strip 512 pixels wide.
    ASSERT_EQ(strip.Allocate(32 * kButtons, 32), XP_OK);
    for (int y = 0; y < 32; ++y) {
        uint8_t* row = strip.GetPlane(0)->GetRow(y);
        for (int x = 0; x < 32 * kButtons; ++x) {
            const int cell = x / 32;
            // Bytes run blue, green, red, alpha. Neither cell formula wraps: for the last cell,
            // 15, blue is 15 * 17 = 255 and green is 255 - 15 * 13 = 60.
            row[4 * x + 0] = uint8_t(cell * 17);
            row[4 * x + 1] = uint8_t(255 - cell * 13);
            row[4 * x + 2] = uint8_t((x * 7 + y * 3) & 0xFF);
            const int a = (x % 32) + 32 * y;
            // Multiples of 7 become fully transparent and their successors fully opaque, so both
            // special cases of the blend occur in every cell beside partial alpha. At x % 32 = 2,
            // y = 0 the alpha is simply 2.
            row[4 * x + 3] = a % 7 == 0 ? 0 : a % 7 == 1 ? 255 : uint8_t(a & 0xFF);
        }
    }
}

// The blends worked out by hand, pixel by pixel.
QRgb ReferenceNormal(QRgb s, const QColor& face)
{
    const int a = qAlpha(s);
    if (a == 0)
        return qRgba(face.red(), face.green(), face.blue(), 0);
    // Full alpha needs its own case because the shift divides by 256, not 255: a channel going
    // from 0 to 255 would stop at 255 * 255 >> 8 = 254.
    if (a == 255)
        return s;
    // The shift rounds a negative product down, where a division by 256 would round towards zero.
    // With a = 1 and a source one below the face, -1 >> 8 is -1, so the channel drops by one. A
    // face red of 212 under a source of 0 at alpha 128 gives 212 - 106 = 106.
    auto move = [a](int d, int sv) { return d + ((a * (sv - d)) >> 8); };
    return qRgba(move(face.red(), qRed(s)), move(face.green(), qGreen(s)), move(face.blue(), qBlue(s)),
                 0 + (((255 - 0) * a) >> 8));
}

QRgb ReferenceDisabled(QRgb s, const QColor& face)
{
    // The face carries alpha 0, so the source colour is taken at alpha E >> 8.
    const int e = qAlpha(s) * 64;
    (void)face;
    // The result is a quarter of the source alpha, rounded down: 255 * 64 = 16320, and 16320 >> 8
    // = 63. The colour channels stay as they are.
    return qRgba(qRed(s), qGreen(s), qBlue(s), e >> 8);
}

class QuintaraToolBarTest : public TessaroTestApp {};

TEST_F(QuintaraToolBarTest, ButtonsTakeTheirCellsBlendedOverTheFace)
{
    XpPixmapBgra strip;
    FillStrip(strip);
    const QColor face(0xD4, 0xD0, 0xC8);
    QuintaraToolBar bar;
    bar.composeImages(&strip, face);

    // Index of the strip cell, advanced for nonzero ids alone. An id of 0 takes no cell, so
    // counting it would shift the later buttons onto their neighbours' pictures.
    int k = 0;
    for (uint32_t id : QuintaraToolBar::buttonIds()) {
        if (id == 0)
            continue;
        SCOPED_TRACE(id);
        const QImage normal = bar.normalImage(id);
        const QImage disabled = bar.disabledImage(id);
        ASSERT_EQ(normal.size(), QSize(32, 32));
        ASSERT_EQ(disabled.size(), QSize(32, 32));
        // Counted rather than expected pixel by pixel, so a wrong blend gives one failure per
        // button instead of up to 2048.
        int mismatches = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t* p = strip.GetPlane(0)->GetRow(y) + 4 * (32 * k + x);
                const QRgb s = qRgba(p[2], p[1], p[0], p[3]);
                mismatches += normal.pixel(x, y) != ReferenceNormal(s, face);
                mismatches += disabled.pixel(x, y) != ReferenceDisabled(s, face);
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_FALSE(bar.action(id)->icon().isNull());
        const QToolButton* button = bar.button(id);
        ASSERT_NE(button, nullptr);
        // Compared as an equality so that it fails both ways: a drop-down without the menu arrow,
        // and a plain button that has one.
        EXPECT_EQ(button->popupMode() == QToolButton::MenuButtonPopup, QuintaraToolBar::isDropDown(id));
        ++k;
    }
    EXPECT_EQ(k, kButtons);
    // Must come before back(), which is undefined on an empty list.
    ASSERT_FALSE(bar.actions().isEmpty());
    EXPECT_TRUE(bar.actions().back()->isSeparator());
    for (uint32_t id : {57643u, 57644u, 32300u, 32301u, 32302u})
        EXPECT_TRUE(QuintaraToolBar::isDropDown(id)) << id;
}

TEST_F(QuintaraToolBarTest, WithoutTheBitmapButtonsHaveNoImagesButTheSeparatorStays)
{
    QuintaraToolBar bar;
    bar.composeImages(nullptr, QColor(Qt::gray));
    EXPECT_NE(bar.action(57601), nullptr);
    EXPECT_TRUE(bar.action(57601)->icon().isNull());
    EXPECT_TRUE(bar.normalImage(57601).isNull());
    EXPECT_TRUE(bar.actions().back()->isSeparator());

    // A strip too narrow for the later buttons leaves those without images.
    XpPixmapBgra narrow;
    // 64 pixels hold two cells, enough for 57601 and 57604, while 57643 lies past the end. The
    // same bar is composed a second time here, so images must also appear where there were none.
    ASSERT_EQ(narrow.Allocate(64, 32), XP_OK);
    fillPixmapBGRA32(narrow, 10, 20, 30, 255);
    bar.composeImages(&narrow, QColor(Qt::gray));
    EXPECT_FALSE(bar.normalImage(57601).isNull());
    EXPECT_FALSE(bar.normalImage(57604).isNull());
    EXPECT_TRUE(bar.normalImage(57643).isNull());
}

TEST_F(QuintaraToolBarTest, ToolTipsByCommand)
{
    const std::vector<XpString> names = {u"Editor One", u"Editor Two"};
    EXPECT_EQ(QuintaraToolBar::toolTipText(57601, names), bfGetGroupString(u"Strings/ToolTips", u"FileOpen"));
    EXPECT_EQ(QuintaraToolBar::toolTipText(57601, names).ToUtf8(), "Open");
    // Ids from 32000 index the names: 32000 is the first and 32001 the second. With two names,
    // 32002 is past the end and must give an empty text.
    EXPECT_EQ(QuintaraToolBar::toolTipText(32000, names).ToUtf8(), "Editor One");
    EXPECT_EQ(QuintaraToolBar::toolTipText(32001, names).ToUtf8(), "Editor Two");
    EXPECT_TRUE(QuintaraToolBar::toolTipText(32002, names).IsEmpty());
    EXPECT_TRUE(QuintaraToolBar::toolTipText(32300, names).IsEmpty());
    EXPECT_TRUE(QuintaraToolBar::toolTipText(12345, names).IsEmpty());
    for (uint32_t id : QuintaraToolBar::buttonIds()) {
        // The names are empty here, so a tooltip for these ids cannot come from the application
        // list.
        if (id != 0 && id < 32300) {
            EXPECT_FALSE(QuintaraToolBar::toolTipText(id, {}).IsEmpty()) << id;
        }
    }

    QuintaraToolBar bar;
    bar.composeImages(nullptr, QColor(Qt::gray));
    EXPECT_EQ(bar.action(57601)->toolTip().toStdString(), "Open");
}

}  // namespace

namespace {

TEST_F(QuintaraToolBarTest, ShippedBitmapGivesEveryButtonAnImage)
{
    QMainWindow window;
    // The window is the parent and deletes the bar, hence the plain new.
    auto* bar = new QuintaraToolBar(&window);
    window.addToolBar(bar);
    bar->composeImages();
    for (uint32_t id : QuintaraToolBar::buttonIds()) {
        if (id != 0) {
            EXPECT_FALSE(bar->normalImage(id).isNull()) << id;
        }
    }
    // Disabled before the grab so that the rendered picture shows both button states.
    bar->action(57644)->setEnabled(false);
    bar->action(32776)->setEnabled(false);
    window.resize(700, 60);
    window.show();
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The picture is written out just when XP_RENDER_DIR is set; otherwise the test ends with the
    // check that rendering gave an image.
    if (const char* out = std::getenv("XP_RENDER_DIR"))
        image.save(QString::fromUtf8(out) + "/toolbar.png");
}

}  // namespace

namespace {

class QuintaraToolBarAppsTest : public QuintaraToolBarTest {
protected:
    // A program with a desktop entry and an icon file of its own.
    BfExportParameters Program(const std::string& name, bool withIcon)
    {
        // The entry goes under data/applications because the test points XDG_DATA_HOME at data,
        // and desktop entries are looked up in the applications directory beneath it.
        std::filesystem::create_directories(Dir() / "data/applications");
        const std::string program = Native(name);
        std::ofstream(program) << "#!/bin/sh\n";
        if (withIcon) {
            QImage icon(32, 32, QImage::Format_ARGB32);
            icon.fill(QColor(200, 30, 30));
            EXPECT_TRUE(icon.save(QString::fromStdString(Native(name + ".png"))));
            std::ofstream(Native("data/applications/" + name + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << xpfixtures::DesktopExecWord(program)
                << " %F\nIcon=" << Native(name + ".png") << "\n";
        }
        BfExportParameters parameters;
        parameters.path() = XpString::FromUtf8(program);
        parameters.name() = XpString::FromUtf8(name);
        return parameters;
    }

    std::vector<uint32_t> Ids(const QuintaraToolBar& bar)
    {
        // Separators become 0, so one list shows both the order of the buttons and where the
        // separator stands.
        std::vector<uint32_t> ids;
        for (QAction* a : bar.actions())
            ids.push_back(a->isSeparator() ? 0 : uiId(a));
        return ids;
    }
};

TEST_F(QuintaraToolBarAppsTest, RegisteredApplicationsFollowTheSeparator)
{
    // Has to be in place before refreshImages runs, and stays so until the test ends.
    xpfixtures::ScopedEnv data("XDG_DATA_HOME", Native("data"));
    BfConfiguration configuration;
    configuration.addRegisteredApplication(Program("editorone", true));
    configuration.addRegisteredApplication(Program("editortwo", true));
    QuintaraToolBar bar;
    bar.composeImages(nullptr, QColor(Qt::gray));
    bar.refreshImages(configuration);
    std::vector<uint32_t> ids = Ids(bar);
    // Guards the unsigned subtractions below, which would wrap on a shorter list.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[ids.size() - 3], 0u);
    EXPECT_EQ(ids[ids.size() - 2], 32000u);
    EXPECT_EQ(ids[ids.size() - 1], 32001u);
    EXPECT_EQ(bar.action(32000)->toolTip().toStdString(), "editorone");
    EXPECT_EQ(bar.action(32001)->toolTip().toStdString(), "editortwo");
    // The icon, opaque, replaces the face.
    EXPECT_EQ(bar.normalImage(32000).pixel(5, 5), qRgba(200, 30, 30, 255));

    // Index 1 is editortwo, so 32001 must vanish while editorone keeps 32000.
    configuration.removeRegisteredApplication(1);
    bar.refreshImages(configuration);
    ids = Ids(bar);
    EXPECT_EQ(ids.back(), 32000u);
    EXPECT_EQ(bar.action(32001), nullptr);
    // A second refresh must replace the earlier application buttons; appending to them would leave
    // 32000 in the list twice.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32000u), 1);

    // A program without an icon gets no button, yet keeps its name.
    configuration.addRegisteredApplication(Program("noicon", false));
    bar.refreshImages(configuration);
    // The new program has taken index 1, so 32001 is the id it would have had.
    EXPECT_EQ(bar.action(32001), nullptr);
    EXPECT_EQ(Ids(bar).back(), 32000u);
    EXPECT_EQ(QuintaraToolBar::toolTipText(32002, {u"a", u"b"}).ToUtf8(), "");
}

}  // namespace

} // namespace quintara_tool_bar_test
