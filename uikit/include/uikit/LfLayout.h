#pragma once
// Layouts: a container owns at most one, which measures the container (the
// size its content needs) and places its children.
//
// One pass of a layout over one container is an LfLayoutContext: the area
// to lay out in (the container's client rectangle for the outermost
// layout), the hints the layout measured, whether it places or only
// measures, and which children were handed out. A layout receives its
// items explicitly (records holding an item, usually a child of the
// container; taken before they are placed) or automatically (nextItem: the
// next child not yet taken). Nested layouts (LfSubLayout) share the
// context, so several of them hand out one container's children in order;
// a sub-layout that is only measured gives back what it took.
//
// - LfFlowLayout: items in one row, from the left (direction 0) or from the
//   right, each as wide as its hints say (content size, else current size,
//   else 0, clamped to its preferred and minimum sizes), with margins, an
//   optional fill of the rest of the row, and top, bottom or centred
//   alignment. It measures the row's width and its tallest item.
// - LfFloatingLayout: each item in its own rectangle of a reference frame,
//   anchored per axis to the near edge, the far edge or both, or placed by
//   a factor of the free space; it reports hints of its own.
// - LfSubLayout: a layout used as an item of another.
//
// User-interface thread only; layouts keep no state between passes.

#include <vector>

#include "base/XpSharedPtr.h"
#include "uikit/LfView.h"

class ILfContainer;

class LfLayoutContext {
public:
    LfLayoutContext(ILfContainer& container, const XpRect& area, bool placing);

    ILfContainer& container() const { return m_container; }
    const XpRect& rect() const { return m_area; }
    const LfSizeHints& hints() const { return m_hints; }
    void setHints(const LfSizeHints& hints) { m_hints = hints; }
    bool isPlacing() const { return m_placing; }

    // Placing: the item gets the rectangle. Measuring: nothing.
    void placeItem(ILfLayoutable& item, const XpRect& rect);
    // Marks a view as handed out (a sub-layout is never listed).
    void take(ILfLayoutable& item);
    bool isTaken(const ILfLayoutable* item) const;
    int32_t remainingCount() const;
    // The next child not yet taken (taken now), or empty.
    XpSharedPtr<ILfLayoutable> nextItem();

    // What a sub-layout saves and puts back around a nested pass.
    struct Saved {
        XpRect area;
        LfSizeHints hints;
        bool placing;
        int32_t cursor;
        std::vector<const ILfLayoutable*> taken;
    };
    Saved save() const;
    // Puts back area, hints and mode, and with everything also the cursor
    // and the taken list.
    void restore(const Saved& saved, bool everything);
    // Starts a nested pass over the area with fresh hints.
    void enter(const XpRect& area, bool placing);

private:
    ILfContainer& m_container;
    XpRect m_area;
    LfSizeHints m_hints;
    bool m_placing;
    int32_t m_cursor = 0;
    std::vector<const ILfLayoutable*> m_taken;
};

class LfLayout {
public:
    virtual ~LfLayout() = default;
    virtual void layout(LfLayoutContext& context) = 0;

    // A measuring pass over the container's client rectangle: its hints.
    LfSizeHints measure(ILfContainer& container);
    // A placing pass.
    void place(ILfContainer& container);
};

class LfFlowLayout : public LfLayout {
public:
    static constexpr int32_t ALIGN_TOP = 0;
    static constexpr int32_t ALIGN_CENTER = 1;
    static constexpr int32_t ALIGN_BOTTOM = 2;

    explicit LfFlowLayout(int32_t direction = 0)
        : m_direction(direction)
    {
    }

    void layout(LfLayoutContext& context) override;

    // The index of the new record.
    int32_t addItem(const XpSharedPtr<ILfLayoutable>& item, int32_t alignment, const XpRect& margins, bool fill);
    void setDirection(int32_t direction) { m_direction = direction; }
    // Automatic items: a negative count takes every child left, a positive
    // count up to that many, 0 none.
    void setDefaults(int32_t automaticCount, int32_t automaticAlignment, const XpRect& automaticMargins);

private:
    struct Record {
        bool fill = false;
        XpRect margins;
        int32_t alignment = ALIGN_CENTER;
        XpSharedPtr<ILfLayoutable> item;
    };
    int32_t placeRecord(LfLayoutContext& context, const Record& record, int32_t position, LfSizeHints& running) const;

    int32_t m_direction;
    std::vector<Record> m_records;
    int32_t m_automaticCount = 0;
    int32_t m_automaticAlignment = 1;
    XpRect m_automaticMargins;
};

class LfFloatingLayout : public LfLayout {
public:
    // Per axis: the anchoring in bits 0 and 1, and the size from the hints.
    static constexpr int32_t PROPORTIONAL = 0;
    static constexpr int32_t NEAR = 1;
    static constexpr int32_t FAR = 2;
    static constexpr int32_t BOTH = 3;
    static constexpr int32_t SIZE_FROM_HINTS = 4;

    LfFloatingLayout() = default;

    void layout(LfLayoutContext& context) override;

    // A record with rectangle 0, flags 0, factors 0.5 and margins 0.
    int32_t addItem(const XpSharedPtr<ILfLayoutable>& item);
    void setItemRect(int32_t index, const XpRect& rect, const XpRect& margins);
    void setItemAnchors(int32_t index, int32_t horizontalFlags, int32_t verticalFlags, float horizontalFactor,
                        float verticalFactor);
    // The frame the records' rectangles are given in (the first own hint).
    void setReferenceSize(const XpSize& size) { m_hints.current = size; }
    void setHints(const LfSizeHints& hints) { m_hints = hints; }
    void setAutomaticCount(int32_t count) { m_automaticCount = count; }

private:
    struct Record {
        XpRect rect;
        int32_t horizontalFlags = 0;
        int32_t verticalFlags = 0;
        float horizontalFactor = 0.5f;
        float verticalFactor = 0.5f;
        XpRect margins;
        XpSharedPtr<ILfLayoutable> item;
    };
    void placeRecord(LfLayoutContext& context, const Record& record) const;

    LfSizeHints m_hints;
    std::vector<Record> m_records;
    int32_t m_automaticCount = 0;
};

class LfSubLayout : public ILfLayoutable {
public:
    explicit LfSubLayout(const XpSharedPtr<LfLayout>& layout = XpSharedPtr<LfLayout>())
        : m_layout(layout)
    {
    }

    // Measures the nested layout over the last rectangle, giving back the
    // children it took.
    LfSizeHints sizeHints(LfLayoutContext* context) override;
    bool isView() const override { return false; }
    // Places the nested layout in the rectangle; the children it took stay taken.
    void setLayoutRect(LfLayoutContext* context, const XpRect& rect) override;

    void setLayout(const XpSharedPtr<LfLayout>& layout) { m_layout = layout; }
    const XpRect& lastRect() const { return m_rect; }

private:
    XpRect m_rect;
    XpSharedPtr<LfLayout> m_layout;
};
