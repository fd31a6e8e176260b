#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/UiFrame.h"
#include "ui/UiScrollView.h"

namespace ui_scroll_view_test {

namespace {

// A content of 1000 x 150 pixels, white with a red square at (300, 0).
class Canvas final : public UiScrollView {
public:
    using UiScrollView::UiScrollView;

    void onDraw(QPainter& painter) override
    {
        painter.fillRect(QRect(0, 0, 1000, 150), Qt::white);
        painter.fillRect(QRect(300, 0, 10, 10), Qt::red);
    }
    void onScrollBy(const QPoint& delta) override { scrolls.push_back(delta); }

    std::vector<QPoint> scrolls;
};

class Frame final : public QWidget, public UiFrame {
public:
    Frame()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        canvas = new Canvas(this);
        canvas->setFrameShape(QFrame::NoFrame);
        layout->addWidget(canvas);
        addView(canvas);
    }
    Canvas* canvas;
};

class UiScrollViewTest : public ::testing::Test {
protected:
    UiScrollViewTest()
    {
        frame.resize(300, 200);
        frame.show();
        QCoreApplication::processEvents();
    }

    static void settle() { QCoreApplication::processEvents(); }

    Frame frame;
    Canvas& view = *frame.canvas;
};

TEST_F(UiScrollViewTest, ScrollRangeFollowsTheContentAndTheWindow)
{
    view.setScrollSizes(QSize(1000, 150));
    settle();
    EXPECT_TRUE(view.hasHorizontalScroll());
    EXPECT_FALSE(view.hasVerticalScroll());   // 150 fit below the horizontal bar
    const int width = view.viewport()->width();
    EXPECT_EQ(width, 300);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 1000 - width);
    EXPECT_EQ(view.horizontalScrollBar()->pageStep(), width);
    EXPECT_EQ(view.horizontalScrollBar()->singleStep(), width / 10);

    // Moves are kept inside the content and are not the user's.
    view.scrollToDevicePosition(QPoint(5000, 40));
    EXPECT_EQ(view.deviceScrollPosition(), QPoint(1000 - width, 0));
    view.scrollToDevicePosition(QPoint(-3, 0));
    EXPECT_EQ(view.deviceScrollPosition(), QPoint(0, 0));
    EXPECT_TRUE(view.scrolls.empty());

    // The user's scrolling reaches the hook with the distance moved.
    view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.scrolls, (std::vector<QPoint>{QPoint(width, 0), QPoint(-width / 10, 0)}));

    // Given page and line steps hold; a content that fits needs no bar.
    view.setScrollSizes(QSize(1000, 150), QSize(100, 50), QSize(7, 5));
    EXPECT_EQ(view.horizontalScrollBar()->pageStep(), 100);
    EXPECT_EQ(view.horizontalScrollBar()->singleStep(), 7);
    view.setScrollSizes(QSize(200, 100));
    settle();
    EXPECT_FALSE(view.hasHorizontalScroll());
    EXPECT_EQ(view.deviceScrollPosition(), QPoint(0, 0));
}

TEST_F(UiScrollViewTest, PaintsTheContentAtTheScrollPosition)
{
    view.setScrollSizes(QSize(1000, 150));
    settle();
    view.scrollToDevicePosition(QPoint(300, 0));
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white));
}

TEST_F(UiScrollViewTest, ResizesItsFrameToFitTheContent)
{
    // Shrinking only: the window is narrower than the content's height
    // allows, so only the width shrinks.
    view.setScrollSizes(QSize(100, 500));
    settle();
    view.resizeParentToFit(true);
    settle();
    EXPECT_EQ(view.maximumViewportSize(), QSize(100, 200));
    EXPECT_EQ(frame.size(), QSize(100, 200));

    // A content larger than the window never grows the frame when shrinking.
    view.setScrollSizes(QSize(400, 100));
    view.resizeParentToFit(true);
    settle();
    EXPECT_EQ(frame.size(), QSize(100, 100));

    // Without shrinkOnly the window takes the content's size exactly.
    view.resizeParentToFit(false);
    settle();
    EXPECT_EQ(view.maximumViewportSize(), QSize(400, 100));
    EXPECT_FALSE(view.hasHorizontalScroll());
}

} // namespace

} // namespace ui_scroll_view_test
