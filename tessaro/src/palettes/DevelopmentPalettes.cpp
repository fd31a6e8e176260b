/*
 * Builds the palettes that edit a view's development settings, each a caption strip over rows of
 * sliders, value boxes, radio buttons or a combo box. The common base keeps slider and box pairs
 * whose integer position is the link between screen and view: a getter brings it in, a setter
 * sends it out, and two conversions turn it into text and back. Constructors create the rows, then
 * initDialogBar sets the ranges, and only after that can values be read from the view. User input
 * goes to the view through pushValue, commitValue or a choice handler, while refreshFromView
 * carries the view's state back.
 */
#include "tessaro/palettes/DevelopmentPalettes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/controls/NonFocusSliderCtrl.h"
#include "tessaro/controls/PixmapButton.h"
#include "ui/UiCmdUI.h"
#include "ui/UiNumberText.h"
#include "ui/UiString.h"

namespace {

// The template: a caption strip, then rows from the left and right margins.
constexpr int32_t kWidth = DevelopmentPaletteBar::kPaletteWidth;
constexpr int32_t kMargin = 8;
constexpr int32_t kCaptionHeight = 24;
// Six pixels below the caption strip, so the first row starts at 30.
constexpr int32_t kFirstRow = kCaptionHeight + 6;
constexpr int32_t kRowHeight = 20;
constexpr int32_t kBoxWidth = 56;
constexpr int32_t kStepSize = 20;
constexpr int32_t kSliderHeight = 26;
// A slider block: the label row, then the slider row.
constexpr int32_t kSliderRowOffset = 22;
// 22 + 26 + 4 = 52 pixels, so stacked sliders start at 30, 82, 134 and so on.
constexpr int32_t kBlockHeight = kSliderRowOffset + kSliderHeight + 4;
constexpr int32_t kResetWidth = 72;
constexpr int32_t kResetHeight = 24;

// One 300th of an EV, and the guard that keeps a value just below a
// hundredth from being shown one hundredth lower.
constexpr double kExposureStep = 0.0033333333333333335;
constexpr double kExposureGuard = 0.0001;

// Passed to setKLV as its last argument to tell what caused the change: the choice as a whole, the
// shoulder slider or the ankle slider.
constexpr uint32_t kKLVCommand = 10037;
constexpr uint32_t kKLVShoulderCommand = 10031;
constexpr uint32_t kKLVAnkleCommand = 10032;

XpString formatted(const char16_t* format, int32_t value)
{
    XpString text;
    text.Format(format, value);
    return text;
}

} // namespace

// --- DevelopmentPaletteBar ---------------------------------------------------

DevelopmentPaletteBar::DevelopmentPaletteBar(QWidget* owner, uint32_t controlId, BfViewDevelopment* view,
                                             const XpString& titleKey)
    : ChildPaletteBar(owner, controlId), m_view(view)
{
    setWindowTitle(uiText(titleKey));
    // Only the caption strip for now; finishLayout sets the full height once the rows are in
    // place.
    resize(kWidth, kCaptionHeight);
}

DevelopmentPaletteBar::~DevelopmentPaletteBar() = default;

// Has to run after the derived constructor has added its rows, since it walks m_sliders. Derived
// versions call it before they refresh: a QSlider starts out with the range 0 to 99, in which a
// negative position has no place.
bool DevelopmentPaletteBar::initDialogBar()
{
    if (!ChildPaletteBar::initDialogBar())
        return false;
    // The caption button takes the size of its 12-pixel images.
    if (PixmapButton* caption = captionButton())
        caption->move(6, 6);
    for (SliderBox& pair : m_sliders) {
        pair.slider->setRange(pair.minimum, pair.maximum);
        pair.slider->setPageStep(pair.page);
        limitBox(pair);
    }
    connectControls();
    return true;
}

// The texts at the low end, at 0 or the point of the range nearest to it, and at the high end. For
// -100 to 100 as integers these are the texts of -100, 0 and 100. The inner max keeps std::clamp
// defined if the maximum lies below the minimum.
std::array<XpString, 3> DevelopmentPaletteBar::rangeTexts(const SliderBox& pair)
{
    return {textOfPosition(pair.kind, pair.minimum),
            textOfPosition(pair.kind, std::clamp(0, pair.minimum, std::max(pair.minimum, pair.maximum))),
            textOfPosition(pair.kind, pair.maximum)};
}

// A boxLimit of 0 or less leaves the box's own length limit alone. A limit can grow here but does
// not fall below boxLimit: with a limit of 4, "-100" fits, and a sign of two characters raises it
// to 5.
void DevelopmentPaletteBar::limitBox(SliderBox& pair)
{
    if (pair.boxLimit <= 0)
        return;
    // The template's limit, or the longest text of the range where the
    // user's language writes one longer (a sign of two characters).
    int32_t limit = pair.boxLimit;
    for (const XpString& text : rangeTexts(pair))
        limit = std::max(limit, text.GetLength());
    // Setting a box's limit sets its text anew.
    if (pair.box->maxLength() != limit)
        pair.box->setMaxLength(limit);
}

