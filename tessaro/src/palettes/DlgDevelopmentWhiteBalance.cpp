/*
 * Lets the user choose between four ways of setting the white balance, pick a grey point in the
 * image, select a preset, and move sliders for temperature, shift and colour rendering. The
 * constructor stacks the controls downwards with a running y and gives the sliders functions that
 * read and write the view; initDialogBar fills in images, presets and colours, then loads the
 * current values. The settings live in the view: the choice and pick handlers write to it and then
 * call refreshFromView to bring the controls back in line. A view mode other than normal takes
 * precedence over the stored choice and counts as choice 2.
 */
#include <QComboBox>
#include <QRadioButton>

#include "framework/BfApplicationServices.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/controls/ColorBar.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/controls/GrayButton.h"
#include "tessaro/controls/NonFocusSliderCtrl.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace {

constexpr int32_t kWidth = DevelopmentPaletteBar::kPaletteWidth;
constexpr int32_t kMargin = 8;
constexpr int32_t kFirstRow = 30;
constexpr int32_t kRadioHeight = 20;
constexpr int32_t kPickSize = 26;
constexpr int32_t kBarHeight = 6;

// The pick buttons' images: picking by area, at a point.
constexpr uint32_t kPickAreaImage = 323;
constexpr uint32_t kPickPointImage = 324;

// The view modes of the image window: normal, grey-point picking, and the
// two modes of the pick buttons.
constexpr int32_t kViewNormal = 0;
constexpr int32_t kViewPickPoint = 2;
constexpr int32_t kViewPickArea = 3;

// The presets in the order of the list, each with its white-balance mode.
// The keys are written whole so that the string check finds them.
struct Preset {
    const char16_t* key;
    int32_t mode;
};
// The list position is not the mode: mode 8 sits at index 4. The mode travels as item data, so the
// entries can be reordered without changing what is sent to the view.
constexpr Preset kPresets[10] = {
    {u"WBPreset/13", 13}, {u"WBPreset/4", 4}, {u"WBPreset/5", 5},   {u"WBPreset/6", 6},   {u"WBPreset/8", 8},
    {u"WBPreset/9", 9},   {u"WBPreset/7", 7}, {u"WBPreset/10", 10}, {u"WBPreset/11", 11}, {u"WBPreset/12", 12},
};

// The strips under the shift sliders: blue to yellow, green to magenta.
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);
const QColor kMagenta(255, 0, 255);

// A bar under the slider's channel.
void placeUnder(ColorBar* bar, const NonFocusSliderCtrl* slider)
{
    // The channel is in the slider's own coordinates, hence the added x: a slider at 8 with a
    // channel starting at 6 puts the bar at 14. The slider must already have its final geometry.
    const QRect channel = slider->channelRect();
    bar->setGeometry(slider->x() + channel.left(), slider->geometry().bottom() + 1, channel.width(), kBarHeight);
}

} // namespace

