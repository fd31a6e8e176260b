#pragma once
// Visitors: every walk over the tree of UI objects (BbUIObject.h).
//
// An object calls one visit operation, chosen by its class (visitContents
// for tiles, visitGroup for group headers, visitComposite for lists, which
// then pass the visitor on to their children in order); the base visitor
// routes each of them to visitDefault, which does nothing. Each visit
// operation has a kind bit that the hit tests compare with their mask; the
// hit tests leave visitGroup alone, so headers reach them as the default
// kind.
//
// Hit tests find the objects under a point or inside a rectangle; the flag
// changer selects or hides a sub-tree; the commit visitor copies the bounds
// and levels an arrangement made into the previous ones and tells what
// changed; the scroll visitor moves every object's bounds. Visitors live on
// the caller's stack and run under the view's and the style's locks; hit
// results are plain pointers into the tree, valid while it stays unchanged.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpGeometry.h"

namespace browser {

class BbUIObject;

// Kind bits of the visit operations.
inline constexpr uint32_t bbVisitDefault = 0x01;
inline constexpr uint32_t bbVisitComposite = 0x02;
inline constexpr uint32_t bbVisitContents = 0x04;
inline constexpr uint32_t bbVisitReserved2 = 0x08;
inline constexpr uint32_t bbVisitReserved1 = 0x80;

// Mask bits of the hit tests; the low 16 bits filter the visit kinds.
inline constexpr uint32_t bbHitKinds = 0x0000FFFF;
inline constexpr uint32_t bbHitDisplayed = 0x1000000;
inline constexpr uint32_t bbHitSelectable = 0x2000000;        // flag 0x100 set
inline constexpr uint32_t bbHitCovers = 0x4000000;            // rectangle mode: covers the whole rectangle
inline constexpr uint32_t bbHitActionField = 0x8000000;       // action code field not 0
inline constexpr uint32_t bbHitRightPressAction = 0x10000000;
inline constexpr uint32_t bbHitEvent2048Action = 0x20000000;
inline constexpr uint32_t bbHitDoubleClickAction = 0x40000000;

// Displayed tiles.
inline constexpr uint32_t kBbHitDefaultMask = bbHitDisplayed | bbVisitContents;

class BbUIObjectVisitor {
public:
    virtual ~BbUIObjectVisitor() = default;
    // No object class of the library calls the two reserved operations.
    virtual void visitReserved1(BbUIObject* object) { visitDefault(object); }
    virtual void visitReserved2(BbUIObject* object) { visitDefault(object); }
    virtual void visitGroup(BbUIObject* object) { visitDefault(object); }
    virtual void visitContents(BbUIObject* object) { visitDefault(object); }
    virtual void visitComposite(BbUIObject* object) { visitDefault(object); }
    virtual void visitDefault(BbUIObject*) {}
};

// Collects the objects under a point, or meeting a rectangle, that the mask
// accepts, in visiting order (a list before its children).
class BbUIHitTestVisitor : public BbUIObjectVisitor {
public:
    // Point mode at (0, 0).
    BbUIHitTestVisitor() = default;
    explicit BbUIHitTestVisitor(const XpPoint& point) : m_point(point) {}
    explicit BbUIHitTestVisitor(const XpRect& rect) : m_rectMode(true), m_rect(rect) {}

    void setPoint(const XpPoint& point)
    {
        m_rectMode = false;
        m_point = point;
    }
    void setRect(const XpRect& rect)
    {
        m_rectMode = true;
        m_rect = rect;
    }
    void setMask(uint32_t mask) { m_mask = mask; }
    uint32_t getMask() const { return m_mask; }

    int32_t getResultCount() const { return static_cast<int32_t>(m_results.size()); }
    // Null outside the results.
    BbUIObject* getResult(int32_t index) const;
    BbUIObject* getFirstResult() const { return getResult(0); }

    void visitReserved1(BbUIObject* object) override { test(object, bbVisitReserved1); }
    void visitReserved2(BbUIObject* object) override { test(object, bbVisitReserved2); }
    void visitContents(BbUIObject* object) override { test(object, bbVisitContents); }
    void visitComposite(BbUIObject* object) override { test(object, bbVisitComposite); }
    void visitDefault(BbUIObject* object) override { test(object, bbVisitDefault); }

protected:
    // The rectangle of an object that counts for the test: its bounds.
    virtual XpRect testedRect(const BbUIObject& object) const;

private:
    void test(BbUIObject* object, uint32_t kind);

    bool m_rectMode = false;
    uint32_t m_mask = kBbHitDefaultMask;
    XpPoint m_point;
    XpRect m_rect;
    std::vector<BbUIObject*> m_results;
};

// The hit test over a part of each object: the caller's part function maps
// an object's bounds to the rectangle that counts.
class BbUIPartialHitTestVisitor : public BbUIHitTestVisitor {
public:
    using PartFunction = std::function<XpRect(const XpRect& bounds)>;

    BbUIPartialHitTestVisitor(const XpPoint& point, PartFunction part)
        : BbUIHitTestVisitor(point), m_part(std::move(part))
    {
    }
    BbUIPartialHitTestVisitor(const XpRect& rect, PartFunction part)
        : BbUIHitTestVisitor(rect), m_part(std::move(part))
    {
    }
    void setPoint(const XpPoint& point, PartFunction part)
    {
        BbUIHitTestVisitor::setPoint(point);
        m_part = std::move(part);
    }
    void setRect(const XpRect& rect, PartFunction part)
    {
        BbUIHitTestVisitor::setRect(rect);
        m_part = std::move(part);
    }

protected:
    XpRect testedRect(const BbUIObject& object) const override;

private:
    PartFunction m_part;
};

// Changes the flags of every visited object and counts those that changed.
class BbUIModifyFlagsVisitor : public BbUIObjectVisitor {
public:
    BbUIModifyFlagsVisitor(uint32_t set, uint32_t clear, uint32_t toggle)
        : m_set(set), m_clear(clear), m_toggle(toggle)
    {
    }
    void visitDefault(BbUIObject* object) override;
    int32_t getChangedCount() const { return m_changed; }
    bool hasChanged() const { return m_changed != 0; }

private:
    const uint32_t m_set;
    const uint32_t m_clear;
    const uint32_t m_toggle;
    int32_t m_changed = 0;
};

// Commits an arrangement: every object's previous bounds and level take its
// new ones. Moved: some bounds changed, by any amount in any direction;
// changed: moved, or some display level changed.
class BbUIMoveVisitor : public BbUIObjectVisitor {
public:
    void visitDefault(BbUIObject* object) override;
    bool hasChanged() const { return m_changed; }
    bool hasMoved() const { return m_moved; }
    void reset()
    {
        m_changed = false;
        m_moved = false;
    }

private:
    bool m_changed = false;
    bool m_moved = false;
};

// Moves the bounds of every visited object, leaving the previous bounds, so
// that the next commit sees the shift.
class BbUIOffsetMoveVisitor : public BbUIObjectVisitor {
public:
    BbUIOffsetMoveVisitor(int32_t dx, int32_t dy) : m_dx(dx), m_dy(dy) {}
    void visitDefault(BbUIObject* object) override;

private:
    const int32_t m_dx;
    const int32_t m_dy;
};

} // namespace browser
