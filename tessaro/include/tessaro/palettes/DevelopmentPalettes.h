#pragma once
// The development palettes: one small palette per development setting of
// the current RAW document (exposure, contrast, saturation, hue, the four
// sharpness values, the dynamic-range adjustment "KLV", noise reduction,
// the high-colour switch, the special effect, the colour mode, and the
// white balance). Each lives in a container palette and edits through the
// one BfViewDevelopment the palette manager owns.
//
// A palette never changes parameters itself. It shows what the view's
// getters answer (refreshFromView, called by the palette manager whenever
// the document answers an edit), hands each slider position to the view's
// setter while the user drags (the view keeps one unfinished command per
// drag) and asks the view to commit when the gesture ends: the release of
// the thumb, a page step, a reset, or Enter in a value box. So every
// gesture is one undo step.
//
// Value boxes: Enter sends the box's text to its palette (uiMsgValueBoxCommit,
// ControlNoticeReceiver::onValueBoxCommit), which reads the number at its
// start in the user's language (ui/UiNumberText.h: leading blanks, a sign,
// digits, the locale's decimal mark or a point; anything else gives 0),
// clamps it, puts the slider there, pushes and commits, and then shows the
// view's values again in the box's format, in the user's language too
// ("+0,80EV" in German). Exposure reads a real number in EV, clamped to
// -2..+2 and truncated to 1/300 EV; a text that is not a finite number
// counts as invalid (0), "inf" is just large. The boxes of whole numbers
// read the locale's grouping ("5.500K" in German is 5500).
// The dynamic-range and noise-reduction boxes show strengths 0..100 for the
// slider range -100..100 (position = 2 x text - 100).
//
// The dynamic-range and noise-reduction palettes remember the document (its
// path and applied version) they showed last: their sliders keep the values
// last set with "custom" (1728) while the choice is off or standard, and are
// rewritten from the document only for a new document or version, or while
// the choice is custom.
//
// Texts come from the string tables; numbers shown are formatted under a
// round-to-nearest guard. Everything here lives on the user-interface
// thread.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "base/XpString.h"
#include "tessaro/palettes/PaletteBars.h"

class BfViewDevelopment;
class ColorBar;
class DevelopmentEditBox;
class GrayButton;
class NonFocusSliderCtrl;
class QAbstractButton;
class QComboBox;
class QRadioButton;

// What the development palettes share: the view, the slider/box pairs with
// their step buttons, the value-box commit, the caption strip, and update
// handlers of their own that come before those of the bar classes.
class DevelopmentPaletteBar : public ChildPaletteBar {
public:
    // The width of every development palette.
    static constexpr int32_t kPaletteWidth = 232;

    // How a value box's text becomes a slider position and a position the
    // box's text.
    enum class ValueKind {
        // Formats as printf's, in the user's language (uiNumberText).
        Integer,     // "%d", the integer clamped to the slider's range
        Exposure,    // "%+.2fEV" of position/300; the text in EV
        Strength,    // "%d" of position/2 + 50; position 2 x text - 100
        Kelvin,      // "%dK", the integer clamped to the slider's range
        KelvinShift, // "%+dK", the same
    };

    // A slider with its value box: range, page, the box's limit and the
    // view's getter and setter of the value.
    struct SliderBox {
        NonFocusSliderCtrl* slider = nullptr;
        DevelopmentEditBox* box = nullptr;
        ValueKind kind = ValueKind::Integer;
        int32_t minimum = 0;
        int32_t maximum = 0;
        int32_t page = 0;
        int32_t boxLimit = 0; // characters; 0 none
        std::function<int32_t()> get;
        std::function<void(int32_t)> set;
    };

    ~DevelopmentPaletteBar() override;

    BfViewDevelopment* developmentView() const { return m_view; }

