// Files open into image windows while the main window goes on serving the
// user: the reading runs on a thread of its own, and the window comes once
// the document is read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainFrameProgramFixture.h"
#include "framework/BfApplication.h"
#include "framework/BfDocumentManager.h"
#include "tessaro/ChildFrame.h"
#include "tessaro/browser/BrowserFrame.h"
#include "ui/UiMdiChild.h"

namespace open_in_background_test {

namespace {

class OpenInBackgroundTest : public MainFrameProgramFixture {
protected:
    int32_t ImageWindows() const
    {
        int32_t count = 0;
        for (UiMdiChild* child : frame->childFrames())
            count += dynamic_cast<CChildFrame*>(child) ? 1 : 0;
        return count;
    }
    static int32_t FrameworkDocuments()
    {
        BfDocumentManager* manager = bfDocumentManager();
        return manager ? manager->documentCount() : -1;
    }
};

// Five files asked for at once all start reading before any event is
// served: each is a document still opening, with no window yet, found by
// its path (asking again gives the same document) and counted for the
// limit (a sixth is refused with the warning). Served, each gets its
// window, read and titled by its file.
TEST_F(OpenInBackgroundTest, SeveralFilesOpenWhileTheWindowIsServed)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK", "d.VZK", "e.VZK", "f.VZK"})
        paths.push_back(WriteRaw(name, 640, 480));
    Start();
    std::vector<QuintaraDoc*> opening;
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
        auto* document = dynamic_cast<QuintaraDoc*>(windows->open(XpString::FromUtf8(paths[i])));
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->isOpening());
        EXPECT_TRUE(document->views().empty()) << "no window before the file is read";
        opening.push_back(document);
    }
    EXPECT_EQ(windows->open(XpString::FromUtf8(paths[2])), opening[2]) << "one document per file";
    EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
    EXPECT_EQ(windows->open(XpString::FromUtf8(paths.back())), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));

    ASSERT_TRUE(WaitFor([&] {
        for (QuintaraDoc* document : opening)
            if (document->isOpening() || !document->document() || !document->document()->isLoaded())
                return false;
        return true;
    }));
    SettlePrompts();
    EXPECT_EQ(ImageWindows(), tessaro_browser::kBrowserDocumentLimit);
    EXPECT_EQ(FrameworkDocuments(), tessaro_browser::kBrowserDocumentLimit);
    for (size_t i = 0; i < opening.size(); ++i) {
        EXPECT_EQ(opening[i]->pathName().ToUtf8(), paths[i]);
        EXPECT_EQ(opening[i]->document()->filePath().ToUtf8(), paths[i]);
        EXPECT_FALSE(opening[i]->views().empty());
    }
    EXPECT_EQ(messages.size(), 1u) << "nothing told but the limit";
}

// A document closed while its file is read (all windows closed, the program
// ending) leaves nothing: no window comes later, the framework holds no
// document, and the file opens again afterwards.
TEST_F(OpenInBackgroundTest, ClosingWhileReadingLeavesNothing)
{
    const std::string path = WriteRaw("a.VZK", 1536, 1024);
    const std::string other = WriteRaw("b.VZK", 640, 480);
    Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(windows->open(XpString::FromUtf8(path)), nullptr);
        ASSERT_NE(windows->open(XpString::FromUtf8(other)), nullptr);
        if (round == 1) { // one of them read already, perhaps the other not yet
            ASSERT_TRUE(WaitFor([this] { return ImageWindows() >= 1; }));
        }
        windows->closeAll();
        EXPECT_TRUE(app->documents().empty());
        EXPECT_EQ(FrameworkDocuments(), 0);
        SettlePrompts();
        EXPECT_EQ(ImageWindows(), 0);
        EXPECT_EQ(FrameworkDocuments(), 0);
        EXPECT_TRUE(messages.empty());
    }
    QuintaraDoc* again = OpenLoaded(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pathName().ToUtf8(), path);
    EXPECT_EQ(ImageWindows(), 1);
}

} // namespace

} // namespace open_in_background_test
