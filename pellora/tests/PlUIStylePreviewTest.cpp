/*
 * Checks how two contents styles turn notification codes into controller calls that run later. The
 * fixture installs a host that only queues, so a code the style handles leaves a message behind
 * and runs nothing by itself. Running the queue invokes the links in those messages, and the
 * counters of the controller show which method was reached. A test therefore notifies first, looks
 * at the queue, and only then runs it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pellora/browser/PlUIStylePreview.h"
#include "uikit/LfMessage.h"

namespace pl_ui_style_preview_test {

using namespace browser;
using namespace pellora;

namespace {

// Counts what ran.
class CountingController final : public PlBrowserController {
public:
    void contentsPreviewSelectedInPlace() override { ++inPlace; }
    void contentsPreviewSelected() override { ++selected; }
    void viewThumbnail() override { ++thumbnails; }
    int inPlace = 0;
    int selected = 0;
    int thumbnails = 0;
};

// Keeps what was posted to the browser view manager's window until the test
// runs it, as the window would later.
class QueueHost final : public PlContentsHost {
public:
    XpSharedPtr<PlContentsListener> getContentsListener() override { return XpSharedPtr<PlContentsListener>(); }
    bool postToBrowserViewManager(const XpSharedPtr<LfMessage>& message) override
    {
        queued.push_back(message);
        return true;
    }
    XpSharedPtr<PlBrowserController> getBrowserController() override { return controller; }
    // Returns how many links reported success from invoke(), not how many messages were queued, so
    // a link whose target is gone adds nothing.
    int runQueued()
    {
        int delivered = 0;
        for (const XpSharedPtr<LfMessage>& message : queued) {
            auto* command = dynamic_cast<PlDelegateCommandMessage*>(message.get());
            EXPECT_NE(command, nullptr);
            // EXPECT_NE records a failure and carries on, so the pointer is tested again before it
            // is used.
            if (command && command->link && command->link->invoke())
                ++delivered;
        }
        queued.clear();
        return delivered;
    }
    XpSharedPtr<PlBrowserController> controller;
    std::vector<XpSharedPtr<LfMessage>> queued;
};

class PlUIStylePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        counting = lfCreate<CountingController>();
        host.controller = counting;
        // The host is a member of the fixture and dies with it, so the earlier host is kept here
        // and put back in TearDown.
        previous = setPlContentsHost(&host);
    }
    void TearDown() override { setPlContentsHost(previous); }

    bool notify(BbUIStyle& style, int32_t code)
    {
        return style.handleNotification(code, XpSharedPtr<XfPointer>(), XpSharedPtr<XfObject>());
    }

    QueueHost host;
    XpSharedPtr<CountingController> counting;
    PlContentsHost* previous = nullptr;
    PlUIStylePreview preview{nullptr};
    PlUIStyleThumbnail thumbnail{nullptr};
};

} // namespace

TEST_F(PlUIStylePreviewTest, TypesLayoutsAndViewFlags)
{
    EXPECT_EQ(preview.getStyleType(), 1);
    EXPECT_EQ(thumbnail.getStyleType(), 2);
    EXPECT_EQ(preview.tileArranger().getLayoutMode(), kPlModeRow);
    EXPECT_EQ(thumbnail.tileArranger().getLayoutMode(), kPlModeGrid);
    // The strip keeps multiple selection and keeps it on clicks beside the
    // tiles.
    EXPECT_EQ(preview.adjustViewFlags(0xE7), 0xE7u | 0x100u);
    // The bit is added even to empty flags.
    EXPECT_EQ(preview.adjustViewFlags(0), 0x100u);
    EXPECT_EQ(thumbnail.adjustViewFlags(0xE7), 0xE7u);
}

TEST_F(PlUIStylePreviewTest, NotificationsRunTheirControllerLater)
{
    struct Case {
        BbUIStyle* style;
        int32_t code;
        int inPlace, selected, thumbnails;
    };
    for (const Case& c : {Case{&preview, 14, 1, 0, 0}, Case{&preview, 15, 1, 0, 0}, Case{&preview, 19, 0, 0, 1},
                          Case{&thumbnail, 18, 0, 1, 0}}) {
        // The three counters start from zero in each round, so the expected numbers are those of
        // one notification.
        counting->inPlace = counting->selected = counting->thumbnails = 0;
        EXPECT_TRUE(notify(*c.style, c.code)) << c.code;
        // Nothing runs inside the notification.
        EXPECT_EQ(counting->inPlace + counting->selected + counting->thumbnails, 0) << c.code;
        // The queue is emptied by runQueued below, so each round sees just its own message.
        ASSERT_EQ(host.queued.size(), 1u) << c.code;
        EXPECT_EQ(host.runQueued(), 1) << c.code;
        EXPECT_EQ(counting->inPlace, c.inPlace) << c.code;
        EXPECT_EQ(counting->selected, c.selected) << c.code;
        EXPECT_EQ(counting->thumbnails, c.thumbnails) << c.code;
    }
}

TEST_F(PlUIStylePreviewTest, OtherCodesAndAMissingControllerPostNothing)
{
    // The two styles answer to different codes: 18 is refused here but handled by the thumbnail
    // style, and 14, 15 and 19 the other way round.
    for (int32_t code : {6, 8, 17, 18}) {
        EXPECT_FALSE(notify(preview, code)) << code;
    }
    for (int32_t code : {14, 15, 19}) {
        EXPECT_FALSE(notify(thumbnail, code)) << code;
    }
    EXPECT_TRUE(host.queued.empty());

    // Both codes below are handled while a controller exists, so the refusal comes from its
    // absence alone.
    host.controller = XpSharedPtr<PlBrowserController>();
    EXPECT_FALSE(notify(preview, 14));
    EXPECT_FALSE(notify(thumbnail, 18));
    EXPECT_TRUE(host.queued.empty());
}

TEST_F(PlUIStylePreviewTest, AGoneControllerRunsNothing)
{
    EXPECT_TRUE(notify(preview, 15));
    EXPECT_TRUE(notify(thumbnail, 18));
    // The host and the fixture each hold a reference. Both are dropped while two messages are
    // still queued, so the count of 0 also shows that a queued link does not keep the controller
    // alive.
    host.controller = XpSharedPtr<PlBrowserController>();
    counting = XpSharedPtr<CountingController>();
    EXPECT_EQ(host.runQueued(), 0);
}

} // namespace pl_ui_style_preview_test
