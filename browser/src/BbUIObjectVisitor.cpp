/*
 * Visitors that run over the objects of a view to find those under a point or rectangle, change
 * their flags, shift them or commit their geometry. Hit tests collect plain pointers in visiting
 * order, so the results are usable only while the objects live. The commit copies current bounds
 * and display level to the previous ones and records what differed, which its caller reads
 * afterwards.
 */
#include "browser/BbUIObjectVisitor.h"

#include "browser/BbUIObject.h"

namespace browser {

// --- Hit tests ------------------------------------------------------------------

BbUIObject* BbUIHitTestVisitor::getResult(int32_t index) const
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    if (static_cast<uint32_t>(index) < m_results.size())
        return m_results[static_cast<std::size_t>(index)];
    return nullptr;
}

XpRect BbUIHitTestVisitor::testedRect(const BbUIObject& object) const
{
    return object.getBounds();
}

void BbUIHitTestVisitor::test(BbUIObject* object, uint32_t kind)
{
    // The mask carries both the kinds wanted and the extra conditions tested below; a kind outside
    // the mask is rejected before any geometry is computed.
    if (!object || (kind & m_mask & bbHitKinds) == 0)
        return;
    const XpRect rect = testedRect(*object);
    XpRect overlap;
    if (m_rectMode) {
        if (!overlap.Intersect(rect, m_rect))
            return;
    } else if (!rect.Contains(m_point)) {
        return;
    }
    if ((m_mask & bbHitDisplayed) && !object->isDisplayed())
        return;
    if ((m_mask & bbHitSelectable) && !object->hasFlags(bbObjectSelectable))
        return;
    if ((m_mask & bbHitActionField) && object->getActionCodeField() == 0)
        return;
    if ((m_mask & bbHitRightPressAction) && object->getActionCode(kBbEventRightPress) == 0)
        return;
    if ((m_mask & bbHitEvent2048Action) && object->getActionCode(2048) == 0)
        return;
    if ((m_mask & bbHitDoubleClickAction) && object->getActionCode(kBbEventDoubleClick) == 0)
        return;
    // The object must cover the whole tested rectangle. For a rectangle 0,0,10,10 and an object
    // 0,0,8,20 the overlap is 0,0,8,10, so it is rejected. Point tests ignore this condition.
    if (m_rectMode && (m_mask & bbHitCovers) && !(overlap == m_rect))
        return;
    m_results.push_back(object);
}

XpRect BbUIPartialHitTestVisitor::testedRect(const BbUIObject& object) const
{
    return m_part ? m_part(object.getBounds()) : object.getBounds();
}

// --- Flags, commit, scroll ------------------------------------------------------------

void BbUIModifyFlagsVisitor::visitDefault(BbUIObject* object)
{
    if (object && object->modifyFlags(m_set, m_clear, m_toggle))
        ++m_changed;
}

void BbUIMoveVisitor::visitDefault(BbUIObject* object)
{
    if (!object)
        return;
    // Only a change of bounds counts as movement; a new display level alone sets just m_changed.
    if (!(object->getBounds() == object->getPreviousBounds())) {
        object->setPreviousBounds(object->getBounds());
        m_moved = true;
        m_changed = true;
    }
    if (object->getPreviousDisplayLevel() != object->getDisplayLevel()) {
        object->setPreviousDisplayLevel(object->getDisplayLevel());
        m_changed = true;
    }
}

void BbUIOffsetMoveVisitor::visitDefault(BbUIObject* object)
{
    if (!object)
        return;
    XpRect bounds = object->getBounds();
    bounds.Offset(m_dx, m_dy);
    object->setBounds(bounds);
}

} // namespace browser
