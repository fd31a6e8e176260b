/*
 * Checks single content records without a tree around them: the child sets of folders, visitors,
 * properties read from image tags, pictures and dates, and reading during writing. Helpers build
 * folder and file records and pixmaps of a given size. Passing a parent to a record does not enter
 * it among the parent's children; that takes a separate addChild. Several checks compare the
 * counters of shared pointers, because an equal address alone would not show that two pointers
 * share ownership.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <thread>

#include "BbTestTags.h"
#include "base/XpThread.h"
#include "framework/BfTagValueFormatter.h"
#include "imaging/XpPixmap.h"
#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/BbContentsVisitor.h"

namespace bb_contents_test {

using namespace tessaro_browser;
using xpfixtures::TiffBuilder;
using xpfixtures::TiffEntry;

namespace {

XpSharedPtr<BbContents> folder(const XpString& name, const XpSharedPtr<BbContents>& parent = {})
{
    return XpSharedPtr<BbContents>(new BbContentsComposite(name, parent));
}

XpSharedPtr<BbContents> file(const XpString& name, const XpSharedPtr<BbContents>& parent = {})
{
    return XpSharedPtr<BbContents>(new BbContentsItem(name, parent));
}

XpSharedPtr<XpPixmapBase> pixmap(int32_t width, int32_t height)
{
    auto* p = new XpPixmapBgra();
    p->Allocate(width, height);
    return XpSharedPtr<XpPixmapBase>(p);
}

} // namespace

TEST(BbContentsTest, ChildrenOfAFolderAreKeptByExactName)
{
    const XpSharedPtr<BbContents> root = folder(u"file:///");
    const XpSharedPtr<BbContents> first = file(u"a.jpg", root);
    EXPECT_EQ(first->identity(), XpString(u"file:///a.jpg"));
    EXPECT_EQ(root->addChild(first), XP_OK);
    // The name decides, not the record: a second record called a.jpg is refused and the first one
    // stays, while A.jpg differs in case and is accepted, which makes two children.
    EXPECT_EQ(root->addChild(file(u"a.jpg", root)), kBbChildExists);
    EXPECT_EQ(root->findChild(u"a.jpg").get(), first.get());
    EXPECT_EQ(root->addChild(file(u"A.jpg", root)), XP_OK);
    EXPECT_EQ(root->children()->size(), 2u);

    // A holder of the old set iterates it undisturbed while the folder is
    // cleared and refilled.
    const BbContentsSetPtr held = root->children();
    EXPECT_EQ(root->clearChildren(), XP_OK);
    EXPECT_EQ(root->addChild(file(u"b.jpg", root)), XP_OK);
    EXPECT_EQ(held->size(), 2u);
    EXPECT_EQ(root->children()->size(), 1u);
    // Different counters show that the folder now has another set object, and not the held one
    // with changed contents.
    EXPECT_FALSE(held.sharesCounterWith(root->children()));

    // Folders and files.
    EXPECT_TRUE(root->isFolder());
    EXPECT_TRUE(root->children()->size() > 0);
    // A folder is one by its type, even without children. This one has root as parent but is not
    // added to it.
    const XpSharedPtr<BbContents> empty = folder(u"e/", root);
    EXPECT_TRUE(empty->isFolder());
    EXPECT_FALSE(first->isFolder());
    // A file record refuses to take or clear children with an error, and a search in it gives an
    // empty pointer.
    EXPECT_EQ(first->addChild(file(u"x")), kBbFailed);
    EXPECT_EQ(first->clearChildren(), kBbFailed);
    EXPECT_TRUE(first->findChild(u"x").IsNull());

    // self: empty without a parent, else the parent's own pointer.
    EXPECT_TRUE(root->self().IsNull());
    const XpSharedPtr<BbContents> b = root->findChild(u"b.jpg");
    EXPECT_EQ(b->self().get(), b.get());
    // Sharing the counter matters: a second shared pointer built from the raw address would count
    // for itself and delete the record twice.
    EXPECT_TRUE(b->self().sharesCounterWith(b));
    EXPECT_EQ(b->parent().get(), root.get());
    root->removeChild(b);
    EXPECT_TRUE(root->findChild(u"b.jpg").IsNull());
    // The record is still held by b, but self goes by the parent's set, which no longer contains
    // it.
    EXPECT_TRUE(b->self().IsNull());
}

TEST(BbContentsTest, AcceptHandsTheVisitorTheRecordItself)
{
    // Only visit stores its argument, so a pointer in seen proves that accept went through visit.
    struct Recorder : BbContentsVisitor {
        void visitItem(const XpSharedPtr<BbContents>&) override {}
        void visitComposite(const XpSharedPtr<BbContents>&) override {}
        void visit(const XpSharedPtr<BbContents>& c) override { seen = c; }
        XpSharedPtr<BbContents> seen;
    };
    const XpSharedPtr<BbContents> root = folder(u"");
    const XpSharedPtr<BbContents> child = folder(u"file://", root);
    ASSERT_EQ(root->addChild(child), XP_OK);
    Recorder recorder;
    child->accept(recorder);
    EXPECT_TRUE(recorder.seen.sharesCounterWith(child));
    root->accept(recorder);
    // seen held the child until now, so an empty pointer shows that visit was called with one: a
    // record without a parent has no self to hand over.
    EXPECT_TRUE(recorder.seen.IsNull());
}

TEST(BbContentsTest, TagPropertiesAreReadForTheColumns)
{
    const bbtest::BbTestStrings strings;
    const TiffBuilder e;
    struct Case {
        const char* what;
        std::vector<TiffEntry> exif;
        int32_t tag;
        bool present;
        double value;
        XpString text;
    };
    // A shutter speed value v stands for 2^-v seconds, so 8/1 gives 1/256 and takes precedence
    // over the exposure time of 1/100 in the same case. With neither tag the property still exists
    // and has the value 0. Dates made of zeros or blanks give no property at all. The flash value
    // 0x19 is read as the number 25, and 56/10 as 5.6.
    const Case cases[] = {
        {"shutter speed 8 is 1/256 s", {e.Rational(37377, {{8, 1}}, 10), e.Rational(33434, {{1, 100}})}, 37377, true,
         1.0 / 256.0, u""},
        {"exposure time instead", {e.Rational(33434, {{1, 250}})}, 37377, true, 1.0 / 250.0, u""},
        {"neither", {e.Rational(33437, {{56, 10}})}, 37377, true, 0.0, u""},
        {"date of zeros", {e.Ascii(36867, "0000:00:00 00:00:00")}, 36867, false, 0, u""},
        {"date of blanks", {e.Ascii(36867, "    :  :     :  :  ")}, 36867, false, 0, u""},
        {"flash: its second line", {e.Short(37385, {0x19})}, 37385, true, 25.0, u"Auto"},
        {"missing tag", {e.Rational(33437, {{56, 10}})}, 37380, false, 0, u""},
        {"f-number", {e.Rational(33437, {{56, 10}})}, 33437, true, 5.6, u"F5.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XpSharedPtr<XpTiffTagManager> tags = bbtest::loadTags({e.Ascii(272, "Model X")}, c.exif);
        ASSERT_TRUE(tags);
        const XpSharedPtr<BbContents> record = file(u"x.jpg");
        record->readTags(tags, bbtest::defaultColumns(), strings.get());
        const XpSharedPtr<BbPropertyBase> property = record->property(c.tag);
        // Absence is an expected result too; such a case ends here, because there is no property
        // to look into.
        ASSERT_EQ(!property.IsNull(), c.present);
        if (!c.present)
            continue;
        EXPECT_NEAR(property->realValue(), c.value, 1e-12);
        // Cases without an expected text have only their number checked here.
        if (!c.text.IsEmpty()) {
            EXPECT_EQ(property->text(), c.text);
        }
        // The shutter speed shows its tag's text, else the exposure time's.
        if (c.tag == 37377) {
            BfTagValueFormatter formatter(tags, strings.get());
            // Repeats the choice made when reading: 37377 if the tag is there, otherwise 33434. In
            // the case with neither tag the formatter is asked for the missing 33434, and both
            // texts must still agree.
            const uint16_t source = tags->FindTag(37377, true) ? 37377 : 33434;
            EXPECT_EQ(property->text(), formatter.formatTag(source));
        }
        // This tag comes from the first list given to loadTags and the others from the second, so
        // tags of both lists must have been read.
        EXPECT_EQ(record->property(272)->text(), XpString(u"Model X"));
    }

    // A genuine date, and a manager without tags.
    const XpSharedPtr<BbContents> dated = file(u"d.jpg");
    // Only the date column is asked for. The tag's time is 07:08:09, so the minute is 8.
    dated->readTags(bbtest::loadTags({}, {e.Ascii(36867, "2024:05:06 07:08:09")}), {36867}, strings.get());
    ASSERT_TRUE(dated->property(36867));
    EXPECT_EQ(dated->property(36867)->dateValue().GetMinute(), 8);

    const XpSharedPtr<BbContents> bare = file(u"e.jpg");
    XpSharedPtr<XpTiffTagManager> empty(new XpTiffTagManager());
    bare->readTags(empty, bbtest::defaultColumns(), strings.get());
    // An empty pointer instead of a tag manager must be accepted as well, and must not add
    // properties.
    bare->readTags(XpSharedPtr<XpTiffTagManager>(), bbtest::defaultColumns(), strings.get());
    // 37377 is left out because the shutter speed gets a property even when its tags are missing,
    // as the case "neither" above shows.
    for (const int32_t id : bbtest::defaultColumns())
        if (id != 37377) {
            EXPECT_TRUE(bare->property(id).IsNull()) << id;
        }
}

TEST(BbContentsTest, PropertiesAndPictures)
{
    // The test relies on the program running with rounding toward zero; under another mode the
    // first checks would not show what they are meant to.
    ASSERT_EQ(fegetround(), FE_TOWARDZERO);
    const BbPropertyTiffTag plus(u"2.9", 2.9);
    const BbPropertyTiffTag minus(u"-2.9", -2.9);
    EXPECT_EQ(plus.intValue(), 2);
    EXPECT_EQ(minus.intValue(), -2);
    EXPECT_EQ(minus.int64Value(), -2);
    {
        // Under rounding to nearest, a conversion that follows the current mode would turn 2.9
        // into 3 and -2.9 into -3. The integer values have to be cut off toward zero in either
        // mode.
        XpFpuRoundingGuard nearest;
        EXPECT_EQ(plus.intValue(), 2);
        EXPECT_EQ(minus.intValue(), -2);
        EXPECT_EQ(plus.int64Value(), 2);
    }
    EXPECT_FALSE(plus.dateValue().IsValid());

    const XpSharedPtr<BbContents> record = file(u"x.jpg");
    // setDate stores its property under the same id 7, so the text "old" and the number 1.0 must
    // be gone afterwards.
    record->setProperty(7, XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(u"old", 1.0)));
    const XpDateTime date(2024, 3, 4, 15, 16, 17);
    record->setDate(date);
    const XpSharedPtr<BbPropertyBase> seven = record->property(7);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->text(), date.FormatDate(0) + u" " + date.FormatTime(1));
    // A date property has no numeric value; all three number getters give 0.
    EXPECT_EQ(seven->intValue(), 0);
    EXPECT_EQ(seven->realValue(), 0.0);
    EXPECT_EQ(seven->int64Value(), 0);
    EXPECT_EQ(seven->dateValue().GetSecond(), 17);
    EXPECT_EQ(record->date().GetHour(), 15);

    const XpSharedPtr<XpPixmapBase> thumb = pixmap(4, 3);
    record->setThumbnail(thumb);
    record->setLargeImage(pixmap(8, 6));
    XpHistogram counts;
    counts[10] = 5;
    record->setHistogram(counts);
    record->setPath(u"/p/x.jpg");
    record->setFileType(kBbFileTypeQm2);
    // Only the two pictures are dropped. Histogram, path, properties and file type have to
    // survive, as the checks below show.
    record->clearImages();
    EXPECT_TRUE(record->thumbnail().IsNull());
    EXPECT_TRUE(record->largeImage().IsNull());
    EXPECT_EQ(record->histogram()[10], 5u);
    EXPECT_EQ(record->path(), XpString(u"/p/x.jpg"));
    EXPECT_TRUE(record->property(7));
    EXPECT_TRUE(record->isRaw());
    EXPECT_TRUE(record->isQmtOrQm2());
    // The picture handed out outlives its replacement.
    EXPECT_EQ(thumb->GetWidth(), 4);
    // A count of 1 means that the record has let go of its reference and thumb is the only owner
    // left.
    EXPECT_EQ(thumb.useCount(), 1);

    // The chart can still be drawn after clearImages because the histogram was kept. A width of 1
    // is refused with an empty pointer.
    const XpSharedPtr<XpPixmapBase> chart = record->histogramImage(64, 32);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->GetWidth(), 64);
    EXPECT_TRUE(record->histogramImage(1, 32).IsNull());
}

TEST(BbContentsTest, OneThreadFillsARecordWhileAnotherReadsIt)
{
    const XpSharedPtr<BbContents> dir = folder(u"file:///d/");
    std::atomic<bool> done{false};
    // The writer starts once the reader is at work, and the reader looks at
    // least once, so that on a loaded machine the writer cannot be through
    // before the first look.
    std::atomic<bool> reading{false};
    std::thread writer([&] {
        while (!reading)
            std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
            dir->setPath(u"/d");
            dir->setDisplayName(u"d");
            dir->setSize(uint64_t(i));
            dir->setFileType(kBbFileTypeFolder);
            // The day runs from 1 to 28, so the date is valid for every i.
            dir->setDate(XpDateTime(2020, 1, 1 + i % 28, 0, 0, 0));
            dir->setThumbnail(pixmap(2, 2));
            dir->setLargeImage(pixmap(3, 3));
            XpHistogram h;
            h[1] = uint32_t(i);
            dir->setHistogram(h);
            dir->setProperty(272, XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(u"m", i)));
            XpString name;
            name.Format(u"f%d.jpg", i);
            dir->addChild(file(name, dir));
            // Clears after i = 49, 99 and so on up to 299, so the set grows to 50 children and is
            // emptied six times while the reader may be walking through it.
            if (i % 50 == 49)
                dir->clearChildren();
        }
        done = true;
    });
    // The sum depends on how the threads interleave, so the end of the test only asks that
    // something was read.
    size_t seen = 0;
    reading = true;
    do {
        seen += dir->path().GetLength() + dir->displayName().GetLength() + dir->size();
        seen += size_t(dir->fileType() != 0) + size_t(dir->date().IsValid());
        // The local pointer keeps the picture alive while it is used, even if the writer replaces
        // it in the meantime.
        if (const auto t = dir->thumbnail())
            seen += size_t(t->GetWidth());
        if (const auto l = dir->largeImage())
            seen += size_t(l->GetHeight());
        seen += dir->histogram()[1];
        if (const auto p = dir->property(272))
            seen += size_t(p->intValue()) + size_t(p->text().GetLength());
        if (const auto p = dir->property(7))
            seen += size_t(p->text().GetLength());
        // Holding the set keeps the loop's iterators valid while the writer adds to or clears the
        // folder. A child's self may be empty by then, so either answer is accepted.
        const BbContentsSetPtr children = dir->children();
        for (const XpSharedPtr<BbContents>& child : *children)
            seen += size_t(child->name().GetLength()) + size_t(child->self().IsNull());
    } while (!done);
    writer.join();
    EXPECT_GT(seen, 0u);
}

} // namespace bb_contents_test
