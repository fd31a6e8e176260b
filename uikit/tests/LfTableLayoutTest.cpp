// The table layout: distribution of lengths along one axis, the editor's
// grids, the hints a cell reports, placing items, the skip count, and a
// pass on another thread during an edit.

#include <gtest/gtest.h>

#include "LfLayoutTestViews.h"

#include <thread>

#include "uikit/LfContainer.h"
#include "uikit/LfTableLayout.h"

namespace lf_table_layout_test {

namespace {

using Division = XpSharedPtr<LfTableLayoutDivision>;
using _LfTableLayoutInternal::Cell;

using Item = LfTestItem;
using Box = LfTestBox;

// An item that only reports hints.
class Hinted : public ILfLayoutable {
public:
    explicit Hinted(const LfSizeHints& hints)
        : m_hints(hints)
    {
    }
    LfSizeHints sizeHints(LfLayoutContext*) override { return m_hints; }
    bool isView() const override { return false; }
    void setLayoutRect(LfLayoutContext*, const XpRect&) override {}

private:
    LfSizeHints m_hints;
};

// A layout that takes every child left and counts them when placing.
class Counting : public LfLayout {
public:
    void layout(LfLayoutContext& context) override
    {
        while (context.nextItem()) {
            if (context.isPlacing())
                ++taken;
        }
    }
    int32_t taken = 0;
};

LfSizeHints hints(XpSize current, XpSize preferred, XpSize minimum, XpSize content)
{
    LfSizeHints h;
    h.current = current;
    h.preferred = preferred;
    h.minimum = minimum;
    h.content = content;
    return h;
}

Division flexible(float weight)
{
    auto d = xpMakeShared<LfTableLayoutDivision>();
    d->setFlexible(weight);
    return d;
}

Division fixed(int32_t size)
{
    auto d = xpMakeShared<LfTableLayoutDivision>();
    d->setFixed(size);
    return d;
}

Division proportional(float fraction)
{
    auto d = xpMakeShared<LfTableLayoutDivision>();
    d->setProportional(fraction);
    return d;
}

Division content()
{
    auto d = xpMakeShared<LfTableLayoutDivision>();
    d->setContent();
    return d;
}

} // namespace

TEST(LfTableLayoutDistribution, SharesAndPolicies)
{
    const LfSizeHints none;
    const LfSizeHints preferred30 = hints({-1, -1}, {30, -1}, {-1, -1}, {-1, -1});
    const LfSizeHints minimum70 = hints({-1, -1}, {30, -1}, {70, -1}, {-1, -1});
    const LfSizeHints content40min15 = hints({-1, -1}, {-1, -1}, {15, -1}, {40, -1});
    const LfSizeHints content40 = hints({-1, -1}, {-1, -1}, {-1, -1}, {40, -1});
    struct Case {
        const char* what;
        std::vector<Division> divisions;
        std::vector<LfSizeHints> hints;
        int32_t available;
        int32_t grow, shrink;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"two of weight 1", {flexible(1), flexible(1)}, {none, none}, 200, 1, 1, {100, 100}},
        {"three of weight 0", {flexible(0), flexible(0), flexible(0)}, {none, none, none}, 100, 1, 1, {33, 33, 34}},
        {"weights 1, 1, 2", {flexible(1), flexible(1), flexible(2)}, {none, none, none}, 10, 1, 1, {2, 2, 6}},
        {"fixed 5 and 100 shrink all", {fixed(5), fixed(100)}, {none, none}, 85, 1, 2, {0, 85}},
        {"proportional 0.5 of 201", {proportional(0.5f)}, {none}, 201, 1, 1, {100}},
        {"fixed 50 capped by preferred 30", {fixed(50)}, {preferred30}, 100, 1, 1, {30}},
        {"fixed 50 raised to minimum 70", {fixed(50)}, {minimum70}, 100, 1, 1, {70}},
        {"no flexible: kept when too long", {fixed(60), fixed(70)}, {none, none}, 100, 1, 1, {60, 70}},
        {"no flexible: kept when too short", {fixed(10), fixed(20)}, {none, none}, 100, 1, 1, {10, 20}},
        {"grow all", {fixed(10), fixed(20)}, {none, none}, 100, 2, 1, {45, 55}},
        {"grow nobody", {flexible(1), flexible(1)}, {none, none}, 100, 0, 1, {0, 0}},
        {"shrink nobody overflows", {fixed(80), fixed(80)}, {none, none}, 100, 1, 0, {80, 80}},
        // Without a division: flexible, its content ignored, from its minimum.
        {"no division, from the minimum", {Division(), Division()}, {content40min15, content40}, 15, 0, 0, {15, 0}},
        {"no division shares equally", {Division(), Division()}, {content40min15, none}, 41, 1, 1, {28, 13}},
        {"content division", {content(), flexible(1)}, {content40, none}, 100, 1, 1, {40, 60}},
        // 70 + 70 + 50 is 40 too long: a quarter and the rest from the flexible ones.
        {"shrinking flexible", {flexible(1), flexible(3), fixed(50)}, {minimum70, minimum70, none}, 150, 1, 1,
         {60, 40, 50}},
    };
    for (const Case& c : cases) {
        LfTableLayoutCell policies;
        policies.growPolicy = c.grow;
        policies.shrinkPolicy = c.shrink;
        EXPECT_EQ(_LfTableLayoutInternal::distribute(c.divisions, c.hints, true, c.available, policies), c.expected)
            << c.what;
        // Rows follow the same rules on the other axis.
        std::vector<LfSizeHints> rows = c.hints;
        for (LfSizeHints& h : rows) {
            std::swap(h.current.x, h.current.y);
            std::swap(h.preferred.x, h.preferred.y);
            std::swap(h.minimum.x, h.minimum.y);
            std::swap(h.content.x, h.content.y);
        }
        EXPECT_EQ(_LfTableLayoutInternal::distribute(c.divisions, rows, false, c.available, policies), c.expected)
            << c.what << " (rows)";
    }
}

