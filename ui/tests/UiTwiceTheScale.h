#pragma once
// Tests of painting on a screen of two device pixels to a unit (as a user
// with QT_SCALE_FACTOR=2 has it) run in a second copy of the test program
// started at that scale, while the rest of the tests stay at 1:
//
//   TEST(SomeWindowTest, SharpAtTwiceTheScale)
//   {
//       UI_RUN_AT_TWICE_THE_SCALE();   // runs the test's body in the copy
//       ... the body, where every widget has a device pixel ratio of 2 ...
//   }
//
// The scale must be set before the application object exists, hence the
// copy; UiTestMain.cpp reads kUiTestScaleVariable.
//
// uiRenderInDevicePixels renders a widget as the screen receives it: one
// image pixel per device pixel, over a colour no painting uses, so that a
// part the widget leaves unpainted shows as that colour.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "UiTestCopy.h"

inline constexpr const char* kUiTestScaleVariable = "UI_TEST_SCALE_FACTOR";
// What no painting of ours uses: the sign of a pixel left unpainted.
inline constexpr QRgb kUiUnpainted = 0xFFFF00FF;

// In the copy: true. Otherwise runs the current test in a copy at twice
// the scale and answers false once it has ended (the test has failed when
// the copy failed).
inline bool uiRunAtTwiceTheScale()
{
    if (std::getenv(kUiTestScaleVariable))
        return true;
    uiRunTestInCopy({}, {std::string(kUiTestScaleVariable) + "=2"}, "at twice the scale");
    return false;
}

#define UI_RUN_AT_TWICE_THE_SCALE()   \
    do {                              \
        if (!uiRunAtTwiceTheScale()) \
            return;                   \
    } while (false)

// The widget (with its children) in device pixels, over kUiUnpainted.
inline QImage uiRenderInDevicePixels(QWidget& widget, const QRegion& region = QRegion())
{
    const qreal ratio = widget.devicePixelRatioF();
    QImage image(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kUiUnpainted);
    const QRegion part = region.isEmpty() ? QRegion(widget.rect()) : region;
    widget.render(&image, part.boundingRect().topLeft(), part);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The device pixels of the rectangle (widget units) that still show
// kUiUnpainted.
inline int uiUnpaintedPixels(const QImage& devicePixels, const QRect& units, qreal ratio)
{
    const QRect pixels(QPoint(int(units.left() * ratio), int(units.top() * ratio)),
                       QSize(int(units.width() * ratio), int(units.height() * ratio)));
    int unpainted = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            unpainted += devicePixels.valid(x, y) && devicePixels.pixel(x, y) == kUiUnpainted ? 1 : 0;
    return unpainted;
}
