/*
 * Paints small images through UiDc and compares single pixels with values worked out by hand.
 * rowsOf() packs colours into raw bytes, uiImageOfRows() turns those bytes into a source QImage,
 * and canvas() supplies the image to paint on. The source images point into the byte vectors, so a
 * vector has to stay alive and unresized while its image is in use. Each painting test keeps
 * QPainter and UiDc in an inner block, so that painting has ended before the pixels are read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPainter>

#include "ui/UiDc.h"

namespace ui_dc_test {

namespace {

// 32-bit blue-green-red rows with a fourth byte that is not opacity.
std::vector<uint8_t> rowsOf(const std::vector<QRgb>& pixels)
{
    // Four bytes a pixel and no padding: a row of n pixels has a stride of 4 * n, hence the
    // strides 4, 8 and 40 for widths 1, 2 and 10.
    std::vector<uint8_t> bytes;
    for (QRgb pixel : pixels)
        bytes.insert(bytes.end(), {uint8_t(qBlue(pixel)), uint8_t(qGreen(pixel)), uint8_t(qRed(pixel)), 0x11});
    return bytes;
}

// Tests fill the canvas with a colour the drawing does not use where they must tell untouched
// pixels from painted ones.
QImage canvas(int width, int height, const QColor& color = Qt::black)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TEST(UiDcTest, RowsAreWrappedWithoutACopy)
{
    std::vector<uint8_t> bytes = rowsOf({qRgb(10, 20, 30), qRgb(40, 50, 60)});
    const QImage image = uiImageOfRows(XpPixelRows{bytes.data(), 1, 2, 4});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.constBits(), bytes.data());
    EXPECT_EQ(image.pixelColor(0, 1), QColor(40, 50, 60));
    bytes[4] = 99;  // blue of the second row
    EXPECT_EQ(image.pixelColor(0, 1), QColor(40, 50, 99));

    // Two pixels a row need 8 bytes, so a stride of 4 gives a null image instead of one that reads
    // past its row.
    EXPECT_TRUE(uiImageOfRows(XpPixelRows{bytes.data(), 2, 1, 4}).isNull());  // stride too short
    EXPECT_TRUE(uiImageOfRows(XpPixelRows{nullptr, 1, 1, 4}).isNull());
}

TEST(UiDcTest, NearestKeepsSourcePixelsAndSmoothFilters)
{
    std::vector<uint8_t> bytes = rowsOf({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const QImage source = uiImageOfRows(XpPixelRows{bytes.data(), 2, 1, 8});

    QImage nearest = canvas(4, 1, Qt::blue);
    QImage smooth = canvas(4, 1, Qt::blue);
    {
        QPainter painter(&nearest);
        UiDc dc(painter);
        EXPECT_EQ(dc.setStretchMode(XP_STRETCH_COLORONCOLOR), XP_STRETCH_COLORONCOLOR);
        dc.stretchImage(QRect(0, 0, 4, 1), source, QRect(0, 0, 2, 1));
    }
    {
        QPainter painter(&smooth);
        UiDc dc(painter);
        dc.setStretchMode(XP_STRETCH_HALFTONE);
        EXPECT_EQ(dc.setStretchMode(XP_STRETCH_HALFTONE), XP_STRETCH_HALFTONE);
        dc.stretchImage(QRect(0, 0, 4, 1), source, QRect(0, 0, 2, 1));
    }
    // Two source pixels over four: the target centres fall at 0.25, 0.75, 1.25 and 1.75, so the
    // first two take pixel 0 and the last two pixel 1.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(nearest.pixel(x, 0), x < 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x;
    // Inside, the filtered pixels lie strictly between the two.
    for (int x = 1; x <= 2; ++x) {
        const int grey = qRed(smooth.pixel(x, 0));
        EXPECT_GT(grey, 0) << x;
        EXPECT_LT(grey, 255) << x;
        EXPECT_EQ(qGreen(smooth.pixel(x, 0)), grey);
    }
    EXPECT_LT(qRed(smooth.pixel(1, 0)), qRed(smooth.pixel(2, 0)));

    // A source rectangle inside the image; 1:1 copies take it as it is.
    QImage copy = canvas(3, 1, Qt::blue);
    {
        QPainter painter(&copy);
        UiDc dc(painter);
        // Only the white source pixel is copied, to x = 1; the blue on both sides shows that
        // nothing else was touched.
        dc.drawImage(QPoint(1, 0), source, QRect(1, 0, 1, 1));
    }
    EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(copy.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(copy.pixel(2, 0), qRgb(0, 0, 255));

    // Shrunk by five, a target pixel takes the middle one of the five source
    // pixels it covers.
    std::vector<QRgb> ramp;
    for (int x = 0; x < 10; ++x)
        ramp.push_back(qRgb(x * 20, x * 20, x * 20));
    std::vector<uint8_t> rampBytes = rowsOf(ramp);
    const QImage wide = uiImageOfRows(XpPixelRows{rampBytes.data(), 10, 1, 40});
    QImage shrunk = canvas(2, 1, Qt::blue);
    {
        QPainter painter(&shrunk);
        UiDc dc(painter);
        // No stretch mode is set here, so this also fixes what a fresh UiDc does: it picks source
        // pixels and does not blend them.
        dc.stretchImage(QRect(0, 0, 2, 1), wide, QRect(0, 0, 10, 1));
    }
    EXPECT_EQ(shrunk.pixel(0, 0), ramp[2]);
    EXPECT_EQ(shrunk.pixel(1, 0), ramp[7]);
}

TEST(UiDcTest, AFractionalSourceIsSampledUnderEachTargetPixelsCentre)
{
    // Ten distinct columns; the red byte names the column.
    std::vector<QRgb> columns;
    for (int x = 0; x < 10; ++x)
        columns.push_back(qRgb(x * 20, 0, 255 - x * 20));
    std::vector<uint8_t> bytes = rowsOf(columns);
    const QImage source = uiImageOfRows(XpPixelRows{bytes.data(), 10, 1, 40});
    struct Case {
        QRectF source;
        int width;
        std::vector<int> expected;
    };
    // The centre of target pixel x lies at source.x + (x + 0.5) * source.width / width. In the
    // fourth case the step is 20 / 9, which gives 4.44, 6.67 and 8.89, so columns 4, 6 and 8.
    const Case cases[] = {
        {QRectF(0, 0, 10, 1), 2, {2, 7}},               // centres at 2.5 and 7.5
        {QRectF(2.5, 0, 5, 1), 2, {3, 6}},              // 3.75 and 6.25
        {QRectF(0, 0, 8, 1), 2, {1, 5}},                // on the lines 2 and 6: the pixel before
        {QRectF(10.0 / 3, 0, 20.0 / 3, 1), 3, {4, 6, 8}},  // a scrolled third of a shrink by 10 / 3
        {QRectF(1.5, 0, 1.5, 1), 3, {1, 2, 2}},          // enlarged: 1.75, 2.25, 2.75
    };
    for (const Case& c : cases) {
        QImage target = canvas(c.width, 1, Qt::green);
        {
            QPainter painter(&target);
            UiDc dc(painter);
            dc.stretchImage(QRect(0, 0, c.width, 1), source, c.source);
        }
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(qRed(target.pixel(x, 0)), c.expected[size_t(x)] * 20) << c.source.x() << " at " << x;
    }
}

TEST(UiDcTest, ExcludedRectanglesAreLeftUnpainted)
{
    QImage image = canvas(10, 10, Qt::red);
    {
        QPainter painter(&image);
        painter.translate(-2, -2);  // a scrolled view: rectangles are in content coordinates
        UiDc dc(painter);
        EXPECT_EQ(dc.clipBox(), QRect(2, 2, 10, 10));
        dc.excludeClipRect(QRect(4, 4, 3, 3));     // the device's (2, 2) to (4, 4)
        dc.excludeClipRect(QRect(10, 2, 2, 10));   // the device's last two columns
        // The clip box is the bounding box of what is left: the hole in the middle does not change
        // it, the strip at the right edge takes two columns off.
        EXPECT_EQ(dc.clipBox(), QRect(2, 2, 8, 10));
        dc.fillRect(QRect(0, 0, 20, 20), Qt::blue);
    }
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool kept = (x >= 2 && x <= 4 && y >= 2 && y <= 4) || x >= 8;
            EXPECT_EQ(image.pixelColor(x, y), kept ? QColor(Qt::red) : QColor(Qt::blue)) << x << "," << y;
        }
    }
}

TEST(UiDcTest, PatternBrushLinesUpWithTheDevice)
{
    // Diagonal stripes four pixels wide: row r is 0xF0 rotated left by r / 2.
    UiPattern ants{};
    for (int r = 0; r < 8; ++r) {
        const int turn = (r / 2) % 8;
        // The cast drops the bits shifted out at the top and the second term brings them back at
        // the bottom: row 2 has turn 1 and becomes 0xE1.
        ants[r] = static_cast<uint8_t>((0xF0 << turn) | (0xF0 >> (8 - turn)));
    }
    // The second offset is no multiple of eight, so a pattern anchored to content coordinates
    // would come out shifted.
    for (const QPoint& scroll : {QPoint(0, 0), QPoint(3, 5)}) {
        QImage image = canvas(20, 12, Qt::red);
        {
            QPainter painter(&image);
            painter.translate(-scroll);
            UiDc dc(painter);
            dc.setTextColor(Qt::black);
            dc.setBackgroundColor(Qt::white);
            dc.fillPattern(QRect(scroll, QSize(20, 12)), ants);
        }
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 20; ++x) {
                // The highest bit is the leftmost pixel. A set bit takes the background colour and
                // a clear one the text colour: row 0 is 0xF0, four white pixels and then four
                // black.
                const bool one = ants[y % 8] & (0x80 >> (x % 8));
                EXPECT_EQ(image.pixelColor(x, y), one ? QColor(Qt::white) : QColor(Qt::black))
                    << x << "," << y << " scrolled " << scroll.x();
            }
        }
    }
}

} // namespace

} // namespace ui_dc_test
