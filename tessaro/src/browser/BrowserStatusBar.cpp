/*
 * Draws a line of text and a slider between a small and a large picture; the slider sets the tile
 * size of the attached view. One slider serves three modes with different ranges, so a position is
 * kept for each mode and the slider shows that of the current one. Moves by the user arrive
 * through onSliderMoved(), while setSliderPos() blocks the slider's signal and updates position
 * and view itself. Positions are read from the settings in the constructor and written back in the
 * destructor, so the settings must outlive the bar.
 */
#include "tessaro/browser/BrowserStatusBar.h"

#include <algorithm>

#include <QPainter>
#include <QResizeEvent>

#include "tessaro/controls/DirectSliderCtrl.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIView.h"

namespace tessaro_browser {

namespace {

// A small landscape picture: a frame, a sky and a hill.
QPixmap pictureIcon(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&pixmap);
    p.fillRect(1, 1, width - 2, height - 2, QColor(0xA8, 0xC8, 0xF0));
    QPolygon hill;
    hill << QPoint(1, height - 1) << QPoint(width / 3, height / 2) << QPoint(width / 2, height * 2 / 3)
         << QPoint(width * 3 / 4, height / 3) << QPoint(width - 1, height - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x80, 0x40));
    p.drawPolygon(hill);
    return pixmap;
}

} // namespace

BrowserStatusBar::Range BrowserStatusBar::range(int32_t mode)
{
    switch (mode) {
    case 0:
        return {40, 220, 130};
    case 2:
        return {18, 88, 53};
    default:
        return {90, 200, 145};
    }
}

BrowserStatusBar::BrowserStatusBar(QWidget* parent, BbCoreSettings* settings)
    : QWidget(parent),
      m_slider(new DirectSliderCtrl(this)),
      m_settings(settings ? settings : &bbCoreSettings()),
      m_smallIcon(pictureIcon(10, 8)),
      m_largeIcon(pictureIcon(16, 12))
{
    // A stored value outside its mode's range gives way to the midpoint: in mode 2, 130 becomes 18
    // + (88 - 18) / 2 = 53. All three positions must be filled before applyRange() reads one of
    // them.
    for (int32_t mode = 0; mode < 3; ++mode) {
        const Range r = range(mode);
        const int32_t stored = m_settings->sliderPos(mode);
        m_positions[mode] = stored < r.minimum || stored > r.maximum ? r.minimum + (r.maximum - r.minimum) / 2 : stored;
    }
    m_slider->setObjectName(QStringLiteral("0"));
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    applyRange();
    QObject::connect(m_slider, &QSlider::valueChanged, this, [this](int value) { onSliderMoved(value); });
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

BrowserStatusBar::~BrowserStatusBar()
{
    // The slider is a child widget, deleted only after this body, so its value can still be read
    // here.
    storePositions();
}

QSize BrowserStatusBar::sizeHint() const
{
    return QSize(400, 22);
}

void BrowserStatusBar::applyRange()
{
    const Range r = range(m_mode);
    {
        // The clamped value of the old range is nobody's position.
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(r.minimum, r.maximum);
        m_slider->setPageStep((r.maximum - r.minimum) / 5);
    }
    setSliderPos(m_positions[m_mode]);
}

int32_t BrowserStatusBar::sliderPos() const
{
    return m_slider->value();
}

void BrowserStatusBar::setSliderPos(int32_t position)
{
    const Range r = range(m_mode);
    position = std::clamp(position, r.minimum, r.maximum);
    {
        // One step aside first, so that the thumb always visibly moves.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(position - 1);
    }
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(position);
    m_positions[m_mode] = position;
    if (m_view)
        m_view->setTileSize(XpSize(position, position));
}

void BrowserStatusBar::onSliderMoved(int value)
{
    m_positions[m_mode] = value;
    if (m_view)
        m_view->setTileSize(XpSize(value, value));
}

void BrowserStatusBar::setMode(int32_t mode)
{
    if (mode < 0 || mode > 2)
        return;
    // The value is saved under the old mode first, because the new range may clamp it: 220 in mode
    // 0 would turn into 88 in mode 2.
    m_positions[m_mode] = m_slider->value();
    m_mode = mode;
    applyRange();
    update();
}

int32_t BrowserStatusBar::position(int32_t mode) const
{
    if (mode < 0 || mode > 2)
        return 0;
    return mode == m_mode ? m_slider->value() : m_positions[mode];
}

void BrowserStatusBar::setText(const QString& text)
{
    m_text = text;
    update();
}

void BrowserStatusBar::storePositions()
{
    for (int32_t mode = 0; mode < 3; ++mode)
        m_settings->setSliderPos(mode, position(mode));
}

void BrowserStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Room at the right for the size grip and the large picture.
    m_slider->setGeometry(width() - height() - 146, 3, 120, 20);
}

void BrowserStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    p.drawPixmap(w - 42, 4, m_largeIcon);
    p.drawPixmap(w - 178, 7, m_smallIcon);
    p.setPen(palette().color(QPalette::WindowText));
    // The text area ends at w - 190, 12 pixels before the small picture.
    p.drawText(QRect(13, 4, w - 13 - 190, height() - 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

} // namespace tessaro_browser
