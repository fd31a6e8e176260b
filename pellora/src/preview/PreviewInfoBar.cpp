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
// The margins the value group gives each label, left and right together.
constexpr int32_t kLabelMargins = 6;
constexpr int32_t kStarWidth = 22;

// A value label that asks for no more width than it is given room for.
class RoomBoundText final : public LfText {
public:
    using LfText::LfText;
    void setRoom(int32_t room) { m_room = room; }
    XpSize contentSize() override
    {
        XpSize size = LfText::contentSize();
        if (m_room >= 0)
            size.x = std::min(size.x, m_room);
        return size;
    }

private:
    int32_t m_room = -1;
};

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
    auto valueFlow = xpMakeShared<LfFlowLayout>(0);
    valueFlow->setDefaults(kLabelCount, LfFlowLayout::ALIGN_CENTER, XpRect(3, 3, 3, 3));
    auto bar = xpMakeShared<LfFlowLayout>(1);
    bar->setDefaults(0, LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0));
    bar->addItem(xpMakeShared<LfSubLayout>(ratingFlow), LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0), false);
    bar->addItem(xpMakeShared<LfSubLayout>(valueFlow), LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 0, 0), true);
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
    auto label = lfCreate<RoomBoundText>(XpString(), 0, LF_TEXT_VCENTER | LF_TEXT_SHORTEN, kWhite, XpRect(3, 0, 3, 0),
                                         false, kBlack);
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
    int32_t others = std::max(m_caption->minimumSize().x, m_caption->contentSize().x) + 5 * kStarWidth;
    for (int32_t i = 1; i < kLabelCount; ++i)
        others += std::max(kLabelWidths[i], m_labels[i]->contentSize().x) + kLabelMargins;
    const XpRect in = insets();
    const int32_t room = bounds().Width() - in.left - in.right - others - kLabelMargins;
    if (auto* name = dynamic_cast<RoomBoundText*>(m_labels[0].get()))
        name->setRoom(std::max(kLabelWidths[0], room));
    PlColorPanel::layoutChildren();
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
