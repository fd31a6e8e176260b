// Layouts over containers of plain views: hint arithmetic, the flow and
// floating layouts, and sub-layouts sharing one pass's children.

#include <gtest/gtest.h>

#include "LfLayoutTestViews.h"

#include "uikit/LfContainer.h"
#include "uikit/LfLayout.h"

namespace lf_layout_test {

namespace {

using Item = LfTestItem;
using Box = LfTestBox;

// GoogleTest builds a new fixture for every test, so each one starts with its own empty box, 100
// wide and 20 high. The member initializer creates the box before the constructor body sets its
// bounds.
struct LfLayoutTest : ::testing::Test {
    LfLayoutTest() { box->setBounds(XpRect(0, 0, 100, 20)); }

    // The order of calls matters: automatic layouts hand out the children in the order in which
    // they were added here.
    XpSharedPtr<Item> add(XpSize content)
    {
        auto item = lfCreate<Item>(content);
        box->addChild(item);
        return item;
    }

    XpSharedPtr<Box> box = lfCreate<Box>();
};

// In each size, −1 marks a dimension as undefined. Width and height are independent, so one may be
// set while the other is not.
LfSizeHints hints(XpSize current, XpSize preferred, XpSize minimum, XpSize content)
{
    LfSizeHints h;
    h.current = current;
    h.preferred = preferred;
    h.minimum = minimum;
    h.content = content;
    return h;
}

} // namespace

TEST(LfSizeHints, Arithmetic)
{
    const LfSizeHints a = hints({5, -1}, {10, 8}, {10, -1}, {3, 4});
    const LfSizeHints b = hints({-1, -1}, {-1, 6}, {-1, 2}, {7, -1});
    // One after the other, sizes add up: the preferred heights 8 and 6 give 14. An undefined
    // preferred size makes the sum undefined, whereas the other hints skip it and keep the defined
    // side.
    const LfSizeHints serial = LfSizeHints::combineSerial(a, b);
    EXPECT_EQ(serial.preferred, XpSize(-1, 14));  // 10 and undefined: undefined
    EXPECT_EQ(serial.minimum, XpSize(10, 2));     // 10 and −1: 10
    EXPECT_EQ(serial.current, XpSize(5, -1));
    EXPECT_EQ(serial.content, XpSize(10, 4));
    // Side by side, nothing is added. Content takes the larger value, 7 over 3, and an undefined
    // side gives way to the defined one, also for the preferred size.
    const LfSizeHints parallel = LfSizeHints::combineParallel(a, b);
    EXPECT_EQ(parallel.minimum, XpSize(10, 2));   // the larger minimum
    EXPECT_EQ(parallel.preferred, XpSize(10, 6));  // the smaller preferred size
    EXPECT_EQ(parallel.content, XpSize(7, 4));

    struct Case {
        XpSize preferred, minimum, size, expected;
    };
    // The preferred size is applied first and the minimum last, so the minimum wins a conflict: 30
    // goes down to 15 and then up to 40. In the last case the height goes from 5 to 3 and back to
    // 4. Undefined hints leave the size as it is.
    for (const Case& c : {Case{{15, -1}, {-1, -1}, {30, 5}, {15, 5}}, Case{{-1, -1}, {40, -1}, {30, 5}, {40, 5}},
                          Case{{15, -1}, {40, -1}, {30, 5}, {40, 5}}, Case{{-1, 3}, {-1, 4}, {30, 5}, {30, 4}}}) {
        EXPECT_EQ(LfSizeHints::clampSize(hints({-1, -1}, c.preferred, c.minimum, {-1, -1}), c.size), c.expected);
    }
}

TEST_F(LfLayoutTest, FlowFromEitherSide)
{
    auto a = add({10, 5});
    auto b = add({20, 9});
    auto c = add({30, 7});
    // Both directions run over the same three children, and the second layout replaces the first
    // on the box.
    for (int32_t direction : {0, 1}) {
        auto flow = xpMakeShared<LfFlowLayout>(direction);
        // A count of −1 lets the layout take all children without explicit items.
        flow->setDefaults(-1, LfFlowLayout::ALIGN_TOP, XpRect());
        box->setLayout(flow);
        // Widths add up to 10 + 20 + 30, while the height is that of the tallest child, 9.
        EXPECT_EQ(box->contentSize(), XpSize(60, 9));
        box->relayout();
        if (direction == 0) {
            EXPECT_EQ(a->bounds(), XpRect(0, 0, 10, 5));
            EXPECT_EQ(b->bounds().left, 10);
            EXPECT_EQ(c->bounds().left, 30);
        } else {
            // From the right, the first child still comes first: 100 − 10 = 90, then 90 − 20 = 70,
            // then 70 − 30 = 40.
            EXPECT_EQ(a->bounds().left, 90);
            EXPECT_EQ(b->bounds().left, 70);
            EXPECT_EQ(c->bounds().left, 40);
        }
    }
}

TEST_F(LfLayoutTest, FlowSizesFromHintsAndAlignment)
{
    auto unsized = add({-1, -1});
    unsized->setBounds(XpRect(0, 0, 12, 6));  // the current size stands in
    auto nothing = add({-1, -1});              // neither: 0 x 0
    auto capped = add({30, 11});
    // Only the width is limited; the undefined preferred height leaves the content height of 11.
    capped->setPreferredSize({15, -1});
    auto raised = add({30, 11});
    raised->setPreferredSize({15, -1});
    raised->setMinimumSize({40, -1});
    auto flow = xpMakeShared<LfFlowLayout>(0);
    flow->setDefaults(-1, LfFlowLayout::ALIGN_CENTER, XpRect());
    box->setLayout(flow);
    box->relayout();
    EXPECT_EQ(unsized->bounds(), XpRect(0, 7, 12, 13));  // centred: 10 − 3
    EXPECT_EQ(nothing->bounds().Width(), 0);
    EXPECT_EQ(nothing->bounds().Height(), 0);
    // Half of the height is taken before subtracting: 11 / 2 truncates to 5, which gives a top of
    // 5. Halving the free space, (20 − 11) / 2, would give 4. The left edge of 12 also shows that
    // the empty item before it used no width.
    EXPECT_EQ(capped->bounds(), XpRect(12, 5, 27, 16));  // 15 wide; centred: 10 − 5
    EXPECT_EQ(raised->bounds().Width(), 40);

    // Explicit items with margins and alignment, a filling last item.
    auto explicitBox = lfCreate<Box>();
    explicitBox->setBounds(XpRect(0, 0, 100, 20));
    auto top = lfCreate<Item>(XpSize(10, 4));
    auto bottom = lfCreate<Item>(XpSize(10, 4));
    auto rest = lfCreate<Item>(XpSize(5, 4));
    explicitBox->addChild(top);
    explicitBox->addChild(bottom);
    explicitBox->addChild(rest);
    auto rows = xpMakeShared<LfFlowLayout>(0);
    // Margins are left, top, right, bottom, and the last argument makes an item fill the row. Here
    // the item starts at 2 and ends at 12, and its right margin of 3 puts the next one at 15.
    rows->addItem(top, LfFlowLayout::ALIGN_TOP, XpRect(2, 1, 3, 0), false);
    rows->addItem(bottom, LfFlowLayout::ALIGN_BOTTOM, XpRect(), false);
    // Filling replaces the content width of 5: from 25 + 1 to 100 − 2. The height stays at 4.
    rows->addItem(rest, LfFlowLayout::ALIGN_TOP, XpRect(1, 0, 2, 0), true);
    explicitBox->setLayout(rows);
    explicitBox->relayout();
    EXPECT_EQ(top->bounds(), XpRect(2, 1, 12, 5));
    EXPECT_EQ(bottom->bounds(), XpRect(15, 16, 25, 20));
    // The filling item takes the rest of the row inside its margins.
    EXPECT_EQ(rest->bounds(), XpRect(26, 0, 98, 4));
}

TEST_F(LfLayoutTest, FloatingAnchorsAndFactors)
{
    box->setBounds(XpRect(0, 0, 200, 50));
    auto stretched = add({-1, -1});
    auto proportional = add({-1, -1});
    auto fromHints = add({30, 10});
    auto floating = xpMakeShared<LfFloatingLayout>();
    // Item rectangles are given for an area of this size. The box is 100 wider and equally high,
    // so only horizontal anchors have a visible effect in the first pass.
    floating->setReferenceSize({100, 50});
    // The returned index addresses the item in the setters below; it follows the order of adding.
    int32_t i = floating->addItem(stretched);
    floating->setItemRect(i, XpRect(10, 5, 90, 15), XpRect());
    // Anchored to both sides, the item keeps its distance of 10 from each edge, so its right edge
    // moves from 90 to 190.
    floating->setItemAnchors(i, LfFloatingLayout::BOTH, LfFloatingLayout::NEAR, 0.5f, 0.5f);
    i = floating->addItem(proportional);
    floating->setItemRect(i, XpRect(0, 0, 20, 10), XpRect());
    // The factor divides the space left beside the item: (200 − 20) * 0.5 = 90.
    floating->setItemAnchors(i, LfFloatingLayout::PROPORTIONAL, LfFloatingLayout::FAR, 0.5f, 0.5f);
    i = floating->addItem(fromHints);
    // The empty rectangle only gives the anchor position; the size comes from the content plus the
    // margins. The far edge moves from 0 to 100, the outer frame spans 68 to 100, and the margins
    // leave 69 to 99.
    floating->setItemRect(i, XpRect(0, 0, 0, 0), XpRect(1, 1, 1, 1));
    floating->setItemAnchors(i, LfFloatingLayout::FAR | LfFloatingLayout::SIZE_FROM_HINTS,
                             LfFloatingLayout::NEAR | LfFloatingLayout::SIZE_FROM_HINTS, 0.5f, 0.5f);
    box->setLayout(floating);
    box->relayout();
    EXPECT_EQ(stretched->bounds(), XpRect(10, 5, 190, 15));
    EXPECT_EQ(proportional->bounds(), XpRect(90, 0, 110, 10));  // keeps its distance to the bottom
    // Far edge of a frame 100 wide in an area 200 wide, 32 x 12 with margins.
    EXPECT_EQ(fromHints->bounds(), XpRect(69, 1, 99, 11));
    EXPECT_EQ(box->contentSize(), XpSize(-1, -1));  // the layout's own hints, not its items'

    box->setBounds(XpRect(0, 0, 101, 50));
    // Index 1 is the proportional item. An odd free width, 101 − 20 = 81, forces a fraction.
    floating->setItemRect(1, XpRect(0, 0, 20, 10), XpRect());
    floating->setItemAnchors(1, LfFloatingLayout::PROPORTIONAL, LfFloatingLayout::NEAR, 0.5f, 0.5f);
    box->relayout();
    EXPECT_EQ(proportional->bounds().left, 40);  // 40.5 truncated
}

TEST_F(LfLayoutTest, SubLayoutsShareTheChildrenOfOnePass)
{
    auto first = add({10, 5});
    auto second = add({20, 5});
    auto third = add({30, 5});

    auto inner = xpMakeShared<LfFlowLayout>(0);
    // Takes at most two children, so that one is left over for the layout after it.
    inner->setDefaults(2, LfFlowLayout::ALIGN_TOP, XpRect());
    auto sub = xpMakeShared<LfSubLayout>(inner);
    auto outer = xpMakeShared<LfFlowLayout>(0);
    // Items are laid out in the order they are added, and this decides who gets the children: the
    // inner flow must come before the tail, which would otherwise take all three.
    outer->addItem(sub, LfFlowLayout::ALIGN_TOP, XpRect(), true);
    // A later automatic layout of the same pass finds only what is left.
    auto tail = xpMakeShared<LfFloatingLayout>();
    tail->setAutomaticCount(-1);
    auto tailSub = xpMakeShared<LfSubLayout>(tail);
    outer->addItem(tailSub, LfFlowLayout::ALIGN_TOP, XpRect(), false);
    box->setLayout(outer);

    // Measuring consumes nothing.
    LfLayoutContext measuring(*box, XpRect(0, 0, 100, 20), false);
    outer->layout(measuring);
    EXPECT_EQ(measuring.remainingCount(), 3);

    LfLayoutContext placing(*box, XpRect(0, 0, 100, 20), true);
    outer->layout(placing);
    EXPECT_EQ(placing.remainingCount(), 0);
    EXPECT_EQ(first->bounds(), XpRect(0, 0, 10, 5));
    EXPECT_EQ(second->bounds(), XpRect(10, 0, 30, 5));
    EXPECT_TRUE(placing.isTaken(third.get()));  // taken by the tail, not the inner flow
    EXPECT_EQ(sub->lastRect(), XpRect(0, 0, 100, 5));  // filling, as high as its inner row

    // Without an inner layout, a sub-layout answers with wholly undefined hints.
    LfSubLayout empty;
    LfLayoutContext context(*box, XpRect(0, 0, 100, 20), false);
    EXPECT_EQ(empty.sizeHints(&context), LfSizeHints());
}

} // namespace lf_layout_test
