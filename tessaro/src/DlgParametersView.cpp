/*
 * A read-only dialog that lists development parameters as rows of name and value and draws their
 * tone curves over a histogram picture beside the list. setParameters must come before the dialog
 * is set up, as onInitDialog fills the list once from the stored copy. onInitDialog then replaces
 * the placeholder widget with an empty layout cell and keeps its rectangle, where paintEvent draws
 * the picture and, through drawCurve, the curves. While that rectangle is empty, only the dialog's
 * face is painted.
 */
#include "tessaro/DlgParametersView.h"

#include <algorithm>
#include <functional>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "framework/BfApplicationServices.h"
#include "framework/BfPixmapCache.h"
#include "tessaro/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

// One row of the table: the key of the setting's name and its value text.
struct Row {
    const char16_t* key;
    XpString (*value)(const BfDevelopmentParameters& parameters);
};

// The rows appear in this order, which isn't that of the key numbers. An entry fewer than
// kRowCount would still compile and leave a null function pointer for fillList to call.
const Row kRows[DlgParametersView::kRowCount] = {
    {u"Commands/6", [](const BfDevelopmentParameters& p) { return p.whiteBalancePresetName(); }},
    {u"Commands/7", [](const BfDevelopmentParameters& p) { return p.FormatTemperatureAdjust(); }},
    {u"Commands/8", [](const BfDevelopmentParameters& p) { return p.FormatColorRendering(); }},
    {u"Commands/11", [](const BfDevelopmentParameters& p) { return p.FormatExposure(); }},
    {u"Commands/12", [](const BfDevelopmentParameters& p) { return p.FormatApConGain(); }},
    {u"Commands/13", [](const BfDevelopmentParameters& p) { return p.FormatOverShoot(); }},
    {u"Commands/14", [](const BfDevelopmentParameters& p) { return p.FormatUnderShoot(); }},
    {u"Commands/15", [](const BfDevelopmentParameters& p) { return p.FormatThreshold(); }},
    {u"Commands/16", [](const BfDevelopmentParameters& p) { return p.FormatNrGain(); }},
    {u"Commands/17", [](const BfDevelopmentParameters& p) { return p.FormatNrEdge(); }},
    {u"Commands/10", [](const BfDevelopmentParameters& p) { return p.FormatContrast(); }},
    {u"Commands/18", [](const BfDevelopmentParameters& p) { return p.FormatHue(); }},
    {u"Commands/9", [](const BfDevelopmentParameters& p) { return p.FormatSaturation(); }},
    {u"Commands/22", [](const BfDevelopmentParameters& p) { return p.specialEffectName(); }},
};

// Space around a cell's text.
constexpr int32_t kCellPadding = 16;
// The window's frame and the space between the list and the sketch.
constexpr int32_t kDecorationAllowance = 40;

} // namespace

