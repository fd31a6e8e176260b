#pragma once
// The information bar under the preview panes: on black, in white, the
// shooting data of the item in the active pane (file name, date, exposure
// time, F-number, exposure bias, ISO speed, focal length, camera model) and
// at its right end the item's rating as five stars the user clicks to rate
// it.
//
// The bar reads the active pane's item when told (updateText: the active
// pane changed, or its preview brought new information; both arrive on the
// user-interface thread) and follows the ratings the browser reports
// (updateRatingFromDatabase). A star click only starts the rating write; the
// stars change when the new rating comes back. A click on the star of the
// current rating clears it. Without an item every text is empty and the
// stars are off and invisible.
//
// Reals shown (the exposure bias, "%.1lf") are formatted rounding to
// nearest, so -0.7 shows as -0.7 on any thread's rounding.
//
// User-interface thread only.

#include <cstdint>
#include <functional>

#include "browser/BbContents.h"
#include "pellora/common/PlPanels.h"
#include "uikit/LfText.h"
#include "uikit/LfValue.h"

namespace pellora {

class PreviewInfoRatingButton : public PlLinkButton<LfValue<int32_t, 0, 1>> {
public:
    explicit PreviewInfoRatingButton(int32_t index);

    int32_t index() const { return m_index; }
    // Dots for normal and hover, stars for on and pressed, nothing while
    // disabled.
    void setImages(const XpSharedPtr<XpPixmapBase>& star, const XpSharedPtr<XpPixmapBase>& dot);

    void onClicked() override;
    int32_t valueOnClick(const int32_t& current) const override;
    bool isOnFor(const int32_t& value) const override { return value >= m_index; }

private:
    int32_t m_index;
};

// What the bar asks of the preview and browser managers (the functions do
// nothing, or answer empty, once those are gone).
struct PreviewInfoBarModel {
    // The item of the active pane; empty when it shows none.
    std::function<XpSharedPtr<browser::BbContents>()> activeContents;
    // Writes the rating of the item (the browser's rating command).
    std::function<void(const XpSharedPtr<browser::BbContents>&, int32_t)> setRating;
};

class PreviewInfoBar : public PlColorPanel {
public:
    static constexpr int32_t kLabelCount = 8;

    explicit PreviewInfoBar(PreviewInfoBarModel model);

    // The texts of the item's shooting data, labels 1 to 8 in order.
    static XpString exposureBiasText(double bias);
    static XpString isoText(int32_t iso);

    void updateText();
    void editRating(const int32_t& rating);
    void updateRatingFromDatabase(const XpSharedPtr<browser::BbContents>& contents);

    const XpSharedPtr<LfText>& label(int32_t i) const { return m_labels[i]; }
    const XpSharedPtr<LfText>& ratingCaption() const { return m_caption; }
    const XpSharedPtr<PreviewInfoRatingButton>& star(int32_t i) const { return m_stars[i]; }
    LfValue<int32_t, 0, 1>& rating() { return m_rating; }
    const XpSharedPtr<browser::BbContents>& contents() const { return m_contents; }

    void paintContents(LfPainter* painter) override;
    // The values share the room left of the rating part: the camera model
    // takes its room first, the file name the room the others leave; what
    // does not fit is shortened with "...", never left out.
    void layoutChildren() override;
    // The text label i draws in its room now (shortened where cut).
    XpString shownText(int32_t i) const;

private:
    XpSharedPtr<LfText> makeLabel(int32_t minimumWidth);

    PreviewInfoBarModel m_model;
    XpSharedPtr<browser::BbContents> m_contents;
    LfValue<int32_t, 0, 1> m_rating{-3};
    XpSharedPtr<LfText> m_labels[kLabelCount];
    XpSharedPtr<LfText> m_caption;
    XpString m_captionText;
    XpSharedPtr<PreviewInfoRatingButton> m_stars[5];
    XpSharedPtr<XpPixmapBase> m_star;
    XpSharedPtr<XpPixmapBase> m_dot;
};

} // namespace pellora
