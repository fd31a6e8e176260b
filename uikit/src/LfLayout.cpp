/*
 * Measures and places the children of a container, with one layout() routine serving both:
 * measure() runs it with placing off and reads the hints, place() runs it to move the items.
 * LfLayoutContext carries the area, the hints and the list of children already taken, so that
 * named items are not handed out again as automatic ones. LfFlowLayout sets items in a row,
 * LfFloatingLayout anchors them to the area's edges, and LfSubLayout lets a layout act as an item
 * of another on the same context. In size hints a negative value means undefined.
 */
#include "uikit/LfLayout.h"

#include <algorithm>

#include "uikit/LfContainer.h"

namespace {

// An undefined side adds nothing: -1 with 5 gives 5, 3 with 5 gives 8, and two undefined ones stay
// -1.
int32_t serialSum(int32_t a, int32_t b)
{
    if (a < 0)
        return b < 0 ? -1 : b;
    return b < 0 ? a : a + b;
}

// Unlike in serialSum(), one undefined side makes the sum undefined: clampSize() treats the
// preferred size as an upper limit, and a run with one unlimited item has no limit.
int32_t serialPreferred(int32_t a, int32_t b)
{
    return a >= 0 && b >= 0 ? a + b : -1;
}

int32_t largerDefined(int32_t a, int32_t b)
{
    if (a < 0)
        return b < 0 ? -1 : b;
    return b < 0 ? a : std::max(a, b);
}

int32_t smallerDefined(int32_t a, int32_t b)
{
    if (a < 0)
        return b < 0 ? -1 : b;
    return b < 0 ? a : std::min(a, b);
}

template <class Combine>
XpSize each(const XpSize& a, const XpSize& b, Combine combine)
{
    return XpSize(combine(a.x, b.x), combine(a.y, b.y));
}

// The size an item asks for: content, else current, per axis.
XpSize natural(const LfSizeHints& hints)
{
    return XpSize(hints.content.x >= 0 ? hints.content.x : hints.current.x,
                  hints.content.y >= 0 ? hints.content.y : hints.current.y);
}

} // namespace

// The preferred size caps, then the minimum raises, so the minimum wins a conflict: 50 with
// preferred 30 and minimum 40 becomes 30 and then 40.
XpSize LfSizeHints::clampSize(const LfSizeHints& hints, const XpSize& size)
{
    XpSize result = size;
    if (hints.preferred.x >= 0 && hints.preferred.x < result.x)
        result.x = hints.preferred.x;
    if (hints.minimum.x >= 0 && hints.minimum.x > result.x)
        result.x = hints.minimum.x;
    if (hints.preferred.y >= 0 && hints.preferred.y < result.y)
        result.y = hints.preferred.y;
    if (hints.minimum.y >= 0 && hints.minimum.y > result.y)
        result.y = hints.minimum.y;
    return result;
}

LfSizeHints LfSizeHints::combineSerial(const LfSizeHints& a, const LfSizeHints& b)
{
    LfSizeHints result;
    result.current = each(a.current, b.current, serialSum);
    result.preferred = each(a.preferred, b.preferred, serialPreferred);
    result.minimum = each(a.minimum, b.minimum, serialSum);
    result.content = each(a.content, b.content, serialSum);
    return result;
}

LfSizeHints LfSizeHints::combineParallel(const LfSizeHints& a, const LfSizeHints& b)
{
    LfSizeHints result;
    result.current = each(a.current, b.current, largerDefined);
    result.preferred = each(a.preferred, b.preferred, smallerDefined);
    result.minimum = each(a.minimum, b.minimum, largerDefined);
    result.content = each(a.content, b.content, largerDefined);
    return result;
}

LfLayoutContext::LfLayoutContext(ILfContainer& container, const XpRect& area, bool placing)
    : m_container(container)
    , m_area(area)
    , m_placing(placing)
{
}

void LfLayoutContext::placeItem(ILfLayoutable& item, const XpRect& rect)
{
    if (m_placing)
        item.setLayoutRect(this, rect);
}

// Records views only, and each just once, because remainingCount() subtracts the length of this
// list from the child count.
void LfLayoutContext::take(ILfLayoutable& item)
{
    if (item.isView() && !isTaken(&item))
        m_taken.push_back(&item);
}

bool LfLayoutContext::isTaken(const ILfLayoutable* item) const
{
    return std::find(m_taken.begin(), m_taken.end(), item) != m_taken.end();
}

int32_t LfLayoutContext::remainingCount() const
{
    return m_container.childCount() - static_cast<int32_t>(m_taken.size());
}

// Passes over null children and those already taken, and marks the one it returns as taken.
XpSharedPtr<ILfLayoutable> LfLayoutContext::nextItem()
{
    const int32_t count = m_container.childCount();
    while (m_cursor < count) {
        XpSharedPtr<ILfLayoutable> child = m_container.childAt(m_cursor++);
        if (child && !isTaken(child.get())) {
            m_taken.push_back(child.get());
            return child;
        }
    }
    m_cursor = count;
    return XpSharedPtr<ILfLayoutable>();
}

