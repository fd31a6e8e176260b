// pellora's histogram, information and development-settings palettes,
// headless: driven through their controls and keys, their pictures read
// back pixel by pixel.

#include "pellora/app/PlPalettes.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QPainter>

#include "PlDialogTestApp.h"
#include "XpTestRender.h"
#include "fixtures/Eventually.h"
#include "framework/BfViewHistogram.h"
#include "ui/UiCmdUI.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace pl_palettes_test {

namespace {

using pellora::DlgHistogram;
using pellora::DlgInformation;
using pellora::DlgParametersView;

void press(QWidget& widget, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &down);
}

void click(QPushButton* button)
{
    button->click();
}

// A grey ramp: every channel has the same flat histogram, so that their
// fills overlap everywhere and the one in front shows its colour.
QImage greyRamp()
{
    QImage picture(256, 8, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, x, x));
    return picture;
}

class PlPalettesTest : public pellora_test::PlDialogTestApp {};

TEST_F(PlPalettesTest, HistogramChannelSetsEnableTheirButtonsAndTheFrontChannelIsDrawnLast)
{
    DlgHistogram palette(nullptr, profile(), &configuration.paletteHistogramInfo());
    QComboBox* sets = palette.channelSets();
    ASSERT_EQ(sets->count(), 3);
    EXPECT_EQ(sets->itemData(0).toInt(), 15);

    struct Case {
        int index;
        bool enabled[4];
    };
    for (const Case& c : {Case{2, {false, false, false, true}}, Case{1, {true, true, true, false}},
                          Case{0, {true, true, true, true}}}) {
        sets->setCurrentIndex(c.index);
        emit sets->activated(c.index);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(palette.frontButton(channel)->isEnabled(), c.enabled[channel]) << c.index << channel;
    }

    // With "RGB", the blue front button puts blue in front of red and
    // green, the red one red.
    sets->setCurrentIndex(1);
    emit sets->activated(1);
    const QImage empty = palette.grab().toImage();
    palette.setSourcePixmap(greyRamp());
    click(palette.frontButton(2));
    const QImage blueFront = palette.grab().toImage();
    click(palette.frontButton(0));
    const QImage redFront = palette.grab().toImage();
    xpSaveTestRender(blueFront, QStringLiteral("pellora-histogram-blue-front.png"));
    EXPECT_NE(empty, blueFront);
    // The flat fills stand low in the drawing.
    const QPoint inside(palette.drawingRect().center().x() + 20, palette.drawingRect().bottom() - 3);
    const QColor blue = blueFront.pixelColor(inside);
    const QColor red = redFront.pixelColor(inside);
    EXPECT_GT(blue.blue(), blue.red()) << blue.name().toStdString();
    EXPECT_GT(blue.blue(), blue.green()) << blue.name().toStdString();
    EXPECT_GT(red.red(), red.blue()) << red.name().toStdString();
}

TEST_F(PlPalettesTest, ClosingAPaletteTurnsItsSettingOffAndEnterDoesNothing)
{
    configuration.paletteHistogramInfo().set(true);
    configuration.paletteImageInfo().set(true);
    configuration.paletteDevelopmentInfo().set(true);
    DlgHistogram histogram(nullptr, profile(), &configuration.paletteHistogramInfo());
    DlgInformation information(nullptr, profile(), &configuration.paletteImageInfo());
    DlgParametersView parameters(nullptr, profile(), &configuration.paletteDevelopmentInfo());
    struct Case {
        QDialog* palette;
        pellora::LfConfiguration::BoolValue* flag;
        bool byEsc;
    };
    for (const Case& c : {Case{&histogram, &configuration.paletteHistogramInfo(), false},
                          Case{&information, &configuration.paletteImageInfo(), true},
                          Case{&parameters, &configuration.paletteDevelopmentInfo(), false}}) {
        c.palette->show();
        press(*c.palette, Qt::Key_Return);
        press(*c.palette, Qt::Key_Enter);
        EXPECT_TRUE(c.palette->isVisible());
        EXPECT_TRUE(c.flag->get());
        if (c.byEsc)
            press(*c.palette, Qt::Key_Escape);
        else
            c.palette->close(); // the close box
        EXPECT_FALSE(c.palette->isVisible());
        EXPECT_FALSE(c.flag->get());
    }
}

