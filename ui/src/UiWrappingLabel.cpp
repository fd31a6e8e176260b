/*
 * Measures and paints plain text that wraps at words, or inside a word too long for the line.
 * Measuring and painting share the same text preparation and layout, so lines break alike in both
 * when the width is the same. With word wrap off, QLabel does the work.
 */
#include "ui/UiWrappingLabel.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace {

// The text as one layout: its own line breaks as line separators, which
// a layout breaks at (the label's text itself keeps its "\n").
QString layoutText(const QString& text)
{
    QString laidOut = text;
    // The pair goes first, so that "\r\n" becomes one separator and leaves no stray "\r".
    laidOut.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

// Lays out the layout's text in lines of width; answers the widest line
// and the height of all.
QSizeF layOut(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Makes the font's leading part of the line's height, which places the next line.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(widest, height);
}

} // namespace

UiWrappingLabel::UiWrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize UiWrappingLabel::wrappedSize(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(layoutText(text), font);
    // The width can fall to zero or below once margins are taken off, so it is held to at least 1.
    const QSizeF size = layOut(layout, std::max(1, width));
    // Rounded up, so that a height of 40.2 gets 41 pixels and nothing is cut off.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

bool UiWrappingLabel::hasHeightForWidth() const
{
    return wordWrap() || QLabel::hasHeightForWidth();
}

int UiWrappingLabel::heightForWidth(int width) const
{
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // The text wraps inside the margins: a width of 200 with 5 at each side wraps at 190.
    return wrappedSize(text(), font(), width - margins.left() - margins.right()).height() + margins.top() +
           margins.bottom();
}

void UiWrappingLabel::paintEvent(QPaintEvent* event)
{
    if (!wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect room = contentsRect();
    QTextLayout layout(layoutText(text()), font());
    layOut(layout, room.width());
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setClipRect(room);
    layout.draw(&painter, room.topLeft());
}
