#pragma once
// ToneCurveHandle: the small marker that the tone-curve palette draws at the
// edges of its curve area: a triangle pointing at a point, a stem of
// `offset` pixels, and a second triangle at the stem's far end pointing
// back. The palette moves it, paints it with its own pen and brush and asks
// which marker lies under the mouse.
//
// Shapes name the stem's direction: 0 left, 1 right, 2 up, 3 down. With
// size s and offset o at (x, y), the hit box of shape 2 is
// [x - s, x + s] x [y - o - s, y + s], bounds included; the others turn it.
// A plain value, used on the user-interface thread.

#include <cstdint>
#include <span>

#include <QPoint>

class QPainter;

class ToneCurveHandle {
public:
    void setPosition(int32_t x, int32_t y)
    {
        m_x = x;
        m_y = y;
    }
    QPoint position() const { return QPoint(m_x, m_y); }
    // Takes 0 to 3 only.
    void setShape(int32_t shape);
    int32_t shape() const { return m_shape; }
    void setSize(int32_t size) { m_size = size; }
    int32_t size() const { return m_size; }
    void setOffset(int32_t offset) { m_offset = offset; }
    int32_t offset() const { return m_offset; }

    bool hitTest(const QPoint& point) const;
    // Both triangles filled and the stem drawn with the painter's pen and
    // brush.
    void paint(QPainter& painter) const;

private:
    int32_t m_shape = 2;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_size = 5;
    int32_t m_offset = 0;
};

// The first handle, in list order, hit by the point; null when none.
const ToneCurveHandle* hitTestToneCurveHandles(const QPoint& point, std::span<const ToneCurveHandle> handles);
