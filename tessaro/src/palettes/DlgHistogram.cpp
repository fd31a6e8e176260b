/*
 * Draws the histogram of the current document for a chosen set of channels, and supplies the
 * functions that tie a palette to its view. The constructor creates and attaches the view, while
 * the controls and the histogram pixmap wait for initDialogBar. From then on a channel choice or a
 * front button changes the view first, has it redraw, and then asks for a repaint, which copies
 * the view's finished pixmap to the screen. The channel numbers 0 to 3 run through the letters,
 * the buttons, the mask bits and the view alike.
 */
#include <cmath>

#include <QComboBox>
#include <QPainter>
#include <QPushButton>

#include "framework/BfApplicationServices.h"
#include "imaging/XpPixmap.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewHistogram.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDc.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"

namespace {

// The template: the channel choice above, the front buttons beside it, the
// histogram below.
constexpr int32_t kPaletteWidth = 276;
// Leaves a margin of 8 around the histogram: 8 + 260 + 8 = 276 across and 40 + 130 + 8 = 178 down.
constexpr int32_t kPaletteHeight = 178;
const QRect kComboRect(8, 8, 100, 24);
const QRect kHistogramRect(8, 40, 260, 130);

} // namespace

QImage paletteImageOf(const BfPixmap* pixmap)
{
    return uiImageOfPixmap(pixmap);
}

void attachPaletteView(BaseDialogBar& palette, UiWindowAdapter& adapter, BfView& view)
{
    adapter.connectPlug(view);
    palette.setAttachedView(&view);
    // On the bus once its window side is there.
    view.attach();
}

// Undoes attachPaletteView, window side first and the view's own detach last. The palette's
// pointer is cleared in between, so that the BaseDialogBar destructor, which runs later, finds no
// view to reset. The view must not be null here, and callers drop their pointer afterwards.
void detachPaletteView(BaseDialogBar& palette, UiWindowAdapter& adapter, BfView* view)
{
    adapter.closeAdapter();
    UiWindowAdapter::disconnectPlug(*view);
    palette.setAttachedView(nullptr);
    view->detach();
}

DlgHistogram::DlgHistogram(QWidget* owner, uint32_t controlId) : BaseDialogBar(owner, controlId)
{
    setWindowTitle(uiText(u"Palettes/Histogram"));
    setFixedSize(kPaletteWidth, kPaletteHeight);
    // Qt no longer clears the background, so paintEvent has to cover the whole palette itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_view = new BfViewHistogram();
    attachPaletteView(*this, *this, *m_view);
}

DlgHistogram::~DlgHistogram()
{
    detachPaletteView(*this, *this, m_view);
    m_view = nullptr;
}

bool DlgHistogram::initDialogBar()
{
    if (!BaseDialogBar::initDialogBar())
        return false;
    // The combo box doubles as the sign that the controls are built; a repeated call must not
    // create them again.
    if (m_combo)
        return true;
    m_combo = new QComboBox(this);
    uiSetId(m_combo, kChannelCombo);
    m_combo->setGeometry(kComboRect);
    static const char* const kLetters[4] = {"R", "G", "B", "Y"};
    for (int32_t c = 0; c < 4; ++c) {
        m_buttons[c] = new QPushButton(QString::fromLatin1(kLetters[c]), this);
        uiSetId(m_buttons[c], kFrontButtons[c]);
        // QRect::right() is the last column inside, 8 + 100 - 1 = 107, so the buttons start at
        // 115, 143, 171 and 199.
        m_buttons[c]->setGeometry(kComboRect.right() + 8 + c * 28, kComboRect.top(), 26, kComboRect.height());
        m_buttons[c]->setFocusPolicy(Qt::NoFocus);
        mapCommand(kFrontButtons[c], [this, c] { onFrontButton(c); });
        mapUpdate(kFrontButtons[c], [this, c](UiCmdUI& item) {
            // Bit c of the mask stands for channel c: a mask of 5 enables the buttons R and B and
            // disables G and Y.
            item.enable((uiChosenChannels(*m_combo) & (1 << c)) != 0);
        });
    }

    m_histogramRect = kHistogramRect;
    // Drawn in the screen's device pixels, so that its curves are as sharp
    // at twice the scale.
    const qreal ratio = devicePixelRatioF();
    // Rounded up so that the pixmap covers the area: at a ratio of 1.25 it becomes 325 by 163 for
    // 260 by 130.
    m_view->createHistogramPixmap(int32_t(std::ceil(m_histogramRect.width() * ratio)),
                                  int32_t(std::ceil(m_histogramRect.height() * ratio)));

    uiFillChannelSets(*m_combo);
    QObject::connect(m_combo, &QComboBox::activated, this, [this](int) { onChannelChoice(); });
    connectControls();
    updateButtons();
    return true;
}

bool DlgHistogram::notify(XpSharedPtr<BfNotification> notification)
{
    // The view has acted on it already.
    notification.reset();
    return false;
}

int32_t DlgHistogram::redraw()
{
    if (isLive())
        repaint();
    return 0;
}

void DlgHistogram::onChannelChoice()
{
    if (!m_combo || m_combo->currentIndex() < 0)
        return;
    const int32_t mask = uiChosenChannels(*m_combo);
    for (int32_t c = 0; c < 4; ++c)
        m_view->setChannelVisible(c, (mask & (1 << c)) != 0);
    m_view->redraw();
    updateButtons();
    update();
}

void DlgHistogram::onFrontButton(int32_t channel)
{
    m_view->bringChannelToFront(channel);
    m_view->redraw();
    update();
}

void DlgHistogram::updateButtons()
{
    for (QPushButton* button : m_buttons) {
        if (!button)
            continue;
        UiCmdUI item(button);
        // Runs the handler mapped in initDialogBar, which enables the button if its channel is
        // among the chosen ones.
        runUpdate(item);
    }
}

void DlgHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    UiDc dc(painter);
    // Without a document there is no histogram to show, only the face.
    if (m_view->hasPixmap() && m_view->document()) {
        const XpSharedPtr<BfPixmapCache> pixmap = m_view->histogramPixmap();
        const QImage image = paletteImageOf(pixmap.get());
        if (!image.isNull()) {
            const int32_t previous = dc.setStretchMode(XP_STRETCH_HALFTONE);
            dc.stretchImage(m_histogramRect, image, image.rect());
            dc.setStretchMode(previous);
            // Takes the picture out of the clip, so the closing fill paints just the face around
            // it and does not flicker over it. If no picture was drawn, the fill covers the whole
            // palette.
            dc.excludeClipRect(m_histogramRect);
        }
    }
    dc.fillRect(rect(), palette().color(QPalette::Button));
}
