/*
 * Holds the objects that the browser shows: single tiles, lists of them, and lists divided into
 * groups. Visitors reach the tiles through accept, which a composite passes on to its children.
 * Selection lives in the object's flags and is copied from there into a list of bits per version.
 * A list with groups has its headers made by the sorter, and treats them as outdated as soon as
 * its children change.
 */
#include "browser/BbUIObject.h"

#include <algorithm>

#include "browser/BbContents.h"
#include "browser/BbUIObjectSorter.h"
#include "browser/BbUIObjectVisitor.h"
#include "engine/core/RawVersionPreviewList.h"

namespace browser {

// --- BbUIObject ---------------------------------------------------------------

void BbUIObject::resetState()
{
    // The flags are written directly here, as all the bits are cleared below and not just the one
    // that mirrorSelection would write.
    m_flags = 0;
    m_actionCode = 0;
    m_actionValue = 0;
    m_versionSelection.modifyQuietly([](std::vector<bool>& bits) { std::fill(bits.begin(), bits.end(), false); });
}

int32_t BbUIObject::getActionCode(int32_t) const
{
    return 0;
}

int32_t BbUIObject::getActionValue(int32_t) const
{
    return 0;
}

void BbUIObject::mirrorSelection()
{
    // The item itself (-1) has no bit: as an unsigned index it lies beyond
    // any list.
    const auto index = static_cast<uint32_t>(m_versionIndex);
    const bool selected = isSelected();
    m_versionSelection.modifyQuietly([index, selected](std::vector<bool>& bits) {
        if (index < bits.size())
            bits[index] = selected;
    });
}

void BbUIObject::setFlags(uint32_t flags)
{
    m_flags = flags;
    // Each method that sets the flags outside resetState ends with this call. Without it, the bit
    // for this version would keep an outdated selection.
    mirrorSelection();
}

void BbUIObject::changeFlags(uint32_t set, uint32_t clear, uint32_t toggle)
{
    // The order matters for a bit named more than once: clear wins over set, and toggle comes
    // last. A bit in both clear and toggle therefore always ends up set.
    m_flags = ((m_flags | set) & ~clear) ^ toggle;
    mirrorSelection();
}

bool BbUIObject::modifyFlags(uint32_t set, uint32_t clear, uint32_t toggle)
{
    const uint32_t before = m_flags;
    changeFlags(set, clear, toggle);
    // Compares the result and not the request, so setting a flag that is already set returns
    // false.
    return m_flags != before;
}

void BbUIObject::setSelected(bool selected)
{
    m_flags = selected ? (m_flags | bbObjectSelected) : (m_flags & ~uint32_t(bbObjectSelected));
    mirrorSelection();
}

void BbUIObject::toggleSelected()
{
    m_flags ^= bbObjectSelected;
    mirrorSelection();
}

// --- BbUIObjectContents -----------------------------------------------------------

void BbUIObjectContents::accept(BbUIObjectVisitor& visitor)
{
    visitor.visitContents(this);
}

BbContentsKey BbUIObjectContents::getLocation() const
{
    return m_contents ? m_contents->getLocation() : BbContentsKey();
}

XpString BbUIObjectContents::getVersionDateText()
{
    // The text is looked up once and then kept. Index 0 and the item itself (-1) get no lookup.
    if (getVersionIndex() <= 0 || !m_versionDateText.IsEmpty() || !m_contents)
        return m_versionDateText;
    const XpSharedPtr<vize_moriva::RawVersionPreviewList> previews = m_contents->getVersionPreviews();
    // Nothing is remembered about a failed lookup, so a later call tries again once the previews
    // are there.
    if (!previews)
        return m_versionDateText;
    if (const vize_moriva::RawVersionPreviewList::Item* item = previews->at(getVersionIndex()))
        m_versionDateText = item->secondDate();
    return m_versionDateText;
}

// --- BbUIObjectComposite ----------------------------------------------------------

void BbUIObjectComposite::accept(BbUIObjectVisitor& visitor)
{
    // The composite is visited before its children.
    visitor.visitComposite(this);
    // By index: a visitor must not change the list, but a copy of the
    // pointer keeps the child alive should one try.
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const XpSharedPtr<BbUIObject> child = m_children[i];
        if (child)
            child->accept(visitor);
    }
}

void BbUIObjectComposite::add(const XpSharedPtr<BbUIObject>& child)
{
    m_children.push_back(child);
}

void BbUIObjectComposite::insert(const XpSharedPtr<BbUIObject>& child, int32_t index)
{
    // As an unsigned number a negative index is huge, so this one comparison refuses both ends. An
    // index equal to the size is accepted and appends.
    if (static_cast<uint32_t>(index) <= m_children.size())
        m_children.insert(m_children.begin() + index, child);
}

void BbUIObjectComposite::removeAt(int32_t index)
{
    // Here the index must name an existing child, so the size itself is refused.
    if (static_cast<uint32_t>(index) < m_children.size())
        m_children.erase(m_children.begin() + index);
}