LfLayoutContext::Saved LfLayoutContext::save() const
{
    return Saved{m_area, m_hints, m_placing, m_cursor, m_taken};
}

// With everything false the cursor and the taken list are left alone, so that children used since
// save() stay used.
void LfLayoutContext::restore(const Saved& saved, bool everything)
{
    m_area = saved.area;
    m_hints = saved.hints;
    m_placing = saved.placing;
    if (everything) {
        m_cursor = saved.cursor;
        m_taken = saved.taken;
    }
}

void LfLayoutContext::enter(const XpRect& area, bool placing)
{
    m_area = area;
    m_hints = LfSizeHints();
    m_placing = placing;
}

LfSizeHints LfLayout::measure(ILfContainer& container)
{
    LfLayoutContext context(container, container.containerClientRect(), false);
    layout(context);
    return context.hints();
}

void LfLayout::place(ILfContainer& container)
{
    LfLayoutContext context(container, container.containerClientRect(), true);
    layout(context);
}

int32_t LfFlowLayout::addItem(const XpSharedPtr<ILfLayoutable>& item, int32_t alignment, const XpRect& margins,
                              bool fill)
{
    m_records.push_back(Record{fill, margins, alignment, item});
    return static_cast<int32_t>(m_records.size()) - 1;
}

// A negative automaticCount means as many children as remain.
void LfFlowLayout::setDefaults(int32_t automaticCount, int32_t automaticAlignment, const XpRect& automaticMargins)
{
    m_automaticCount = automaticCount;
    m_automaticAlignment = automaticAlignment;
    m_automaticMargins = automaticMargins;
}

// The position is the width already used, counted from the side where the row starts; the result
// is the position for the next item, margins included.
int32_t LfFlowLayout::placeRecord(LfLayoutContext& context, const Record& record, int32_t position,
                                  LfSizeHints& running) const
{
    if (!record.item)
        return position;
    const XpRect area = context.rect();
    const XpRect& margins = record.margins;
    const LfSizeHints hints = record.item->sizeHints(&context);
    XpSize size = hints.content;
    if (size.x < 0)
        size.x = hints.current.x >= 0 ? hints.current.x : 0;
    if (size.y < 0)
        size.y = hints.current.y >= 0 ? hints.current.y : 0;
    // A filling item takes the rest of the row inside its margins.
    if (record.fill)
        size.x = std::max(0, area.Width() - position - margins.left - margins.right);
    // The limits hold for a filling item too, which may therefore end short of the free width.
    size = LfSizeHints::clampSize(hints, size);
    const int32_t m = margins.left + margins.right + size.x;
    const int32_t e = margins.top + margins.bottom + size.y;

    int32_t x;
    int32_t next = position + m;
    // When the row runs from the right in an area 0..200 with 30 used, an item 50 wide with
    // margins of 5 has m = 60, so x = 200 - 30 - 60 + 5 = 115. It ends at 165, its margin short of
    // the used part. A filling item starts at the left edge because it takes what is left over.
    if (m_direction == 0)
        x = area.left + margins.left + position;
    else
        x = record.fill ? area.left + margins.left : area.right - position - m + margins.left;

    // The item is aligned together with its margins. Centred in 0..40, a height of 20 with margins
    // 2 and 4 gives e = 26 and y = 20 - 13 + 2 = 9.
    int32_t y;
    if (record.alignment == ALIGN_TOP)
        y = area.top + margins.top;
    else if (record.alignment == ALIGN_BOTTOM)
        y = area.bottom - e + margins.top;
    else
        y = (area.top + area.bottom) / 2 - e / 2 + margins.top;

    // Cut at the area's right edge, while the hints below still count the full width m, so
    // measuring reports what the row asks for.
    if (area.right - x < size.x)
        size.x = area.right - x;
    context.placeItem(*record.item, XpRect(x, y, x + size.x, y + size.y));
    running.content.x += m;
    running.content.y = std::max(running.content.y, e);
    return next;
}

void LfFlowLayout::layout(LfLayoutContext& context)
{
    LfSizeHints running;
    running.content = XpSize(0, 0);
    int32_t position = 0;
    for (const Record& record : m_records) {
        // Taken before the automatic children are handed out, or the same child could be placed
        // twice.
        if (record.item)
            context.take(*record.item);
        position = placeRecord(context, record, position, running);
    }
    const Record automatic{false, m_automaticMargins, m_automaticAlignment, XpSharedPtr<ILfLayoutable>()};
    for (int32_t placed = 0; m_automaticCount < 0 ? context.remainingCount() > 0 : placed < m_automaticCount;
         ++placed) {
        Record record = automatic;
        record.item = context.nextItem();
        // Also ends the loop when remainingCount() stays above zero because the container returns
        // null children.
        if (!record.item)
            break;
        position = placeRecord(context, record, position, running);
    }
    context.setHints(running);
}

int32_t LfFloatingLayout::addItem(const XpSharedPtr<ILfLayoutable>& item)
{
    Record record;
    record.item = item;
    m_records.push_back(record);
    return static_cast<int32_t>(m_records.size()) - 1;
}