// Takes the range from the pair because addSlider calls it before the slider exists. With a widest
// text of 60 pixels and 10 around it the box becomes 72 wide; with 40 and 10 the sum is 52 and
// kBoxWidth wins.
int32_t DevelopmentPaletteBar::valueBoxWidth(const DevelopmentEditBox& box, const SliderBox& pair)
{
    // The widest of the texts the range shows: its ends and its middle.
    const QFontMetrics metrics = box.fontMetrics();
    int32_t widest = 0;
    for (const XpString& text : rangeTexts(pair))
        widest = std::max(widest, int32_t(metrics.horizontalAdvance(uiToQString(text))));
    // What the box puts around its text (frame and margins): its size hint
    // is that around seventeen "x".
    const int32_t around = box.sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    // One pixel more for the text cursor, which the box keeps room for.
    return std::max(kBoxWidth, widest + std::max(around, 0) + 2);
}

// Adds one block, label and value box above, minus button, slider and plus button below, and
// returns the y at which the next block starts. The widgets are children of the palette, which
// deletes them. The ids need to be unique within one palette only, as lookups start from this
// widget.
int32_t DevelopmentPaletteBar::addSlider(int32_t y, const XpString& label, const SliderBox& pair, uint32_t sliderId,
                                         uint32_t boxId, uint32_t upId, uint32_t downId)
{
    // The caller's pair describes range and access; this copy also receives the two widgets and is
    // what m_sliders keeps.
    SliderBox added = pair;
    auto* text = new QLabel(uiToQString(label), this);
    added.box = new DevelopmentEditBox(this);
    uiSetId(added.box, boxId);
    added.box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box is measured first, since the label gets the width it leaves over.
    const int32_t boxWidth = valueBoxWidth(*added.box, pair);
    text->setGeometry(kMargin, y, kWidth - 2 * kMargin - boxWidth - 4, kRowHeight);
    // At large font sizes a long label ends in an ellipsis, its whole text in
    // the tooltip, rather than being cut off mid-letter.
    const QString whole = uiToQString(label);
    if (text->fontMetrics().horizontalAdvance(whole) > text->width()) {
        text->setText(text->fontMetrics().elidedText(whole, Qt::ElideRight, text->width()));
        text->setToolTip(whole);
    }
    added.box->setGeometry(kWidth - kMargin - boxWidth, y, boxWidth, kRowHeight);
    text->setBuddy(added.box);

    const int32_t row = y + kSliderRowOffset;
    // Centres the button on the slider row: (26 - 20) / 2 puts it 3 pixels down.
    const int32_t stepTop = row + (kSliderHeight - kStepSize) / 2;
    auto* down = new QPushButton(QStringLiteral("\u2212"), this);
    uiSetId(down, downId);
    // Without a focus policy a click on the button leaves the keyboard focus where it is.
    down->setFocusPolicy(Qt::NoFocus);
    down->setGeometry(kMargin, stepTop, kStepSize, kStepSize);
    added.slider = new NonFocusSliderCtrl(this);
    uiSetId(added.slider, sliderId);
    added.slider->setGeometry(kMargin + kStepSize + 2, row, kWidth - 2 * (kMargin + kStepSize + 2), kSliderHeight);
    auto* up = new QPushButton(QStringLiteral("+"), this);
    uiSetId(up, upId);
    up->setFocusPolicy(Qt::NoFocus);
    up->setGeometry(kWidth - kMargin - kStepSize, stepTop, kStepSize, kStepSize);

    // The handlers capture the widget pointer, because the local pair is gone by the time they
    // run.
    QSlider* slider = added.slider;
    mapCommand(upId, [this, slider] { onStep(slider, true); });
    mapCommand(downId, [this, slider] { onStep(slider, false); });
    m_sliders.push_back(added);
    return y + kBlockHeight;
}

int32_t DevelopmentPaletteBar::addResetButton(int32_t y)
{
    auto* reset = new QPushButton(uiText(u"Strings/DevelopmentPalette/Reset"), this);
    uiSetId(reset, kResetButton);
    reset->setFocusPolicy(Qt::NoFocus);
    reset->setGeometry(kWidth - kMargin - kResetWidth, y, kResetWidth, kResetHeight);
    return y + kResetHeight + 4;
}

QRadioButton* DevelopmentPaletteBar::addRadio(const QRect& rect, uint32_t id, const XpString& text)
{
    auto* radio = new QRadioButton(uiToQString(text), this);
    uiSetId(radio, id);
    radio->setFocusPolicy(Qt::NoFocus);
    radio->setGeometry(rect);
    return radio;
}

