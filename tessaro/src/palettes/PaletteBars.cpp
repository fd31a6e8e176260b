/*
 * Provides the common behaviour of the palettes in three layers. BaseDialogBar fades the window
 * with a timer and tells the manager about visibility and finished moves. PaletteDialogBar turns
 * slider steps and tracking into pushed and committed values, which derived palettes act on.
 * ChildPaletteBar adds the caption button of a palette inside a container and keeps its picture
 * and enabled state in line with the manager.
 */
#include "tessaro/palettes/PaletteBars.h"

#include <cstdlib>

#include <QMouseEvent>
#include <QMoveEvent>

#include "framework/BfView.h"
#include "tessaro/controls/PixmapButton.h"
#include "tessaro/controls/DirectSliderCtrl.h"
#include "ui/UiCmdUI.h"

// --- BaseDialogBar ------------------------------------------------------------

BaseDialogBar::BaseDialogBar(QWidget* owner, uint32_t controlId) : UiPaletteBar(owner, controlId)
{
    QObject::connect(&m_fadeTimer, &QTimer::timeout, this, [this] { fadeStep(); });
    setVisibilityListener([this](UiPaletteBar&, bool visible) { onVisibility(visible); });
}

BaseDialogBar::~BaseDialogBar()
{
    m_fadeTimer.stop();
    // A palette that was not detached before still has its handlers in the view; they are removed
    // here because they would outlive the object they point to.
    if (m_attachedView) {
        m_attachedView->setHandlers(nullptr, nullptr, this);
        m_attachedView = nullptr;
    }
    // Removed last, so that hiding the window in the base class destructor cannot call into a part
    // that is already gone.
    setVisibilityListener(nullptr);
}

bool BaseDialogBar::create() { return initDialogBar(); }

bool BaseDialogBar::initDialogBar() { return true; }

// Spreads the way to the target over the duration. If kFadeStep were 10, going from 100 to 45
// would take (55 + 9) / 10 = 6 steps, and 300 milliseconds would give an interval of 50. The lower
// limit on the interval can make a short fade last longer than asked. A target that is already set
// leaves a running fade alone.
int32_t BaseDialogBar::fadeTo(int32_t target, int32_t duration)
{
    if (target == m_targetOpacity)
        return target;
    m_targetOpacity = target;
    const int32_t steps = std::max((std::abs(target - m_currentOpacity) + kFadeStep - 1) / kFadeStep, 1);
    const int32_t interval = std::max(duration / steps, kMinFadeInterval);
    m_fadeTimer.start(interval);
    return target;
}

void BaseDialogBar::fadeStep()
{
    if (m_targetOpacity < m_currentOpacity) {
        m_currentOpacity -= kFadeStep;
        // The last step may be shorter than the others: it stops exactly at the target instead of
        // passing it.
        if (m_currentOpacity <= m_targetOpacity) {
            m_currentOpacity = m_targetOpacity;
            m_fadeTimer.stop();
        }
    } else if (m_targetOpacity == m_currentOpacity) {
        m_fadeTimer.stop();
        return;
    } else {
        m_currentOpacity += kFadeStep;
        if (m_currentOpacity >= m_targetOpacity) {
            m_currentOpacity = m_targetOpacity;
            m_fadeTimer.stop();
        }
    }
    setOpacity(m_currentOpacity);
}

// Makes current and target opacity equal, so a fade still running ends at its next tick without
// changing anything.
void BaseDialogBar::resetOpacity()
{
    setOpacity(100);
    m_currentOpacity = 100;
    m_targetOpacity = 100;
}

void BaseDialogBar::onVisibility(bool visible)
{
    // A palette inside a container is shown and collapsed by the
    // container's layout, which is no news for the manager.
    if (m_manager && isWindow())
        m_manager->notePaletteVisible(this, visible);
}

void BaseDialogBar::endDrag()
{
    if (m_manager)
        m_manager->keepOnMonitorIfVisible(this);
}

void BaseDialogBar::moveEvent(QMoveEvent* event)
{
    UiPaletteBar::moveEvent(event);
    // Moves the window system reports are the user's.
    if (event->spontaneous() && isWindow() && isVisible())
        endDrag();
}

// --- PaletteDialogBar ---------------------------------------------------------

