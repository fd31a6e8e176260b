/*
 * Builds small object trees and checks how they behave: child lists, selection bits shared between
 * versions, flag changes, grouping, version dates, and the visitors that walk a tree to hit-test,
 * change flags, move and commit. Shared pointers own the objects, while childrenOf() and the
 * visitor results hand out raw pointers that are compared by identity, so the tree has to outlive
 * them. The visitor tests mostly send a visitor through the list of a Field. The commit test
 * depends on order, because a commit stores the present bounds and level as the previous ones and
 * the next commit compares against those.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BrowserTestFiles.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIObjectVisitor.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"
#include "uikit/LfObject.h"

namespace bb_ui_object_tree_test {

using namespace browser;

namespace {

// Makes a tile with null contents, which is enough where only bounds, flags and level matter. The
// setters run on the raw pointer, and the returned shared pointer takes ownership.
XpSharedPtr<BbUIObject> tile(const XpRect& bounds = XpRect(), int32_t level = 255)
{
    auto* object = new BbUIObjectContents(XpSharedPtr<BbContents>());
    object->setBounds(bounds);
    object->setDisplayLevel(level);
    return XpSharedPtr<BbUIObject>(object);
}

std::vector<BbUIObject*> childrenOf(const BbUIObjectComposite& list)
{
    // Order is kept, so comparing this vector checks the sequence of the children as well as their
    // identity.
    std::vector<BbUIObject*> out;
    for (const auto& child : list.children())
        out.push_back(child.get());
    return out;
}

// Counts notifications and ignores the bits passed along, so a test can prove that none was sent.
class BitsListener : public LfObject {
public:
    void onBits(const std::vector<bool>&) { ++fired; }
    int fired = 0;
};
using BitsLink = LfDelegate<BitsListener, std::vector<bool>, &BitsListener::onBits>;

// Groups into two fixed halves, so that the list's own bookkeeping shows.
class HalvesSorter final : public IBbUIObjectSorter {
public:
    // The sorter has no state, so a new one is a full copy.
    std::unique_ptr<IBbUIObjectSorter> clone() const override { return std::make_unique<HalvesSorter>(); }
    // Ignores both keys and cuts the children by position. With 5 children the groups are 0 to 1
    // and 2 to 4, the odd one going to the second half. It needs at least two children, since
    // first == 0 is what tells the halves apart.
    void group(BbUIObjectVector& children, const BbSortKey&, BbUIObjectVector& headers, const BbSortKey&) override
    {
        headers.clear();
        const int32_t n = static_cast<int32_t>(children.size());
        for (int32_t first : {0, n / 2}) {
            auto* header = new BbUIObjectGroup();
            // The vector owns the header from here on, so the raw pointer stays valid for the two
            // setters below.
            headers.push_back(XpSharedPtr<BbUIObject>(header));
            header->setFirstIndex(first);
            header->setCount(first == 0 ? n / 2 : n - n / 2);
        }
    }
    // Leaves the order alone, so that only the effects of grouping show.
    int32_t sort(BbUIObjectVector&, const BbSortKey&) override { return 0; }
};

} // namespace

// Uses indexes just past both ends. Reads and removals take 0 to count - 1, while insert() also
// takes count itself, which appends.
TEST(BbUIObjectTree, ListOperationsOutsideTheListChangeNothing)
{
    BbUIObjectComposite list;
    const XpSharedPtr<BbUIObject> a = tile(), b = tile(), c = tile(), stranger = tile();
    list.add(a);
    list.add(b);
    EXPECT_FALSE(list.getChild(2));
    EXPECT_FALSE(list.getChild(-1));
    EXPECT_EQ(list.getChild(1).get(), b.get());

    list.insert(c, 3);   // count + 1
    list.insert(c, -1);
    EXPECT_EQ(childrenOf(list), (std::vector<BbUIObject*>{a.get(), b.get()}));
    list.insert(c, 2);   // count: appends
    EXPECT_EQ(childrenOf(list), (std::vector<BbUIObject*>{a.get(), b.get(), c.get()}));

    // With three children, 3 is the first index past the end.
    list.removeAt(3);
    list.removeAt(-1);
    list.remove(stranger);
    EXPECT_EQ(list.getChildCount(), 3);
    list.remove(b);
    // Once b is gone the list is a, c, so index 0 is a and only c remains.
    list.removeAt(0);
    EXPECT_EQ(childrenOf(list), (std::vector<BbUIObject*>{c.get()}));
}

// Three items share one vector of bits, each with its own version index. Selecting an item sets
// its flag 0x1 and the bit at its index.
TEST(BbUIObjectTree, SelectionIsMirroredIntoTheSharedVersionBits)
{
    BbUIObjectContents item{XpSharedPtr<BbContents>()};
    item.versionSelection().assign(std::vector<bool>(3, false));
    auto listener = lfCreate<BitsListener>();
    // Linked after assign(), so the counter can only see the writes that follow.
    item.versionSelection().changeLinks().add(BitsLink(listener.get()));
    BbUIObjectContents second{XpSharedPtr<BbContents>()}, third{XpSharedPtr<BbContents>()};
    second.setVersionIndex(1);
    third.setVersionIndex(2);
    second.versionSelection().bind(item.versionSelection(), false);
    third.versionSelection().bind(item.versionSelection(), false);

    // This item was given no version index, so its flag changes but no bit is written.
    item.setSelected(true);
    EXPECT_EQ(item.getFlags(), 0x1u);
    EXPECT_EQ(item.versionSelection().get(), (std::vector<bool>{false, false, false}));

    third.setSelected(true);
    EXPECT_EQ(item.versionSelection().get(), (std::vector<bool>{false, false, true}));
    // The first mask sets flags, so this selects version 1 just as setSelected(true) would.
    second.changeFlags(0x1, 0, 0);
    EXPECT_EQ(item.versionSelection().get(), (std::vector<bool>{false, true, true}));
    // Two toggles cancel out, and 0x101 still contains 0x1, so bit 1 has to end up set through all
    // three calls.
    second.toggleSelected();
    second.toggleSelected();
    second.setFlags(0x101);
    EXPECT_EQ(item.versionSelection().get(), (std::vector<bool>{false, true, true}));
    // Written quietly: nobody was told.
    EXPECT_EQ(listener->fired, 0);

    // Resetting one version clears every version's bit and its own state.
    second.setAction(3, 4);
    second.resetState();
    EXPECT_EQ(second.getFlags(), 0u);
    EXPECT_EQ(second.getActionCodeField(), 0);
    EXPECT_EQ(item.versionSelection().get(), (std::vector<bool>{false, false, false}));
    // Only the shared bits were cleared for the other versions. The flag of third is untouched, so
    // its flag and its bit now differ.
    EXPECT_TRUE(third.isSelected());

    // A version beyond the list writes nothing.
    BbUIObjectContents stray{XpSharedPtr<BbContents>()};
    // Index 7 lies outside the three bits, and the vector must not grow to reach it.
    stray.setVersionIndex(7);
    stray.versionSelection().bind(item.versionSelection(), false);
    stray.setSelected(true);
    EXPECT_EQ(item.versionSelection().get().size(), 3u);
}

// The masks are set, clear and toggle, in that order, and the result says whether the flags ended
// up different. The flags go from 0 to 0x11, to 0x10 and back to 0. An object with 0x10 set is not
// visible.
TEST(BbUIObjectTree, ModifyFlagsReportsChangesAndClearingWins)
{
    BbUIObjectGroup object;
    EXPECT_FALSE(object.modifyFlags(0, 0, 0));
    EXPECT_FALSE(object.modifyFlags(0x1, 0x1, 0));   // clear wins: still clear
    EXPECT_TRUE(object.modifyFlags(0x11, 0, 0));
    EXPECT_TRUE(object.modifyFlags(0x1, 0x1, 0));
    EXPECT_EQ(object.getFlags(), 0x10u);
    EXPECT_FALSE(object.isVisible());
    EXPECT_TRUE(object.modifyFlags(0, 0, 0x10));
    EXPECT_TRUE(object.isVisible());
}

// Follows a list from ungrouped to grouped, back to ungrouped after an add, and grouped again by
// sort(). Without a valid grouping it still reports one group that spans all children, so callers
// can always walk groups.
TEST(BbUIObjectTree, GroupingListReportsOneGroupUntilGrouped)
{
    BbUIObjectCompositeWithGroups list{HalvesSorter()};
    for (int i = 0; i < 4; ++i)
        list.add(tile());
    EXPECT_FALSE(list.isGroupValid());
    ASSERT_EQ(list.getGroupCount(), 1);
    XpSharedPtr<BbUIObjectGroup> whole = dynamicCastToObjectGroup(list.getGroup(0));
    // The cast gives null for anything but a group, as the tile below shows, so this has to hold
    // before whole is used.
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getFirstIndex(), 0);
    EXPECT_EQ(whole->getCount(), 4);
    EXPECT_EQ(whole->getShownCount(), 4);
    EXPECT_TRUE(whole->getLabel().IsEmpty());
    EXPECT_FALSE(list.getGroup(1));
    EXPECT_FALSE(dynamicCastToObjectGroup(list.getChild(0)));

    // The first key is for the children and the second for the groups, which is the one
    // getGroupKey() returns.
    list.groupBy(BbSortKey{0x10001, 1}, BbSortKey{0x10008, 0});
    EXPECT_TRUE(list.isGrouped());
    EXPECT_EQ(list.getGroupCount(), 2);
    EXPECT_EQ(list.getGroupKey(), (BbSortKey{0x10008, 0}));
    EXPECT_EQ(list.getGroup(1).get(), list.getGroupComposite()->getChild(1).get());

    // Any change of the children: one group of them all until the next grouping.
    list.add(tile());
    EXPECT_FALSE(list.isGrouped());
    ASSERT_EQ(list.getGroupCount(), 1);
    EXPECT_EQ(dynamicCastToObjectGroup(list.getGroup(0))->getCount(), 5);
    // The five children are cut into 2 and 3, so the count is two groups again.
    list.sort(BbSortKey{0x10001, 1});   // regroups by the stored key
    EXPECT_EQ(list.getGroupCount(), 2);

    // Headers answer their action for a right press only.
    whole->setFlags(bbObjectRightPressAction);
    // The test's own shared pointer keeps whole alive, although the list has been regrouped since.
    EXPECT_EQ(whole->getActionCode(kBbEventRightPress), 29);
    EXPECT_EQ(whole->getActionValue(kBbEventRightPress), 0);
    EXPECT_EQ(whole->getActionCode(kBbEventDoubleClick), 0);
    EXPECT_EQ(list.getChild(0)->getActionCode(kBbEventRightPress), 0);
}

// Writes a file with three versions, loads its previews and reads the dates through items with
// different version indexes.
TEST(BbUIObjectTree, VersionDateTextComesFromTheVersionPreviews)
{
    xpfixtures::XpTempDir dir;
    std::vector<xpfixtures::FixtureVersion> versions = browsertest::coloredVersions({0xE00000, 0x00E000, 0x0000E0});
    // The only date set here, so the text expected for index 2 can't have come from another
    // version.
    versions[2].secondDate = "2025:01:02 03:04:05";
    const XpString path = dir.WriteBytes("versions.qm2", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true, versions));
    const XpSharedPtr<BbContents> contents(new BbContents(path, XpSharedPtr<BbContents>(), path));
    contents->setVersionPreviews(
        XpSharedPtr<vize_moriva::RawVersionPreviewList>(new vize_moriva::RawVersionPreviewList(path, false, 0)));
    ASSERT_EQ(contents->getVersionPreviews()->count(), 3);

    // These cover no index set, the first version, the last one, and an index one past the end.
    // Only the last has a text to return.
    BbUIObjectContents item(contents), first(contents), last(contents), beyond(contents);
    first.setVersionIndex(0);
    last.setVersionIndex(2);
    beyond.setVersionIndex(3);
    EXPECT_TRUE(item.getVersionDateText().IsEmpty());
    EXPECT_TRUE(first.getVersionDateText().IsEmpty());
    EXPECT_EQ(last.getVersionDateText(), XpString(u"2025:01:02 03:04:05"));
    EXPECT_TRUE(beyond.getVersionDateText().IsEmpty());
    EXPECT_EQ(item.getLocation(), contents->getLocation());
    // Null contents are allowed and give a default key.
    EXPECT_EQ(BbUIObjectContents(XpSharedPtr<BbContents>()).getLocation(), BbContentsKey());
}

// --- Visitors ---------------------------------------------------------------------

namespace {

// A list (0,0)-(300,100) with three tiles side by side, 100 wide, the middle
// one hidden (level 0), and a header in a group list.
struct Field {
    XpSharedPtr<BbUIObjectComposite> list{new BbUIObjectComposite()};
    // Each tile is 90 x 90 with a gap of 10 before the next: x 0 to 90, 100 to 190 and 200 to 290.
    // The gaps let tests hit the list without hitting a tile.
    XpSharedPtr<BbUIObject> left = tile(XpRect(0, 0, 90, 90));
    XpSharedPtr<BbUIObject> middle = tile(XpRect(100, 0, 190, 90), 0);
    XpSharedPtr<BbUIObject> right = tile(XpRect(200, 0, 290, 90));
    Field()
    {
        list->setBounds(XpRect(0, 0, 300, 100));
        list->setDisplayLevel(255);
        for (const auto& t : {left, middle, right})
            list->add(t);
    }
    // Copies the results in the order they were found, so comparisons check the order of the walk
    // too.
    std::vector<BbUIObject*> hits(BbUIHitTestVisitor& visitor)
    {
        list->accept(visitor);
        std::vector<BbUIObject*> out;
        for (int32_t i = 0; i < visitor.getResultCount(); ++i)
            out.push_back(visitor.getResult(i));
        return out;
    }
};

} // namespace

TEST(BbUIObjectVisitors, PointHitTests)
{
    Field f;
    using Hits = std::vector<BbUIObject*>;
    struct Case {
        XpPoint point;
        uint32_t mask;
        Hits expected;
    };
    // Bounds exclude their right and bottom edges: left covers 0 to 89, so 89 hits and 90 misses.
    // The default mask takes shown tiles and passes over the list. The bbHit bits narrow it
    // further, so a tile without the selectable flag or an action drops out. With 0xFFFF the
    // parent comes before its child.
    const Case cases[] = {
        {{50, 50}, kBbHitDefaultMask, {f.left.get()}},
        {{95, 50}, kBbHitDefaultMask, {}},                 // on the list between tiles
        {{150, 50}, kBbHitDefaultMask, {}},                // a hidden tile
        {{90, 50}, kBbHitDefaultMask, {}},                 // right edge
        {{50, 90}, kBbHitDefaultMask, {}},                 // bottom edge
        {{89, 89}, kBbHitDefaultMask, {f.left.get()}},
        {{150, 50}, 0xFFFF, {f.list.get(), f.middle.get()}},   // every kind, any level
        {{50, 50}, bbVisitComposite, {f.list.get()}},
        {{50, 50}, kBbHitDefaultMask | bbHitSelectable, {}},
        {{50, 50}, kBbHitDefaultMask | bbHitActionField, {}},
    };
    for (const Case& c : cases) {
        // A new visitor for each case, so no results carry over.
        BbUIHitTestVisitor visitor(c.point);
        visitor.setMask(c.mask);
        EXPECT_EQ(f.hits(visitor), c.expected) << c.point.x << "," << c.point.y << " mask " << c.mask;
    }

    // Now the tile meets both extra conditions, and asking for them together finds it.
    f.left->setFlags(bbObjectSelectable);
    f.left->setAction(5, 0);
    BbUIHitTestVisitor selectable(XpPoint(50, 50));
    selectable.setMask(kBbHitDefaultMask | bbHitSelectable | bbHitActionField);
    EXPECT_EQ(f.hits(selectable), (Hits{f.left.get()}));
    EXPECT_EQ(selectable.getFirstResult(), f.left.get());
    // An index past the results gives null, as does getFirstResult() when there are none.
    EXPECT_EQ(selectable.getResult(1), nullptr);
    BbUIHitTestVisitor none;
    EXPECT_EQ(none.getFirstResult(), nullptr);
    EXPECT_EQ(none.getMask(), 0x1000004u);
}

// The header gets no flags, action or display level here, so the match rests on what a new group
// has by itself.
TEST(BbUIObjectVisitors, HeadersAreFoundAsTheDefaultKindWithTheirAction)
{
    BbUIObjectComposite headers;
    auto* header = new BbUIObjectGroup();
    const XpSharedPtr<BbUIObject> held(header);
    header->setBounds(XpRect(0, 0, 300, 20));
    headers.setBounds(XpRect(0, 0, 300, 100));
    headers.add(held);
    BbUIHitTestVisitor visitor(XpPoint(10, 10));
    visitor.setMask(bbHitRightPressAction | bbVisitDefault);
    headers.accept(visitor);
    ASSERT_EQ(visitor.getResultCount(), 1);
    EXPECT_EQ(visitor.getFirstResult(), header);
}

// A plain rectangle test takes every shown tile it overlaps. With bbHitCovers a tile must contain
// the whole rectangle.
TEST(BbUIObjectVisitors, RectangleHitTestsAndCover)
{
    Field f;
    // Spans x 80 to 210, which overlaps left by 10 and right by 10. The middle tile lies in
    // between but is hidden.
    BbUIHitTestVisitor meets(XpRect(80, 10, 210, 20));
    EXPECT_EQ(f.hits(meets), (std::vector<BbUIObject*>{f.left.get(), f.right.get()}));

    BbUIHitTestVisitor covered(XpRect(80, 10, 210, 20));
    covered.setMask(kBbHitDefaultMask | bbHitCovers);
    EXPECT_TRUE(f.hits(covered).empty());
    covered.setRect(XpRect(10, 10, 20, 20));
    EXPECT_EQ(f.hits(covered), (std::vector<BbUIObject*>{f.left.get()}));
    // Touching edges do not meet.
    BbUIHitTestVisitor touching(XpRect(90, 0, 100, 90));
    EXPECT_TRUE(f.hits(touching).empty());

    // The partial test counts only the part: here the lower half of a tile.
    auto lowerHalf = [](const XpRect& b) { return XpRect(b.left, (b.top + b.bottom) / 2, b.right, b.bottom); };
    // For a tile from y 0 to 90 the part starts at (0 + 90) / 2 = 45, so y 10 misses and y 60
    // hits.
    BbUIPartialHitTestVisitor upper(XpPoint(50, 10), lowerHalf);
    EXPECT_TRUE(f.hits(upper).empty());
    BbUIPartialHitTestVisitor lower(XpPoint(50, 60), lowerHalf);
    EXPECT_EQ(f.hits(lower), (std::vector<BbUIObject*>{f.left.get()}));
    // The band is 300 wide and no part is wider than 90, so none covers it. The smaller rectangle
    // further down fits inside the lower half of right.
    BbUIPartialHitTestVisitor band(XpRect(0, 50, 300, 60), lowerHalf);
    band.setMask(kBbHitDefaultMask | bbHitCovers);
    EXPECT_TRUE(f.hits(band).empty());
    band.setRect(XpRect(210, 50, 220, 60), lowerHalf);
    EXPECT_EQ(f.hits(band), (std::vector<BbUIObject*>{f.right.get()}));
}

TEST(BbUIObjectVisitors, FlagChangerCountsOnlyChanges)
{
    Field f;
    BbUIModifyFlagsVisitor select(0x1, 0, 0);
    f.list->accept(select);
    // The hidden middle tile is counted too: this visitor does not pass over objects at level 0.
    EXPECT_EQ(select.getChangedCount(), 4);   // the list and its three tiles
    BbUIModifyFlagsVisitor again(0x1, 0, 0);
    f.list->accept(again);
    EXPECT_FALSE(again.hasChanged());
    BbUIModifyFlagsVisitor toggle(0, 0, 0x1);
    // Accepting on a single tile changes that tile only, so right stays selected.
    f.middle->accept(toggle);
    EXPECT_EQ(toggle.getChangedCount(), 1);
    EXPECT_FALSE(f.middle->isSelected());
    EXPECT_TRUE(f.right->isSelected());
}

// Tells two results apart: hasMoved() is about bounds, while hasChanged() also covers the display
// level. Each commit makes the present state the previous one, so every step below starts from the
// commit before it.
TEST(BbUIObjectVisitors, CommitTellsChangesFromMoves)
{
    Field f;
    // The first commit finds bounds that were never stored as previous ones, so it reports a move.
    BbUIMoveVisitor first;
    f.list->accept(first);
    EXPECT_TRUE(first.hasMoved());
    EXPECT_EQ(f.left->getPreviousBounds(), f.left->getBounds());
    EXPECT_EQ(f.left->getPreviousDisplayLevel(), 255);

    BbUIMoveVisitor commit;
    f.list->accept(commit);
    EXPECT_FALSE(commit.hasChanged());
    EXPECT_FALSE(commit.hasMoved());

    f.middle->setDisplayLevel(128);
    // Reusing the visitor works here because its last pass left both results false.
    f.list->accept(commit);
    EXPECT_TRUE(commit.hasChanged());
    EXPECT_FALSE(commit.hasMoved());
    EXPECT_EQ(f.middle->getPreviousDisplayLevel(), 128);

    // A scroll moves the bounds only; the commit then sees it.
    commit.reset();
    EXPECT_FALSE(commit.hasChanged());
    // Shifts the list and its tiles but leaves the previous bounds alone. That difference is what
    // the next commit detects.
    BbUIOffsetMoveVisitor scroll(-10, 0);
    f.list->accept(scroll);
    EXPECT_EQ(f.left->getBounds(), XpRect(-10, 0, 80, 90));
    EXPECT_EQ(f.left->getPreviousBounds(), XpRect(0, 0, 90, 90));
    EXPECT_EQ(f.list->getBounds(), XpRect(-10, 0, 290, 100));
    f.list->accept(commit);
    EXPECT_TRUE(commit.hasChanged());
    EXPECT_TRUE(commit.hasMoved());

    // One pixel right or down is a move as well.
    for (const XpPoint shift : {XpPoint(1, 0), XpPoint(0, 1)}) {
        BbUIOffsetMoveVisitor nudge(shift.x, shift.y);
        f.right->accept(nudge);
        // A new visitor per turn keeps an earlier result from counting. Its commit also settles
        // the nudge, so the next turn measures its own shift only.
        BbUIMoveVisitor small;
        f.list->accept(small);
        EXPECT_TRUE(small.hasMoved());
        EXPECT_TRUE(small.hasChanged());
    }

    // Over an empty list only the list moves.
    BbUIObjectComposite empty;
    BbUIOffsetMoveVisitor down(0, 5);
    empty.accept(down);
    EXPECT_EQ(empty.getBounds(), XpRect(0, 5, 0, 5));
}

} // namespace bb_ui_object_tree_test