QComboBox* DevelopmentPaletteBar::addCombo(const QRect& rect, uint32_t id)
{
    auto* combo = new QComboBox(this);
    uiSetId(combo, id);
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setGeometry(rect);
    return combo;
}

void DevelopmentPaletteBar::finishLayout(int32_t bottom) { resize(kWidth, bottom + 4); }

// The whole layout of a palette with one slider: block, reset button, final height. Starting at
// 30, the block ends at 82 and the button row at 110, which makes the palette 114 high.
void DevelopmentPaletteBar::addSingleSlider(const char16_t* labelKey, const SliderBox& pair, uint32_t sliderId,
                                            uint32_t boxId)
{
    const int32_t y = addSlider(kFirstRow, bfGetString(labelKey), pair, sliderId, boxId, 1120, 1116);
    mapCommand(kResetButton, [this, sliderId] { resetSliders({sliderId}); });
    finishLayout(addResetButton(y));
}

// Closes what the preceding pushValue calls left open in the view. The callers here push first and
// commit afterwards.
void DevelopmentPaletteBar::commitValue(QSlider*)
{
    if (m_view)
        m_view->commitUnfinishedCommand();
}

// Sends the slider's present value, so the slider must already stand at the new position. A pair
// without a setter is passed over; DlgDevelopmentKLV uses such pairs and has its own pushValue.
void DevelopmentPaletteBar::pushValue(QSlider* slider)
{
    SliderBox* pair = pairOfSlider(slider);
    if (pair && pair->set && m_view)
        pair->set(pair->slider->value());
}

// Pairs without a getter keep what they show, and without a view nothing changes.
void DevelopmentPaletteBar::refreshFromView()
{
    if (!m_view)
        return;
    for (SliderBox& pair : m_sliders)
        if (pair.get)
            showValue(pair, pair.get());
}

// Turns typed text into a slider position, then sends and commits it. For exposure, "0.7" becomes
// position 210, and the refresh writes the box anew with two decimals and the unit.
void DevelopmentPaletteBar::onValueBoxCommit(DevelopmentEditBox& box)
{
    if (SliderBox* pair = pairOfBox(&box)) {
        const int32_t position =
            positionOfText(pair->kind, uiFromQString(box.text()), pair->slider->minimum(), pair->slider->maximum());
        // The slider moves first because pushValue reads the slider and not the box.
        pair->slider->setPosition(position);
        pushValue(pair->slider);
        commitValue(pair->slider);
    }
    // The boxes show the values in their own format again.
    refreshFromView();
}

void DevelopmentPaletteBar::onStep(QSlider* slider, bool up)
{
    up ? pageUp(slider) : pageDown(slider);
}

// Handlers registered with mapOwnUpdate come before the base class's treatment of the same id.
bool DevelopmentPaletteBar::runUpdate(UiCmdUI& item)
{
    const auto found = m_ownUpdates.find(item.id());
    if (found == m_ownUpdates.end())
        return ChildPaletteBar::runUpdate(item);
    // A copy is called, so the handler stays alive even if it replaces its own entry in the map.
    const UpdateHandler handler = found->second;
    handler(item);
    return true;
}

// A second handler for the same id replaces the first.
void DevelopmentPaletteBar::mapOwnUpdate(uint32_t id, UpdateHandler handler) { m_ownUpdates[id] = std::move(handler); }

// Null if the control with this id is of another type, so callers that loop over ids test the
// result.
NonFocusSliderCtrl* DevelopmentPaletteBar::slider(uint32_t id) const
{
    return dynamic_cast<NonFocusSliderCtrl*>(control(id));
}

DevelopmentEditBox* DevelopmentPaletteBar::valueBox(uint32_t id) const
{
    return dynamic_cast<DevelopmentEditBox*>(control(id));
}

QWidget* DevelopmentPaletteBar::control(uint32_t id) const { return uiFindControl(this, id); }

// The result points into m_sliders and should not be kept across a later addSlider. A null slider
// matches no pair.
DevelopmentPaletteBar::SliderBox* DevelopmentPaletteBar::pairOfSlider(const QSlider* slider)
{
    for (SliderBox& pair : m_sliders)
        if (slider && pair.slider == slider)
            return &pair;
    return nullptr;
}

DevelopmentPaletteBar::SliderBox* DevelopmentPaletteBar::pairOfBox(const DevelopmentEditBox* box)
{
    for (SliderBox& pair : m_sliders)
        if (box && pair.box == box)
            return &pair;
    return nullptr;
}

void DevelopmentPaletteBar::showValue(SliderBox& pair, int32_t position)
{
    pair.slider->setPosition(position);
    // The limit is brought up to date before the text is set, or a longer text could be cut at the
    // old limit.
    limitBox(pair);
    pair.box->setText(textOfPosition(pair.kind, position));
}