PaletteDialogBar::PaletteDialogBar(QWidget* owner, uint32_t controlId) : BaseDialogBar(owner, controlId)
{
    auto enable = [](UiCmdUI& item) { item.enable(true); };
    mapUpdateRange(kFirstStepButton, kLastStepButton, enable);
    mapUpdate(kResetButton, enable);
}

// Finds the next page boundary above the position, counted from the minimum. With minimum 0 and
// page 10, 13 goes to 20 and 20 goes to 30. The result may exceed the maximum, which step leaves
// to the slider; a page of 0 or less keeps the position.
int32_t PaletteDialogBar::pageUpPosition(int32_t minimum, int32_t page, int32_t position)
{
    if (page <= 0)
        return position;
    const int64_t steps = (int64_t(position) - minimum + page) / page;
    return int32_t(minimum + page * steps);
}

// Finds the boundary below: with minimum 0 and page 10, both 13 and 20 go to 10. The extra 1 is
// what makes a position on a boundary move down a whole page.
int32_t PaletteDialogBar::pageDownPosition(int32_t minimum, int32_t page, int32_t position)
{
    if (page <= 0)
        return position;
    const int64_t steps = (int64_t(position) - minimum - 1) / page;
    return int32_t(minimum + page * steps);
}

void PaletteDialogBar::pageUp(QSlider* slider)
{
    if (slider)
        step(slider, pageUpPosition(slider->minimum(), slider->pageStep(), slider->value()));
}

void PaletteDialogBar::pageDown(QSlider* slider)
{
    if (slider)
        step(slider, pageDownPosition(slider->minimum(), slider->pageStep(), slider->value()));
}

void PaletteDialogBar::step(QSlider* slider, int32_t position)
{
    // The slider keeps the position within its range.
    slider->setValue(position);
    // Reads the value after setValue has limited it; the push and the commit together make the
    // step one finished change.
    pushValue(slider);
    commitValue(slider);
}

void PaletteDialogBar::onSliderScroll(DirectSliderCtrl& slider, int32_t code, int32_t)
{
    // While the slider is being tracked the values are just pushed; the end of tracking commits
    // them.
    if (code == sliderEndTrack)
        commitValue(&slider);
    else
        pushValue(&slider);
}

// --- ChildPaletteBar ----------------------------------------------------------

ChildPaletteBar::ChildPaletteBar(QWidget* owner, uint32_t controlId) : PaletteDialogBar(owner, controlId) {}

bool ChildPaletteBar::initDialogBar()
{
    if (!PaletteDialogBar::initDialogBar())
        return false;
    if (!m_captionButton) {
        m_captionButton = new PixmapButton(this);
        uiSetId(m_captionButton, showHideCommandId());
        mapUpdate(showHideCommandId(), [this](UiCmdUI& item) { onUpdateShowHide(item); });
    }
    setCaption(kCaptionCollapsed);
    return true;
}

void ChildPaletteBar::setCaption(uint32_t bitmap)
{
    if (!m_captionButton)
        return;
    // Updates come often, so the strip is loaded again just when the picture changes or the button
    // has none ready; otherwise a repaint is enough.
    if (bitmap != m_captionBitmap || m_captionButton->needsLoading()) {
        m_captionBitmap = bitmap;
        m_captionButton->setBitmapStrip(bitmap);
        m_captionButton->reloadImages();
    }
    m_captionButton->update();
}

void ChildPaletteBar::onUpdateShowHide(UiCmdUI& item)
{
    auto* container = dynamic_cast<PaletteContainer*>(parentWidget());
    if (!container)
        return;
    PaletteManagerLink* manager = container->paletteManager();
    bool expanded = false;
    bool enabled = false;
    if (manager) {
        const int32_t kind = manager->currentDocumentKind();
        // The button is usable when a document is open, its kind allows this palette and an image
        // window is active. Failing one of these, it is disabled and shows the collapsed caption,
        // even if the palette was expanded before.
        if (kind != 0 && manager->isPaletteEnabledFor(this, kind) && manager->imageWindowActive()) {
            enabled = manager->palettesVisible();
            expanded = manager->isPaletteVisible(this);
        }
    }
    item.enable(enabled);
    setCaption(expanded ? kCaptionExpanded : kCaptionCollapsed);
}

void ChildPaletteBar::mousePressEvent(QMouseEvent* event)
{
    // A press inside the palette brings the window around it to the front; a palette that is its
    // own window is left to the base class.
    if (QWidget* frame = window(); frame && frame != this)
        frame->raise();
    PaletteDialogBar::mousePressEvent(event);
}
