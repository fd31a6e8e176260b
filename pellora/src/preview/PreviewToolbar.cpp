/*
 * Builds the preview's tool bar: zoom controls and a scroll-sync box on the left, pane-count and
 * arrangement buttons on the right. The constructor creates the controls, lays them out, then
 * binds them to the values its model points to, so that the controls and the rest of the program
 * follow each other through change links. Model members are optional, and a missing one leaves its
 * control unbound or its command idle. The six zoom ratios share one index across the string keys,
 * the list items, itemForRatio and kRatios, so their orders must agree.
 */
#include "pellora/preview/PreviewToolbar.h"

#include <cmath>
#include <functional>
#include <utility>

#include "pellora/common/PlFramework.h"
#include "pellora/common/PlSystemColors.h"
#include "uikit/LfApplication.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfLayout.h"
#include "uikit/LfLink.h"
#include "uikit/LfTextManager.h"

namespace pellora {

// --- PlAuxValueButton ------------------------------------------------------------

PlAuxValueButton::PlAuxValueButton(bool fixed, double auxFixed)
    : PlValueButton<LfValue<bool, 1, 1>>(fixed), m_auxFixed(auxFixed)
{
    // The button's on state depends on auxValue too, so a change there must be noticed as well as
    // one in the linked value.
    auxValue.changeLinks().add(LfDelegate<PlAuxValueButton, double, &PlAuxValueButton::auxChanged>(this));
}

// The value a click gives the linked value. For the actual-size button (fixed false, aux 1.0) a
// click at ratio 1.0 gives fit = false; at 0.5 fit keeps its value here, and the change is left to
// the separate clicked command.
bool PlAuxValueButton::valueOnClick(const bool& current) const
{
    return std::equal_to<double>()(auxValue.get(), m_auxFixed) ? fixedValue() : current;
}

// Both conditions are needed: at ratio 1.0 with fit true the actual-size button is off, and it
// goes on once fit is false.
bool PlAuxValueButton::isOnFor(const bool& value) const
{
    return std::equal_to<double>()(auxValue.get(), m_auxFixed) && value == fixedValue();
}

// --- PlSeparatorPanel ---------------------------------------------------------------

PlSeparatorPanel::PlSeparatorPanel(const XpRect& bounds, const XpColor* firstColumn)
    : m_firstColumn(firstColumn ? firstColumn : &systemColors().buttonShadow)
{
    setBounds(bounds);
    setPreferredSize(XpSize(bounds.right - bounds.left, bounds.bottom - bounds.top));
}

void PlSeparatorPanel::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    const XpRect all(0, 0, bounds().right - bounds().left, bounds().bottom - bounds().top);
    // The colour is read through the pointer at each paint, so what it points to must outlive the
    // panel. At the tool bar's size of 2 by 32 the two columns fill the panel: x = 0 in this
    // colour, x = 1 in white.
    own->fillRect(XpRect(all.left, all.top, all.left + 1, all.bottom), *m_firstColumn);
    own->fillRect(XpRect(all.left + 1, all.top, all.left + 2, all.bottom), XpColor(255, 255, 255));
}

// --- PreviewToolbar -------------------------------------------------------------------

namespace {

const char16_t* const kRatioKeys[6] = {u"Strings/ZoomRatio/25P",  u"Strings/ZoomRatio/50P",  u"Strings/ZoomRatio/75P",
                                       u"Strings/ZoomRatio/100P", u"Strings/ZoomRatio/200P", u"Strings/ZoomRatio/400P"};

template <class B>
XpSharedPtr<B> makeButton(const XpSharedPtr<B>& button, const char16_t* bitmap, const char16_t* toolTip)
{
    button->loadPixmap(bitmap);
    button->setToolTip(getLocalizedString(toolTip), false);
    return button;
}

} // namespace