// Works in two passes so that all the sliders stand at 0 before the first value is sent; a
// pushValue that reads several sliders then sees no mixture of old and new. The target is position
// 0 and not the minimum, which for a strength slider means the text 50.
void DevelopmentPaletteBar::resetSliders(const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids)
        if (NonFocusSliderCtrl* s = slider(id))
            s->setPosition(0);
    for (uint32_t id : ids)
        if (NonFocusSliderCtrl* s = slider(id)) {
            pushValue(s);
            commitValue(s);
        }
}

// A missing control, or one that is not a button, counts as not checked.
bool DevelopmentPaletteBar::isChecked(uint32_t id) const
{
    auto* button = dynamic_cast<QAbstractButton*>(control(id));
    return button && button->isChecked();
}

// Radio buttons with the same parent exclude one another by default in Qt, so checking one clears
// the rest; the callers here therefore just check the wanted one.
void DevelopmentPaletteBar::setChecked(uint32_t id, bool checked)
{
    if (auto* button = dynamic_cast<QAbstractButton*>(control(id)))
        button->setChecked(checked);
}

void DevelopmentPaletteBar::setEnabledControl(uint32_t id, bool enabled)
{
    if (QWidget* widget = control(id))
        widget->setEnabled(enabled);
}

void DevelopmentPaletteBar::paintEvent(QPaintEvent* event)
{
    ChildPaletteBar::paintEvent(event);
    // The caption strip: the palette's name beside its button, a line below.
    QPainter painter(this);
    // The title starts 6 pixels right of the caption button, or at the margin if there is no
    // button.
    const int32_t left = captionButton() ? captionButton()->geometry().right() + 6 : kMargin;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(left, 0, width() - left - kMargin, kCaptionHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, kCaptionHeight - 1, width() - 1, kCaptionHeight - 1);
}

// The reverse of textOfPosition, with the result held inside the given range. An upper limit below
// the lower one counts as equal to it, since std::clamp requires ordered limits.
int32_t DevelopmentPaletteBar::positionOfText(ValueKind kind, const XpString& text, int32_t minimum, int32_t maximum)
{
    int32_t position = 0;
    switch (kind) {
    case ValueKind::Exposure: {
        double ev = uiDecimalOfText(text);
        // "nan" reads as a number that is none: invalid text, like any other.
        if (std::isnan(ev))
            ev = 0.0;
        // Two EV either way are 600 steps, the ends of the exposure slider. "1.5" gives 450, and
        // "5" is held at 2 and gives 600.
        ev = std::clamp(ev, -2.0, 2.0);
        // Truncated to a 300th, of the number typed: a hundredth is a
        // whole number of 300ths, which the binary product can miss by its
        // last bit (0.7 x 300 is 209.99999999999997).
        const double units = ev * 300.0;
        const double whole = std::round(units);
        // A product within 1e-9 of a whole number counts as that number; others lose their
        // fraction towards zero. So 0.7 gives 210, while 0.005 is 1.5 steps and gives 1.
        position = int32_t(std::fabs(units - whole) < 1e-9 ? whole : std::trunc(units));
        break;
    }
    case ValueKind::Strength:
        // Strengths are typed as 0 to 100 but held as -100 to 100: 0 gives -100, 50 gives 0 and 75
        // gives 50. Clamping before the multiplication rules out overflow; a negative entry ends
        // at the minimum through the final clamp.
        position = 2 * std::clamp(uiWholeNumberOfText(text), -100, 100) - 100;
        break;
    case ValueKind::Integer:
    case ValueKind::Kelvin:
    case ValueKind::KelvinShift:
        position = uiWholeNumberOfText(text);
        break;
    }
    return std::clamp(position, minimum, std::max(minimum, maximum));
}

// Gives the text shown for a position, with the unit where the kind has one.
XpString DevelopmentPaletteBar::textOfPosition(ValueKind kind, int32_t position)
{
    switch (kind) {
    case ValueKind::Exposure: {
        XpFpuRoundingGuard nearest;
        // The guard points away from zero on both sides: 210 becomes 0.7001 and -210 becomes
        // -0.7001.
        const double ev = position * kExposureStep + (position >= 0 ? kExposureGuard : -kExposureGuard);
        return uiNumberText(ev, 2, true) + u"EV";
    }
    case ValueKind::Strength:
        // Integer division drops the half, so position 50 shows 75, and the positions -1, 0 and 1
        // all show 50.
        return uiNumberText(position / 2 + 50);
    case ValueKind::Kelvin:
        return uiNumberText(position) + u"K";
    case ValueKind::KelvinShift:
        return uiNumberText(position, 0, true) + u"K";
    case ValueKind::Integer:
        break;
    }
    return uiNumberText(position);
}

// --- The single-slider palettes ----------------------------------------------

