// Two pictures of one name from two folders: their windows' captions and
// the Window menu tell them apart by folder, and the plain name comes back
// once one of them is closed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QString>

#include "MainFrameProgramFixture.h"
#include "tessaro/app/MainFrame.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"

namespace same_names_test {

namespace {

class SameNamesTest : public MainFrameProgramFixture {
protected:
    // The captions of the open windows, in the order they were opened.
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (UiMdiChild* child : frame->childFrames())
            if (child->activeDocument())
                captions.push_back(child->windowTitle().toStdString());
        return captions;
    }

    // The window entries of the Window menu as it shows them.
    std::vector<std::string> WindowEntries() const
    {
        QMenu* menu = frame->menu(CMainFrame::kMenuWindow);
        emit menu->aboutToShow();
        std::vector<std::string> entries;
        for (QAction* action : menu->actions())
            if (action->property("xpWindowEntry").toBool())
                entries.push_back(action->text().toStdString());
        return entries;
    }
};

} // namespace

TEST_F(SameNamesTest, SameNamesAreToldApart)
{
    Start();
    std::filesystem::create_directories(Native("pictures/a"));
    std::filesystem::create_directories(Native("pictures/b"));
    QuintaraDoc* first = OpenLoaded(WriteRaw("a/scene.VZK"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"scene.VZK"})) << "alone, the plain name";
    QuintaraDoc* second = OpenLoaded(WriteRaw("b/scene.VZK"));
    ASSERT_NE(second, nullptr);
    const std::vector<std::string> apart = {"scene.VZK \u2014 a", "scene.VZK \u2014 b"};
    EXPECT_EQ(Captions(), apart);
    EXPECT_EQ(WindowEntries(), (std::vector<std::string>{"&1 " + apart[0], "&2 " + apart[1]}));

    Close(first);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"scene.VZK"})) << "the one left has its plain name again";
    EXPECT_EQ(WindowEntries(), (std::vector<std::string>{"&1 scene.VZK"}));
}

// The folders a caption adds: the nearest that differ, more of them where
// the nearest are alike; another window of the same file, and a file of
// another name, add none.
TEST(SameNamesCaptions, NearestFoldersThatDiffer)
{
    using Documents = std::vector<std::pair<QString, QString>>;
    const struct {
        Documents documents;
        std::vector<QString> captions;
    } cases[] = {
        {{{"s.VZK", "/p/a/s.VZK"}, {"s.VZK", "/p/b/s.VZK"}, {"t.VZK", "/p/a/t.VZK"}},
         {"s.VZK \u2014 a", "s.VZK \u2014 b", "t.VZK"}},
        {{{"s.VZK", "/x/a/s.VZK"}, {"s.VZK", "/y/a/s.VZK"}}, {"s.VZK \u2014 x/a", "s.VZK \u2014 y/a"}},
        {{{"s.VZK", "/p/a/s.VZK"}, {"s.VZK", "/p/a/s.VZK"}}, {"s.VZK", "s.VZK"}},
        {{{"s.VZK", "/a/s.VZK"}, {"s.VZK", "/b/a/s.VZK"}}, {"s.VZK \u2014 a", "s.VZK \u2014 b/a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiMdiFrame::distinctTitles(c.documents), c.captions);
}

} // namespace same_names_test