TEST(LfTableLayoutEdit, GridsFromEntries)
{
    LfTableLayout table;
    EXPECT_FALSE(table.root());

    // A leading newRow adds no row; the next one starts row 1.
    LfTableLayout::Editor* e = table.beginEdit();
    e->newRow();
    e->enterTable();
    e->leaveTable();
    e->enterTable();
    e->leaveTable();
    e->newRow();
    e->enterTable();
    e->leaveTable();
    EXPECT_EQ(table.endEdit(e), XP_OK);
    XpSharedPtr<Cell> root = table.root();
    EXPECT_EQ(root->kind, Cell::GRID);
    EXPECT_EQ(root->columns, 2);
    EXPECT_EQ(root->rows, 2);
    EXPECT_TRUE(root->gridSlots[0].cell && root->gridSlots[1].cell && root->gridSlots[2].cell);
    EXPECT_FALSE(root->gridSlots[3].cell);  // a short row
    EXPECT_EQ(root->children.size(), 3u);

    // Two leading newRows: the first row holds no cell. A trailing one adds an empty last row.
    e = table.beginEdit();
    e->newRow();
    e->newRow();
    e->enterTable();
    e->leaveTable();
    e->newRow();
    EXPECT_EQ(table.endEdit(e), XP_OK);
    root = table.root();
    EXPECT_EQ(root->columns, 1);
    EXPECT_EQ(root->rows, 3);
    EXPECT_FALSE(root->gridSlots[0].cell);
    EXPECT_TRUE(root->gridSlots[1].cell);
    EXPECT_FALSE(root->gridSlots[2].cell);

    // The first division given in a column (row), in entry order, wins.
    e = table.beginEdit();
    e->enterTable();
    e->columnDivision()->setFixed(10);
    EXPECT_EQ(e->findColumnDivision(), e->columnDivision());  // made once
    EXPECT_FALSE(e->findRowDivision());
    e->leaveTable();
    e->enterTable();
    e->rowDivision()->setFixed(7);
    e->leaveTable();
    e->newRow();
    e->enterTable();
    e->columnDivision()->setFixed(20);
    e->rowDivision()->setFixed(3);
    e->leaveTable();
    e->enterTable();
    e->columnDivision()->setFixed(30);
    e->leaveTable();
    EXPECT_EQ(table.endEdit(e), XP_OK);
    root = table.root();
    ASSERT_EQ(root->columnDivisions.size(), 2u);
    EXPECT_EQ(root->columnDivisions[0]->fixedSize, 10);
    EXPECT_EQ(root->columnDivisions[1]->fixedSize, 30);
    EXPECT_EQ(root->rowDivisions[0]->fixedSize, 7);
    EXPECT_EQ(root->rowDivisions[1]->fixedSize, 3);

    // The last of the kind-deciding calls wins; entries before a later setItem are not committed.
    auto item = xpMakeShared<Hinted>(LfSizeHints());
    e = table.beginEdit();
    e->enterTable();
    e->leaveTable();
    e->setItem(item);
    EXPECT_EQ(table.endEdit(e), XP_OK);
    EXPECT_EQ(table.root()->kind, Cell::ITEM);
    EXPECT_EQ(table.root()->children.size(), 0u);
}

