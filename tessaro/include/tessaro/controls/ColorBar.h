#pragma once
// ColorBar: a strip that shows a horizontal gradient between two colours
// (the white-balance palette's temperature and tint scales) inside a sunken
// one-pixel frame: 0x737373 along the top and the left, white along the
// bottom and the right.
//
// Lives on the user-interface thread.

#include <QColor>
#include <QWidget>

class ColorBar : public QWidget {
public:
    explicit ColorBar(QWidget* parent = nullptr);

    // Stores the colours (black at first); the caller repaints.
    void setColors(const QColor& left, const QColor& right);
    QColor leftColor() const { return m_left; }
    QColor rightColor() const { return m_right; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_left = Qt::black;
    QColor m_right = Qt::black;
};
