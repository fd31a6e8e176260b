/*
 * Works out a handle's shape from its position, size and offset: a triangle at the point, a stem,
 * and a second triangle at the stem's far end. hitTest() and paint() both get their coordinates
 * from GeometryOf(), so what is drawn and what can be hit change together.
 * hitTestToneCurveHandles() runs that test over a span of handles.
 */
#include "tessaro/controls/ToneCurveHandle.h"

#include <QPainter>
#include <QPolygon>

namespace {

struct Geometry {
    QPoint a[3]; // triangle at the point
    QPoint end;  // the stem's far end
    QPoint b[3]; // triangle at the far end
    QRect box;   // the hit box, bounds included
};

// The shape picks the way the stem runs from (x, y): 0 left, 1 right, 2 up, 3 down. With shape 0,
// x=100, y=50, s=4 and o=10, the stem ends at (90, 50) and the box runs from (86, 46) to (104,
// 54). For another shape it returns false and leaves g unset.
bool GeometryOf(int32_t shape, int32_t x, int32_t y, int32_t s, int32_t o, Geometry& g)
{
    switch (shape) {
    case 0:
        g = {{{x, y}, {x + s, y - s}, {x + s, y + s}},
             {x - o, y},
             {{x - o, y}, {x - o - s, y - s}, {x - o - s, y + s}},
             QRect(QPoint(x - o - s, y - s), QPoint(x + s, y + s))};
        return true;
    case 1:
        g = {{{x, y}, {x - s, y - s}, {x - s, y + s}},
             {x + o, y},
             {{x + o, y}, {x + o + s, y - s}, {x + o + s, y + s}},
             QRect(QPoint(x - s, y - s), QPoint(x + o + s, y + s))};
        return true;
    case 2:
        g = {{{x, y}, {x - s, y + s}, {x + s, y + s}},
             {x, y - o},
             {{x, y - o}, {x - s, y - o - s}, {x + s, y - o - s}},
             QRect(QPoint(x - s, y - o - s), QPoint(x + s, y + s))};
        return true;
    case 3:
        g = {{{x, y}, {x - s, y - s}, {x + s, y - s}},
             {x, y + o},
             {{x, y + o}, {x - s, y + o + s}, {x + s, y + o + s}},
             QRect(QPoint(x - s, y - s), QPoint(x + s, y + o + s))};
        return true;
    default:
        return false;
    }
}

} // namespace

void ToneCurveHandle::setShape(int32_t shape)
{
    // A value outside 0 to 3 is ignored and the former shape stays.
    if (shape >= 0 && shape <= 3)
        m_shape = shape;
}

bool ToneCurveHandle::hitTest(const QPoint& point) const
{
    Geometry g;
    if (!GeometryOf(m_shape, m_x, m_y, m_size, m_offset, g))
        return false;
    // QRect::contains takes the right and bottom edges as inside.
    return point.x() >= g.box.left() && point.x() <= g.box.right() && point.y() >= g.box.top() &&
           point.y() <= g.box.bottom();
}

void ToneCurveHandle::paint(QPainter& painter) const
{
    Geometry g;
    if (!GeometryOf(m_shape, m_x, m_y, m_size, m_offset, g))
        return;
    painter.drawPolygon(g.a, 3);
    painter.drawLine(QPoint(m_x, m_y), g.end);
    painter.drawPolygon(g.b, 3);
}

const ToneCurveHandle* hitTestToneCurveHandles(const QPoint& point, std::span<const ToneCurveHandle> handles)
{
    // The first hit in span order wins where boxes overlap. The result points into the caller's
    // span, so it lasts no longer than that storage.
    for (const ToneCurveHandle& handle : handles)
        if (handle.hitTest(point))
            return &handle;
    return nullptr;
}