    // Every development palette commits the view's edit in progress.
    void commitValue(QSlider* slider) override;
    // The view's setter of the slider, with its position; nothing for a
    // slider that is not one of the palette's.
    void pushValue(QSlider* slider) override;
    // Shows the view's value on every slider and its box.
    void refreshFromView() override;
    // A value box pressed Enter (uiMsgValueBoxCommit).
    void onValueBoxCommit(DevelopmentEditBox& box) override;
    bool runUpdate(UiCmdUI& item) override;

    // The controls by id; null for an id the palette does not have.
    NonFocusSliderCtrl* slider(uint32_t id) const;
    DevelopmentEditBox* valueBox(uint32_t id) const;
    QWidget* control(uint32_t id) const;

    // A box's text as a slider position of the range.
    static int32_t positionOfText(ValueKind kind, const XpString& text, int32_t minimum, int32_t maximum);
    // A slider position as its box shows it.
    static XpString textOfPosition(ValueKind kind, int32_t position);

protected:
    // The palette's window title (its caption) is the text of titleKey.
    DevelopmentPaletteBar(QWidget* owner, uint32_t controlId, BfViewDevelopment* view, const XpString& titleKey);

    // The caption button at its place in the strip, each slider's range,
    // page and box limit, the controls' clicks connected.
    bool initDialogBar() override;

    // Lays out one slider at y below the caption: its label and value box,
    // then the down button, the slider and the up button; answers the y
    // below it. The pair is added to the palette's sliders.
    int32_t addSlider(int32_t y, const XpString& label, const SliderBox& pair, uint32_t sliderId, uint32_t boxId,
                      uint32_t upId, uint32_t downId);
    // The width of a slider's value box: the template's, or more where the
    // box's font needs more for the widest text the slider's range shows.
    static int32_t valueBoxWidth(const DevelopmentEditBox& box, const SliderBox& pair);
    // The texts of the range's ends and of its middle.
    static std::array<XpString, 3> rangeTexts(const SliderBox& pair);
    // The box takes as many characters as its limit, or as the longest
    // text of its range in the user's language.
    static void limitBox(SliderBox& pair);
    // The reset button (1209) at the right of the row at y; answers the y
    // below it.
    int32_t addResetButton(int32_t y);
    QRadioButton* addRadio(const QRect& rect, uint32_t id, const XpString& text);
    QComboBox* addCombo(const QRect& rect, uint32_t id);
    // The palette's height below the last row.
    void finishLayout(int32_t bottom);
    // The whole layout of a palette of one slider: the slider with the
    // first step buttons, the reset button (the slider back to 0) below.
    void addSingleSlider(const char16_t* labelKey, const SliderBox& pair, uint32_t sliderId, uint32_t boxId);

    // A step button (up or down) of the slider was pressed.
    virtual void onStep(QSlider* slider, bool up);

    SliderBox* pairOfSlider(const QSlider* slider);
    SliderBox* pairOfBox(const DevelopmentEditBox* box);
    void showValue(SliderBox& pair, int32_t position);
    // Sets every slider of the list to 0 first, then pushes and commits each
    // in the order of the list: one finished command per value.
    void resetSliders(const std::vector<uint32_t>& ids);
    bool isChecked(uint32_t id) const;
    void setChecked(uint32_t id, bool checked);
    void setEnabledControl(uint32_t id, bool enabled);

    // An update handler that answers before the bars' own (which enable the
    // step and reset buttons always).
    void mapOwnUpdate(uint32_t id, UpdateHandler handler);

    void paintEvent(QPaintEvent* event) override;

    BfViewDevelopment* const m_view;
    std::vector<SliderBox> m_sliders;

private:
    std::map<uint32_t, UpdateHandler> m_ownUpdates;
};

// --- The single-slider palettes ----------------------------------------------

class DlgDevelopmentExposure : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 204;
    static constexpr uint32_t kShowHideCommand = 32905;
    static constexpr uint32_t kSlider = 1908;
    static constexpr uint32_t kBox = 1415;

    DlgDevelopmentExposure(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    bool initDialogBar() override;
};

