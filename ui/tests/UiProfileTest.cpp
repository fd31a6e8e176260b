/*
 * Checks that settings and the recent file list survive a round trip through the registry store,
 * and that the list shows properly in a menu. Each test starts with the store pointed at its own
 * temporary folder, so whatever is written lands there and a second object on the same key can
 * read it back. The recent file tests build on the same fixture: the list keeps its entries in
 * memory, and they reach the store only when it is written to a profile. The menu test needs no
 * profile and drives the list through a command item made for a placeholder action.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QDir>
#include <QMenu>

#include "base/XpRegistry.h"
#include "fixtures/XpTempDir.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiProfile.h"
#include "ui/UiRecentFileList.h"
#include "ui/UiString.h"

namespace ui_profile_test {

namespace {

class UiProfileTest : public xpfixtures::XpTempDirTest {
protected:
    // The store folder is set by a static call, so it outlasts this object. The destructor body
    // runs before the base class is destroyed, so the store lets go of Root() first.
    UiProfileTest() { XpRegistry::SetStoreFolder(Root()); }
    ~UiProfileTest() override { XpRegistry::SetStoreFolder(XpString()); }

    // The backslash separates key levels: the version becomes a key of its own below the program,
    // as the path opened in the first test shows.
    static XpString tessaroKey() { return UiProfile::keyPathOf(u"Vize Corporation", u"tessaro\\2.0"); }
};

TEST_F(UiProfileTest, ValuesOfTheWindowsSectionsSurviveInTheStoreFile)
{
    // Ids are written as four lowercase hex digits with leading zeros: 200 is 0xc8 and gives 00c8.
    EXPECT_EQ(UiProfile::paletteSection(200), u"PaletteWindow_00c8");
    EXPECT_EQ(UiProfile::controlStateEntry(0x84, 0x4b6), u"0084-04b6");

    {
        // Lives only in this block, so the reads below cannot lean on anything this object holds.
        UiProfile profile(tessaroKey());
        EXPECT_EQ(profile.writeInt(u"Settings", u"MDIClientColor", 0x00646464), XP_OK);
        EXPECT_EQ(profile.writeInt(u"WindowPlacement", u"ShowCmd", 3), XP_OK);
        EXPECT_EQ(profile.writeInt(u"WindowPlacement", u"NormalPosition_Left", -1200), XP_OK);
        EXPECT_EQ(profile.writeInt(UiProfile::paletteSection(200), u"Visible", 1), XP_OK);
        EXPECT_EQ(profile.writeInt(u"CheckFlags", u"Warnings/ConvertQMT", 1), XP_OK);
        EXPECT_EQ(profile.writeString(u"ControlState", UiProfile::controlStateEntry(0x84, 0x4b6), u"Größe 16 Bit"),
                  XP_OK);
    }

    // A fresh profile reads the values back from the file.
    const UiProfile reloaded(tessaroKey());
    // The defaults passed here differ from the stored values, so a read that fell back to its
    // default would fail the test.
    EXPECT_EQ(reloaded.getInt(u"Settings", u"MDIClientColor", -1), 0x00646464);
    EXPECT_EQ(reloaded.getInt(u"WindowPlacement", u"ShowCmd", -1), 3);
    EXPECT_EQ(reloaded.getInt(u"WindowPlacement", u"NormalPosition_Left", 0), -1200);
    EXPECT_EQ(reloaded.getInt(u"PaletteWindow_00c8", u"Visible", 0), 1);
    EXPECT_EQ(reloaded.getInt(u"CheckFlags", u"Warnings/ConvertQMT", 0), 1);
    EXPECT_EQ(reloaded.getString(u"ControlState", u"0084-04b6"), u"Größe 16 Bit");

    // Missing values and values of the other type give the default.
    EXPECT_EQ(reloaded.getInt(u"Settings", u"CheckPhotoshop", 7), 7);
    EXPECT_EQ(reloaded.getInt(u"ControlState", u"0084-04b6", -5), -5);
    EXPECT_EQ(reloaded.getString(u"Settings", u"MDIClientColor", u"none"), u"none");
    EXPECT_EQ(reloaded.getInt(u"NoSuchSection", u"Visible", 9), 9);

    // The sections lie below the program's key in the user's registry.
    XpRegistry* key = XpRegistry::Open(u"Software/Vize Corporation/tessaro/2.0", XP_REGISTRY_CURRENT_USER,
                                       XP_REGISTRY_READ);
    ASSERT_NE(key, nullptr);
    const std::vector<XpString> sections = key->EnumSubKeys();
    // The names come back sorted, not in the order written, which began with Settings.
    EXPECT_EQ(sections, (std::vector<XpString>{u"CheckFlags", u"ControlState", u"PaletteWindow_00c8", u"Settings",
                                               u"WindowPlacement"}));
    XpRegistry::Close(key);
}

TEST_F(UiProfileTest, RemovingAndProfilesWithoutAKey)
{
    UiProfile profile(tessaroKey());
    profile.writeInt(u"Settings", u"CheckPhotoshop", 1);
    profile.writeInt(u"Settings", u"MDIClientColor", 5);
    EXPECT_EQ(profile.removeValue(u"Settings", u"CheckPhotoshop"), XP_OK);
    EXPECT_FALSE(profile.hasValue(u"Settings", u"CheckPhotoshop"));
    // The value is already gone, so a second removal reports failure.
    EXPECT_NE(profile.removeValue(u"Settings", u"CheckPhotoshop"), XP_OK);
    EXPECT_EQ(profile.removeSection(u"Settings"), XP_OK);
    EXPECT_EQ(profile.getInt(u"Settings", u"MDIClientColor", -1), -1);

    // Without a key path writes fail, while reads still answer with the caller's default.
    UiProfile none;
    EXPECT_FALSE(none.isValid());
    EXPECT_NE(none.writeInt(u"Settings", u"MDIClientColor", 1), XP_OK);
    EXPECT_EQ(none.getInt(u"Settings", u"MDIClientColor", 4), 4);
    EXPECT_EQ(none.getString(u"Settings", u"Name", u"x"), u"x");
}

class UiRecentFileListTest : public UiProfileTest {
protected:
    // Holds five entries, and display names are shortened towards 30 characters.
    UiRecentFileList list{u"Recent File List", u"File%d", 5, 30};
};

TEST_F(UiRecentFileListTest, KeepsTheFiveNewestOnceEachAndSurvivesARestart)
{
    // Six additions to a list of five push out img1, the oldest, and leave 6, 5, 4, 3, 2.
    for (int i = 1; i <= 6; ++i)
        list.add(XpString::FromUtf8("/photos/img" + std::to_string(i) + ".qm2"));
    list.add(u"/photos/trip/../img4.qm2");  // already listed: moves to the front
    // An empty path is not added; otherwise it would stand at the front and push out img2.
    list.add(XpString());
    ASSERT_EQ(list.count(), 5);
    const std::vector<XpString> expected{u"/photos/img4.qm2", u"/photos/img6.qm2", u"/photos/img5.qm2",
                                         u"/photos/img3.qm2", u"/photos/img2.qm2"};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.at(i), expected[static_cast<size_t>(i)]);
    EXPECT_TRUE(list.at(5).IsEmpty());

    UiProfile profile(tessaroKey());
    ASSERT_EQ(list.writeList(profile), XP_OK);
    EXPECT_EQ(profile.getString(u"Recent File List", u"File1"), u"/photos/img4.qm2");
    EXPECT_EQ(profile.getString(u"Recent File List", u"File5"), u"/photos/img2.qm2");

    UiRecentFileList reloaded(u"Recent File List", u"File%d", 5, 30);
    reloaded.readList(profile);
    ASSERT_EQ(reloaded.count(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(reloaded.at(i), expected[static_cast<size_t>(i)]);

    // A shorter list leaves no stale entries behind.
    reloaded.remove(4);
    // Index 4 had to go first, since it no longer exists once another entry is removed. What
    // remains is img6, img5, img3.
    reloaded.remove(0);
    reloaded.writeList(profile);
    EXPECT_FALSE(profile.hasValue(u"Recent File List", u"File4"));
    // Reading replaces the five entries in memory instead of adding to them.
    list.readList(profile);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0), u"/photos/img6.qm2");
}

TEST_F(UiRecentFileListTest, DisplayNamesFitTheMenu)
{
    struct Case {
        const char16_t* path;
        const char16_t* currentFolder;
        const char16_t* shown;
    };
    // The current folder is dropped only for a file directly in it. Otherwise middle folders give
    // way to dots: /home/.../trip/IMG_0001.qm2 has 27 characters, and keeping 2024/ as well would
    // make 32. A file name too long by itself is shown whole.
    const Case cases[] = {
        {u"/photos/a.qm2", u"", u"/photos/a.qm2"},
        {u"/photos/a.qm2", u"/photos", u"a.qm2"},
        {u"/photos/a.qm2", u"/photos/", u"a.qm2"},
        {u"/home/user/pictures/2024/trip/IMG_0001.qm2", u"", u"/home/.../trip/IMG_0001.qm2"},
        {u"/home/user/pictures/2024/trip/IMG_0001.qm2", u"/home", u"/home/.../trip/IMG_0001.qm2"},
        {u"/h/a-very-long-folder-name/IMG_0001.qm2", u"", u"/h/.../IMG_0001.qm2"},
        {u"/home/a-file-name-longer-than-thirty-characters.qm2", u"", u"a-file-name-longer-than-thirty-characters.qm2"},
    };
    for (const Case& c : cases) {
        UiRecentFileList one(u"Recent File List", u"File%d", 5, 30);
        one.add(c.path);
        EXPECT_EQ(one.displayName(0, c.currentFolder), c.shown) << XpString(c.path).ToUtf8();
    }
}

TEST_F(UiRecentFileListTest, MenuShowsTheEntriesInPlaceOfThePlaceholder)
{
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Open"));
    QAction* placeholder = menu.addAction(QStringLiteral("Recent File"));
    uiSetId(placeholder, uiIdFileMruFirst);
    QAction* exit = menu.addAction(QStringLiteral("Exit"));
    const auto texts = [&] {
        std::vector<std::string> result;
        for (QAction* action : menu.actions())
            result.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        return result;
    };
    const auto update = [&] {
        // The placeholder's index is looked up afresh on each update.
        UiCmdUI item(placeholder, &menu, static_cast<int32_t>(menu.actions().indexOf(placeholder)));
        list.updateMenu(item);
    };

    update();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Open", "Recent File (off)", "Exit"}));

    // A file in the current folder, so the menu shows its name alone.
    list.add(QDir::current().filePath(QStringLiteral("here.qm2")).toStdU16String().c_str());
    list.add(u"/photos/R&D.qm2");
    list.add(u"/photos/b.qm2");
    update();
    // Qt takes a single ampersand as the mark of a shortcut key, so the one in R&D is doubled to
    // be seen.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Open", "&1 /photos/b.qm2", "&2 /photos/R&&D.qm2", "&3 here.qm2",
                                                 "Exit"}));
    // Ids follow the position in the list: the third entry has the first id plus 2.
    EXPECT_EQ(uiId(menu.actions()[3]), uiIdFileMruFirst + 2);

    // Removing the front entry twice leaves here.qm2, which is then numbered 1.
    list.remove(0);
    list.remove(0);
    update();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Open", "&1 here.qm2", "Exit"}));
    list.remove(0);
    update();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Open", "Recent File (off)", "Exit"}));
    EXPECT_EQ(menu.actions().front(), open);
    EXPECT_EQ(menu.actions().back(), exit);
}

} // namespace

} // namespace ui_profile_test