namespace {

// A slider of the view's value: range -100..100, page 10, box of 4.
template <class Get, class Set>
DevelopmentPaletteBar::SliderBox hundredSlider(BfViewDevelopment* view, Get get, Set set)
{
    DevelopmentPaletteBar::SliderBox pair;
    pair.kind = DevelopmentPaletteBar::ValueKind::Integer;
    pair.minimum = -100;
    pair.maximum = 100;
    pair.page = 10;
    pair.boxLimit = 4;
    // Both closures use the view without testing it. They rely on refreshFromView and pushValue,
    // which check m_view before they call them.
    pair.get = [view, get] { return (view->*get)(); };
    pair.set = [view, set](int32_t value) { (view->*set)(value); };
    return pair;
}

} // namespace

DlgDevelopmentExposure::DlgDevelopmentExposure(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/Exposure")
{
    SliderBox pair;
    pair.kind = ValueKind::Exposure;
    // Positions are 300ths of an EV, so the range is -2 to 2 EV and a page of 100 is a third of an
    // EV. The limits match the clamp in positionOfText.
    pair.minimum = -600;
    pair.maximum = 600;
    pair.page = 100;
    pair.get = [view] { return view->getExposure(); };
    pair.set = [view](int32_t value) { view->setExposure(value); };
    addSingleSlider(u"Strings/DevelopmentPalette/Label/Exposure", pair, kSlider, kBox);
}

bool DlgDevelopmentExposure::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    // Reads the value once the ranges stand; the slider could not take a negative exposure before.
    refreshFromView();
    return true;
}

DlgDevelopmentContrast::DlgDevelopmentContrast(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/Contrast")
{
    addSingleSlider(u"Strings/DevelopmentPalette/Label/Contrast",
                    hundredSlider(view, &BfViewDevelopment::getContrast, &BfViewDevelopment::setContrast), kSlider,
                    kBox);
}

DlgDevelopmentSaturation::DlgDevelopmentSaturation(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/Saturation")
{
    addSingleSlider(u"Strings/DevelopmentPalette/Label/Saturation",
                    hundredSlider(view, &BfViewDevelopment::getSaturation, &BfViewDevelopment::setSaturation), kSlider,
                    kBox);
}

DlgDevelopmentHue::DlgDevelopmentHue(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/Hue")
{
    addSingleSlider(u"Strings/DevelopmentPalette/Label/Hue",
                    hundredSlider(view, &BfViewDevelopment::getHue, &BfViewDevelopment::setHue), kSlider, kBox);
}

void DlgDevelopmentHue::onStep(QSlider* slider, bool up)
{
    if (isChecked(kResetButton))
        return;
    DevelopmentPaletteBar::onStep(slider, up);
}

DlgDevelopmentSharpness::DlgDevelopmentSharpness(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/Sharpness")
{
    using V = BfViewDevelopment;
    // Each call returns the y for the next one, so the order of the calls is the order on screen.
    // The blocks start at 30, 82, 134 and 186, the reset button at 238. The box ids follow no such
    // order: 1404 stands above 1403.
    int32_t y = addSlider(kFirstRow, bfGetString(u"Strings/DevelopmentPalette/Label/ApConGain"),
                          hundredSlider(view, &V::getApConGain, &V::setApConGain), kGainSlider, 1401, 1120, 1116);
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/OverShoot"),
                  hundredSlider(view, &V::getOverShoot, &V::setOverShoot), kOverShootSlider, 1402, 1121, 1117);
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/UnderShoot"),
                  hundredSlider(view, &V::getUnderShoot, &V::setUnderShoot), kUnderShootSlider, 1404, 1122, 1118);
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/Threshold"),
                  hundredSlider(view, &V::getThreshold, &V::setThreshold), kThresholdSlider, 1403, 1123, 1119);
    y = addResetButton(y);
    mapCommand(kResetButton, [this] {
        // The list sets the order in which the values are sent, with the threshold second,
        // although it is the last row.
        resetSliders({kGainSlider, kThresholdSlider, kOverShootSlider, kUnderShootSlider});
    });
    finishLayout(y);
}

// --- Dynamic range and noise reduction ---------------------------------------

StrengthPaletteBar::StrengthPaletteBar(QWidget* owner, uint32_t controlId, BfViewDevelopment* view,
                                       const XpString& titleKey)
    : DevelopmentPaletteBar(owner, controlId, view, titleKey)
{
}

// Adds the off, standard and custom buttons in one row and returns the y below it. They are
// created with empty rectangles because their places depend on the widths of all three texts.
int32_t StrengthPaletteBar::addChoices(int32_t y)
{
    QRadioButton* radios[3] = {
        addRadio(QRect(), kOff, bfGetString(u"Strings/DevelopmentPalette/Choice/Off")),
        addRadio(QRect(), kStandard, bfGetString(u"Strings/DevelopmentPalette/Choice/Standard")),
        addRadio(QRect(), kCustom, bfGetString(u"Strings/DevelopmentPalette/Choice/Custom")),
    };
    // Each as wide as its text, the room left shared between them.
    int32_t textWidth = 0;
    for (QRadioButton* radio : radios)
        textWidth += radio->sizeHint().width();
    // Three buttons have two gaps: 30 spare pixels give 15 each. The lower bound of 4 keeps long
    // texts apart.
    const int32_t gap = std::max<int32_t>((kWidth - 2 * kMargin - textWidth) / 2, 4);
    int32_t x = kMargin;
    for (QRadioButton* radio : radios) {
        radio->setGeometry(x, y, radio->sizeHint().width(), kRowHeight);
        x += radio->width() + gap;
    }
    for (uint32_t id : {kOff, kStandard, kCustom})
        mapCommand(id, [this] { onChoice(); });
    return y + kRowHeight + 6;
}

// Enabling goes by control id, so the list has to name the slider, the value box and both step
// buttons of each row. An id left out would not follow the custom choice.
void StrengthPaletteBar::mapCustomOnly(const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids)
        mapOwnUpdate(id, [this](UiCmdUI& item) { item.enable(isChecked(kCustom)); });
}

