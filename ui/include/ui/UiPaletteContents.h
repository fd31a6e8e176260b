#pragma once
// What the two programs' information, histogram and development-settings
// palettes show, drawn one way for both; each program's palette holds these
// in a window of its own kind.
//
// - UiReportList: a two-column list (label, value), black on white, whose
//   rows 1, 3, 5, ... are shaded RGB(230, 230, 240).
// - The development-settings rows: the setting named by the text of its
//   command key and its value as the palettes write it (exposure
//   "+0.50EV", noise reductions 0..100), in the table's order; the
//   colour noise reduction ("Commands/33") after the noise reduction when
//   asked for.
// - The tone-curve sketch: on a white surface with its grid, the curves
//   luminance, blue, green and red in that order, two pixels wide, in
//   (191, 191, 191), (191, 191, 255), (191, 255, 191) and pure red, red
//   last so that it stays in front. Each point (x, y) of a curve's Bezier
//   chain (0..1) lands on (left + [(width - 1) x], top + [(height - 1)(1 -
//   y)]), [] cutting the fraction; a level line joins the left edge to the
//   first point and the last point to the right edge.
// - The histogram's channel sets ("All" 15, "RGB" 7, "Y" 8: bit i shows
//   channel i, red, green, blue, luminance) and the counts of a picture's
//   channels.
//
// User-interface thread.

#include <array>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTreeWidget>

#include "framework/BfInformationRows.h"
#include "imaging/XpHistogram.h"

class BfDevelopmentParameters;
class BfPixmap;
class QComboBox;
class QPainter;
class XpDevelopmentParameters;

class UiReportList : public QTreeWidget {
public:
    static constexpr QRgb kOddRowColor = 0xFFE6E6F0;

    // The two columns' headers are the texts of the keys.
    UiReportList(QWidget* parent, const XpString& column1Key, const XpString& column2Key);

    // Every row replaced by these, in their order.
    void setRows(const std::vector<BfInformationRow>& rows);
    void clearRows() { setRows({}); }
    // The label column made as wide as its longest label, never narrower
    // than least: labels are never cut. Answers the column's width.
    int32_t fitLabelColumn(int32_t least);
};

// The table of a development-settings set: fourteen rows, fifteen with the
// colour noise reduction.
std::vector<BfInformationRow> uiParameterRows(const BfDevelopmentParameters& parameters, bool withNrChroma);

// The pens of curves 0 (red) to 3 (luminance).
inline constexpr std::array<QRgb, 4> kUiCurveColors = {0xFFFF0000, 0xFFBFFFBF, 0xFFBFBFFF, 0xFFBFBFBF};
inline constexpr int32_t kUiCurvePenWidth = 2;

// A curve point (0..1) in the sketch rectangle.
QPoint uiSketchPoint(const QRect& sketch, const QPointF& point);
// The four curves of the set over the sketch rectangle, red last.
void uiDrawToneCurves(QPainter& painter, const QRect& sketch, const XpDevelopmentParameters& parameters);

// The 32-bit pixels of a framework pixmap as an image over the same memory;
// null when there is nothing to draw. The pixmap must stay while the image
// is in use.
QImage uiImageOfPixmap(const BfPixmap* pixmap);

struct UiChannelSet {
    const char16_t* key;
    int32_t mask;
};
inline constexpr std::array<UiChannelSet, 3> kUiChannelSets = {
    UiChannelSet{u"Strings/Histogram/ColorType/All", 15}, UiChannelSet{u"Strings/Histogram/ColorType/RGB", 7},
    UiChannelSet{u"Strings/Histogram/ColorType/Y", 8}};

// The three sets, their masks as item data; the first selected.
void uiFillChannelSets(QComboBox& combo);
// The mask of the combo's choice; 0 without one.
int32_t uiChosenChannels(const QComboBox& combo);

// The counts of red, green, blue and luminance (0.299 R + 0.587 G + 0.114
// B) of every pixel of the picture.
void uiHistogramsOf(const QImage& picture, XpHistogram (&counts)[4]);
