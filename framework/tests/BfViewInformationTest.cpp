/*
 * Checks that an information view keeps its label and value rows in step with the application's
 * current document. Each test hands notifications straight to the view, then reads the rows, the
 * followed document and the number of repaints counted by the test window. A document has to be
 * made current through the services before its notifications take effect. The last test repeats
 * redraws on a second thread while the first one reads the rows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BfTestApplication.h"
#include "BfTestFiles.h"
#include "BfTestViewServices.h"
#include "BfTestWindow.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapRGB_8.h"
#include "framework/BfStringsManager.h"
#include "framework/BfViewInformation.h"

namespace bf_view_information_test {

namespace {

XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code)
{
    return XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, code, XpSharedPtr<BfObject>(), false, true));
}

class BfViewInformationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows take their labels from this table, so the tests can look for "Name" and "Width"
        // only because these two entries are loaded before the view is created.
        ASSERT_EQ(strings.load(folder.write("Strings.xml",
                                            bfPlist(bfGroup("InformationPanel", bfEntry("0", "Name") +
                                                                                    bfEntry("4", "Width"))))),
                  XP_OK);
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
        // Only the last part of the path matters: the Name row is expected to show "holiday.jpg".
        document->setPath(u"/nonexistent/holiday.jpg");
        document->setLoaded(true);
        view = bfCreateView<BfViewInformation>(&strings);
        window.attachTo(*view);
    }
    // Runs before the fixture's members are destroyed, so the window still exists while the view
    // lets go of it.
    void TearDown() override { view->detach(); }

    bool hasRow(const char16_t* label)
    {
        for (const BfInformationRow& row : view->rows())
            if (row.label == label)
                return true;
        return false;
    }

    BfTestApplication application;
    BfTestViewServices services;
    BfTestWindow window;
    BfTestFolder folder;
    BfStringsManager strings;
    XpSharedPtr<BfDocument> document;
    BfViewInformation* view = nullptr;
};

TEST_F(BfViewInformationTest, FollowsTheCurrentDocumentAndItsRedraws)
{
    // Not the current document: nothing.
    auto read = internal(document, bfNotificationDocumentRead);
    view->notify(read);
    EXPECT_TRUE(view->rows().empty());

    services.setCurrentDocument(document);
    view->notify(read);
    // The view uses the notification but leaves it unmarked, so handling it here does not claim
    // it.
    EXPECT_FALSE(read->isHandled());
    EXPECT_EQ(view->document().get(), document.get());
    ASSERT_FALSE(view->rows().empty());
    EXPECT_EQ(view->rows()[0], (BfInformationRow{u"Name", u"holiday.jpg"}));
    // No pixmap has been set yet, so there is no size to show and the row is left out altogether.
    EXPECT_FALSE(hasRow(u"Width"));
    EXPECT_EQ(window.updates(), 1);

    // The full-size conversion finished: the redraw brings the size rows.
    XpSharedPtr<BfPixmap> developed(new BfPixmapRGB_8());
    ASSERT_EQ(developed->allocate(12, 10), XP_OK);
    document->image(0).setPixmap(developed, 3);
    view->notify(internal(document, bfNotificationRedraw));
    EXPECT_TRUE(hasRow(u"Width"));
    EXPECT_EQ(window.updates(), 2);

    // Another document's redraw and a batch document are ignored.
    XpSharedPtr<BfDocument> other(new BfDocument(BfDocument::kKindJpeg));
    other->setLoaded(true);
    view->notify(internal(other, bfNotificationRedraw));
    // The other document is now current, which leaves its batch mark as the only reason for the
    // view to ignore it.
    services.setCurrentDocument(other);
    other->setBatchDocument(1);
    view->notify(internal(other, bfNotificationCurrentDocument));
    EXPECT_EQ(view->document().get(), document.get());
    EXPECT_EQ(window.updates(), 2);

    // Closing empties the rows.
    view->notify(internal(document, bfNotificationDocumentClosed));
    // The services still name the other document as current here; the close takes effect because
    // it concerns the document the view is showing.
    EXPECT_TRUE(view->rows().empty());
    EXPECT_EQ(view->document().get(), nullptr);
    EXPECT_EQ(window.updates(), 3);
}

} // namespace

namespace {

// The palette reads the rows while a dispatcher rebuilds them.
TEST_F(BfViewInformationTest, RowsAreReadWhileTheyAreRebuilt)
{
    services.setCurrentDocument(document);
    view->notify(internal(document, bfNotificationCurrentDocument));
    // Taken before the thread starts. The document does not change afterwards, so every rebuild
    // must give this count, and a different one would mean that a half-built list was read.
    const size_t count = view->rows().size();
    ASSERT_GT(count, 0u);
    std::atomic<bool> stop{false};
    std::thread dispatcher([&] {
        while (!stop.load())
            view->notify(internal(document, bfNotificationRedraw));
    });
    // A non-fatal check is needed in this loop: a fatal one would return before the join, and
    // destroying a joinable std::thread ends the program.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(view->rows().size(), count);
    stop.store(true);
    dispatcher.join();
}

} // namespace

} // namespace bf_view_information_test
