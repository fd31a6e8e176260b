#include "pellora/preview/PreviewInfoBar.h"

#include <algorithm>

#include <utility>

#include "base/XpFileOperation.h"
#include "base/XpThread.h"
#include "pellora/common/PlFramework.h"
#include "uikit/LfApplication.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfLayout.h"
#include "uikit/LfLink.h"
#include "uikit/LfTextManager.h"

namespace pellora {

namespace {

const XpColor kBlack(0, 0, 0);
const XpColor kWhite(255, 255, 255);

} // namespace

// --- PreviewInfoRatingButton ----------------------------------------------------

PreviewInfoRatingButton::PreviewInfoRatingButton(int32_t index) : m_index(index)
{
    setFixedSize(XpSize(22, 22), true);
    setColour(kBlack);
    for (Look look : {Normal, Hover, On, Pressed})
        setImage(look, StateImage{{}, XpPoint(0, 0), false, kBlack, kBlack});
}

void PreviewInfoRatingButton::setImages(const XpSharedPtr<XpPixmapBase>& star, const XpSharedPtr<XpPixmapBase>& dot)
{
    const XpSharedPtr<XpPixmapBase> shown[] = {dot, dot, star, star};
    for (Look look : {Normal, Hover, On, Pressed}) {
        StateImage image = this->image(look);
        image.pixmap = shown[look];
        setImage(look, image);
    }
    StateImage disabled = image(Disabled);
    disabled.pixmap = XpSharedPtr<XpPixmapBase>();
    setImage(Disabled, disabled);
    refreshState();
}

void PreviewInfoRatingButton::onClicked()
{
    if (toggled.get() && linkedValue.get() == m_index)
        linkedValue.set(-3);
    else
        linkedValue.set(valueOnClick(linkedValue.get()));
}

int32_t PreviewInfoRatingButton::valueOnClick(const int32_t&) const
{
    if (LfView* bar = parent())
        bar->invalidate();
    return m_index;
}

// --- PreviewInfoBar ---------------------------------------------------------------

namespace {

constexpr int32_t kLabelWidths[PreviewInfoBar::kLabelCount] = {120, 70, 55, 35, 55, 50, 60, 90};
// The room the bar leaves around each value, left and right.
constexpr int32_t kLabelGap = 3;
// The labels' own margins, left and right of their text.
constexpr int32_t kLabelMargin = 3;
constexpr int32_t kName = 0;
constexpr int32_t kModel = 7;

} // namespace

PreviewInfoBar::PreviewInfoBar(PreviewInfoBarModel model) : PlColorPanel(kBlack), m_model(std::move(model))
{
    for (int32_t i = 0; i < kLabelCount; ++i)
        m_labels[i] = makeLabel(kLabelWidths[i]);
    m_captionText = getLocalizedString(u"Menu/Rating/Menu");
    for (int32_t i = 0; i < 5; ++i) {
        m_stars[i] = lfCreate<PreviewInfoRatingButton>(i);
        addChild(m_stars[i]);
    }
    m_star = loadButtonBitmap(u"RateStar");
    m_dot = loadButtonBitmap(u"RateDot");
    for (const auto& star : m_stars)
        star->setImages(m_star, m_dot);
    LfTextManager* texts = LfApplication::instance() ? LfApplication::instance()->textManager() : nullptr;
    m_caption = makeLabel(texts ? texts->measureText(m_captionText, texts->height()).x : 60);

    auto ratingFlow = xpMakeShared<LfFlowLayout>(0);
    ratingFlow->addItem(m_caption, LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0), false);
    for (const auto& star : m_stars)
        ratingFlow->addItem(star, LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0), false);
    // The rating part stands at the right end; the values share what it
    // leaves (layoutChildren).
    auto bar = xpMakeShared<LfFlowLayout>(1);
    bar->setDefaults(0, LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0));
    bar->addItem(xpMakeShared<LfSubLayout>(ratingFlow), LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0), false);
    setLayout(bar);

    for (const auto& star : m_stars)
        star->linkedValue.bind(m_rating, true);
    setInsets(XpRect(0, 2, 0, 0));
    setMinimumSize(XpSize(-1, 23));
    setClipChildren(true);
    updateText();
    m_rating.requestLinks().add(LfDelegate<PreviewInfoBar, int32_t, &PreviewInfoBar::editRating>(this));
}

XpSharedPtr<LfText> PreviewInfoBar::makeLabel(int32_t minimumWidth)
{
    // A value cut by a narrow bar ends in "...".
    auto label = lfCreate<LfText>(XpString(), 0, LF_TEXT_VCENTER | LF_TEXT_SHORTEN, kWhite,
                                  XpRect(kLabelMargin, 0, kLabelMargin, 0), false, kBlack);
    label->setMinimumSize(XpSize(minimumWidth, -1));
    addChild(label);
    return label;
}

XpString PreviewInfoBar::exposureBiasText(double bias)
{
    XpString text;
    {
        const XpFpuRoundingGuard nearest;
        text.Format(u"%.1lf", bias);
    }
    text += XpString(u" EV");
    if (text.IsEmpty() || text[0] != u'-')
        text = XpString(u"+") + text;
    return text;
}

XpString PreviewInfoBar::isoText(int32_t iso)
{
    XpString text;
    if (iso > 0)
        text.Format(u"%s %d", getLocalizedString(u"InformationPanel/16").GetString(), iso);
    return text;
}

