// pellora's menus from the keyboard: Alt and a letter reach every item of
// every menu of the real main window, no two items of one menu sharing a
// key. Headless.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QMenuBar>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "XpTestMenus.h"
#include "pellora/app/MainFrame.h"

namespace main_frame_access_keys_test {

namespace {

class MainFrameAccessKeysTest : public pellora_test::MainFrameFixture {};

} // namespace

// Every menu and sub-menu, opened with pictures in the workspace and one of
// them selected: no two items share an access key.
TEST_F(MainFrameAccessKeysTest, AccessKeysAreUniqueInEveryMenu)
{
    const std::vector<XpString> paths = {WriteBytes("pics/a.jpg", browsertest::jpegOf(48, 32, 200, 60, 40)),
                                         WriteBytes("pics/b.jpg", browsertest::jpegOf(48, 32, 40, 60, 200))};
    auto frame = frameWithImported(paths);
    QMenuBar* bar = frame->window().menuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    const std::vector<std::string> clashes = xptest::accessKeyClashes(*bar);
    EXPECT_TRUE(clashes.empty()) << ::testing::PrintToString(clashes);
}

} // namespace main_frame_access_keys_test
