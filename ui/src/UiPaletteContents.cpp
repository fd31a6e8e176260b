/*
 * Turns development settings and pictures into what the palettes show: a two-column list of labels
 * and values, a sketch of tone curves, a choice of channels and histograms. Parameter rows come
 * from one static table whose order is the order shown, and uiParameterRows formats them as the
 * rows that UiReportList::setRows takes. Curve points pass through uiSketchPoint, which maps unit
 * coordinates to pixels. A pixmap becomes a QImage, the form that uiHistogramsOf counts.
 */
#include "ui/UiPaletteContents.h"

#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

#include "framework/BfApplicationServices.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfPixmap.h"
#include "imaging/XpPixmap.h"
#include "ui/UiDc.h"
#include "ui/UiString.h"

UiReportList::UiReportList(QWidget* parent, const XpString& column1Key, const XpString& column2Key)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(2);
    setHeaderLabels({uiText(column1Key), uiText(column2Key)});
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    QPalette colours = palette();
    // Both colours are fixed, so the text stays black on white whatever palette the widget
    // inherits.
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

// Replaces the whole list. Each item is created with the tree as parent, so the tree owns it and
// the next clear() deletes it; pointers to items must not be kept across calls.
void UiReportList::setRows(const std::vector<BfInformationRow>& rows)
{
    clear();
    int32_t index = 0;
    for (const BfInformationRow& row : rows) {
        // One line each: a name's line break shows as a symbol.
        const QString label = uiVisibleText(uiToQString(row.label));
        const QString value = uiVisibleText(uiToQString(row.value));
        auto* item = new QTreeWidgetItem(this, {label, value});
        // A cut text shows whole as its tip.
        item->setToolTip(0, label);
        item->setToolTip(1, value);
        // Counting from 0, this shades the second, fourth and later even lines.
        if (index % 2 != 0) {
            item->setBackground(0, QColor(kOddRowColor));
            item->setBackground(1, QColor(kOddRowColor));
        }
        ++index;
    }
}

// Measures the labels present now, so it belongs after setRows. With least 100, a content width of
// 120 gives 128, while 80 gives 100.
int32_t UiReportList::fitLabelColumn(int32_t least)
{
    resizeColumnToContents(0);
    const int32_t width = std::max(least, columnWidth(0) + 8);
    setColumnWidth(0, width);
    return width;
}