class DlgDevelopmentContrast : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 210;
    static constexpr uint32_t kShowHideCommand = 32910;
    static constexpr uint32_t kSlider = 1907;
    static constexpr uint32_t kBox = 1414;

    DlgDevelopmentContrast(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
};

class DlgDevelopmentSaturation : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 208;
    static constexpr uint32_t kShowHideCommand = 32908;
    static constexpr uint32_t kSlider = 1913;
    static constexpr uint32_t kBox = 1425;

    DlgDevelopmentSaturation(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
};

// Its step buttons do nothing while its reset button shows itself checked.
class DlgDevelopmentHue : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 209;
    static constexpr uint32_t kShowHideCommand = 32909;
    static constexpr uint32_t kSlider = 1909;
    static constexpr uint32_t kBox = 1416;

    DlgDevelopmentHue(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }

protected:
    void onStep(QSlider* slider, bool up) override;
};

// Sharpening: gain (1901), overshoot (1902), undershoot (1904) and
// threshold (1903). The reset makes one finished command per value, in the
// order gain, threshold, overshoot, undershoot.
class DlgDevelopmentSharpness : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 206;
    static constexpr uint32_t kShowHideCommand = 32906;
    static constexpr uint32_t kGainSlider = 1901;
    static constexpr uint32_t kOverShootSlider = 1902;
    static constexpr uint32_t kThresholdSlider = 1903;
    static constexpr uint32_t kUnderShootSlider = 1904;

    DlgDevelopmentSharpness(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
};

// --- Dynamic range and noise reduction -------------------------------------

// The radio group off (1726), standard (1727: on with every strength 0) and
// custom (1728: on with the sliders' strengths); the sliders, boxes and
// step buttons are enabled only while custom is checked.
class StrengthPaletteBar : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kOff = 1726;
    static constexpr uint32_t kStandard = 1727;
    static constexpr uint32_t kCustom = 1728;

    void refreshFromView() override;

    // The document seen at the last refresh: its path and applied version
    // (an empty path and -1 before the first, and without a document).
    const XpString& seenPath() const { return m_seenPath; }
    int32_t seenVersion() const { return m_seenVersion; }

protected:
    StrengthPaletteBar(QWidget* owner, uint32_t controlId, BfViewDevelopment* view, const XpString& titleKey);
    bool initDialogBar() override;
    // Lays out the radio group at y; answers the y below it.
    int32_t addChoices(int32_t y);
    // The radio group and enabled controls: sliders, boxes, step buttons.
    void mapCustomOnly(const std::vector<uint32_t>& ids);

    // The view's choice (0 off, 1 standard, 2 custom) and the document's
    // values; false when the view has no values to show.
    virtual bool readView(int32_t& choice) = 0;
    // The radio group's command.
    virtual void onChoice() = 0;

private:
    // Whether the view's document differs from the one seen last; it
    // becomes the one seen.
    bool documentChanged();

    XpString m_seenPath;
    int32_t m_seenVersion = -1;
};

class DlgDevelopmentKLV : public StrengthPaletteBar {
public:
    // No other palette uses this id.
    static constexpr uint32_t kPaletteId = 217;
    static constexpr uint32_t kShowHideCommand = 32918;
    static constexpr uint32_t kShoulderSlider = 1916;
    static constexpr uint32_t kAnkleSlider = 1917;

    DlgDevelopmentKLV(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    void pushValue(QSlider* slider) override;

protected:
    bool readView(int32_t& choice) override;
    void onChoice() override;
};

class DlgDevelopmentNR : public StrengthPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 207;
    static constexpr uint32_t kShowHideCommand = 32907;
    static constexpr uint32_t kGainSlider = 1911;
    static constexpr uint32_t kChromaSlider = 1918;
    static constexpr uint32_t kEdgeSlider = 1912;