DlgParametersView::DlgParametersView(QWidget* parent) : UiDialog(parent)
{
    setWindowTitle(uiText(u"Strings/ParametersView/Title"));
    auto* nameLabel = new QLabel(uiText(u"Strings/ParametersView/Name"), this);
    m_name = new QLineEdit(this);
    uiSetId(m_name, kIdName);
    m_name->setReadOnly(true);
    nameLabel->setBuddy(m_name);

    m_list = new QTreeWidget(this);
    uiSetId(m_list, kIdList);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list does without scroll bars because fillList makes it high enough for its rows and,
    // where the screen allows, wide enough for the widest text.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setColumnCount(2);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSectionsMovable(false);
    // fillList sets both column widths itself; a stretched last section would override the second.
    m_list->header()->setStretchLastSection(false);

    // The sketch's place; it makes way for the drawing when the dialog is
    // set up.
    auto* sketch = new QWidget(this);
    uiSetId(sketch, kIdSketch);
    sketch->setFixedSize(kSketchSize, kSketchSize);

    auto* ok = new QPushButton(uiText(u"Strings/Button/OK"), this);
    uiSetId(ok, uiIdOk);
    ok->setDefault(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    auto* grid = new QGridLayout;
    grid->addWidget(m_list, 0, 0);
    grid->addWidget(sketch, 0, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    // onInitDialog fetches this grid as item 1 of the layout with an unchecked cast, so it has to
    // stay the second one added.
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The window follows the size its layout asks for, so the list size that fillList sets later
    // also resizes the dialog, and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

DlgParametersView::~DlgParametersView() = default;

void DlgParametersView::setParameters(const XpDevelopmentParameters& parameters)
{
    m_parameters = parameters;
}

// Maps a curve point in the unit square, with y pointing up, to a pixel of the sketch, with y
// pointing down. The factor is the size less 1 so that 1.0 meets the last pixel: in a sketch 256
// wide that starts at 10, x = 1.0 gives 265 and x = 0.5 gives 10 + 127 = 137.
QPoint DlgParametersView::sketchPoint(const QRect& sketch, const QPointF& point)
{
    return QPoint(sketch.left() + static_cast<int>((sketch.width() - 1) * point.x()),
                  sketch.top() + static_cast<int>((sketch.height() - 1) * (1.0 - point.y())));
}

void DlgParametersView::onInitDialog()
{
    m_name->setText(uiToQString(m_parameters.GetName()));
    // With the cursor at the start, a name longer than the field shows its beginning.
    m_name->setCursorPosition(0);
    // The list needs its final size before the layout is activated below, because its width
    // decides where the sketch lies.
    fillList();

    if (QWidget* placeholder = control(kIdSketch)) {
        // The layout has to run now: the placeholder's geometry is read next, and the widget is
        // deleted right after.
        layout()->activate();
        m_sketchRect = placeholder->geometry();
        // The placeholder's cell keeps its size.
        auto* grid = static_cast<QGridLayout*>(layout()->itemAt(1)->layout());
        grid->removeWidget(placeholder);
        delete placeholder;
        grid->addItem(new QSpacerItem(m_sketchRect.width(), m_sketchRect.height(), QSizePolicy::Fixed,
                                      QSizePolicy::Fixed),
                      0, 1, 1, 1, Qt::AlignTop);
        // paintEvent tests for a null image, so the curves don't depend on this picture.
        if (m_histogram.create(m_sketchRect.width(), m_sketchRect.height()) == XP_OK)
            m_histogram.draw();
    }
    if (QWidget* ok = control(uiIdOk))
        ok->setFocus();
}

void DlgParametersView::fillList()
{
    // Text and base colour are fixed because the odd rows get a fixed colour too; a light text
    // from a dark palette could be unreadable on it.
    QPalette colours = m_list->palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    m_list->setPalette(colours);
    m_list->setHeaderLabels({uiText(u"Strings/ParametersView/Column1"), uiText(u"Strings/ParametersView/Column2")});

    // Clearing first keeps a second fill from doubling the rows.
    m_list->clear();
    const QFontMetrics metrics(m_list->font());
    int32_t widest = 0;
    for (int32_t row = 0; row < kRowCount; ++row) {
        const QString name = uiText(kRows[row].key);
        const QString value = uiToQString(kRows[row].value(m_parameters));
        auto* item = new QTreeWidgetItem(m_list, {name, value});
        item->setToolTip(0, name);
        item->setToolTip(1, value);
        if (row % 2 != 0) {
            item->setBackground(0, QColor(kOddRowColor));
            item->setBackground(1, QColor(kOddRowColor));
        }
        widest = std::max({widest, metrics.horizontalAdvance(name), metrics.horizontalAdvance(value)});
    }
    // The headings are measured as well, since a translated heading can be wider than the texts
    // below it.
    for (int32_t column = 0; column < 2; ++column)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->headerItem()->text(column)));

    // Each column takes half the list's width; the list is wide enough for
    // the widest text in either half and high enough for every row. On a
    // screen too narrow for that (large fonts) the dialog keeps to the
    // screen, and a cut text shows whole as its tip.
    const int32_t frame = 2 * m_list->frameWidth();
    int32_t column = widest + kCellPadding;
    if (const QScreen* shown = screen()) {
        const QMargins margins = layout()->contentsMargins();
        const int32_t room = shown->availableGeometry().width() - kSketchSize - margins.left() - margins.right() -
                             kDecorationAllowance - frame;
        // With a widest text of 180 the column wants 196; a room of 300 cuts it to 150. Half of
        // kSketchSize is the lower limit, even if the list then needs more than the room there is.
        column = std::max<int32_t>(std::min(column, room / 2), kSketchSize / 2);
    }
    m_list->setFixedWidth(2 * column + frame);
    // The rows have uniform heights, so the first one's height stands for all.
    const int32_t rows = m_list->sizeHintForRow(0) * kRowCount;
    // The list is at least as high as the sketch beside it.
    m_list->setFixedHeight(std::max<int32_t>(kSketchSize, m_list->header()->sizeHint().height() + rows + frame));
    m_list->setColumnWidth(0, column);
    m_list->setColumnWidth(1, column);
}

void DlgParametersView::drawCurve(QPainter& painter, int32_t curve) const
{
    const XpToneCurve* toneCurve = m_parameters.GetToneCurve(curve);
    if (!toneCurve)
        return;
    const std::vector<XpSerialize::Point> chain = toneCurve->GetBezierPoints();
    if (chain.empty())
        return;
    std::vector<QPoint> points;
    points.reserve(chain.size());
    for (const XpSerialize::Point& point : chain)
        points.push_back(sketchPoint(m_sketchRect, QPointF(point.x, point.y)));

    QPainterPath path;
    // A level line joins the left edge to the first point, and another joins the last point to the
    // right edge, so a curve that covers only part of the range still crosses the whole sketch.
    path.moveTo(m_sketchRect.left(), points.front().y());
    path.lineTo(points.front());
    // After the start point the chain is read in groups of two control points and an end point.
    // Seven points give segments at i = 1 and i = 4; the bound on i + 2 drops an incomplete last
    // group, and a single point leaves just the level lines.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    path.lineTo(m_sketchRect.left() + m_sketchRect.width() - 1, points.back().y());

    // The curve's number is also the index of its colour, so kCurveColors must follow the
    // numbering of the curves.
    QPen pen{QColor(kCurveColors[size_t(curve)])};
    pen.setWidth(kCurvePenWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void DlgParametersView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The face everywhere but the sketch.
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(m_sketchRect)));
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.restore();
    if (m_sketchRect.isEmpty())
        return;

    painter.setClipRect(m_sketchRect);
    // This local variable holds a share of the pixmap until the drawing is done, as the image is
    // made from its raw pointer.
    const XpSharedPtr<BfPixmapCache> background = m_histogram.pixmap();
    const QImage image = paletteImageOf(background.get());
    if (!image.isNull())
        painter.drawImage(m_sketchRect.topLeft(), image, image.rect());
    // The loop runs from luminance down to red, so where curves cross, the one with the lower
    // number lies on top.
    for (int32_t curve = XpDevelopmentParameters::kCurveLuminance; curve >= XpDevelopmentParameters::kCurveRed; --curve)
        drawCurve(painter, curve);
}
