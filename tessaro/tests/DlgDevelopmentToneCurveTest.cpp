// The tone-curve palette over a development view of the test's own: mouse
// gestures synthesised on the graph, the commands the view makes recorded
// (and kept in the document's history as the command processor would),
// the apply timer fired directly, and the graph's pixels read back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "TessaroTestApp.h"
#include "XpTestRender.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewDevelopment.h"
#include "imaging/XpToneCurve.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/palettes/DlgDevelopmentToneCurve.h"
#include "tessaro/controls/PixmapButton.h"
#include "XpTestPaths.h"

namespace dlg_development_tone_curve_test {

namespace {

using CurvePoint = XpSerialize::Point;

// Fixture that joins a raw document, a development view and the palette under test. Tests shape
// the document's curves with setCurve(), then call open() to bind the view and build the palette;
// gestures go straight to the palette's event handlers, and results are read from the view's
// curves, the recorded commands, the document's history or rendered pixels.
class DlgDevelopmentToneCurveTest : public TessaroTestApp {
protected:
    DlgDevelopmentToneCurveTest()
    {
        tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        document->setLoaded(true);
        view = bfCreateView<BfViewDevelopment>();
        // The executor both records the command and pushes it onto its document's history,
        // unfinished commands included. It captures this, so the fixture has to outlive whatever
        // the view still sends through it.
        view->setCommandExecutor([this](const XpSharedPtr<BfCommand>& command) {
            commands.push_back(command);
            command->getDocument()->commandHistory().push(command);
        });
    }
    ~DlgDevelopmentToneCurveTest() override
    {
        // The palette was built with the raw view pointer, so it goes before the view is detached.
        // The history is cleared after that, while the document still exists.
        palette.reset();
        view->detach();
        document->commandHistory().clear();
        tessaroSetBitmapFolder(XpString());
    }

    // The live curve of the channel through the points (the first and last
    // replace the end points).
    void setCurve(int32_t channel, const std::vector<CurvePoint>& points)
    {
        // This writes to the document's parameters, not through the view. A test that calls it
        // after open() must follow with view->refreshParameters(document) before it reads master()
        // or sends a gesture.
        XpToneCurve* curve = document->image(0).developmentParameters().GetToneCurve(channel);
        // Reset() has to come first: it leaves just the two end points, which is why indices 0 and
        // 1 can then be overwritten as first and last. Inner points go in afterwards and move the
        // last one to a higher index.
        curve->Reset();
        curve->SetControlPoint(0, points.front());
        curve->SetControlPoint(1, points.back());
        // Writing the bound as i + 1 < size() avoids subtracting from an unsigned size. With three
        // points the loop runs once, for i = 1; with two it does not run. The list must not be
        // empty, because front() and back() are read above.
        for (size_t i = 1; i + 1 < points.size(); ++i)
            curve->InsertControlPoint(points[i]);
    }

    // The view follows the document; the palette is made and shown.
    void open(bool withDocument = true)
    {
        // With false the view stays without a document, which is the state the test without a
        // document needs. Otherwise the view has to hold the document and its parameters before
        // the palette is created on it.
        if (withDocument) {
            view->setDocument(document);
            view->refreshParameters(document);
        }
        palette = std::make_unique<DlgDevelopmentToneCurve>(nullptr, view);
        // A fatal assertion in a helper leaves the helper and not the test, so after a failure
        // here the calling test still runs on with a palette that was never shown.
        ASSERT_TRUE(palette->create());
        palette->show();
        // Lets the pending show and layout events be handled before a test reads geometry or
        // pixels.
        QCoreApplication::processEvents();
    }

    // Channel 3 is the master curve; 0 to 2 are the colour channels. The curve is looked up anew
    // at each call, so no reference is kept across a refresh.
    XpToneCurve& master() { return *view->toneCurve(3); }
    // Takes curve coordinates from 0 to 1 and gives a whole pixel in the palette's own
    // coordinates, not the graph's. The rounding is why positions after a drag are compared within
    // 1.0 / 255, one step on a graph 256 pixels wide.
    QPoint at(double x, double y) const { return palette->clientPointOf(x, y); }