namespace {

struct ParameterRow {
    const char16_t* key;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    XpString (*value)(const BfDevelopmentParameters& parameters);
};

const ParameterRow kParameterRows[] = {
    {u"Commands/6", [](const BfDevelopmentParameters& p) { return p.whiteBalancePresetName(); }},
    {u"Commands/7", [](const BfDevelopmentParameters& p) { return p.FormatTemperatureAdjust(); }},
    {u"Commands/8", [](const BfDevelopmentParameters& p) { return p.FormatColorRendering(); }},
    {u"Commands/11", [](const BfDevelopmentParameters& p) { return p.FormatExposure(); }},
    {u"Commands/12", [](const BfDevelopmentParameters& p) { return p.FormatApConGain(); }},
    {u"Commands/13", [](const BfDevelopmentParameters& p) { return p.FormatOverShoot(); }},
    {u"Commands/14", [](const BfDevelopmentParameters& p) { return p.FormatUnderShoot(); }},
    {u"Commands/15", [](const BfDevelopmentParameters& p) { return p.FormatThreshold(); }},
    {u"Commands/16", [](const BfDevelopmentParameters& p) { return p.FormatNrGain(); }},
    {u"Commands/33", [](const BfDevelopmentParameters& p) { return p.FormatNrChroma(); }},
    {u"Commands/17", [](const BfDevelopmentParameters& p) { return p.FormatNrEdge(); }},
    {u"Commands/10", [](const BfDevelopmentParameters& p) { return p.FormatContrast(); }},
    {u"Commands/18", [](const BfDevelopmentParameters& p) { return p.FormatHue(); }},
    {u"Commands/9", [](const BfDevelopmentParameters& p) { return p.FormatSaturation(); }},
    {u"Commands/22", [](const BfDevelopmentParameters& p) { return p.specialEffectName(); }},
};
// Zero-based position of the Commands/33 entry in kParameterRows. It must follow when rows are
// added, removed or moved ahead of that entry, or uiParameterRows leaves out the wrong one.
constexpr int32_t kNrChromaRow = 9;

void drawCurve(QPainter& painter, const QRect& sketch, const XpDevelopmentParameters& parameters, int32_t curve)
{
    const XpToneCurve* toneCurve = parameters.GetToneCurve(curve);
    if (!toneCurve)
        return;
    const std::vector<XpSerialize::Point> chain = toneCurve->GetBezierPoints();
    if (chain.empty())
        return;
    std::vector<QPoint> points;
    points.reserve(chain.size());
    for (const XpSerialize::Point& point : chain)
        points.push_back(uiSketchPoint(sketch, QPointF(point.x, point.y)));

    QPainterPath path;
    // A flat line leads from the left edge to the first point, and another from the last point's
    // height to the right edge, so the curve spans the sketch even if its points don't.
    path.moveTo(sketch.left(), points.front().y());
    path.lineTo(points.front());
    // After the start point, each segment takes two control points and an end point: 7 points give
    // segments at i = 1 and 4. Writing i + 2 < size avoids an unsigned underflow for short chains
    // and skips an incomplete last group.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    path.lineTo(sketch.left() + sketch.width() - 1, points.back().y());

    QPen pen{QColor(kUiCurveColors[size_t(curve)])};
    pen.setWidth(kUiCurvePenWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

std::vector<BfInformationRow> uiParameterRows(const BfDevelopmentParameters& parameters, bool withNrChroma)
{
    std::vector<BfInformationRow> rows;
    int32_t index = 0;
    for (const ParameterRow& row : kParameterRows) {
        // The index advances for the skipped row too, so it keeps matching the table position.
        if (index++ == kNrChromaRow && !withNrChroma)
            continue;
        rows.emplace_back(bfGetString(row.key), row.value(parameters), row.key);
    }
    return rows;
}

// Maps 0..1 to the first and last pixel, hence the minus 1, and turns y over because pixels count
// downwards. In a sketch at 0,0 of 101 by 101, the point (0.25, 0) lands on (25, 100).
QPoint uiSketchPoint(const QRect& sketch, const QPointF& point)
{
    return QPoint(sketch.left() + static_cast<int>((sketch.width() - 1) * point.x()),
                  sketch.top() + static_cast<int>((sketch.height() - 1) * (1.0 - point.y())));
}

void uiDrawToneCurves(QPainter& painter, const QRect& sketch, const XpDevelopmentParameters& parameters)
{
    if (sketch.isEmpty())
        return;
    painter.save();
    painter.setClipRect(sketch);
    // Runs from luminance down to red, so where curves cross, the red one is painted last and lies
    // on top.
    for (int32_t curve = XpDevelopmentParameters::kCurveLuminance; curve >= XpDevelopmentParameters::kCurveRed; --curve)
        drawCurve(painter, sketch, parameters, curve);
    painter.restore();
}

// Gives a null image for a missing pixmap, missing pixels or a plane that isn't 32 bits deep;
// uiHistogramsOf accepts that as empty.
QImage uiImageOfPixmap(const BfPixmap* pixmap)
{
    XpPixmapBase* pixels = pixmap ? pixmap->pixels() : nullptr;
    const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
    if (!plane || plane->GetBitsPerPixel() != 32)
        return QImage();
    return uiImageOfRows(
        XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), int32_t(plane->GetStride())});
}

void uiFillChannelSets(QComboBox& combo)
{
    combo.clear();
    // The mask travels as item data, where uiChosenChannels reads it back, so the order of the
    // sets can change freely.
    for (const UiChannelSet& set : kUiChannelSets)
        combo.addItem(uiText(set.key), set.mask);
    combo.setCurrentIndex(0);
}

int32_t uiChosenChannels(const QComboBox& combo)
{
    const int index = combo.currentIndex();
    // A combo without a selection has index -1 and yields the mask 0.
    return index < 0 ? 0 : combo.itemData(index).toInt();
}

void uiHistogramsOf(const QImage& picture, XpHistogram (&counts)[4])
{
    // Cleared before the null check, so a null picture leaves zero counts instead of old ones.
    for (XpHistogram& histogram : counts)
        histogram.Clear();
    if (picture.isNull())
        return;
    // This format stores each pixel as one QRgb, which the cast of the scan line below relies on.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int r = qRed(row[x]);
            const int g = qGreen(row[x]);
            const int b = qBlue(row[x]);
            ++counts[0][size_t(r)];
            ++counts[1][size_t(g)];
            ++counts[2][size_t(b)];
            // The weights add up to 1000 and the 500 rounds to nearest: pure red (255, 0, 0) gives
            // 76745 / 1000 = 76.
            ++counts[3][size_t(std::min(255, (299 * r + 587 * g + 114 * b + 500) / 1000))];
        }
    }
}
