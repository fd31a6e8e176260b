/*
 * Shows one parameter set read-only: its name, a two-column list of values, and a sketch of the
 * tone curves over a histogram. setParameters() must come before the dialog runs, since
 * onInitDialog() fills the controls from that copy. fillList() sizes the list first, because its
 * width decides where the sketch lies. The sketch's place is then recorded in m_sketchRect, and
 * paintEvent() draws there directly.
 */
#include "tessaro/dialogs/DlgParametersView.h"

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
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"

namespace {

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

    m_list = new UiReportList(this, u"Strings/ParametersView/Column1", u"Strings/ParametersView/Column2");
    uiSetId(m_list, kIdList);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // No scroll bars: fillList() makes the list large enough for its rows instead.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setColumnCount(2);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSectionsMovable(false);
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
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Ties the window to its size hint, so it follows the sizes set in fillList() and the user
    // cannot resize it. The sketch rectangle, recorded once, relies on that.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

DlgParametersView::~DlgParametersView() = default;

void DlgParametersView::setParameters(const XpDevelopmentParameters& parameters)
{
    m_parameters = parameters;
}

QPoint DlgParametersView::sketchPoint(const QRect& sketch, const QPointF& point)
{
    return uiSketchPoint(sketch, point);
}

void DlgParametersView::onInitDialog()
{
    m_name->setText(uiToQString(m_parameters.GetName()));
    // A name too long for the field shows its beginning rather than its end.
    m_name->setCursorPosition(0);
    fillList();

    if (QWidget* placeholder = control(kIdSketch)) {
        // Forces the layout to be worked out now; the placeholder's geometry would otherwise not
        // yet reflect the list's new size.
        layout()->activate();
        m_sketchRect = placeholder->geometry();
        // The placeholder's cell keeps its size.
        auto* grid = static_cast<QGridLayout*>(layout()->itemAt(1)->layout());
        // The cast relies on the grid being the second item the constructor adds to the outer
        // layout. Adding a row above it means changing the index 1.
        grid->removeWidget(placeholder);
        delete placeholder;
        // Without the spacer the column would collapse and the dialog would shrink over the
        // sketch.
        grid->addItem(new QSpacerItem(m_sketchRect.width(), m_sketchRect.height(), QSizePolicy::Fixed,
                                      QSizePolicy::Fixed),
                      0, 1, 1, 1, Qt::AlignTop);
        // If the histogram cannot be created, the dialog still opens and paintEvent() still draws
        // the curves.
        if (m_histogram.create(m_sketchRect.width(), m_sketchRect.height()) == XP_OK)
            m_histogram.draw();
    }
    if (QWidget* ok = control(uiIdOk))
        ok->setFocus();
}

void DlgParametersView::fillList()
{
    const std::vector<BfInformationRow> shown = uiParameterRows(m_parameters, false);
    static_cast<UiReportList*>(m_list)->setRows(shown);
    const QFontMetrics metrics(m_list->font());
    int32_t widest = 0;
    // One maximum over labels, values and headers, because both columns get the same width.
    for (const BfInformationRow& row : shown)
        widest = std::max({widest, metrics.horizontalAdvance(uiToQString(row.label)),
                           metrics.horizontalAdvance(uiToQString(row.value))});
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
        // The screen width left for the list once the sketch, margins, decoration and list frame
        // are taken off.
        const int32_t room = shown->availableGeometry().width() - kSketchSize - margins.left() - margins.right() -
                             kDecorationAllowance - frame;
        // A widest text of 150 asks for 166. With a room of 300 the column is cut to 150, unless
        // kSketchSize / 2 is larger: that lower limit wins even over the screen.
        column = std::max<int32_t>(std::min(column, room / 2), kSketchSize / 2);
    }
    m_list->setFixedWidth(2 * column + frame);
    // The first row's height stands for all of them, which uniform row heights allow.
    const int32_t rows = m_list->sizeHintForRow(0) * kRowCount;
    // The list is at least as high as the sketch beside it.
    m_list->setFixedHeight(std::max<int32_t>(kSketchSize, m_list->header()->sizeHint().height() + rows + frame));
    m_list->setColumnWidth(0, column);
    m_list->setColumnWidth(1, column);
}

void DlgParametersView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The face everywhere but the sketch.
    painter.save();
    // Leaving the sketch out of the fill keeps the face colour from being painted beneath it. The
    // restore below lifts this clip before the sketch sets its own.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(m_sketchRect)));
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.restore();
    // Empty until onInitDialog() has recorded the place.
    if (m_sketchRect.isEmpty())
        return;

    painter.setClipRect(m_sketchRect);
    // Holds a reference for the rest of the method, since the image is made from the bare pointer.
    const XpSharedPtr<BfPixmapCache> background = m_histogram.pixmap();
    const QImage image = uiImageOfPixmap(background.get());
    if (!image.isNull())
        painter.drawImage(m_sketchRect.topLeft(), image, image.rect());
    // Comes last so that the curves lie over the histogram, and runs even when there is no image.
    uiDrawToneCurves(painter, m_sketchRect, m_parameters);
}