DlgDevelopmentWhiteBalance::DlgDevelopmentWhiteBalance(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : DevelopmentPaletteBar(owner, controlId, view, u"Strings/DevelopmentPalette/Title/WhiteBalance")
{
    // The ways to set it, one above the other; the pick buttons beside them.
    const XpString choices[4] = {bfGetString(u"WBPreset/1"), bfGetString(u"WBPreset/2"), bfGetString(u"WBPreset/3"),
                                 bfGetString(u"Strings/DevelopmentPalette/Choice/Preset")};
    // Leaves room for both pick buttons. The radios end at kWidth - 68 and the area button starts
    // at kWidth - 64, a gap of 4.
    const int32_t radioWidth = kWidth - 2 * kMargin - 2 * kPickSize - 8;
    for (int32_t i = 0; i < 4; ++i) {
        addRadio(QRect(kMargin, kFirstRow + i * kRadioHeight, radioWidth, kRadioHeight), kChoiceButtons[i],
                 choices[i]);
        // The index doubles as the choice number given to the view, so the order of the radios
        // must match the view's numbering.
        mapCommand(kChoiceButtons[i], [this, i] { onChoice(i); });
    }
    // Centres the pick buttons beside the second and third radios: those span 50 to 90, so the top
    // is 50 + (40 - 26) / 2 = 57.
    const int32_t pickTop = kFirstRow + kRadioHeight + (2 * kRadioHeight - kPickSize) / 2;
    m_pickArea = new GrayButton(this);
    uiSetId(m_pickArea, kPickAreaButton);
    m_pickArea->setGeometry(kWidth - kMargin - 2 * kPickSize - 4, pickTop, kPickSize, kPickSize);
    m_pickArea->setToolTip(uiText(u"Strings/DevelopmentPalette/PickArea"));
    m_pickPoint = new GrayButton(this);
    uiSetId(m_pickPoint, kPickPointButton);
    m_pickPoint->setGeometry(kWidth - kMargin - kPickSize, pickTop, kPickSize, kPickSize);
    m_pickPoint->setToolTip(uiText(u"Strings/DevelopmentPalette/PickPoint"));
    for (uint32_t id : {kPickAreaButton, kPickPointButton}) {
        mapCommand(id, [this, id] { onPickButton(id); });
        mapOwnUpdate(id, [](UiCmdUI& item) { item.enable(true); });
    }

    int32_t y = kFirstRow + 4 * kRadioHeight + 4;
    m_presets = addCombo(QRect(kMargin, y, kWidth - 2 * kMargin, 22), kPresetCombo);
    // The activated signal comes from user action only, not from setCurrentIndex. With
    // currentIndexChanged, refreshFromView would trigger onPresetChange and write the preset back
    // to the view.
    QObject::connect(m_presets, &QComboBox::activated, this, [this](int) { onPresetChange(); });
    y += 22 + 8;

    SliderBox temperature;
    temperature.kind = ValueKind::Kelvin;
    temperature.minimum = 2100;
    temperature.maximum = 9900;
    temperature.page = 100;
    temperature.boxLimit = 5;
    // The functions go straight to the view, so the palette keeps no copy of the value.
    temperature.get = [view] { return view->getColorTemperature(); };
    temperature.set = [view](int32_t value) { view->setColorTemperature(value); };
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/ColorTemperature"), temperature,
                  kTemperatureSlider, kTemperatureBox, 1120, 1116);

    SliderBox shift;
    shift.kind = ValueKind::KelvinShift;
    shift.minimum = -500;
    shift.maximum = 500;
    shift.page = 50;
    shift.boxLimit = 5;
    shift.get = [view] { return view->getTemperatureAdjust(); };
    shift.set = [view](int32_t value) { view->setTemperatureAdjust(value); };
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/TemperatureAdjust"), shift, kShiftSlider,
                  kShiftBox, 1122, 1118);
    // Created after addSlider because placeUnder needs the finished slider; y then moves on by 8
    // for the bar and its spacing.
    m_shiftBar = new ColorBar(this);
    uiSetId(m_shiftBar, kShiftBar);
    placeUnder(m_shiftBar, slider(kShiftSlider));
    y += kBarHeight + 2;

    SliderBox rendering;
    rendering.kind = ValueKind::Integer;
    rendering.minimum = -100;
    rendering.maximum = 100;
    rendering.page = 10;
    rendering.boxLimit = 4;
    rendering.get = [view] { return view->getColorRendering(); };
    rendering.set = [view](int32_t value) { view->setColorRendering(value); };
    y = addSlider(y, bfGetString(u"Strings/DevelopmentPalette/Label/ColorRendering"), rendering, kRenderingSlider,
                  kRenderingBox, 1121, 1117);
    m_renderingBar = new ColorBar(this);
    uiSetId(m_renderingBar, kRenderingBar);
    placeUnder(m_renderingBar, slider(kRenderingSlider));
    y += kBarHeight + 2;

    y = addResetButton(y);
    // The reset is the colour rendering's only: temperature and shift stay.
    mapCommand(kResetButton, [this] { resetSliders({kRenderingSlider}); });

    // The temperature's steps while it is the choice; the shift's while a
    // preset is, and nothing is being picked.
    for (uint32_t id : {1120u, 1116u})
        mapOwnUpdate(id, [this](UiCmdUI& item) { item.enable(effectiveChoice() == 1); });
    for (uint32_t id : {1122u, 1118u})
        mapOwnUpdate(id, [this](UiCmdUI& item) {
            item.enable(m_view && m_view->getViewMode() == kViewNormal && m_view->getWhiteBalanceChoice() == 3);
        });
    // Comes last, when y has passed every control.
    finishLayout(y);
}