void PreviewInfoBar::updateText()
{
    if (!m_model.activeContents)
        return;
    m_contents = m_model.activeContents();
    if (m_contents) {
        const browser::BbContents& c = *m_contents;
        // A picture without shooting data (a JPEG with no EXIF) has no
        // exposure bias to show, not a bias of 0.
        const XpString exposure = c.getExposureTimeText();
        const bool shot = c.isRaw() || !exposure.IsEmpty();
        const XpString texts[kLabelCount] = {XpFileOperation::GetFileName(c.getPath()),
                                             c.getDateTimeOriginal().Format(0, 1, false),
                                             exposure,
                                             c.getFNumberText(),
                                             shot ? exposureBiasText(c.getExposureBias()) : XpString(),
                                             isoText(c.getIsoSpeed()),
                                             c.getFocalLengthText(),
                                             c.getCameraModel()};
        for (int32_t i = 0; i < kLabelCount; ++i)
            m_labels[i]->setTextValue(texts[i]);
        m_caption->setTextValue(m_captionText);
        m_rating.assign(c.getRating());
        for (const auto& star : m_stars)
            star->setEnabled(true);
    } else {
        for (const auto& label : m_labels)
            label->setTextValue(XpString());
        m_caption->setTextValue(XpString());
        m_rating.assign(-3);
        for (const auto& star : m_stars)
            star->setEnabled(false);
    }
    setNeedsLayout(false);
    invalidate();
}

void PreviewInfoBar::editRating(const int32_t& rating)
{
    if (m_contents && m_model.setRating)
        m_model.setRating(m_contents, rating);
}

void PreviewInfoBar::updateRatingFromDatabase(const XpSharedPtr<browser::BbContents>& contents)
{
    if (!contents || contents.get() != m_contents.get())
        return;
    m_rating.assign(contents->getRating());
    invalidate();
}

void PreviewInfoBar::layoutChildren()
{
    PlColorPanel::layoutChildren();
    // The values share the room left of the rating part, each measured in
    // the font it is drawn in. A value that does not fit is shortened with
    // "...", none is left out: each shown value keeps at least the room of
    // the ellipsis. The camera model takes its room first, then the file
    // name up to its usual width, the other values in their order; then
    // each label is widened to its usual width, so that the values stand
    // where they stood for the item before, and the name takes what is
    // left.
    const XpRect in = insets();
    const int32_t left = in.left;
    const int32_t right = std::max(left, m_caption->bounds().left);
    constexpr int32_t kAround = 2 * kLabelGap;
    int32_t wanted[kLabelCount] = {};
    int32_t given[kLabelCount] = {};
    int32_t remaining = right - left;
    for (int32_t i = 0; i < kLabelCount; ++i) {
        const XpString text = m_labels[i]->text();
        if (text.IsEmpty())
            continue;
        const int32_t margins = 2 * kLabelMargin + kAround;
        wanted[i] = m_labels[i]->measure(text).x + margins;
        given[i] = std::min(wanted[i], m_labels[i]->measure(XpString(u"\u2026")).x + margins);
        remaining -= given[i];
    }
    // A bar too narrow even for the ellipses keeps the camera model: the
    // other values give up their room, the name's first.
    for (int32_t i = 0; i < kModel && remaining < 0; ++i) {
        remaining += given[i];
        given[i] = 0;
    }
    const auto grant = [&](int32_t i, int32_t upTo) {
        const int32_t more = std::clamp(upTo - given[i], 0, std::max(0, remaining));
        given[i] += more;
        remaining -= more;
    };
    grant(kModel, wanted[kModel]);
    grant(kName, std::min(wanted[kName], kLabelWidths[kName] + kAround));
    for (int32_t i = 1; i < kModel; ++i)
        grant(i, wanted[i]);
    for (int32_t i = 0; i < kLabelCount; ++i)
        grant(i, kLabelWidths[i] + kAround);
    grant(kName, wanted[kName]);

    const int32_t top = in.top;
    const int32_t bottom = std::max(top, bounds().Height() - in.bottom);
    int32_t x = left;
    for (int32_t i = 0; i < kLabelCount; ++i) {
        const int32_t height = std::min(bottom - top, m_labels[i]->measure(XpString(u"Ag")).y);
        const int32_t y = top + (bottom - top - height) / 2;
        const int32_t from = std::min(x + kLabelGap, right);
        const int32_t to = std::min(std::max(from, x + given[i] - kLabelGap), right);
        m_labels[i]->setBounds(XpRect(from, y, to, y + height));
        x += given[i];
    }
}

XpString PreviewInfoBar::shownText(int32_t i) const
{
    const LfText& label = *m_labels[i];
    const XpRect box = label.textRect();
    LfTextManager* texts = LfApplication::instance() ? LfApplication::instance()->textManager() : nullptr;
    if (!texts || label.text().IsEmpty() || box.Width() <= 0)
        return XpString();
    return texts->layout(label.text(), box, label.fontHeight(), label.alignment())->shownText;
}

void PreviewInfoBar::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    const int32_t w = bounds().right - bounds().left;
    const int32_t h = bounds().bottom - bounds().top;
    own->fillRect(XpRect(0, 0, w, 1), kWhite);
    own->fillRect(XpRect(0, 1, w, h), kBlack);
}

} // namespace pellora