bool StrengthPaletteBar::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    // 50 is the text of position 0. It gives the boxes a content even if the refresh finds no
    // values to read.
    for (SliderBox& pair : m_sliders)
        pair.box->setText(u"50");
    refreshFromView();
    return true;
}

// Choice 0 is off, 1 standard and 2 custom; another number leaves the radio buttons as they are.
// If readView fails, nothing is touched and the document is not noted as seen, so the next
// successful refresh still counts it as changed.
void StrengthPaletteBar::refreshFromView()
{
    int32_t choice = 0;
    if (!m_view || !readView(choice))
        return;
    static constexpr uint32_t kChoices[3] = {kOff, kStandard, kCustom};
    if (choice >= 0 && choice <= 2)
        setChecked(kChoices[choice], true);
    // The sliders keep the strengths last set with "custom" while the
    // document stays the same and the choice is not custom.
    const bool changed = documentChanged();
    if (changed || choice == 2)
        DevelopmentPaletteBar::refreshFromView();
}

// Compares the file path and the applied version with those of the last call and stores the new
// ones, so a second call in a row returns false. Applying another version of the same file counts
// as a change. No document is represented by an empty path and -1. The caller must have checked
// m_view.
bool StrengthPaletteBar::documentChanged()
{
    XpString path;
    int32_t version = -1;
    if (const XpSharedPtr<BfDocument> document = m_view->document()) {
        path = document->filePath();
        version = document->versions().appliedVersionId();
    }
    const bool changed = !(path == m_seenPath) || version != m_seenVersion;
    m_seenPath = path;
    m_seenVersion = version;
    return changed;
}

namespace {

// A strength slider: range -100..100, page 10, box of 3, shown 0..100.
DevelopmentPaletteBar::SliderBox strengthSlider(std::function<int32_t()> get, std::function<void(int32_t)> set)
{
    DevelopmentPaletteBar::SliderBox pair;
    // Kind Strength maps the stored -100 to 100 to a shown 0 to 100, for which three characters
    // are enough.
    pair.kind = DevelopmentPaletteBar::ValueKind::Strength;
    pair.minimum = -100;
    pair.maximum = 100;
    pair.page = 10;
    pair.boxLimit = 3;
    pair.get = std::move(get);
    pair.set = std::move(set);
    return pair;
}

int32_t klvValue(BfViewDevelopment* view, bool shoulder)
{
    // Both start at 0, which is the result if the view writes no values.
    int32_t ankleValue = 0;
    int32_t shoulderValue = 0;
    view->getKLV(nullptr, &ankleValue, &shoulderValue);
    return shoulder ? shoulderValue : ankleValue;
}

} // namespace

DlgDevelopmentKLV::DlgDevelopmentKLV(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : StrengthPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/KLV")
{
    int32_t y = addChoices(kFirstRow);
    // The setter takes both strengths at once (pushValue).
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/KLVShoulder"),
                  strengthSlider([view] { return klvValue(view, true); }, nullptr), kShoulderSlider, 1428, 1120,
                  1116);
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/KLVAnkle"),
                  strengthSlider([view] { return klvValue(view, false); }, nullptr), kAnkleSlider, 1429, 1121, 1117);
    // Covers both rows in full: sliders, boxes and the plus and minus buttons.
    mapCustomOnly({kShoulderSlider, kAnkleSlider, 1428, 1429, 1120, 1116, 1121, 1117});
    finishLayout(y);
}

// Whichever slider moved, both strengths are sent, and the command id tells which one it was. The
// test for null comes first because a failed lookup is null as well and would otherwise equal it.
void DlgDevelopmentKLV::pushValue(QSlider* s)
{
    if (!m_view || !s || (s != slider(kShoulderSlider) && s != slider(kAnkleSlider)))
        return;
    const uint32_t id = s == slider(kShoulderSlider) ? kKLVShoulderCommand : kKLVAnkleCommand;
    m_view->setKLV(1, slider(kAnkleSlider)->value(), slider(kShoulderSlider)->value(), int32_t(id));
}