TEST(LfTableLayoutEdit, UnbalancedEditsAreRefused)
{
    LfTableLayout table;
    LfTableLayout::Editor* e = table.beginEdit();
    EXPECT_FALSE(e->leaveTable());  // at the root: refused, the editor keeps its cell
    e->enterTable();
    e->enterTable();
    EXPECT_EQ(e->depth(), 2);
    e->setSizes({1, 1}, {2, 2}, {3, 3}, {4, 4});
    EXPECT_TRUE(e->leaveTable());
    // One table still open: the new tree is discarded.
    EXPECT_EQ(table.endEdit(e), XP_E_FAIL);
    ASSERT_TRUE(table.root());
    EXPECT_EQ(table.root()->kind, Cell::FIXED);
    EXPECT_EQ(table.root()->fixedHints, LfSizeHints());

    // The lock was given back: a pass on another thread completes.
    auto box = lfCreate<Box>();
    LfSizeHints measured = hints({0, 0}, {0, 0}, {0, 0}, {0, 0});
    std::thread other([&] { measured = table.measure(*box); });
    other.join();
    EXPECT_EQ(measured, LfSizeHints());
}

TEST(LfTableLayoutEdit, HintsOfCells)
{
    LfTableLayout table;
    auto box = lfCreate<Box>();
    box->setBounds(XpRect(0, 0, 100, 50));
    EXPECT_EQ(table.measure(*box), LfSizeHints());  // no root yet

    const LfSizeHints itemHints = hints({5, 6}, {50, 60}, {7, 8}, {20, 30});
    auto item = xpMakeShared<Hinted>(itemHints);
    LfTableLayout::Editor* e = table.beginEdit();
    e->setItem(item);
    table.endEdit(e);
    EXPECT_EQ(table.measure(*box), itemHints);

    e = table.beginEdit();
    e->setSizes({1, 2}, {3, 4}, {5, 6}, {7, 8});
    table.endEdit(e);
    EXPECT_EQ(table.measure(*box), hints({1, 2}, {3, 4}, {5, 6}, {7, 8}));

    // A grid: sums along each axis, the preferred size never defined.
    e = table.beginEdit();
    e->enterTable();
    e->setItem(item);
    e->leaveTable();
    e->enterTable();
    e->setSizes({1, 2}, {3, 4}, {5, 6}, {7, 8});
    e->leaveTable();
    table.endEdit(e);
    const LfSizeHints grid = table.measure(*box);
    EXPECT_EQ(grid.preferred, XpSize(-1, -1));
    EXPECT_EQ(grid.minimum, XpSize(12, 8));   // 7 + 5 wide; the taller of 8 and 6
    EXPECT_EQ(grid.content, XpSize(27, 30));  // 20 + 7; the taller of 30 and 8
    EXPECT_EQ(grid.current, XpSize(6, 6));
}