TEST_F(PlPalettesTest, PlacesAreKeptAndTakenBackOnlyOnAScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // No stored place: the histogram at the top right corner, the
        // information palette 350 x 600 at the corner, the settings in the
        // middle.
        DlgHistogram histogram(nullptr, profile(), nullptr);
        EXPECT_EQ(histogram.pos(), QPoint(screen.right() + 1 - histogram.width(), screen.top()));
        DlgInformation information(nullptr, profile(), nullptr);
        EXPECT_EQ(information.size(), QSize(350, 600));
        EXPECT_EQ(information.pos(), screen.topLeft());
        DlgParametersView parameters(nullptr, profile(), nullptr);
        EXPECT_EQ(parameters.pos(), QPoint(screen.left() + (screen.width() - parameters.width()) / 2,
                                           screen.top() + (screen.height() - parameters.height()) / 2));
        // Opened once, then moved: their places are kept.
        for (QWidget* palette : std::initializer_list<QWidget*>{&histogram, &information, &parameters}) {
            palette->show();
            palette->hide();
        }
        histogram.move(40, 50);
        information.move(60, 70);
        information.resize(300, 400);
        parameters.move(80, 90);
    }
    EXPECT_EQ(profile()->getInt(u"DialogHistogram", u"NormalPosition_Left", -1), 40);
    EXPECT_EQ(profile()->getInt(u"DialogInformation", u"NormalPosition_Bottom", -1), 470);
    {
        // Palettes the user never opened keep nothing: a place of theirs
        // would be one the user never chose (a screen's corner over the
        // main window's menus).
        DlgHistogram histogram(nullptr, profile(), nullptr);
        DlgInformation information(nullptr, profile(), nullptr);
        histogram.move(4, 5);
        information.setGeometry(6, 7, 300, 400);
    }
    EXPECT_EQ(profile()->getInt(u"DialogHistogram", u"NormalPosition_Left", -1), 40);
    EXPECT_EQ(profile()->getInt(u"DialogInformation", u"NormalPosition_Left", -1), 60);
    {
        DlgHistogram histogram(nullptr, profile(), nullptr);
        EXPECT_EQ(histogram.pos(), QPoint(40, 50));
        DlgInformation information(nullptr, profile(), nullptr);
        EXPECT_EQ(information.geometry(), QRect(60, 70, 300, 400));
        DlgParametersView parameters(nullptr, profile(), nullptr);
        EXPECT_EQ(parameters.pos(), QPoint(80, 90));
    }
    // A place on a screen that is gone.
    profile()->writeInt(u"DialogHistogram", u"NormalPosition_Left", screen.right() + 5000);
    DlgHistogram histogram(nullptr, profile(), nullptr);
    EXPECT_EQ(histogram.pos(), QPoint(screen.right() + 1 - histogram.width(), screen.top()));
    // Without a profile nothing is read or kept.
    DlgHistogram unkept(nullptr, nullptr, nullptr);
    EXPECT_EQ(unkept.pos(), histogram.pos());
}

