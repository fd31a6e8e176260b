// pellora's main window adding a folder that holds the user's own files
// beside the pictures: the workspace saved there and a PDF are passed over
// without a box, every time the folder is added.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>

#include "MainFrameFixture.h"
#include "base/XpFileOperation.h"
#include "browser/BbContents.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/workspace/WorkspaceManager.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_add_folder_test {

using namespace pellora;

namespace {

class MainFrameAddFolderTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameAddFolderTest()
    {
        // A file "to open" keeps the start-up chooser away.
        pendingOpenList() = {XpString(u"pending")};
    }

    static std::vector<std::string> itemNames(MainFrame& frame)
    {
        std::vector<std::string> names;
        PlDatabaseAccessor* accessor = frame.workspaceManager().getWorkspace().getDatabaseAccessor();
        const XpSharedPtr<browser::BbContentsVector> all = accessor->getAllContents();
        for (const XpSharedPtr<browser::BbContents>& contents : *all)
            names.push_back(XpFileOperation::GetFileName(contents->getPath()).ToUtf8());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// The workspace is saved into the folder of its pictures, a PDF printed
// there too; File > Add Folder on that folder adds the pictures and says
// nothing of the workspace or the PDF, the second time as the first.
TEST_F(MainFrameAddFolderTest, AddingAFolderPassesOverItsWorkspace)
{
    const XpString a = jpeg("shoot/a.jpg", 40);
    auto frame = frameWithImported({a});
    frame->workspaceManager().setSaveAsChooser([this] { return Path("shoot/Cull.PLW"); });
    frame->window().commandAction(203)->trigger();
    settleEvents();
    ASSERT_TRUE(XpFileOperation::FileExists(Path("shoot/Cull.PLW")));
    Write("shoot/index-best.pdf", "%PDF-1.4\n% an index print\n");
    jpeg("shoot/b.jpg", 160);
    boxes.shown.clear();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PlWorkspaceChoosers choosers;
        choosers.addFolder = [this] { return Path("shoot"); };
        frame->workspaceManager().setChoosers(choosers);
        frame->window().commandAction(211)->trigger();
        settleEvents();
        EXPECT_TRUE(waitFor([&] { return fileCount(*frame) == 2; }));
        EXPECT_EQ(itemNames(*frame), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        boxes.shown.clear();
    }
}

} // namespace main_frame_add_folder_test
