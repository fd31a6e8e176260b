#pragma once
// LfPainter: what a control asks of the painter it owns (LfControlPainter
// is the one painter of the toolkit). A paint pass is bracketed by begin
// and end (nested passes allowed: only the outermost begin starts the
// surface and only the last end finishes it); between them the painter
// knows the rectangle to repaint and whether everything must be painted.
// present copies a buffered drawing to the window. invalidate records a
// changed area and turns it into a window update.

#include "base/XpGeometry.h"

class LfPainter {
public:
    virtual ~LfPainter() = default;

    // True when the paint rectangle has a non-zero width or height.
    virtual bool hasPaintArea() const = 0;
    // Records the area (null: the whole control) and updates the window.
    virtual void invalidate(const XpRect* rect) = 0;
    // Updates the window's area (null: all of it) when the window exists
    // and is enabled.
    virtual void invalidateWindow(const XpRect* rect) = 0;
    virtual bool isDirty() const { return mustPaintAll(); }
    virtual bool mustPaintAll() const = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual bool isControlPainter() const { return false; }
    virtual void present() = 0;

    virtual XpRect paintRect() const = 0;
    virtual bool isDoubleBuffered() const = 0;
};