    DlgDevelopmentNR(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }

protected:
    bool readView(int32_t& choice) override;
    void onChoice() override;
};

// --- High colour, special effect, colour mode -------------------------------

// Two radio buttons: off (1724) and on (1725), the view's "FlagHueTurnBlock".
class DlgDevelopmentHighColor : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 216;
    static constexpr uint32_t kShowHideCommand = 32919;
    static constexpr uint32_t kOff = 1724;
    static constexpr uint32_t kOn = 1725;

    DlgDevelopmentHighColor(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    bool initDialogBar() override;
    void refreshFromView() override;
    void pushValue(QSlider* slider) override;
};

// The effects "SpecialEffect/1" to "SpecialEffect/6" (item data 0 to 5).
class DlgDevelopmentSpecialEffect : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 211;
    static constexpr uint32_t kShowHideCommand = 32911;
    static constexpr uint32_t kCombo = 1313;

    DlgDevelopmentSpecialEffect(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    bool initDialogBar() override;
    void refreshFromView() override;
    // The user chose an item.
    void onSelectionChange();

    QComboBox* combo() const { return m_combo; }

private:
    QComboBox* m_combo = nullptr;
};

// The colour modes the document allows, by their names in the "ColorMode"
// group. A change asks the user first (the view's prompt); declined, the
// box shows the document's mode again.
class DlgDevelopmentColorMode : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 213;
    static constexpr uint32_t kShowHideCommand = 33002;
    static constexpr uint32_t kCombo = 1302;

    DlgDevelopmentColorMode(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    bool initDialogBar() override;
    void refreshFromView() override;
    void onSelectionChange();

    QComboBox* combo() const { return m_combo; }

private:
    QComboBox* m_combo = nullptr;
};

// --- White balance ------------------------------------------------------------

// The way the white balance is set (radio buttons 1715 the first fixed
// choice, 1716 colour temperature, 1718 grey point, 1719 preset), the
// temperature (1906), its shift along blue-yellow (1914) and the colour
// rendering along green-magenta (1905), the presets (1315), and the two
// pick buttons that put the image window into picking by area (1136, view
// mode 3) or at a point (1137, view mode 2). While a pick mode is on the
// palette shows the grey-point choice. For a document without a choice (its
// mode 0 or 14) the radio buttons and their enabling stay as they were.
class DlgDevelopmentWhiteBalance : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kPaletteId = 205;
    static constexpr uint32_t kShowHideCommand = 32904;
    static constexpr uint32_t kTemperatureSlider = 1906;
    static constexpr uint32_t kTemperatureBox = 1413;
    static constexpr uint32_t kShiftSlider = 1914;
    static constexpr uint32_t kShiftBox = 1427;
    static constexpr uint32_t kRenderingSlider = 1905;
    static constexpr uint32_t kRenderingBox = 1412;
    static constexpr uint32_t kPresetCombo = 1315;
    static constexpr uint32_t kChoiceButtons[4] = {1715, 1716, 1718, 1719};
    static constexpr uint32_t kPickAreaButton = 1136;
    static constexpr uint32_t kPickPointButton = 1137;
    static constexpr uint32_t kShiftBar = 2103;
    static constexpr uint32_t kRenderingBar = 2102;

    DlgDevelopmentWhiteBalance(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    bool initDialogBar() override;
    void refreshFromView() override;

    // 2 while a pick mode is on, else the view's choice.
    int32_t effectiveChoice() const;
    void onChoice(int32_t choice);
    void onPickButton(uint32_t id);
    void onPresetChange();

    QComboBox* presetCombo() const { return m_presets; }
    GrayButton* pickButton(uint32_t id) const;

private:
    QComboBox* m_presets = nullptr;
    GrayButton* m_pickArea = nullptr;
    GrayButton* m_pickPoint = nullptr;
    ColorBar* m_shiftBar = nullptr;
    ColorBar* m_renderingBar = nullptr;
};