void LfFloatingLayout::setItemRect(int32_t index, const XpRect& rect, const XpRect& margins)
{
    if (index < 0 || index >= static_cast<int32_t>(m_records.size()))
        return;
    m_records[static_cast<size_t>(index)].rect = rect;
    m_records[static_cast<size_t>(index)].margins = margins;
}

void LfFloatingLayout::setItemAnchors(int32_t index, int32_t horizontalFlags, int32_t verticalFlags,
                                      float horizontalFactor, float verticalFactor)
{
    if (index < 0 || index >= static_cast<int32_t>(m_records.size()))
        return;
    Record& record = m_records[static_cast<size_t>(index)];
    record.horizontalFlags = horizontalFlags;
    record.verticalFlags = verticalFlags;
    record.horizontalFactor = horizontalFactor;
    record.verticalFactor = verticalFactor;
}

namespace {

// One axis of a floating item: where it starts and ends in the area.
void floatingSpan(int32_t flags, float factor, int32_t rectNear, int32_t rectFar, int32_t marginNear,
                  int32_t marginFar, int32_t naturalSize, int32_t areaSize, int32_t frameSize, int32_t& start,
                  int32_t& end)
{
    const int32_t size =
        (flags & LfFloatingLayout::SIZE_FROM_HINTS) ? naturalSize + marginNear + marginFar : rectFar - rectNear;
    // The far edge keeps its distance, frameSize - rectFar. With a frame of 200, a rectangle
    // 150..190 and an area of 300, FAR gives 250..290 and BOTH 150..290. With neither flag the
    // factor divides the free space: size 40 and factor 0.5 give 130..170.
    switch (flags & 3) {
    case LfFloatingLayout::BOTH:
        start = rectNear;
        end = areaSize - (frameSize - rectFar);
        break;
    case LfFloatingLayout::FAR:
        end = areaSize - (frameSize - rectFar);
        start = end - size;
        break;
    case LfFloatingLayout::NEAR:
        start = rectNear;
        end = start + size;
        break;
    default:
        start = static_cast<int32_t>(static_cast<float>(areaSize - size) * factor);
        end = start + size;
        break;
    }
}

} // namespace

void LfFloatingLayout::placeRecord(LfLayoutContext& context, const Record& record) const
{
    const XpRect area = context.rect();
    // The rectangles from setItemRect() are measured against a frame of this size.
    const XpSize frame = m_hints.current;
    // The leading :: is needed because the local variable hides the function of the same name.
    const XpSize natural = record.item ? ::natural(record.item->sizeHints(&context)) : XpSize(-1, -1);
    int32_t x1, x2, y1, y2;
    floatingSpan(record.horizontalFlags, record.horizontalFactor, record.rect.left, record.rect.right,
                 record.margins.left, record.margins.right, natural.x, area.Width(), frame.x, x1, x2);
    floatingSpan(record.verticalFlags, record.verticalFactor, record.rect.top, record.rect.bottom, record.margins.top,
                 record.margins.bottom, natural.y, area.Height(), frame.y, y1, y2);
    // The margins come off again here: a natural width of 60 with margins of 5 spans 70 and leaves
    // the item its 60.
    XpRect placed(x1 + record.margins.left, y1 + record.margins.top, x2 - record.margins.right,
                  y2 - record.margins.bottom);
    placed.Offset(area.left, area.top);
    if (record.item) {
        context.take(*record.item);
        context.placeItem(*record.item, placed);
    }
}

void LfFloatingLayout::layout(LfLayoutContext& context)
{
    for (const Record& record : m_records)
        placeRecord(context, record);
    for (int32_t placed = 0; m_automaticCount < 0 ? context.remainingCount() > 0 : placed < m_automaticCount;
         ++placed) {
        Record record;
        record.item = context.nextItem();
        if (!record.item)
            break;
        placeRecord(context, record);
    }
    // The layout reports the hints it was given, not sizes worked out from its items.
    context.setHints(m_hints);
}

// A dry run on the caller's context, within the last rectangle set. Restoring everything frees the
// children it took, so that the placing run can take them again.
LfSizeHints LfSubLayout::sizeHints(LfLayoutContext* context)
{
    if (!m_layout || !context)
        return LfSizeHints();
    const LfLayoutContext::Saved saved = context->save();
    context->enter(m_rect, false);
    m_layout->layout(*context);
    const LfSizeHints measured = context->hints();
    context->restore(saved, true);
    return measured;
}

void LfSubLayout::setLayoutRect(LfLayoutContext* context, const XpRect& rect)
{
    // Kept even without a context, since sizeHints() measures in it.
    m_rect = rect;
    if (!m_layout || !context)
        return;
    const LfLayoutContext::Saved saved = context->save();
    context->enter(rect, true);
    m_layout->layout(*context);
    // The area and hints of the outer layout come back, but the children placed here stay taken,
    // so it does not place them again.
    context->restore(saved, false);
}