PreviewToolbar::PreviewToolbar(PreviewToolbarModel model)
    : PlColorPanel(&systemColors().buttonFace), m_model(std::move(model))
{
    auto left = xpMakeShared<LfFlowLayout>(0);
    auto right = xpMakeShared<LfFlowLayout>(0);
    const XpRect margins(1, 0, 1, 0);
    auto add = [&](const XpSharedPtr<LfFlowLayout>& group, const XpSharedPtr<LfControl>& control) {
        // A control needs both calls: the layout item gives it a place, addChild makes it part of
        // the panel.
        group->addItem(control, LfFlowLayout::ALIGN_CENTER, margins, false);
        addChild(control);
    };
    auto separator = [&](const XpSharedPtr<LfFlowLayout>& group) {
        add(group, lfCreate<PlSeparatorPanel>(XpRect(0, 0, 2, 32), &systemColors().buttonShadow));
    };

    m_zoomCombo = lfCreate<LfComboBox>();
    m_zoomCombo->setBounds(XpRect(0, 0, 100, LfComboBox::HEIGHT));
    m_zoomCombo->setPreferredSize(XpSize(100, LfComboBox::HEIGHT));
    m_zoomCombo->setToolTip(getLocalizedString(u"ToolTip/ZoomRatio"), false);
    add(left, m_zoomCombo);
    separator(left);
    m_zoomIn = makeButton(lfCreate<PlButton>(), u"ButtonZoomIn", u"ToolTip/ZoomIn");
    m_zoomIn->clicked.addVoidLink(LfVoidDelegate<PreviewToolbar, &PreviewToolbar::zoomIn>(this));
    add(left, m_zoomIn);
    m_zoomOut = makeButton(lfCreate<PlButton>(), u"ButtonZoomOut", u"ToolTip/ZoomOut");
    m_zoomOut->clicked.addVoidLink(LfVoidDelegate<PreviewToolbar, &PreviewToolbar::zoomOut>(this));
    add(left, m_zoomOut);
    separator(left);
    m_actualSize = makeButton(lfCreate<PlAuxValueButton>(false, 1.0), u"ButtonPreviewZoom", u"ToolTip/FitPixel");
    m_actualSize->clicked.addVoidLink(LfVoidDelegate<PreviewToolbar, &PreviewToolbar::actualSize>(this));
    add(left, m_actualSize);
    m_fit = makeButton(lfCreate<PlValueButton<LfValue<bool, 1, 1>>>(true), u"ButtonPreviewFitInside",
                       u"ToolTip/FitWindow");
    add(left, m_fit);
    separator(left);
    const XpString syncText = getLocalizedString(u"Strings/ScrollSync");
    m_scrollSync = lfCreate<LfCheckBox>(syncText);
    LfTextManager* texts = LfApplication::instance() ? LfApplication::instance()->textManager() : nullptr;
    // A text measured at 90 gives a width of 120. Without an application or a text manager the
    // width is 30.
    const int32_t syncWidth = (texts ? texts->measureText(syncText, texts->height()).x : 0) + 30;
    m_scrollSync->setBounds(XpRect(0, 0, syncWidth, 28));
    m_scrollSync->setPreferredSize(XpSize(syncWidth, 28));
    m_scrollSync->setToolTip(getLocalizedString(u"ToolTip/ScrollSync"), false);
    add(left, m_scrollSync);

    separator(right);
    const char16_t* const paneBitmaps[4] = {u"ButtonPreview1", u"ButtonPreview2", u"ButtonPreview3", u"ButtonPreview4"};
    const char16_t* const paneTips[4] = {u"ToolTip/Preview1", u"ToolTip/Preview2", u"ToolTip/Preview3",
                                         u"ToolTip/Preview4"};
    for (int32_t i = 0; i < 4; ++i) {
        // The buttons carry 1 to 4, the pane count itself, so viewMode needs no translation.
        m_panes[i] = makeButton(lfCreate<PlValueButton<LfValue<int32_t, 1, 1>>>(i + 1), paneBitmaps[i], paneTips[i]);
        add(right, m_panes[i]);
    }
    separator(right);
    m_arrangements[0] = makeButton(lfCreate<PlValueButton<LfValue<int32_t, 1, 1>>>(0), u"ButtonPreviewLayoutVert",
                                   u"ToolTip/PreviewLR");
    m_arrangements[1] = makeButton(lfCreate<PlValueButton<LfValue<int32_t, 1, 1>>>(1), u"ButtonPreviewLayoutHorz",
                                   u"ToolTip/PreviewUD");
    for (const auto& button : m_arrangements) {
        button->clicked.add(LfDelegate<PreviewToolbar, bool, &PreviewToolbar::doForcePreviewMode>(this));
        add(right, button);
    }

    // The right group from the right edge, the left group in the rest.
    auto outer = xpMakeShared<LfFlowLayout>(1);
    outer->addItem(xpMakeShared<LfSubLayout>(right), LfFlowLayout::ALIGN_CENTER, XpRect(0, 0, 2, 0), false);
    outer->addItem(xpMakeShared<LfSubLayout>(left), LfFlowLayout::ALIGN_CENTER, XpRect(2, 0, 0, 0), true);
    setLayout(outer);
    setMinimumSize(XpSize(-1, 39));
    setClipChildren(true);

    // Every binding shows the current value at once.
    if (m_model.fit) {
        // Two buttons on one value: actual size stands for false and fit for true.
        m_actualSize->linkedValue.bind(*m_model.fit, true);
        m_fit->linkedValue.bind(*m_model.fit, true);
        m_model.fit->changeLinks().add(LfDelegate<PreviewToolbar, bool, &PreviewToolbar::fitChanged>(this));
    }
    if (m_model.zoomRatio) {
        m_actualSize->auxValue.bind(*m_model.zoomRatio, true);
        m_model.zoomRatio->changeLinks().add(
            LfDelegate<PreviewToolbar, double, &PreviewToolbar::onZoomRatioChanged>(this));
    }
    if (m_model.scrollSync) {
        // The check box keeps a value of the toolkit's own kind: the two
        // follow each other.
        m_scrollSync->checkState().assign(m_model.scrollSync->get());
        // Linked after the assign above, so copying the starting state does not run
        // scrollSyncTicked.
        m_scrollSync->checkState().changeLinks().add(
            LfDelegate<PreviewToolbar, bool, &PreviewToolbar::scrollSyncTicked>(this));
        m_model.scrollSync->changeLinks().add(
            LfDelegate<PreviewToolbar, bool, &PreviewToolbar::scrollSyncChanged>(this));
    }
    for (const auto& button : m_panes)
        if (m_model.viewMode)
            button->linkedValue.bind(*m_model.viewMode, true);
    for (const auto& button : m_arrangements)
        if (m_model.thumbnailMode)
            button->linkedValue.bind(*m_model.thumbnailMode, true);
    m_zoomCombo->selection().changeLinks().add(
        LfDelegate<PreviewToolbar, int32_t, &PreviewToolbar::onZoomRatioSelected>(this));
}

