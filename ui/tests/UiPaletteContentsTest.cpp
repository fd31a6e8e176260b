// What both programs' palettes show: the shaded report list, the rows of a
// development-settings set, and the histogram's channel sets and counts.

#include "ui/UiPaletteContents.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>

#include "framework/BfDevelopmentParameters.h"

namespace ui_palette_contents_test {

namespace {

TEST(UiPaletteContents, ReportListShadesOddRowsAndKeepsItsHeadersWhenCleared)
{
    UiReportList list(nullptr, u"Strings/Information/Column1", u"Strings/Information/Column2");
    list.setRows({{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("2"));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(list.topLevelItem(row)->background(column).color() == QColor(230, 230, 240), row % 2 == 1)
                << row << column;
    list.clearRows();
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(list.columnCount(), 2);
}

TEST(UiPaletteContents, ParameterRowsInTheirOrderWithOrWithoutTheColourNoiseReduction)
{
    BfDevelopmentParameters parameters;
    parameters.GetAdjuster()->userNRChroma = 100;
    const std::vector<BfInformationRow> converter = uiParameterRows(parameters, false);
    const std::vector<BfInformationRow> browser = uiParameterRows(parameters, true);
    ASSERT_EQ(converter.size(), 14u);
    ASSERT_EQ(browser.size(), 15u);
    EXPECT_EQ(browser[8].key, XpString(u"Commands/16"));
    EXPECT_EQ(browser[9].key, XpString(u"Commands/33"));
    EXPECT_EQ(browser[9].value, XpString(u"100"));
    EXPECT_EQ(browser[10].key, XpString(u"Commands/17"));
    EXPECT_EQ(converter[9].key, XpString(u"Commands/17"));
    EXPECT_EQ(converter.back().key, XpString(u"Commands/22"));
}

// The sketch of a set whose curves are the identity but for those given,
// which pass through (0.5, 0.875).
QImage sketchOf(std::initializer_list<int32_t> raised, const QRect& sketch)
{
    XpDevelopmentParameters parameters;
    for (const int32_t curve : raised)
        parameters.GetToneCurve(curve)->InsertControlPoint({0.5, 0.875});
    QImage picture(sketch.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    uiDrawToneCurves(painter, sketch, parameters);
    return picture;
}

TEST(UiPaletteContents, EachCurveWithItsPenAndRedLast)
{
    const QRect sketch(0, 0, 101, 101);
    const QPoint raisedPoint = uiSketchPoint(sketch, QPointF(0.5, 0.875));
    EXPECT_EQ(raisedPoint, QPoint(50, 12));
    const QColor pens[4] = {QColor(255, 0, 0), QColor(191, 255, 191), QColor(191, 191, 255), QColor(191, 191, 191)};
    for (int32_t curve = 0; curve < 4; ++curve) {
        const QImage picture = sketchOf({curve}, sketch);
        EXPECT_EQ(picture.pixelColor(raisedPoint), pens[curve]) << curve;
        // The others stay on the diagonal, red in front of them.
        EXPECT_EQ(picture.pixelColor(uiSketchPoint(sketch, QPointF(0.5, 0.5))), curve == 0 ? pens[1] : pens[0])
            << curve;
    }
    // All four through the same point: red, drawn last, covers them.
    EXPECT_EQ(sketchOf({0, 1, 2, 3}, sketch).pixelColor(raisedPoint), pens[0]);
    // The level lines from the left edge and to the right edge.
    const QImage identity = sketchOf({}, sketch);
    EXPECT_EQ(identity.pixelColor(0, 100), pens[0]);
    EXPECT_EQ(identity.pixelColor(100, 0), pens[0]);
}

TEST(UiPaletteContents, ChannelSetsAndThePicturesCounts)
{
    QComboBox combo;
    EXPECT_EQ(uiChosenChannels(combo), 0);
    uiFillChannelSets(combo);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(uiChosenChannels(combo), 15);
    combo.setCurrentIndex(2);
    EXPECT_EQ(uiChosenChannels(combo), 8);

    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    picture.setPixel(0, 0, qRgb(10, 20, 30));
    XpHistogram counts[4];
    uiHistogramsOf(picture, counts);
    EXPECT_EQ(counts[0][255], 7u);
    EXPECT_EQ(counts[0][10], 1u);
    EXPECT_EQ(counts[1][0], 7u);
    EXPECT_EQ(counts[2][30], 1u);
    // Luminance 0.299 R + 0.587 G + 0.114 B, rounded.
    EXPECT_EQ(counts[3][76], 7u);
    EXPECT_EQ(counts[3][18], 1u);
    uiHistogramsOf(QImage(), counts);
    EXPECT_EQ(counts[0].Sum(0, 256), 0u);
}

} // namespace

} // namespace ui_palette_contents_test