bool DlgDevelopmentKLV::readView(int32_t& choice)
{
    // Without values the view leaves the out-value as it is.
    constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    int32_t enable = kNone;
    m_view->getKLV(&enable, nullptr, nullptr);
    if (enable == kNone)
        return false;
    // The enable value cannot tell standard from custom, as it is 1 for both, so the choice is
    // read separately.
    choice = m_view->klvChoice();
    return true;
}

// Standard sends strengths of 0, shown as 50, without moving the sliders; custom sends what the
// sliders hold; off sends zeros with enable 0. The choice is stored next to the values because
// custom with both sliders in the middle sends the same numbers as standard.
void DlgDevelopmentKLV::onChoice()
{
    if (!m_view)
        return;
    if (isChecked(kStandard)) {
        m_view->setKLV(1, 0, 0, kKLVCommand);
        m_view->setKLVChoice(1);
    } else if (isChecked(kCustom)) {
        m_view->setKLV(1, slider(kAnkleSlider)->value(), slider(kShoulderSlider)->value(), kKLVCommand);
        m_view->setKLVChoice(2);
    } else {
        m_view->setKLV(0, 0, 0, kKLVCommand);
        m_view->setKLVChoice(0);
    }
}

DlgDevelopmentNR::DlgDevelopmentNR(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : StrengthPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/NR")
{
    int32_t y = addChoices(kFirstRow);
    // Each strength has its own setter, so the base class's pushValue is enough here.
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/nrGain"),
                  strengthSlider([view] { return view->getNrGain(); }, [view](int32_t v) { view->setNrGain(v); }),
                  kGainSlider, 1418, 1120, 1116);
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/nrChroma"),
                  strengthSlider([view] { return view->getNrChroma(); }, [view](int32_t v) { view->setNrChroma(v); }),
                  kChromaSlider, 1430, 1121, 1117);
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/nrEdge"),
                  strengthSlider([view] { return view->getNrEdge(); }, [view](int32_t v) { view->setNrEdge(v); }),
                  kEdgeSlider, 1419, 1122, 1118);
    mapCustomOnly({kGainSlider, 1418, kChromaSlider, 1430, kEdgeSlider, 1419, 1120, 1116, 1121, 1117, 1122, 1118});
    finishLayout(y);
}

// Succeeds every time, so a refresh with a view present always reaches the radio buttons.
bool DlgDevelopmentNR::readView(int32_t& choice)
{
    // "enableNR" is read with the strengths; the radio group follows the
    // view's choice.
    (void)m_view->getEnableNR();
    choice = m_view->noiseReductionChoice();
    return true;
}

void DlgDevelopmentNR::onChoice()
{
    if (!m_view)
        return;
    if (isChecked(kStandard)) {
        // Neutral strengths go to the view while the sliders keep their positions for a later
        // custom choice.
        m_view->setNoiseReduction(1, 0, 0, 0);
        m_view->setNoiseReductionChoice(1);
        return;
    }
    // Off takes this path too: it sends the slider strengths along with enable 0, where the KLV
    // palette sends zeros.
    const int32_t enable = isChecked(kCustom) ? 1 : 0;
    m_view->setNoiseReduction(enable, slider(kGainSlider)->value(), slider(kChromaSlider)->value(),
                              slider(kEdgeSlider)->value());
    m_view->setNoiseReductionChoice(enable ? 2 : 0);
}

// --- High colour ------------------------------------------------------------------

DlgDevelopmentHighColor::DlgDevelopmentHighColor(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/HighColor")
{
    constexpr int32_t kColumn = (kWidth - 2 * kMargin) / 2;
    addRadio(QRect(kMargin, kFirstRow, kColumn, kRowHeight), kOff,
             bfGetString(u"Strings/DevelopmentPalette/Choice/Off"));
    addRadio(QRect(kMargin + kColumn, kFirstRow, kColumn, kRowHeight), kOn,
             bfGetString(u"Strings/DevelopmentPalette/Choice/On"));
    // Each handler holds its own id, so it sends the value of the button pressed without asking
    // for the checked state. The refresh afterwards shows the flag as the view has it.
    for (uint32_t id : {kOff, kOn}) {
        mapCommand(id, [this, id] {
            if (m_view)
                m_view->setFlagHueTurnBlock(id == kOn ? 1 : 0);
            refreshFromView();
        });
        // Keeps both buttons enabled whatever the base class would decide for these ids.
        mapOwnUpdate(id, [](UiCmdUI& item) { item.enable(true); });
    }
    finishLayout(kFirstRow + kRowHeight + 4);
}

bool DlgDevelopmentHighColor::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    refreshFromView();
    return true;
}