    void send(QEvent::Type type, const QPoint& point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // sendEvent() delivers synchronously, so the event can live on the stack and the handler
        // has finished when this returns. No event loop runs in between, so the apply timer cannot
        // fire by itself between two gestures sent this way.
        QMouseEvent event(type, point, palette->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(palette.get(), &event);
    }
    void press(const QPoint& p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    // For a move Qt reports no changed button; the left button in the held set is what tells a
    // drag from a hover.
    void drag(const QPoint& p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void hover(const QPoint& p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    // The held set describes the state after the event, so the released button is no longer in it.
    void release(const QPoint& p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // As the desktop delivers a double click: the second press comes as
    // the double click.
    void doubleClick(const QPoint& p)
    {
        press(p);
        release(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }

    // The top of the history is a finished tone-curve command; its curves.
    const BfDevelopmentParameters* committedCurves()
    {
        // The returned parameters belong to the command, and this local reference ends with the
        // function. The pointer is therefore good just as long as something else, normally the
        // history, keeps the command; fetch it again after another edit.
        const XpSharedPtr<BfCommand> top = document->commandHistory().topUndo();
        const auto* edit = dynamic_cast<const BfCommandDevelopment*>(top.get());
        // The cast gives null for a null top or for another kind of command. The check is an
        // EXPECT with an explicit return because the ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_NE(edit, nullptr) << "a finished development command on top";
        if (!edit)
            return nullptr;
        EXPECT_EQ(edit->getId(), 10021);
        return edit->newParameters();
    }

    static void Snapshot(QWidget& widget, const char* name)
    {
        xpSaveTestRender(widget.grab(), QString::fromUtf8(name) + QStringLiteral(".png"));
    }

    XpSharedPtr<BfDocument> document;
    BfViewDevelopment* view = nullptr;
    // Counts what the view sent through the executor, not undo steps: an entry stays here even
    // when the release takes the command out of the history again.
    std::vector<XpSharedPtr<BfCommand>> commands;
    // Null until open() has run, so at(), send() and the gestures built on them need open() first.
    std::unique_ptr<DlgDevelopmentToneCurve> palette;
};

TEST_F(DlgDevelopmentToneCurveTest, AClickThatMovesNothingLeavesNoCommand)
{
    setCurve(3, {{0, 0}, {0.5, 0.6}, {1, 1}});
    open();
    const QPoint point = at(0.5, 0.6);

    press(point);
    EXPECT_TRUE(palette->isDragging());
    EXPECT_EQ(palette->hotIndex(), 1);
    EXPECT_EQ(palette->cursorIndex(), DlgDevelopmentToneCurve::kDragCursor);
    release(point);
    EXPECT_FALSE(palette->isDragging());
    EXPECT_FALSE(palette->applyTimer().isActive());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(document->commandHistory().count(), 0);

    // Held long enough for the timer to apply: the release still leaves
    // nothing behind.
    press(point);
    // Calls the timer's handler directly instead of waiting out the interval, which stands for
    // holding the button still.
    palette->onApplyTimer();
    ASSERT_EQ(commands.size(), 1u);
    release(point);
    // The executor had pushed the unfinished command onto the history, so a count of zero shows
    // that the release took it off again.
    EXPECT_EQ(document->commandHistory().count(), 0);
    EXPECT_EQ(master().ControlPointCount(), 3);
    // An exact comparison on purpose: half of 255 steps is 127.5, which no pixel hits, so a press
    // that snapped the point to the pointer would show up here.
    EXPECT_DOUBLE_EQ(master().ControlPointAt(1).x, 0.5);

    // A drag that ends where it began has still moved the point (to the
    // pixel's position) and applied it: it becomes an undo step, so the
    // document never keeps a change its history lacks.
    press(point);
    // Widget y grows downwards, so 30 pixels less raises the point by about 30 / 255, from 0.6 to
    // roughly 0.72.
    drag(point + QPoint(0, -30));
    palette->onApplyTimer();
    drag(point);
    release(point);
    ASSERT_NE(committedCurves(), nullptr);
    EXPECT_NEAR(master().ControlPointAt(1).y, 0.6, 1.0 / 255);
}

TEST_F(DlgDevelopmentToneCurveTest, AnInnerPointDraggedOutGoesAndComesBackWithinTheGesture)
{
    setCurve(3, {{0, 0}, {0.25, 0.3}, {0.5, 0.6}, {0.75, 0.8}, {1, 1}});
    open();
    const QRect graph = palette->graphRect();

    // Grabs the point at index 2, whose neighbours at 0.25 and 0.75 decide below where it may
    // return.
    press(at(0.5, 0.6));
    drag(at(0.55, 0.65));
    EXPECT_EQ(master().ControlPointCount(), 5);
    EXPECT_NEAR(master().ControlPointAt(2).x, 0.55, 1.0 / 255);
    EXPECT_NEAR(master().ControlPointAt(2).y, 0.65, 1.0 / 255);

    drag(QPoint(graph.center().x(), graph.bottom() + 20));
    EXPECT_EQ(master().ControlPointCount(), 4) << "dragged out: removed";
    // No point is hot while the dragged one is away, yet the gesture goes on, so the two states
    // have to be tracked apart.
    EXPECT_EQ(palette->hotIndex(), -1);
    EXPECT_TRUE(palette->isDragging());

    // Inside the graph again, but 0.85 lies past the right neighbour at 0.75; returning there
    // would change the order of the points.
    drag(at(0.85, 0.5));
    EXPECT_EQ(master().ControlPointCount(), 4) << "beyond its former neighbours it stays away";
    drag(at(0.6, 0.5));
    EXPECT_EQ(master().ControlPointCount(), 5) << "back between 0.25 and 0.75";
    EXPECT_EQ(palette->hotIndex(), 2);
    drag(at(0.65, 0.55));
    EXPECT_NEAR(master().ControlPointAt(2).x, 0.65, 1.0 / 255);

    // Leaves by the side this time and releases outside, so the removal becomes final and the
    // committed curve has four points.
    drag(QPoint(graph.left() - 30, graph.center().y()));
    release(QPoint(graph.left() - 30, graph.center().y()));
    EXPECT_EQ(master().ControlPointCount(), 4);
    const BfDevelopmentParameters* committed = committedCurves();
    ASSERT_NE(committed, nullptr);
    // GetToneCurve() cannot be called on const parameters, hence the cast; the curve is just read.
    EXPECT_EQ(const_cast<BfDevelopmentParameters*>(committed)->GetToneCurve(3)->ControlPointCount(), 4);
}

TEST_F(DlgDevelopmentToneCurveTest, EndPointsStayInTheGraphRangeAndClearOfTheirNeighbours)
{
    setCurve(3, {{0, 0}, {0.3, 0.4}, {1, 1}});
    open();
    const QRect graph = palette->graphRect();
    const QPoint farRightBelow(graph.right() + 60, graph.bottom() + 60);
    const QPoint farLeftAbove(graph.left() - 60, graph.top() - 60);
    // The distance from the first to the last pixel column: 255 for the small graph.
    const int32_t w = graph.width() - 1;

    // Each end point is dragged twice, once by the point itself and once by its marker at the
    // graph's edge, and both must give the same result. The targets lie far outside the graph and
    // past the neighbour at 0.3, so x stops 0.001 short of it, at 0.299 or 0.301, while y stays at
    // 0 or 1.
    struct Case {
        const char* what;
        QPoint pressAt;
        QPoint dragTo;
        int32_t moved;
        CurvePoint expected;
    } cases[] = {
        {"first point", at(0, 0), farRightBelow, 0, {0.3 - 0.001, 0.0}},
        {"last point", at(1, 1), farLeftAbove, 2, {0.3 + 0.001, 1.0}},
        {"left marker", graph.topLeft() + QPoint(2, graph.height() / 2), farRightBelow, 0, {0.3 - 0.001, 0.0}},
        {"right marker", graph.topLeft() + QPoint(w - 2, graph.height() / 2), farLeftAbove, 2, {0.3 + 0.001, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before moved an end point, so the curve is rebuilt and the view refreshed
        // before the next press.
        setCurve(3, {{0, 0}, {0.3, 0.4}, {1, 1}});
        view->refreshParameters(document);
        press(c.pressAt);
        ASSERT_TRUE(palette->isDragging());
        drag(c.dragTo);
        EXPECT_EQ(master().ControlPointCount(), 3) << "an end point is never removed";
        // The limit comes from the neighbour's x and not from a pixel, so the tolerance can be far
        // tighter than one pixel step.
        EXPECT_NEAR(master().ControlPointAt(c.moved).x, c.expected.x, 1e-9);
        EXPECT_DOUBLE_EQ(master().ControlPointAt(c.moved).y, c.expected.y);
        release(c.dragTo);
        EXPECT_EQ(master().ControlPointCount(), 3);
        ASSERT_NE(committedCurves(), nullptr);
    }
    // The marker follows its point.
    EXPECT_EQ(palette->rightHandle().position().x(), int32_t(w * 0.301));
}

TEST_F(DlgDevelopmentToneCurveTest, DoubleClickRemovesInnerPointsOnly)
{
    setCurve(3, {{0, 0}, {0.5, 0.6}, {1, 1}});
    open();
    // A double click here is two full clicks, so this also shows that plain presses on the end
    // points leave no undo step.
    doubleClick(at(0, 0));
    doubleClick(at(1, 1));
    EXPECT_EQ(master().ControlPointCount(), 3);
    EXPECT_EQ(document->commandHistory().count(), 0) << "end points: nothing";

    doubleClick(at(0.5, 0.6));
    EXPECT_EQ(master().ControlPointCount(), 2);
    // Exactly one step: the first click of the pair adds none, and the removal is committed once.
    EXPECT_EQ(document->commandHistory().count(), 1);
    const BfDevelopmentParameters* committed = committedCurves();
    ASSERT_NE(committed, nullptr);
    // Without its single inner point the curve runs straight from (0, 0) to (1, 1), which is the
    // identity.
    EXPECT_TRUE(const_cast<BfDevelopmentParameters*>(committed)->GetToneCurve(3)->IsIdentity());
    EXPECT_FALSE(palette->isDragging());
}

TEST_F(DlgDevelopmentToneCurveTest, PointsAreAddedNearTheCurveWhileFewerThanNine)
{
    // Points crowded at the lower end, so that the upper half of the curve
    // lies far from all of them.
    std::vector<CurvePoint> eight{{0, 0}, {0.05, 0.05}, {0.1, 0.1}, {0.15, 0.15}, {0.2, 0.2}, {0.25, 0.25},
                                  {0.3, 0.3}, {1, 1}};
    std::vector<CurvePoint> nine = eight;
    // Inserted before the last element so that x stays ascending and (1, 1) remains the end point
    // that setCurve() takes from back().
    nine.insert(nine.end() - 1, CurvePoint{0.35, 0.35});
    struct Case {
        const char* what;
        std::vector<CurvePoint> points;
        CurvePoint pressed;
        int32_t countAfter;
    } cases[] = {
        {"eight points, on the curve", eight, {0.7, 0.7}, 9},
        {"eight points, away from the curve", eight, {0.7, 0.2}, 8},
        {"nine points, on the curve", nine, {0.7, 0.7}, 9},
        {"nine points, on the curve higher up", nine, {0.6, 0.6}, 9},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCurve(3, c.points);
        view->refreshParameters(document);
        // Clears the steps of the earlier cases, so the count checked at the end belongs to this
        // case alone.
        document->commandHistory().clear();
        const int32_t before = master().ControlPointCount();
        const QPoint p = at(c.pressed.x, c.pressed.y);
        press(p);
        EXPECT_EQ(master().ControlPointCount(), c.countAfter);
        // With eight points, 9 > 8 means the press added one and began a drag with it; with nine,
        // 9 > 9 is false and the press must start nothing.
        const bool added = c.countAfter > before;
        EXPECT_EQ(palette->isDragging(), added);
        EXPECT_EQ(palette->applyTimer().isActive(), added);
        release(p);
        // A new point is an edit even without a movement.
        EXPECT_EQ(document->commandHistory().count(), added ? 1 : 0);
    }
}

TEST_F(DlgDevelopmentToneCurveTest, EveryMoveRestartsTheApplyTimerAndTheReleaseCommitsOnce)
{
    setCurve(3, {{0, 0}, {0.5, 0.5}, {1, 1}});
    open();
    EXPECT_TRUE(palette->applyTimer().isSingleShot());
    EXPECT_EQ(palette->applyTimer().interval(), 300);

    press(at(0.5, 0.5));
    // Pressing an existing point already starts the timer, before any movement.
    EXPECT_TRUE(palette->applyTimer().isActive());
    drag(at(0.5, 0.55));
    drag(at(0.5, 0.6));
    EXPECT_TRUE(commands.empty()) << "nothing applied before the timer fires";
    palette->onApplyTimer();
    EXPECT_FALSE(palette->applyTimer().isActive());
    ASSERT_EQ(commands.size(), 1u);
    const auto* wrapper = dynamic_cast<const BfCommandUnfinished*>(commands[0].get());
    ASSERT_NE(wrapper, nullptr) << "applied as an unfinished command";
    const auto* edit = dynamic_cast<const BfCommandDevelopment*>(wrapper->command().get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getId(), 10021);
    // The command carries the curves of all four channels, not just the edited one, so the loop
    // compares their point counts with the view's.
    auto* applied = const_cast<BfDevelopmentParameters*>(edit->newParameters());
    for (int32_t channel = 0; channel < 4; ++channel)
        EXPECT_EQ(applied->GetToneCurve(channel)->GetControlPoints().size(),
                  view->toneCurve(channel)->GetControlPoints().size());
    EXPECT_NEAR(applied->GetToneCurve(3)->ControlPointAt(1).y, 0.6, 1.0 / 255);

    drag(at(0.5, 0.65));
    EXPECT_TRUE(palette->applyTimer().isActive()) << "started again by the move";
    EXPECT_EQ(commands.size(), 1u);
    release(at(0.5, 0.65));
    EXPECT_FALSE(palette->applyTimer().isActive());
    // The release does not wait for the timer: it applies the last position itself, which makes
    // the second recorded command. The commit that follows does not pass through the executor as a
    // third.
    EXPECT_EQ(commands.size(), 2u) << "the release applies once more";
    const BfDevelopmentParameters* committed = committedCurves();
    ASSERT_NE(committed, nullptr) << "and commits";
    EXPECT_NEAR(const_cast<BfDevelopmentParameters*>(committed)->GetToneCurve(3)->ControlPointAt(1).y, 0.65,
                1.0 / 255);
}

TEST_F(DlgDevelopmentToneCurveTest, SizeToggleRebuildsTheHistogramAndKeepsTheChannel)
{
    open();
    EXPECT_EQ(palette->graphRect().size(), QSize(256, 256));
    EXPECT_EQ(palette->sizeButtonImage(), DlgDevelopmentToneCurve::kImageLarger);
    ASSERT_NE(view->histogramPixmap().get(), nullptr);
    EXPECT_EQ(view->histogramPixmap()->width(), 256);
    Snapshot(*palette, "tonecurve_small");

    // The green channel chosen in the box.
    QComboBox* box = palette->channelBox();
    // The item's data holds the channel number, which differs from its index: master is index 0
    // with channel 3, red index 1 with channel 0, green index 2 with channel 1.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), "Master");
    EXPECT_EQ(box->itemData(0).toInt(), 3);
    box->setCurrentIndex(2);
    // setCurrentIndex() called from code does not emit activated(), so the choice is handed to the
    // palette by calling its handler.
    palette->onChannelChoice();
    EXPECT_EQ(view->toneCurveChannels().front().channel, 1);

    QTest::mouseClick(palette->sizeButton(), Qt::LeftButton);
    EXPECT_TRUE(palette->isLargeGraph());
    EXPECT_EQ(palette->graphRect().size(), QSize(384, 384));
    EXPECT_EQ(palette->sizeButtonImage(), DlgDevelopmentToneCurve::kImageSmaller);
    // The histogram picture is made for the graph's size, so the toggle has to rebuild it along
    // with the layout.
    EXPECT_EQ(view->histogramPixmap()->width(), 384);
    EXPECT_EQ(view->histogramPixmap()->height(), 384);
    EXPECT_EQ(view->toneCurveChannels().front().channel, 1) << "the chosen channel stays in front";
    EXPECT_EQ(palette->size(), palette->defaultSize());
    // The graph has a margin of 10 pixels on either side.
    EXPECT_EQ(palette->width(), 384 + 20);
    // The buttons below the graph, the reset button ending with it.
    EXPECT_EQ(palette->resetActiveButton()->geometry().right() + 1, 384 + 10);
    EXPECT_EQ(palette->resetAllButton()->geometry().right() + 1, 384 + 10);
    EXPECT_GT(palette->resetAllButton()->y(), palette->graphRect().bottom());
    EXPECT_EQ(palette->rightHandle().offset(), 384 - 2 * palette->rightHandle().size());
    Snapshot(*palette, "tonecurve_large");

    QTest::mouseClick(palette->sizeButton(), Qt::LeftButton);
    EXPECT_EQ(palette->graphRect().size(), QSize(256, 256));
    EXPECT_EQ(view->histogramPixmap()->width(), 256);
    EXPECT_EQ(palette->width(), 256 + 20);
    EXPECT_EQ(view->toneCurveChannels().front().channel, 1);
}

// Whether some pixel of the image has exactly the colour.
bool hasColour(const QImage& image, QRgb colour)
{
    // The mask drops the alpha byte, so just red, green and blue are compared. The match is exact:
    // a blended shade near the colour does not count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

TEST_F(DlgDevelopmentToneCurveTest, TheActiveCurveLiesOnTopAndTheOthersAreLightened)
{
    setCurve(0, {{0, 0}, {0.5, 0.8}, {1, 1}}); // red, bowed up
    setCurve(3, {{0, 0}, {0.5, 0.3}, {1, 1}}); // master, bowed down
    open();
    const QRgb red = qRgb(255, 0, 0);
    // For red, (255 + 765) / 4 is 255 and (0 + 765) / 4 is 191 after cutting. The black master
    // curve becomes 191 in all three parts in the same way.
    const QRgb lightRed = qRgb(255, 191, 191); // (c + 765) / 4
    const QRgb black = qRgb(0, 0, 0);
    const QRgb lightGrey = qRgb(191, 191, 191);

    QImage graph = palette->renderGraph();
    EXPECT_EQ(graph.size(), QSize(256, 256));
    EXPECT_TRUE(hasColour(graph, black));
    EXPECT_TRUE(hasColour(graph, lightRed));
    // The full shade of red and the light shade of the master must both be missing, since either
    // would mean that the wrong curve is drawn as active.
    EXPECT_FALSE(hasColour(graph, red));
    EXPECT_FALSE(hasColour(graph, lightGrey));
    // The red curve passes above the middle, drawn in its light shade.
    bool lightRedAbove = false;
    // Image rows count from the top, so rows 0 to 127 are the upper half. At the middle column red
    // stands at 0.8, near row 51, while the master at 0.3 is near row 178 and cannot be met here.
    for (int y = 0; y < 128; ++y)
        lightRedAbove |= (graph.pixel(128, y) & 0xFFFFFF) == (lightRed & 0xFFFFFF);
    EXPECT_TRUE(lightRedAbove);
    // Away from the curves: the histogram's picture (white without one).
    EXPECT_EQ(graph.pixel(40, 230) & 0xFFFFFF, 0xFFFFFFu);

    // The points of the active curve: white inside, the hovered one black.
    const QPoint inner = palette->clientPointOf(0.5, 0.3) - palette->graphRect().topLeft();
    EXPECT_EQ(graph.pixel(inner + QPoint(1, 1)) & 0xFFFFFF, 0xFFFFFFu);
    hover(at(0.5, 0.3));
    EXPECT_EQ(palette->hotIndex(), 1);
    graph = palette->renderGraph();
    EXPECT_EQ(graph.pixel(inner + QPoint(1, 1)) & 0xFFFFFF, 0u);

    // Making red active must swap the shades: red in full colour, the master in light grey.
    palette->channelBox()->setCurrentIndex(1); // red
    palette->onChannelChoice();
    graph = palette->renderGraph();
    EXPECT_TRUE(hasColour(graph, red));
    EXPECT_TRUE(hasColour(graph, lightGrey));
    // The window shows the same graph.
    const QImage shown = palette->grab().toImage();
    const QPoint corner = palette->graphRect().topLeft();
    // The grab covers the whole palette, so the graph's corner is added back. Widget coordinates
    // match image pixels just when the device pixel ratio is 1.
    EXPECT_EQ(shown.pixel(corner + QPoint(128, 60)), graph.pixel(128, 60));
    Snapshot(*palette, "tonecurve_red");
}

TEST_F(DlgDevelopmentToneCurveTest, CursorsComeFromTheProgramsImagesAndFollowThePointer)
{
    setCurve(3, {{0, 0}, {0.3, 0.3}, {1, 1}});
    open();
    hover(at(0.3, 0.3));
    EXPECT_EQ(palette->cursorIndex(), DlgDevelopmentToneCurve::kPointCursor);
    // Qt reports this shape for a cursor made from a picture, so the check depends on the bitmap
    // folder set by the fixture.
    EXPECT_EQ(palette->cursor().shape(), Qt::BitmapCursor) << "drawn from the image file";
    EXPECT_EQ(palette->cursor().pixmap().size(), QSize(24, 24));
    // On the curve but far from its points, where a press would add one; the next position is far
    // from the curve as well and gets the plain arrow.
    hover(at(0.7, 0.7));
    EXPECT_EQ(palette->cursorIndex(), DlgDevelopmentToneCurve::kAddCursor);
    hover(at(0.9, 0.1));
    EXPECT_EQ(palette->cursorIndex(), DlgDevelopmentToneCurve::kArrowCursor);
    EXPECT_EQ(palette->cursor().shape(), Qt::ArrowCursor);
    press(at(0.3, 0.3));
    EXPECT_EQ(palette->cursor().shape(), Qt::BitmapCursor);
    release(at(0.3, 0.3));
    // The release drops the drag cursor but leaves the pointer over the point, so the point cursor
    // comes back without another move.
    EXPECT_EQ(palette->cursorIndex(), DlgDevelopmentToneCurve::kPointCursor);
}

TEST_F(DlgDevelopmentToneCurveTest, WithoutADocumentNothingIsEditedOrDrawn)
{
    open(false);
    const QPoint p = at(0.5, 0.5);
    press(p);
    EXPECT_FALSE(palette->isDragging());
    hover(at(0.6, 0.6));
    // Sent directly so that the second-press event is also tried without a document, between a
    // press and a release that must do nothing either.
    send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    release(p);
    EXPECT_TRUE(commands.empty());
    const QImage graph = palette->renderGraph();
    // Black is the colour of the active master curve, so its absence shows that no curve was
    // drawn.
    EXPECT_FALSE(hasColour(graph, qRgb(0, 0, 0))) << "no curve without a document";
    // The reset buttons do nothing without a document either.
    QTest::mouseClick(palette->resetAllButton(), Qt::LeftButton);
    QTest::mouseClick(palette->resetActiveButton(), Qt::LeftButton);
    EXPECT_TRUE(commands.empty());
}

TEST_F(DlgDevelopmentToneCurveTest, ResetButtonsCommitTheIdentity)
{
    // Two curves differ from the identity, so resetting the active one can be told apart from
    // resetting all.
    setCurve(0, {{0, 0}, {0.5, 0.8}, {1, 1}});
    setCurve(3, {{0, 0}, {0.5, 0.3}, {1, 1}});
    open();
    QTest::mouseClick(palette->resetActiveButton(), Qt::LeftButton);
    const BfDevelopmentParameters* committed = committedCurves();
    ASSERT_NE(committed, nullptr);
    auto* curves = const_cast<BfDevelopmentParameters*>(committed);
    EXPECT_TRUE(curves->GetToneCurve(3)->IsIdentity()) << "the active (master) curve";
    EXPECT_FALSE(curves->GetToneCurve(0)->IsIdentity());

    QTest::mouseClick(palette->resetAllButton(), Qt::LeftButton);
    // The second reset puts a new command on top, so the parameters are fetched again; the earlier
    // pointer belongs to the command before it.
    curves = const_cast<BfDevelopmentParameters*>(committedCurves());
    ASSERT_NE(curves, nullptr);
    for (int32_t channel = 0; channel < 4; ++channel)
        EXPECT_TRUE(curves->GetToneCurve(channel)->IsIdentity());
}

} // namespace

} // namespace dlg_development_tone_curve_test