bool DlgDevelopmentWhiteBalance::initDialogBar()
{
    if (!DevelopmentPaletteBar::initDialogBar())
        return false;
    m_pickPoint->setImage(kPickPointImage);
    m_pickArea->setImage(kPickAreaImage);
    // Filled only once, so a repeated call does not append the ten presets again.
    if (m_presets->count() == 0)
        for (const Preset& preset : kPresets)
            m_presets->addItem(uiText(preset.key), preset.mode);
    m_presets->setCurrentIndex(0);
    // The temperature's steps start disabled; later their state follows the update handlers mapped
    // in the constructor.
    setEnabledControl(1120, false);
    setEnabledControl(1116, false);
    m_shiftBar->setColors(kBlue, kYellow);
    m_renderingBar->setColors(kGreen, kMagenta);
    // Needs the filled preset list, since the view's preset is looked up in it.
    refreshFromView();
    return true;
}

GrayButton* DlgDevelopmentWhiteBalance::pickButton(uint32_t id) const
{
    return id == kPickAreaButton ? m_pickArea : id == kPickPointButton ? m_pickPoint : nullptr;
}

// The choice to display, not necessarily the stored one: with choice 1 stored and an area pick
// running, the result is 2. Without a view it is -1, which matches no choice and so disables the
// temperature's steps.
int32_t DlgDevelopmentWhiteBalance::effectiveChoice() const
{
    if (!m_view)
        return -1;
    return m_view->getViewMode() != kViewNormal ? 2 : m_view->getWhiteBalanceChoice();
}

void DlgDevelopmentWhiteBalance::refreshFromView()
{
    if (!m_view)
        return;
    // A document without a choice leaves the way and its controls alone.
    const int32_t choice = effectiveChoice();
    // The range check also protects the index into kChoiceButtons.
    if (choice >= 0 && choice <= 3) {
        setChecked(kChoiceButtons[choice], true);
        setEnabledControl(kTemperatureSlider, choice == 1);
        setEnabledControl(kTemperatureBox, choice == 1);
        for (uint32_t id : {kPresetCombo, kShiftSlider, kShiftBox})
            setEnabledControl(id, choice == 3);
        if (choice == 3) {
            // The lookup is by mode, not position. A mode missing from the list gives -1, and the
            // entry shown before stays.
            const int32_t found = m_presets->findData(m_view->getWhiteBalancePreset());
            if (found >= 0)
                m_presets->setCurrentIndex(found);
        }
    }
    DevelopmentPaletteBar::refreshFromView();
    const int32_t viewMode = m_view->getViewMode();
    // The two modes differ, so at most one pick button is checked, and neither in the normal view.
    m_pickPoint->setCheck(viewMode == kViewPickPoint);
    m_pickArea->setCheck(viewMode == kViewPickArea);
}

void DlgDevelopmentWhiteBalance::onChoice(int32_t choice)
{
    if (!m_view)
        return;
    // The grey point starts picking in the image; every other way ends it.
    if (choice != 2)
        m_view->resetViewMode();
    m_view->setWhiteBalanceChoice(choice);
    refreshFromView();
}

// Each pick button works as a toggle. While picking by area, pressing the area button ends that
// mode, whereas pressing the point button switches to picking at a point. The checks are not set
// here but follow from the view mode in refreshFromView.
void DlgDevelopmentWhiteBalance::onPickButton(uint32_t id)
{
    if (!m_view)
        return;
    const int32_t mode = id == kPickAreaButton ? kViewPickArea : kViewPickPoint;
    if (m_view->getViewMode() == mode) {
        // Pressed again: back to picking the grey point as chosen.
        m_view->resetViewMode();
        m_view->setWhiteBalanceChoice(2);
    } else {
        m_view->setGrayPointPickMode(mode == kViewPickArea);
    }
    refreshFromView();
}

// Picking is ended before the preset is set. The value sent is the item's mode, so index 4 sends
// 8; an index of -1, meaning no entry is current, is ignored.
void DlgDevelopmentWhiteBalance::onPresetChange()
{
    const int32_t current = m_presets->currentIndex();
    if (!m_view || current < 0)
        return;
    m_view->resetViewMode();
    m_view->setWhiteBalancePreset(m_presets->itemData(current).toInt());
}