void BbUIObjectComposite::remove(const XpSharedPtr<BbUIObject>& child)
{
    // Only the first match is removed; a child added twice remains once.
    const auto at = std::find(m_children.begin(), m_children.end(), child);
    if (at != m_children.end())
        m_children.erase(at);
}

void BbUIObjectComposite::clear()
{
    m_children.clear();
}

void BbUIObjectComposite::sort(const BbSortKey& key)
{
    BbUIObjectSorter().sort(m_children, key);
}

XpSharedPtr<BbUIObject> BbUIObjectComposite::getChild(int32_t index) const
{
    if (static_cast<uint32_t>(index) < m_children.size())
        return m_children[static_cast<std::size_t>(index)];
    return XpSharedPtr<BbUIObject>();
}

void BbUIObjectComposite::reserve(int32_t count)
{
    // A negative count would become an enormous request after the cast.
    if (count > 0)
        m_children.reserve(static_cast<std::size_t>(count));
}

// --- BbUIObjectGroup -------------------------------------------------------------------

void BbUIObjectGroup::accept(BbUIObjectVisitor& visitor)
{
    visitor.visitGroup(this);
}

int32_t BbUIObjectGroup::getActionCode(int32_t event) const
{
    return event == kBbEventRightPress ? kBbGroupHeaderAction : 0;
}

int32_t BbUIObjectGroup::getActionValue(int32_t) const
{
    return 0;
}

XpSharedPtr<BbUIObjectGroup> dynamicCastToObjectGroup(const XpSharedPtr<BbUIObject>& object)
{
    return xpDynamicPointerCast<BbUIObjectGroup>(object);
}

// --- BbUIObjectCompositeWithGroups ------------------------------------------------------

BbUIObjectCompositeWithGroups::BbUIObjectCompositeWithGroups(const IBbUIObjectSorter& sorter)
    : m_sorter(sorter.clone()), m_groups(new BbUIObjectComposite())
{
}

void BbUIObjectCompositeWithGroups::accept(BbUIObjectVisitor& visitor)
{
    // The headers are not visited: they are laid out and drawn on their own.
    BbUIObjectComposite::accept(visitor);
}

void BbUIObjectCompositeWithGroups::add(const XpSharedPtr<BbUIObject>& child)
{
    BbUIObjectComposite::add(child);
    // The headers describe ranges of the old list. The grouping key is kept, so the next sort
    // builds the groups again.
    m_groupsValid = false;
}

void BbUIObjectCompositeWithGroups::insert(const XpSharedPtr<BbUIObject>& child, int32_t index)
{
    BbUIObjectComposite::insert(child, index);
    m_groupsValid = false;
}

void BbUIObjectCompositeWithGroups::removeAt(int32_t index)
{
    BbUIObjectComposite::removeAt(index);
    m_groupsValid = false;
}

void BbUIObjectCompositeWithGroups::remove(const XpSharedPtr<BbUIObject>& child)
{
    BbUIObjectComposite::remove(child);
    m_groupsValid = false;
}

void BbUIObjectCompositeWithGroups::clear()
{
    BbUIObjectComposite::clear();
    m_groupsValid = false;
}

void BbUIObjectCompositeWithGroups::sort(const BbSortKey& key)
{
    // An id of 0 means no grouping. Otherwise sorting has to go through groupBy, so that the
    // headers are renewed together with the order.
    if (m_groupKey.id != 0)
        groupBy(key, m_groupKey);
    else
        BbUIObjectComposite::sort(key);
}

void BbUIObjectCompositeWithGroups::groupBy(const BbSortKey& sortKey, const BbSortKey& groupKey)
{
    // Children and headers are handed over together, since the headers must fit the order of the
    // children. Only after this are the groups valid.
    m_sorter->group(children(), sortKey, m_groups->children(), groupKey);
    m_groupsValid = true;
    m_groupKey = groupKey;
}

int32_t BbUIObjectCompositeWithGroups::getGroupCount() const
{
    // Without valid groups the whole list counts as one, which getGroup supplies, so callers can
    // loop over groups in either case.
    return m_groupsValid ? m_groups->getChildCount() : 1;
}

XpSharedPtr<BbUIObject> BbUIObjectCompositeWithGroups::getGroup(int32_t index) const
{
    if (m_groupsValid)
        return m_groups->getChild(index);
    if (index != 0)
        return XpSharedPtr<BbUIObject>();
    // The header for the whole list is made anew on each call and belongs to the caller; changes
    // to it are not seen by the next one. It starts at 0 and covers all children, so a list of 12
    // gives a count of 12.
    auto* whole = new BbUIObjectGroup();
    XpSharedPtr<BbUIObject> header(whole);
    whole->setFirstIndex(0);
    whole->setCount(getChildCount());
    return header;
}

} // namespace browser