int32_t PreviewToolbar::itemForRatio(double ratio)
{
    // Checked before the cast: converting NaN or a value beyond int32_t is undefined in C++, and
    // the limit of 100 keeps the product at 10000 or less.
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 100)
        return 3;
    switch (static_cast<int32_t>(ratio * 100)) {
    case 25:
        return 0;
    case 50:
        return 1;
    case 75:
        return 2;
    case 200:
        return 4;
    case 400:
        return 5;
    default:
        return 3;
    }
}

void PreviewToolbar::afterRealize()
{
    PlColorPanel::afterRealize();
    // Should the control be realized again, the flag keeps the six items from being added twice.
    if (!m_filled) {
        m_filled = true;
        for (int32_t i = 0; i < 6; ++i)
            m_zoomCombo->addItem(getLocalizedString(kRatioKeys[i]), i);
    }
    showZoom();
    updateUI();
}

void PreviewToolbar::applyLayout()
{
    // The flow places a control at its current width and cuts what does
    // not fit: without this, a control cut once would stay cut.
    for (const XpSharedPtr<LfControl>& control :
         {XpSharedPtr<LfControl>(m_zoomCombo), XpSharedPtr<LfControl>(m_scrollSync)}) {
        if (!control)
            continue;
        // A combo box of preferred width 100 that was cut to 60 gets its 100 back here, before the
        // base class lays out again; its left edge, top and bottom are kept.
        const int32_t whole = control->preferredSize().x;
        const XpRect b = control->bounds();
        if (whole > 0 && b.Width() != whole)
            control->setBounds(XpRect(b.left, b.top, b.left + whole, b.bottom));
    }
    PlColorPanel::applyLayout();
}

void PreviewToolbar::onZoomRatioSelected(const int32_t& index)
{
    // An index outside the list, such as -1, counts as ratio 1.0.
    const double ratio = index >= 0 && index < 6 ? kRatios[index] : 1.0;
    if (m_model.zoomRatio)
        m_model.zoomRatio->set(ratio);
}

void PreviewToolbar::onZoomRatioChanged(const double&)
{
    showZoom();
}

void PreviewToolbar::showZoom()
{
    // While fitting, the list is off and shows the ratio as it stands.
    m_zoomCombo->select(itemForRatio(m_model.zoomRatio ? m_model.zoomRatio->get() : 1.0));
}

void PreviewToolbar::updateUI()
{
    m_zoomIn->setEnabled(true);
    m_zoomOut->setEnabled(true);
    // The list is usable only with fit off, and a missing fit value counts as off. The two step
    // buttons stay enabled, since PreviewViewManager::zoomStep can also start from a fitted
    // picture.
    m_zoomCombo->setEnabled(!(m_model.fit && m_model.fit->get()));
}

void PreviewToolbar::doForcePreviewMode(const bool& on)
{
    // Choosing an arrangement also opens collapsed thumbnails; a button going off leaves
    // thumbnailCollapse alone.
    if (on && m_model.thumbnailCollapse)
        m_model.thumbnailCollapse->set(false);
}

void PreviewToolbar::zoomIn()
{
    if (m_model.zoomStepOut)
        m_model.zoomStepOut();
}

void PreviewToolbar::zoomOut()
{
    if (m_model.zoomStepIn)
        m_model.zoomStepIn();
}

void PreviewToolbar::actualSize()
{
    if (m_model.setZoom1x)
        m_model.setZoom1x();
}

} // namespace pellora
