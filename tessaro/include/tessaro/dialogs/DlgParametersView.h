#pragma once
// DlgParametersView: the read-only view of one stored set of development
// settings: its name, a table of its main values and a sketch of its four
// tone curves.
//
// The table has two columns (the setting, its value) and fourteen rows in
// this order: white-balance preset, colour-temperature adjustment, colour
// reproduction, exposure, sharpening with its overshoot, undershoot and
// threshold, noise reduction and its edge, contrast, hue, saturation and
// special effect; each setting is named by the text of its command
// ("Commands/6" ... "Commands/22") and its value written as the palettes
// write it (exposure "+0.50EV", noise reduction 0..100). Every second row
// (1, 3, 5, ...) is shaded RGB(230, 230, 240).
//
// The sketch stands where the placeholder 2121 was laid out: a blank
// histogram picture (white with its grid) and on it the curves luminance,
// blue, green and red in that order, two pixels wide, in (191, 191, 191),
// (191, 191, 255), (191, 255, 191) and pure red, red last so that it stays
// in front. Each point (x, y) of a curve's Bezier chain (0..1) lands on
// (left + [(width - 1) x], top + [(height - 1)(1 - y)]), [] cutting the
// fraction; a level line joins the left edge to the first point and the
// last point to the right edge.
//
// Used modally by the parameter-pool palette and the batch dialog. Lives on
// the user-interface thread.

#include <array>
#include <cstdint>

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include "framework/BfDevelopmentParameters.h"
#include "framework/BfHistogramImage.h"
#include "ui/UiDialog.h"
#include "ui/UiPaletteContents.h"

class QLineEdit;
class QTreeWidget;

class DlgParametersView : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 152;
    static constexpr uint32_t kIdName = 1422;
    static constexpr uint32_t kIdList = 1502;
    static constexpr uint32_t kIdSketch = 2121;
    static constexpr int32_t kRowCount = 14;
    static constexpr int32_t kSketchSize = 256;
    static constexpr QRgb kOddRowColor = 0xFFE6E6F0;
    // The pens of curves 0 (red) to 3 (luminance).
    static constexpr std::array<QRgb, 4> kCurveColors = kUiCurveColors;
    static constexpr int32_t kCurvePenWidth = kUiCurvePenWidth;

    explicit DlgParametersView(QWidget* parent = nullptr);
    ~DlgParametersView() override;

    void setParameters(const XpDevelopmentParameters& parameters);
    const BfDevelopmentParameters& parameters() const { return m_parameters; }

    int32_t DoModal() { return doModal(); }

    // Where the sketch is drawn, in the dialog's coordinates (empty before
    // the dialog is set up).
    QRect sketchRect() const { return m_sketchRect; }
    QTreeWidget* list() const { return m_list; }

    // A curve point (0..1) in the sketch rectangle.
    static QPoint sketchPoint(const QRect& sketch, const QPointF& point);

protected:
    void onInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fillList();

    QLineEdit* m_name;
    QTreeWidget* m_list;
    BfDevelopmentParameters m_parameters;
    QRect m_sketchRect;
    BfHistogramImage m_histogram;
};
