/*
 * Paints a framed strip whose inside runs from one colour on the left to another on the right. The
 * colours are only stored until the paint, which draws a one-pixel frame first and then fills what
 * it encloses.
 */
#include "tessaro/controls/ColorBar.h"

#include <QLinearGradient>
#include <QPainter>

ColorBar::ColorBar(QWidget* parent) : QWidget(parent) {}

void ColorBar::setColors(const QColor& left, const QColor& right)
{
    m_left = left;
    m_right = right;
}

void ColorBar::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    QPainter painter(this);
    // The sunken frame: dark top and left, white bottom and right.
    painter.fillRect(QRect(0, 0, w - 1, 1), QColor(0x73, 0x73, 0x73));
    painter.fillRect(QRect(0, 1, 1, h - 1), QColor(0x73, 0x73, 0x73));
    painter.fillRect(QRect(1, h - 1, w - 1, 1), Qt::white);
    painter.fillRect(QRect(w - 1, 0, 1, h - 1), Qt::white);
    if (w <= 2 || h <= 2)
        return;
    const QRect inside(1, 1, w - 2, h - 2);
    QColor left = m_left, right = m_right;
    // Alpha is dropped before the comparison, so colours that differ in alpha alone count as equal
    // and get a flat fill.
    left.setAlpha(255);
    right.setAlpha(255);
    if (left == right) {
        painter.fillRect(inside, left);
        return;
    }
    QLinearGradient gradient(inside.left(), 0, inside.left() + inside.width(), 0);
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    painter.fillRect(inside, gradient);
}