TEST(LfTableLayoutPass, PlacesItemsInNestedGrids)
{
    auto box = lfCreate<Box>();
    box->setBounds(XpRect(0, 0, 200, 60));
    auto a = lfCreate<Item>(XpSize(10, 10));
    auto b = lfCreate<Item>(XpSize(10, 10));
    auto c = lfCreate<Item>(XpSize(10, 10));
    auto d = lfCreate<Item>(XpSize(10, 10));
    for (auto& item : {a, b, c, d})
        box->addChild(item);
    auto table = xpMakeShared<LfTableLayout>();
    LfTableLayout::Editor* e = table->beginEdit();
    e->enterTable();  // row 0, column 0: fixed 50 wide, 20 high
    e->setItem(a);
    e->columnDivision()->setFixed(50);
    e->rowDivision()->setFixed(20);
    e->leaveTable();
    e->enterTable();  // row 0, column 1: the rest
    e->setItem(b);
    e->columnDivision()->setFlexible(1.0f);
    e->leaveTable();
    e->newRow();
    e->enterTable();  // row 1, column 0: a nested grid of two columns
    e->enterTable();
    e->setItem(c);
    e->leaveTable();
    e->enterTable();
    e->setItem(d);
    e->leaveTable();
    e->leaveTable();
    EXPECT_EQ(table->endEdit(e), XP_OK);
    box->setLayout(table);
    box->relayout();
    EXPECT_EQ(a->bounds(), XpRect(0, 0, 50, 20));
    EXPECT_EQ(b->bounds(), XpRect(50, 0, 200, 20));
    EXPECT_EQ(c->bounds(), XpRect(0, 20, 25, 60));
    EXPECT_EQ(d->bounds(), XpRect(25, 20, 50, 60));
    EXPECT_EQ(table->root()->columnHints[0].current.x, 50);
    EXPECT_EQ(table->root()->columnHints[1].current.x, 150);
    EXPECT_EQ(table->root()->rowHints[1].current.y, 40);
}

TEST(LfTableLayoutPass, SkipCountTakesTheRest)
{
    for (int32_t skip : {0, 1, -1}) {
        auto box = lfCreate<Box>();
        box->setBounds(XpRect(0, 0, 100, 20));
        auto placed = lfCreate<Item>(XpSize(10, 10));
        box->addChild(placed);
        for (int32_t i = 0; i < 3; ++i)
            box->addChild(lfCreate<Item>(XpSize(10, 10)));
        auto table = xpMakeShared<LfTableLayout>();
        table->setSkipCount(skip);
        LfTableLayout::Editor* e = table->beginEdit();
        e->setItem(placed);
        table->endEdit(e);
        // The table and then an automatic layout in one pass.
        auto tail = xpMakeShared<Counting>();
        auto outer = xpMakeShared<LfFlowLayout>(0);
        outer->addItem(xpMakeShared<LfSubLayout>(table), LfFlowLayout::ALIGN_TOP, XpRect(), true);
        outer->addItem(xpMakeShared<LfSubLayout>(tail), LfFlowLayout::ALIGN_TOP, XpRect(), false);
        LfLayoutContext pass(*box, XpRect(0, 0, 100, 20), true);
        outer->layout(pass);
        EXPECT_EQ(placed->bounds(), XpRect(0, 0, 100, 10)) << skip;  // as high as the table's content
        EXPECT_EQ(tail->taken, skip < 0 ? 0 : 3 - skip) << skip;
        EXPECT_EQ(pass.remainingCount(), 0) << skip;
    }
    LfTableLayout table;
    table.setSkipCount(-7);
    EXPECT_EQ(table.skipCount(), -1);
}

TEST(LfTableLayoutPass, PassOnAnotherThreadWaitsForTheEdit)
{
    LfTableLayout table;
    auto box = lfCreate<Box>();
    box->setBounds(XpRect(0, 0, 100, 50));
    auto item = xpMakeShared<Hinted>(hints({-1, -1}, {-1, -1}, {10, 10}, {20, 20}));
    LfTableLayout::Editor* e = table.beginEdit();
    LfSizeHints seen;
    // Started after beginEdit: it can only run once the edit has ended.
    std::thread other([&] { seen = table.measure(*box); });
    for (int32_t i = 0; i < 3; ++i) {
        e->enterTable();
        e->setItem(item);
        e->leaveTable();
    }
    // The editing thread itself sees the new root as an empty cell.
    EXPECT_EQ(table.measure(*box), LfSizeHints());
    EXPECT_EQ(table.endEdit(e), XP_OK);
    other.join();
    EXPECT_EQ(seen.minimum, XpSize(30, 10));
    EXPECT_EQ(seen.content, XpSize(60, 20));
}

} // namespace lf_table_layout_test