// Where a palette without a stored place first opens, by the room the
// screen leaves beside the main window.
TEST(PlPlaceBeside, RightThenLeftThenInsideBelowTheMenusAndOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize size(350, 600);
    struct Case {
        QRect window;
        int32_t clientTop;
        QSize size;
        int32_t shortest;
        QRect expected;
    } cases[] = {
        // Room on the right.
        {QRect(0, 0, 800, 600), 60, size, 100, QRect(800, 0, 350, 600)},
        // None on the right, room on the left.
        {QRect(500, 30, 780, 600), 90, size, 100, QRect(150, 30, 350, 600)},
        // A screen-filling window: inside at its left edge, below the
        // menus and toolbars, cut where it would leave the screen.
        {QRect(0, 0, 1280, 800), 100, size, 100, QRect(0, 100, 350, 600)},
        {QRect(0, 0, 1280, 800), 300, size, 100, QRect(0, 300, 350, 500)},
        // A fixed size is not cut but moved up onto the screen.
        {QRect(0, 0, 1280, 800), 700, QSize(276, 178), 0, QRect(0, 622, 276, 178)},
        // Never shorter than the shortest length.
        {QRect(0, 0, 1280, 800), 760, size, 100, QRect(0, 700, 350, 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pellora::plPlaceBeside(c.window, c.clientTop, c.size, screen, c.shortest), c.expected)
            << c.window.x() << "," << c.window.width() << " top " << c.clientTop;

    // The histogram's corner is taken by the information palette beside the
    // window: it goes below that palette; with no room there, inside the
    // window clear of the menus and of the other palette.
    const QRect window(0, 0, 800, 600);
    const QRect information(800, 0, 350, 600);
    const QSize histogram(276, 178);
    const QPoint corner(1004, 0);
    EXPECT_EQ(pellora::plPlaceBeside(window, 60, histogram, screen, 0, {}, corner), QRect(corner, histogram));
    EXPECT_EQ(pellora::plPlaceBeside(window, 60, histogram, screen, 0, {information}, corner),
              QRect(QPoint(800, 600), histogram));
    EXPECT_EQ(pellora::plPlaceBeside(window, 60, histogram, screen, 0, {QRect(800, 0, 350, 700)}, corner),
              QRect(QPoint(0, 60), histogram));
    // The corner over a screen-filling window's menus is not used.
    EXPECT_EQ(pellora::plPlaceBeside(screen, 60, histogram, screen, 0, {}, corner), QRect(QPoint(0, 60), histogram));
    // Nor its toolbars: inside, the palette goes below the bars it would
    // cover at that edge (the main toolbar across, the previews' toolbar on
    // the right, the thumbnails' title bar on the left).
    const QRect mainBar(0, 60, 1280, 40), previewBar(300, 100, 980, 30), titleBar(0, 100, 290, 34);
    EXPECT_EQ(pellora::plPlaceBeside(screen, 60, histogram, screen, 0, {}, corner, {mainBar, previewBar}),
              QRect(QPoint(0, 100), histogram));
    EXPECT_EQ(pellora::plPlaceBeside(screen, 60, histogram, screen, 0, {}, corner, {mainBar, previewBar, titleBar}),
              QRect(QPoint(0, 134), histogram));
    // The left edge taken by another palette: the right edge, below the
    // previews' toolbar.
    EXPECT_EQ(pellora::plPlaceBeside(screen, 60, histogram, screen, 0, {QRect(0, 100, 350, 600)}, corner,
                                     {mainBar, previewBar, titleBar}),
              QRect(QPoint(1004, 130), histogram));
}

TEST_F(PlPalettesTest, InformationFirstOpensBesideTheMainWindowNotOverItsMenus)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QWidget(&window));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(screen);
    window.show();
    DlgInformation information(&window, profile(), nullptr);
    information.show();
    const QRect menus(window.menuBar()->mapToGlobal(QPoint(0, 0)), window.menuBar()->size());
    EXPECT_FALSE(information.frameGeometry().intersects(menus));
    EXPECT_TRUE(screen.contains(information.frameGeometry()));
    EXPECT_GE(information.height(), 100);
    // The histogram opens clear of the menus and of it; the settings, too
    // wide for the room left on this small screen, at least clear of the
    // menus.
    DlgHistogram histogram(&window, profile(), nullptr);
    histogram.show();
    EXPECT_FALSE(histogram.frameGeometry().intersects(menus));
    EXPECT_FALSE(histogram.frameGeometry().intersects(information.frameGeometry()));
    DlgParametersView parameters(&window, profile(), nullptr);
    parameters.show();
    EXPECT_FALSE(parameters.frameGeometry().intersects(menus));
    histogram.hide();
    parameters.hide();
    information.hide();
    // Once moved by the user, the place is its own.
    information.move(information.x() + 10, information.y() + 10);
    const QPoint moved = information.pos();
    information.show();
    EXPECT_EQ(information.pos(), moved);
}

TEST_F(PlPalettesTest, InformationLabelsAreNeverCut)
{
    DlgInformation palette(nullptr, profile(), nullptr);
    const QString longest = QStringLiteral("Exposure Compensation (a long label)");
    palette.setRows({{u"File", u"IMG_0001.VZK"}, {uiFromQString(longest), u"+0.3 EV"}});
    palette.show();
    UiReportList* list = palette.list();
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(longest) + 8);
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1) + 8, palette.width());
    // Short labels keep the usual width.
    palette.setRows({{u"ISO", u"200"}});
    EXPECT_EQ(list->columnWidth(0), DlgInformation::kLabelColumnWidth);
}

TEST_F(PlPalettesTest, InformationRowsShadedOddAndOnlyTheValueColumnWidens)
{
    DlgInformation palette(nullptr, profile(), nullptr);
    palette.setRows({{u"File", u"IMG_0001.VZK"}, {u"Size", u"12 MB"}, {u"Camera", u"Q1"}, {u"ISO", u"200"}});
    palette.show();
    UiReportList* list = palette.list();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(uiFindControl(&palette, DlgInformation::kIdList), list);
    const QImage picture = palette.grab().toImage();
    xpSaveTestRender(picture, QStringLiteral("pellora-information.png"));
    for (int row = 0; row < 4; ++row) {
        const QRect cell = list->visualItemRect(list->topLevelItem(row));
        const QPoint at = list->viewport()->mapTo(&palette, QPoint(cell.right() - 4, cell.center().y()));
        EXPECT_EQ(picture.pixelColor(at), row % 2 ? QColor(230, 230, 240) : QColor(Qt::white)) << row;
    }
    const int label = list->columnWidth(0);
    const int value = list->columnWidth(1);
    palette.resize(palette.width() + 120, palette.height());
    EXPECT_EQ(list->columnWidth(0), label);
    EXPECT_EQ(list->columnWidth(1), value + 120);
    EXPECT_EQ(palette.sizeForLength(80, DlgInformation::kLengthY), palette.size());
    EXPECT_EQ(palette.sizeForLength(420, DlgInformation::kLengthY).height(), 420);

    palette.clearRows();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->headerItem()->text(0), uiText(u"Strings/Information/Column1"));
    EXPECT_FALSE(list->header()->isHidden());
}