void DlgDevelopmentHighColor::refreshFromView()
{
    if (!m_view)
        return;
    // A flag other than 1 is shown as off.
    const bool on = m_view->getFlagHueTurnBlock() == 1;
    setChecked(on ? kOn : kOff, true);
}

// There is no slider here, so the argument is ignored and the state of the radio buttons is sent.
void DlgDevelopmentHighColor::pushValue(QSlider*)
{
    if (m_view)
        m_view->setFlagHueTurnBlock(isChecked(kOn) ? 1 : 0);
}

// --- Special effect ----------------------------------------------------------------

DlgDevelopmentSpecialEffect::DlgDevelopmentSpecialEffect(QWidget* owner, BfViewDevelopment* view,
                                                         uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/SpecialEffect")
{
    m_combo = addCombo(QRect(kMargin, kFirstRow, kWidth - 2 * kMargin, 22), kCombo);
    // The signal answers to the user's choice alone, so a selection made by refreshFromView is not
    // sent back to the view.
    QObject::connect(m_combo, &QComboBox::activated, this, [this](int) { onSelectionChange(); });
    finishLayout(kFirstRow + 22 + 4);
}

bool DlgDevelopmentSpecialEffect::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    // The effect keys, written whole so that the string check finds them.
    static const char16_t* const kEffects[6] = {u"SpecialEffect/1", u"SpecialEffect/2", u"SpecialEffect/3",
                                                u"SpecialEffect/4", u"SpecialEffect/5", u"SpecialEffect/6"};
    // Filled once, so a repeated call adds no duplicates. The item data is the effect number 0 to
    // 5, one less than the number in the text key.
    if (m_combo->count() == 0)
        for (int32_t i = 0; i < 6; ++i)
            m_combo->addItem(uiText(kEffects[i]), i);
    // The first effect is the starting selection if there is no view or its effect is not in the
    // list.
    m_combo->setCurrentIndex(0);
    refreshFromView();
    return true;
}

// An effect without an item leaves the selection as it is.
void DlgDevelopmentSpecialEffect::refreshFromView()
{
    if (!m_view)
        return;
    const int32_t effect = m_view->getEffectMode();
    const int32_t current = m_combo->currentIndex();
    if (current >= 0 && m_combo->itemData(current).toInt() == effect)
        return;
    const int32_t found = m_combo->findData(effect);
    if (found >= 0)
        m_combo->setCurrentIndex(found);
}

void DlgDevelopmentSpecialEffect::onSelectionChange()
{
    const int32_t current = m_combo->currentIndex();
    if (m_view && current >= 0)
        m_view->setEffectMode(m_combo->itemData(current).toInt());
}

// --- Colour mode ---------------------------------------------------------------------

DlgDevelopmentColorMode::DlgDevelopmentColorMode(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/ColorMode")
{
    m_combo = addCombo(QRect(kMargin, kFirstRow, kWidth - 2 * kMargin, 22), kCombo);
    QObject::connect(m_combo, &QComboBox::activated, this, [this](int) { onSelectionChange(); });
    finishLayout(kFirstRow + 22 + 4);
}

bool DlgDevelopmentColorMode::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    refreshFromView();
    return true;
}

// Brings the list in line with the modes the view allows, then selects the current one. The items
// are rebuilt only if the count, a mode or the order differs, so an ordinary refresh leaves the
// list alone.
void DlgDevelopmentColorMode::refreshFromView()
{
    if (!m_view)
        return;
    const int32_t count = m_view->allowedColorModeCount();
    bool same = m_combo->count() == count;
    // Stops at the first difference; with unequal counts it does not start, so it reads no item
    // beyond the end.
    for (int32_t i = 0; same && i < count; ++i)
        same = m_combo->itemData(i).toInt() == m_view->allowedColorModeAt(i);
    if (!same) {
        m_combo->clear();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t mode = m_view->allowedColorModeAt(i);
            // The label is looked up by the mode's number, and the number itself is kept as item
            // data for the comparison above and for onSelectionChange.
            m_combo->addItem(uiToQString(bfGetGroupString(u"ColorMode", formatted(u"%d", mode))), mode);
        }
    }
    // A current mode missing from the allowed ones gives -1 and leaves the selection alone, which
    // after a rebuild is the first item.
    const int32_t found = m_combo->findData(m_view->getColorModeByNum());
    if (found >= 0)
        m_combo->setCurrentIndex(found);
}

void DlgDevelopmentColorMode::onSelectionChange()
{
    // An index of -1 means no selection, and there is then no mode to send.
    const int32_t current = m_combo->currentIndex();
    if (!m_view || current < 0)
        return;
    // Declined by the user: the box shows the document's mode again.
    if (m_view->setColorMode(m_combo->itemData(current).toInt()) != XP_OK)
        refreshFromView();
}
