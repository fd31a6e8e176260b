#pragma once
// The preview toolbar above the panes: the zoom-ratio list, zoom in and
// out, actual size, fit to window, scroll sync, one to four panes and the
// two arrangements of thumbnails and previews. Every control is bound to a
// value the view manager or the settings hold, so toolbar, menus and panes
// always show the same state.
//
// The zoom list shows the item of a ratio that is one of its six steps
// (25 % to 400 %) and no item for any other ratio (one read from a
// workspace), rather than a step the panes do not show. While the panes fit
// the image into the window the list is disabled and shows its seventh
// item, "Fit to Window", as the View menu checks it; chosen while the list
// is enabled, that item fits the image again.
//
// PlAuxValueButton: a value button that is on only while a second value
// (the zoom ratio) has its own fixed value too. PlSeparatorPanel: the
// two-pixel groove between groups of buttons, its first column in the
// colour its maker gives, its second white.
//
// User-interface thread only.

#include <cstdint>
#include <functional>

#include "pellora/common/PlPanels.h"
#include "uikit/LfAttachedControl.h"
#include "uikit/LfValue.h"

namespace pellora {

class PlAuxValueButton : public PlValueButton<LfValue<bool, 1, 1>> {
public:
    PlAuxValueButton(bool fixed, double auxFixed);

    bool valueOnClick(const bool& current) const override;
    bool isOnFor(const bool& value) const override;

    LfValue<double, 1, 1> auxValue;

private:
    void auxChanged(const double&) { updateFromLinkValue(linkedValue.get()); }

    double m_auxFixed;
};

class PlSeparatorPanel : public LfPanel {
public:
    // The first column's colour is shared (a system colour; it outlives the
    // panel).
    PlSeparatorPanel(const XpRect& bounds, const XpColor* firstColumn);

    XpSize contentSize() override { return XpSize(bounds().right - bounds().left, bounds().bottom - bounds().top); }
    void paintContents(LfPainter* painter) override;

private:
    const XpColor* m_firstColumn;
};

// What the toolbar is bound to: the view manager's and the settings'
// values, and the view manager's commands (which do nothing once it is
// gone).
struct PreviewToolbarModel {
    LfValue<bool, 1, 1>* fit = nullptr;               // fit to window (PreviewMode)
    LfValue<double, 1, 1>* zoomRatio = nullptr;       // PreviewZoomRatio
    LfValue<bool, 1, 1>* scrollSync = nullptr;
    LfValue<int32_t, 1, 1>* viewMode = nullptr;       // the number of panes
    LfValue<int32_t, 1, 1>* thumbnailMode = nullptr;  // 0 side by side, 1 above each other
    LfValue<bool, 1, 1>* thumbnailCollapse = nullptr;
    std::function<void()> zoomStepOut;  // next larger ratio
    std::function<void()> zoomStepIn;   // next smaller ratio
    std::function<void()> setZoom1x;    // fit off, ratio 1
};

class PreviewToolbar : public PlColorPanel {
public:
    static constexpr double kRatios[6] = {0.25, 0.5, 0.75, 1.0, 2.0, 4.0};

    // The values must outlive the toolbar.
    explicit PreviewToolbar(PreviewToolbarModel model);

    // The combo item of a ratio: 0 to 5 for the six steps; a ratio between
    // them (fitting, or one a workspace brought) shows the 100 % item.
    static int32_t itemForRatio(double ratio);

    void afterRealize() override;
    // The list and the check box get their whole widths back before each
    // placement: a narrow toolbar cuts them, a wider one shows them whole.
    void applyLayout() override;
    virtual void onZoomRatioSelected(const int32_t& index);
    virtual void onZoomRatioChanged(const double& ratio);
    void updateUI();
    void doForcePreviewMode(const bool& on);

    const XpSharedPtr<LfComboBox>& zoomCombo() const { return m_zoomCombo; }
    const XpSharedPtr<PlButton>& zoomInButton() const { return m_zoomIn; }
    const XpSharedPtr<PlButton>& zoomOutButton() const { return m_zoomOut; }
    const XpSharedPtr<PlAuxValueButton>& actualSizeButton() const { return m_actualSize; }
    const XpSharedPtr<PlValueButton<LfValue<bool, 1, 1>>>& fitButton() const { return m_fit; }
    const XpSharedPtr<LfCheckBox>& scrollSyncBox() const { return m_scrollSync; }
    // 0 to 3: one to four panes.
    const XpSharedPtr<PlValueButton<LfValue<int32_t, 1, 1>>>& paneButton(int32_t i) const { return m_panes[i]; }
    // 0 side by side, 1 above each other.
    const XpSharedPtr<PlValueButton<LfValue<int32_t, 1, 1>>>& arrangementButton(int32_t i) const
    {
        return m_arrangements[i];
    }

private:
    void fitChanged(const bool&)
    {
        showZoom();
        updateUI();
    }
    // Selects the list's item of the fit state or the ratio.
    void showZoom();
    void scrollSyncTicked(const bool& on)
    {
        if (m_model.scrollSync && m_model.scrollSync->get() != on)
            *m_model.scrollSync = on;
    }
    void scrollSyncChanged(const bool& on)
    {
        if (m_scrollSync && m_scrollSync->checkState().get() != on)
            m_scrollSync->checkState().assign(on);
    }
    void zoomIn();
    void zoomOut();
    void actualSize();

    PreviewToolbarModel m_model;
    XpSharedPtr<LfComboBox> m_zoomCombo;
    XpSharedPtr<PlButton> m_zoomIn;
    XpSharedPtr<PlButton> m_zoomOut;
    XpSharedPtr<PlAuxValueButton> m_actualSize;
    XpSharedPtr<PlValueButton<LfValue<bool, 1, 1>>> m_fit;
    XpSharedPtr<LfCheckBox> m_scrollSync;
    XpSharedPtr<PlValueButton<LfValue<int32_t, 1, 1>>> m_panes[4];
    XpSharedPtr<PlValueButton<LfValue<int32_t, 1, 1>>> m_arrangements[2];
    bool m_filled = false;
};

} // namespace pellora
