/*
 * Checks how a filter manager decides which tiles in a list stay visible. The tests build records,
 * wrap them in tiles, set criteria, call apply and compare the indexes of the visible tiles with a
 * literal list. Setters only mark the filter as changed; the next apply rebuilds the expression
 * and walks the tiles, so a result must be read after apply. The later tests cover the choice
 * between version tiles and item tiles, the notification sent for a view, and setters running
 * against an applying thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "browser/BbApplication.h"
#include "browser/BbContents.h"
#include "browser/BbFilterManager.h"
#include "browser/BbUIObject.h"
#include "browser/XfNotification.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/XpTestLog.h"
#include "framework/BfNotificationManager.h"

namespace bb_filter_manager_test {

using namespace browser;

namespace {

// The defaults describe an unrated image: -3 is the value for no rating, and 0x10000101 passes the
// image mask in FileTypeConditions. Tests therefore spell out only the fields they filter on.
struct Record {
    std::u16string path;
    int32_t rating = -3;
    int32_t fileType = 0x10000101;
    std::u16string make = u"", model = u"";
};

XpSharedPtr<BbContents> contentsOf(const Record& r)
{
    const XpString path(r.path.c_str());
    XpSharedPtr<BbContents> contents(new BbContents(path, XpSharedPtr<BbContents>(), path));
    contents->setRating(r.rating);
    contents->setFileTypeAt(r.fileType, 0);
    contents->setCameraMake(XpString(r.make.c_str()));
    contents->setCameraModel(XpString(r.model.c_str()));
    return contents;
}

// Version -1 makes the item tile that stands for the whole record; 0 and up makes the tile of that
// one version. Several tiles may share one contents object, which the version tests rely on.
XpSharedPtr<BbUIObject> tileOf(const XpSharedPtr<BbContents>& contents, int32_t version = -1)
{
    auto* tile = new BbUIObjectContents(contents);
    tile->setVersionIndex(version);
    return XpSharedPtr<BbUIObject>(tile);
}

void fill(BbUIObjectComposite& list, const std::vector<Record>& records)
{
    for (const Record& r : records)
        list.add(tileOf(contentsOf(r)));
}

// The indexes of the tiles the filter lets through.
std::vector<int> shown(const BbUIObjectComposite& list)
{
    // Indexes come out in ascending order, so expected lists must be written ascending too.
    std::vector<int> out;
    for (int32_t i = 0; i < list.getChildCount(); ++i) {
        if (list.getChild(i)->isVisible())
            out.push_back(i);
    }
    return out;
}

// Counts the rebuilds; can apply without rebuilding.
class CountingFilter final : public BbFilterManagerForContents {
public:
    int builds = 0;
    // Goes straight to the tree walk and skips the rebuild that apply would do, so a test can see
    // what a filter without an expression hides.
    void applyAsItIs(BbUIObject* object) { applyToTree(object, 1); }

protected:
    void buildExpression() override
    {
        // Counts first and then runs the real build, so filtering behaves as in the base class.
        // The counter is a plain int, so this filter must be applied from one thread only.
        ++builds;
        BbFilterManagerForContents::buildExpression();
    }
};

} // namespace

TEST(BbFilterManager, RatingChoices)
{
    // Ratings -3 (none) and 0 to 4 (one to five stars).
    BbUIObjectComposite list;
    fill(list, {{u"/n", -3}, {u"/a", 0}, {u"/b", 1}, {u"/c", 2}, {u"/d", 3}, {u"/e", 4}});
    using Shown = std::vector<int>;
    // Choices 1 to 5 match one rating exactly, namely choice - 1. Choices 6 to 9 match ratings
    // from choice - 6 upward: choice 8 lets through ratings 2, 3 and 4, which are tiles 3, 4 and
    // 5. Choice -1 sets no condition, while 0 and the outside values 10 and -2 show only the
    // unrated tile.
    const std::pair<int32_t, Shown> cases[] = {
        {-1, {0, 1, 2, 3, 4, 5}}, {0, {0}},    {1, {1}},       {2, {2}},    {3, {3}},  {4, {4}},
        {5, {5}},                 {6, {1, 2, 3, 4, 5}},        {7, {2, 3, 4, 5}},      {8, {3, 4, 5}},
        {9, {4, 5}},              {10, {0}},   {-2, {0}},
    };
    BbFilterManagerForContents filter;
    for (const auto& [choice, expected] : cases) {
        // The second argument asks for a notification; these tests read the result directly and
        // pass false.
        filter.setCriteria(choice, false);
        EXPECT_TRUE(filter.apply(&list));
        EXPECT_EQ(shown(list), expected) << "choice " << choice;
    }
    // The last case left only tile 0 visible, so six visible tiles prove that showAll turned the
    // hidden ones back on.
    filter.showAll(&list);
    EXPECT_EQ(shown(list).size(), 6u);
}

TEST(BbFilterManager, TextSearchInChosenFields)
{
    BbUIObjectComposite list;
    // Each of the first three records holds the search word in a different field: tile 0 in its
    // name, tile 1 in its camera model, tile 2 in its camera make. Tile 3 holds it nowhere. The
    // differing letter case shows that the search ignores case.
    fill(list, {{u"/p/VIZE_001.jpg"},
                                       {u"/p/other.jpg", -3, 0x10000101, u"Alder", u"Q-vize"},
                                       {u"/p/plain.jpg", -3, 0x10000101, u"Vize", u"X1"},
                                       {u"/p/v.jpg"}});
    BbFilterManagerForContents filter;
    BbFilterCriteria criteria;
    criteria.text = u"vize";
    criteria.textFields = 0;   // no field: no condition
    filter.setCriteria(criteria, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{0, 1, 2, 3}));

    // One matching field is enough: tile 0 passes by its name and tile 1 by its model. Tile 2 has
    // the word only in its make, which is not searched here.
    criteria.textFields = bbFilterDisplayName | bbFilterCameraModel;
    filter.setCriteria(criteria, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{0, 1}));

    criteria.textFields = bbFilterCameraMake;
    filter.setCriteria(criteria, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{2}));

    // Longer than every field.
    criteria.text = u"a very long search text";
    // The text has 23 characters and the longest field, VIZE_001.jpg, has 12, so the search must
    // cope with a field shorter than the text.
    criteria.textFields = bbFilterDisplayName | bbFilterCameraMake | bbFilterCameraModel;
    filter.setCriteria(criteria, false);
    filter.apply(&list);
    EXPECT_TRUE(shown(list).empty());

    // Rating and text together.
    criteria.text = u"JPG";
    criteria.textFields = bbFilterDisplayName;
    // Conditions must hold together. Every name contains the text if case is ignored, but all four
    // records are unrated, so the rating condition rejects them.
    criteria.rating = 0;
    criteria.exact = false;
    filter.setCriteria(criteria, false);
    filter.apply(&list);
    EXPECT_TRUE(shown(list).empty());
}

TEST(BbFilterManager, FileTypeConditions)
{
    BbUIObjectComposite list;
    fill(list, {{u"/a.jpg", -3, 0x10000101}, {u"/b.avi", -3, 0x20000100}, {u"/c.qm2", -3, 0x10010402},
                {u"/d.tif", -3, 0x10000201}});
    BbFilterManagerForContents filter;
    BbFilterCriteria criteria;
    struct Case {
        browser::XpFileType type;
        uint32_t mask;
        XpFileTypeGroup group;
        std::vector<int> expected;
    };
    // The mask applies when the type is the wildcard 0x1000000: mask 0x20000000 shares a bit only
    // with 0x20000100, so only tile 1 stays. A group narrows the result further. In the last row
    // the exact type matches tile 0 but group 2 does not, so nothing is left.
    const Case cases[] = {
        {0x1000000, 0x30000000, 0, {0, 1, 2, 3}},   // any
        {0x1000000, 0x10000000, 0, {0, 2, 3}},       // images only
        {0x1000000, 0x20000000, 0, {1}},
        {0x1000000, 0x30000000, 4, {2}},             // RAW kind
        {0x10000101, 0x30000000, 0, {0}},
        {0x10000101, 0x30000000, 2, {}},
    };
    for (const Case& c : cases) {
        criteria.fileType = c.type;
        criteria.fileTypeMask = c.mask;
        criteria.fileTypeGroup = c.group;
        filter.setCriteria(criteria, false);
        filter.apply(&list);
        EXPECT_EQ(shown(list), c.expected) << std::hex << c.type << " " << c.mask << " " << c.group;
    }
    // getCriteria returns what was set last, here the group of the final row.
    EXPECT_EQ(filter.getCriteria().fileTypeGroup, 2);
}

TEST(BbFilterManager, VersionTilesOrTheItemTile)
{
    xpfixtures::XpTempDir temp;
    XpSharedPtr<BbContents> raw = contentsOf({u"/p/versions.qm2", 2});
    raw->setVersionPreviews(browsertest::threeVersionPreviews(temp));
    ASSERT_EQ(raw->getVersionPreviews()->count(), 3);
    // The count is set on the record apart from the previews, because the version rule reads the
    // record's count.
    raw->setVersionCount(3);

    // Index 0 is the item tile of the versioned record, 1 to 3 are its version tiles, and 4 is a
    // record without versions, whose tile must stay in both modes.
    BbUIObjectComposite list;
    list.add(tileOf(raw));
    for (int32_t v = 0; v < 3; ++v)
        list.add(tileOf(raw, v));
    list.add(tileOf(contentsOf({u"/plain.jpg", 2})));

    CountingFilter filter;
    // Before any expression only the version rule hides.
    filter.applyAsItIs(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{0, 4}));

    filter.setShowVersions(true, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(filter.getCriteria().showVersions);
    // Version tiles follow the expression as well.
    filter.setCriteria(9, false);
    filter.apply(&list);
    EXPECT_TRUE(shown(list).empty());

    // Clears the rating condition first; otherwise it would still hide everything and the version
    // rule could not be seen.
    filter.setCriteria(-1, false);
    filter.setShowVersions(false, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{0, 4}));
}

// The rule counts the record's versions, as the styles do when they make
// the version tiles, and not the previews stored in the file.
TEST(BbFilterManager, TheVersionRuleCountsTheRecordsVersions)
{
    xpfixtures::XpTempDir temp;
    // A file without stored versions: one version, its one version tile.
    XpSharedPtr<BbContents> single = contentsOf({u"/p/camera.vzk", 2});
    single->setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList>(
        new vize_moriva::RawVersionPreviewList(temp.Path("none.vzk"), false, 0)));
    ASSERT_EQ(single->getVersionPreviews()->count(), 0);
    single->setVersionCount(1);
    // Stored versions whose count the record does not know yet: no version
    // tiles, so the item tile stays.
    XpSharedPtr<BbContents> unknown = contentsOf({u"/p/versions.qm2", 2});
    unknown->setVersionPreviews(browsertest::threeVersionPreviews(temp));
    unknown->setVersionCount(0);
    // A file read to store no versions: no stack, its one tile always shows.
    XpSharedPtr<BbContents> none = contentsOf({u"/p/none.vzk", 2});
    none->setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList>(
                                 new vize_moriva::RawVersionPreviewList(temp.Path("none.vzk"), false, 0)),
                             true);
    // The count is 1, as for the first record, and both preview lists are empty. The true passed
    // with the previews is what sets them apart: with versions shown, the first record's item tile
    // gives way to its version tile, while this one stays.
    none->setVersionCount(1);

    // Index 0 is the item tile and 1 the version tile of the same record, so exactly one of them
    // shows in either mode. Tiles 2 and 3 are item tiles without version tiles and must never
    // disappear.
    BbUIObjectComposite list;
    list.add(tileOf(single));
    list.add(tileOf(single, 0));
    list.add(tileOf(unknown));
    list.add(tileOf(none));
    CountingFilter filter;
    filter.setShowVersions(true, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{1, 2, 3}));
    filter.setShowVersions(false, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{0, 2, 3}));
}

TEST(BbFilterManager, CriteriaChangesRebuildOnceAtTheNextApply)
{
    BbUIObjectComposite list;
    fill(list, {{u"/a", 1}});
    CountingFilter filter;
    // A new filter starts out changed, so its first apply builds an expression even if no criteria
    // were set.
    EXPECT_TRUE(filter.isChanged());
    filter.setCriteria(6, false);
    filter.setShowVersions(true, false);
    // Two setters have run and nothing is built yet; the apply below covers both with a single
    // build.
    EXPECT_EQ(filter.builds, 0);
    filter.apply(&list);
    EXPECT_EQ(filter.builds, 1);
    EXPECT_FALSE(filter.isChanged());
    // Nothing changed since the last apply, so the expression is reused and the count stays at 1.
    filter.apply(&list);
    EXPECT_EQ(filter.builds, 1);
    filter.setCriteria(8, false);
    filter.apply(&list);
    EXPECT_EQ(filter.builds, 2);
    // Choice 8 needs a rating of at least 2 and the record has 1, which shows that the second
    // build took effect.
    EXPECT_TRUE(shown(list).empty());
}

namespace {

class TestApplication final : public BbApplication {
protected:
    // The test needs only the filter manager and the notification manager, so the application runs
    // without a core.
    std::unique_ptr<BbCore> createCore() override { return nullptr; }
};

class FilterView final : public IBbFilterView {
public:
    // The subject wraps no object; it serves as an identity that the recorder compares by address.
    XpSharedPtr<XfObject> subject{new XfPointer(nullptr)};
    XpSharedPtr<XfObject> getFilterSubject() const override { return subject; }
};

// Logs each notification as its code plus whether it concerns the expected subject. It keeps a
// reference and a raw pointer, so the log and the subject must outlive it.
class Recorder final : public IBfNotificationObserver {
public:
    explicit Recorder(xpfixtures::Log& log, const XfObject* subject) : m_log(log), m_subject(subject) {}
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        const bool ours = xfSubjectOf(notification).get() == m_subject;
        m_log.add(std::to_string(notification->getCode()) + (ours ? ":view" : ":other"));
        return false;
    }

private:
    xpfixtures::Log& m_log;
    const XfObject* m_subject;
};

} // namespace

TEST(BbFilterManager, TheApplicationsManagerNotifiesTheViewsBrowser)
{
    TestApplication application;
    BbFilterManagerForContents* filter = application.getFilterManager();
    ASSERT_NE(filter, nullptr);
    FilterView view;
    xpfixtures::Log log;
    Recorder recorder(log, view.subject.get());
    application.getNotificationManager()->addObserver(&recorder);

    // Without a view nothing is posted; with one, each notifying change is.
    filter->setCriteria(3, true);
    filter->setView(&view);
    // The view is set but no notification is asked for. Only the next call meets both conditions.
    filter->setShowVersions(true, false);
    filter->setShowVersions(false, true);
    // Delivery may come later than the setter's return, so the test waits for the entry before it
    // detaches anything.
    ASSERT_TRUE(log.waitForCount(1));
    // The filter belongs to the application, which is declared before the view and so outlives it.
    // Detaching keeps the filter from holding a pointer to a destroyed view.
    filter->setView(nullptr);
    // Waits for a running delivery to end, since the recorder and its log are destroyed at the end
    // of the test.
    application.getNotificationManager()->removeObserverAndWait(&recorder);
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"6:view"}));
    // No apply has run, so the changes are still pending; notifying does not clear the mark.
    EXPECT_TRUE(filter->isChanged());
}

TEST(BbFilterManager, CriteriaSetWhileAnotherThreadApplies)
{
    BbUIObjectComposite list;
    fill(list, {{u"/p/alpha.jpg", 1}, {u"/p/beta.jpg", 3}, {u"/p/gamma.jpg", -3}});
    BbFilterManagerForContents filter;
    std::atomic<bool> stop{false};
    std::atomic<int> applied{0};
    // Applies in a loop while the main thread changes the criteria, so rebuilds and setters
    // overlap. Only this thread touches the tiles until it is joined.
    std::thread refresh([&] {
        while (!stop.load()) {
            filter.apply(&list);
            applied.fetch_add(1);
        }
    });
    BbFilterCriteria criteria;
    for (int i = 0; i < 200; ++i) {
        criteria.text = (i % 2) ? XpString(u"alpha") : XpString(u"BETA");
        criteria.textFields = bbFilterDisplayName;
        filter.setCriteria(criteria, false);
        // Sets only the rating choice and keeps the text set just before. The choice runs from -1
        // to 9; the last round, i = 199, gives 199 % 11 - 1 = 0.
        filter.setCriteria(i % 11 - 1, false);
        filter.setShowVersions(i % 3 == 0, false);
        (void)filter.getCriteria();
    }
    // The setters may finish before the thread gets going, so the test waits for at least two
    // complete passes.
    while (applied.load() < 2)
        std::this_thread::yield();
    stop = true;
    // The join must come before the tiles are read here, because their visibility is written by
    // the other thread.
    refresh.join();
    filter.apply(&list);
    // The last criteria: text "alpha", rating choice 0 (no rating).
    EXPECT_TRUE(shown(list).empty());
    // Lifting the rating condition leaves the text alpha in force, so tile 0 appears and the
    // others stay hidden.
    filter.setCriteria(-1, false);
    filter.apply(&list);
    EXPECT_EQ(shown(list), (std::vector<int>{0}));
}

} // namespace bb_filter_manager_test