TEST_F(PlPalettesTest, ParametersTableRowsValuesCurvesAndOneRefreshPerTurn)
{
    DlgParametersView palette(nullptr, profile(), nullptr);
    XpDevelopmentParameters parameters;
    parameters.SetName(u"Portrait");
    parameters.GetAdjuster()->userExposure = 150;
    parameters.GetAdjuster()->userNRAmout = -100;
    parameters.GetAdjuster()->userWhiteBalanceMode = 2;
    parameters.GetAdjuster()->userColorTemp = 5500;
    const int32_t before = palette.refreshCount();
    palette.setParameters(parameters);
    palette.setParameters(parameters);
    palette.setParameters(parameters);
    EXPECT_EQ(palette.refreshCount(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(palette.refreshCount(), before + 1);

    UiReportList* list = palette.list();
    ASSERT_EQ(list->topLevelItemCount(), DlgParametersView::kRowCount);
    const char16_t* keys[] = {u"Commands/6",  u"Commands/7",  u"Commands/8",  u"Commands/11", u"Commands/12",
                              u"Commands/13", u"Commands/14", u"Commands/15", u"Commands/16", u"Commands/33",
                              u"Commands/17", u"Commands/10", u"Commands/18", u"Commands/9",  u"Commands/22"};
    for (int row = 0; row < DlgParametersView::kRowCount; ++row)
        EXPECT_EQ(list->topLevelItem(row)->text(0), uiText(keys[row])) << row;
    EXPECT_EQ(list->topLevelItem(0)->text(1), uiText(u"WBPreset/2") + QStringLiteral(" 5500K"));
    EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("+0.50EV"));
    EXPECT_EQ(list->topLevelItem(8)->text(1), QStringLiteral("0"));
    EXPECT_EQ(palette.nameBox()->text(), QStringLiteral("Portrait"));
    parameters.GetAdjuster()->userNRAmout = 100;
    palette.setParameters(parameters);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->topLevelItem(8)->text(1), QStringLiteral("100"));

    // The curves: red over the others where they all run along the
    // diagonal, the sketch white elsewhere.
    palette.show();
    const QImage picture = palette.grab().toImage();
    xpSaveTestRender(picture, QStringLiteral("pellora-parameters.png"));
    const QRect sketch = palette.sketchRect();
    const QPoint middle = uiSketchPoint(sketch, QPointF(0.5, 0.5));
    EXPECT_EQ(picture.pixelColor(middle), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(sketch.left() + 3, sketch.top() + 3).red(), 255);
    EXPECT_NE(picture.pixelColor(sketch.left() + 3, sketch.top() + 3), QColor(255, 0, 0));
    // Rows shaded like the information palette's.
    const QRect cell = list->visualItemRect(list->topLevelItem(1));
    EXPECT_EQ(picture.pixelColor(list->viewport()->mapTo(&palette, QPoint(cell.right() - 3, cell.center().y()))),
              QColor(230, 230, 240));

    palette.clearParameters();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("+0.00EV"));
}

} // namespace

// A palette shown at start comes up before its main window is on the screen:
// it is placed by the window's own place all the same, not left at the
// screen's corner over the window's menus.
TEST_F(PlPalettesTest, InformationShownBeforeItsWindowIsPlacedByTheWindow)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QWidget(&window));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(screen);
    DlgInformation information(&window, profile(), nullptr);
    information.show();
    EXPECT_NE(information.pos(), screen.topLeft()) << "not left at the screen's corner meanwhile";
    window.show();
    const auto menus = [&] { return QRect(window.menuBar()->mapToGlobal(QPoint(0, 0)), window.menuBar()->size()); };
    EXPECT_FALSE(menus().isEmpty());
    // Placed again once the window is on the screen, events served.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (information.frameGeometry().intersects(menus()) && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(information.frameGeometry().intersects(menus()))
        << information.x() << "," << information.y() << " menus " << menus().bottom();
    EXPECT_TRUE(screen.contains(information.frameGeometry()));
}

} // namespace pl_palettes_test
