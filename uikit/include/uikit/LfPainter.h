#pragma once
// LfPainter: what a control asks of the painter it owns. A paint pass is
// bracketed by begin and end (nested passes allowed; only the outermost
// starts and finishes the surface); between them the painter knows the
// rectangle to repaint and whether everything must be painted. present
// copies a buffered drawing to the window. invalidate turns a changed area
// into a window update.

#include "base/XpGeometry.h"

class LfPainter {
public:
    virtual ~LfPainter() = default;

    // Null: the whole control.
    virtual void invalidate(const XpRect* rect) = 0;
    virtual XpRect paintRect() const = 0;
    virtual bool hasPaintArea() const = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual bool mustPaintAll() const = 0;
    virtual bool isDoubleBuffered() const = 0;
    virtual void present() = 0;
};
