// pellora's settings: "config.xml" written and read back, checked on
// loading, set aside when unreadable, and the workspace history.

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/XpIniElement.h"
#include "fixtures/XpTempDir.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PLWorkspace.h"

namespace lf_configuration_test {

using namespace pellora;

namespace {

// GoogleTest builds a new fixture for each test, so a test begins with its own folder and no
// "config.xml" in it. The configurations a test makes share nothing but that file: what one saves,
// the next can learn only by loading it.
class LfConfigurationTest : public ::testing::Test {
protected:
    // A configuration on the test's "config.xml" with the defaults written.
    std::unique_ptr<LfConfiguration> make()
    {
        auto configuration = std::make_unique<LfConfiguration>(path());
        // The defaults must be in place before a test calls load(), which leaves a setting alone
        // when the file has no usable value for it. Nothing is read or written on disk here, so a
        // load() straight after make() in an empty folder fails.
        configuration->resetDefaults();
        return configuration;
    }
    XpString path() const { return folder.Path("config.xml"); }

    // A "config.xml" holding the entries given as plist text.
    void writeEntries(const std::string& entries)
    {
        // The entries are pasted in as they stand, so they must be well-formed plist text
        // themselves. The wrapper completes the document, which lets a test give one key and still
        // get a file that loads.
        folder.Write("config.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\"><dict>" +
                                       entries + "</dict></plist>\n");
    }

    xpfixtures::XpTempDir folder{"PlConfig"};
};

} // namespace

TEST_F(LfConfigurationTest, SavedEntriesReadBackAndTheZoomIsAnInteger)
{
    auto saved = make();
    // The values set here that are compared after loading must not be mistaken for untouched
    // settings: the view mode's default is 1, the thumbnail width's 200, the grid's 0 and the
    // zoom's 1.0.
    saved->previewZoomRatio() = 0.75;
    saved->viewMode() = 3;
    saved->layoutThumbWidth() = 260;
    saved->sortMode() = 2;
    saved->findMode() = 3;
    saved->thumbnailCollapse() = true;
    saved->gridMode() = 100;
    saved->paletteHistogramInfo() = true;
    // The rectangle is given by its edges while the file stores position and size: 1034 - 10 gives
    // a width of 1024, and 788 - 20 a height of 768.
    saved->windowRect() = XpRect(10, 20, 1034, 788);
    saved->workspacePath() = XpString(u"/w/a.PLW");
    // The newest entry goes to the front, so adding b and then a leaves a at index 0.
    saved->addToHistory(u"/w/b.PLW");
    saved->addToHistory(u"/w/a.PLW");
    ASSERT_EQ(saved->save(), XP_OK);

    // The file is read through the plain property-list class first. A mistake made alike in save()
    // and load() would cancel out in the round trip further down, but shows here.
    XpIniDict file;
    ASSERT_EQ(file.Load(path().GetString()), XP_OK);
    const std::vector<std::u16string> keys = {
        u"WorkSpacePath", u"ViewMode", u"LayoutThumbWidth", u"ThumbnailCollapse", u"SortMode", u"FindMode",
        u"PreviewMode", u"PreviewZoomRatio", u"ThumbnailMode", u"GridMode", u"ScrollFlag", u"PreviewThumbSync",
        u"PaletteNavigation", u"PaletteImageInfo", u"PaletteDevelopmentInfo", u"LayoutMode", u"ShowToolbar",
        u"ShowVersion", u"PaletteHistogramInfo", u"WindowMaxMode", u"WindowMinMode", u"WindowPositionX",
        u"WindowPositionY", u"WindowSizeW", u"WindowSizeH", u"WorkSpaceHistory"};
    // The count and the lookups together pin the exact set of 26 keys: a key too many fails the
    // count, and a key renamed or left out fails its lookup.
    EXPECT_EQ(file.Count(), int32_t(keys.size()));
    for (const std::u16string& key : keys)
        EXPECT_NE(file.Find(key), nullptr) << XpString(key).ToUtf8();
    int64_t zoom = 0;
    ASSERT_EQ(file.Find(u"PreviewZoomRatio")->GetInt64(zoom), XP_OK);
    // The zoom is stored as an integer in units of a hundred-millionth: 0.75 x 100,000,000 =
    // 75,000,000.
    EXPECT_EQ(zoom, 75000000);
    int32_t width = 0;
    ASSERT_EQ(file.Find(u"WindowSizeW")->GetInt(width), XP_OK);
    EXPECT_EQ(width, 1024);
    XpString newest;
    // The path steps into the array by index and then into that entry's dictionary, so this is the
    // front of the history.
    ASSERT_EQ(file.Find(u"WorkSpaceHistory/0/Path")->GetString(newest), XP_OK);
    EXPECT_EQ(newest, XpString(u"/w/a.PLW"));

    // A second object, still at its defaults, does the loading. With the saving object the
    // comparisons would hold even if load() did nothing.
    auto loaded = make();
    ASSERT_EQ(loaded->load(), XP_OK);
    EXPECT_EQ(loaded->getLastLoadResult(), XP_OK);
    // 0.75 has an exact binary form, so the ratio is compared without a tolerance.
    EXPECT_EQ(loaded->previewZoomRatio().get(), 0.75);
    EXPECT_EQ(loaded->viewMode().get(), 3);
    EXPECT_EQ(loaded->layoutThumbWidth().get(), 260);
    EXPECT_EQ(loaded->sortMode().get(), 2);
    EXPECT_EQ(loaded->gridMode().get(), 100);
    EXPECT_TRUE(loaded->paletteHistogramInfo().get());
    EXPECT_EQ(loaded->windowRect().get(), XpRect(10, 20, 1034, 788));
    EXPECT_EQ(loaded->workspacePath().get(), XpString(u"/w/a.PLW"));
    EXPECT_EQ(loaded->getHistory(), (std::deque<XpString>{u"/w/a.PLW", u"/w/b.PLW"}));
    // Written but never read back.
    EXPECT_EQ(loaded->findMode().get(), -1);
    // True was saved above, and false is the default that remains after loading.
    EXPECT_FALSE(loaded->thumbnailCollapse().get());
}

// Each value read from the file is checked: a value out of range, of
// another type or missing keeps the default.
TEST_F(LfConfigurationTest, LoadedValuesAreChecked)
{
    const XpRect defaultRect(0, 0, 800, 600);
    // Each case is a file's entries and a test of the one setting they bear on; the other settings
    // are not looked at.
    struct Case {
        const char* name;
        std::string entries;
        std::function<bool(LfConfiguration&)> holds;
    };
    // Several cases sit on an edge. ViewMode 0 is valid and must not be taken for an absent value,
    // whose result is 1. A width of 799 is one short of the least accepted, and the whole
    // rectangle then falls back, not just the width. At 800 x 600 with X 5 the right edge is 5 +
    // 800 = 805, and the absent Y stays 0. With X 2147483000 the right edge would be 2147483800,
    // past the 32-bit limit of 2147483647, so the default rectangle stays. FindMode 3 would be
    // ignored whatever its value, as load() does not take that key.
    const std::vector<Case> cases = {
        {"no ViewMode", "<key>SortMode</key><integer>1</integer>", [](LfConfiguration& c) { return c.viewMode().get() == 1; }},
        {"ViewMode 7", "<key>ViewMode</key><integer>7</integer>", [](LfConfiguration& c) { return c.viewMode().get() == 1; }},
        {"ViewMode 0", "<key>ViewMode</key><integer>0</integer>", [](LfConfiguration& c) { return c.viewMode().get() == 0; }},
        {"ViewMode as a string", "<key>ViewMode</key><string>2</string>",
         [](LfConfiguration& c) { return c.viewMode().get() == 1; }},
        {"GridMode 13", "<key>GridMode</key><integer>13</integer>", [](LfConfiguration& c) { return c.gridMode().get() == 0; }},
        {"GridMode 200", "<key>GridMode</key><integer>200</integer>",
         [](LfConfiguration& c) { return c.gridMode().get() == 200; }},
        {"negative thumbnail width", "<key>LayoutThumbWidth</key><integer>-40</integer>",
         [](LfConfiguration& c) { return c.layoutThumbWidth().get() == 200; }},
        {"zoom 0", "<key>PreviewZoomRatio</key><integer>0</integer>",
         [](LfConfiguration& c) { return c.previewZoomRatio().get() == 1.0; }},
        {"zoom negative", "<key>PreviewZoomRatio</key><integer>-5</integer>",
         [](LfConfiguration& c) { return c.previewZoomRatio().get() == 1.0; }},
        {"FindMode 3", "<key>FindMode</key><integer>3</integer>", [](LfConfiguration& c) { return c.findMode().get() == -1; }},
        {"a bool as an integer", "<key>ShowToolbar</key><integer>0</integer>",
         [](LfConfiguration& c) { return c.showToolbar().get(); }},
        {"width 799", "<key>WindowSizeW</key><integer>799</integer><key>WindowSizeH</key><integer>600</integer>",
         [=](LfConfiguration& c) { return c.windowRect().get() == defaultRect; }},
        {"width -1", "<key>WindowSizeW</key><integer>-1</integer><key>WindowSizeH</key><integer>-1</integer>",
         [=](LfConfiguration& c) { return c.windowRect().get() == defaultRect; }},
        {"800 x 600", "<key>WindowPositionX</key><integer>5</integer><key>WindowSizeW</key><integer>800</integer>"
                      "<key>WindowSizeH</key><integer>600</integer>",
         [](LfConfiguration& c) { return c.windowRect().get() == XpRect(5, 0, 805, 600); }},
        {"a size beyond the coordinates", "<key>WindowPositionX</key><integer>2147483000</integer>"
                                          "<key>WindowSizeW</key><integer>800</integer>"
                                          "<key>WindowSizeH</key><integer>600</integer>",
         [=](LfConfiguration& c) { return c.windowRect().get() == defaultRect; }},
    };
    for (const Case& c : cases) {
        // A failed predicate reports only that it was false; the trace adds which case it was.
        SCOPED_TRACE(c.name);
        writeEntries(c.entries);
        // A new configuration for each case keeps a value accepted in one from passing for the
        // default in the next.
        auto configuration = make();
        // A rejected value is no failure of the load: the file was readable, so the result is
        // still XP_OK.
        ASSERT_EQ(configuration->load(), XP_OK);
        EXPECT_TRUE(c.holds(*configuration));
    }
}

TEST_F(LfConfigurationTest, MissingAndUnreadableFilesKeepTheDefaults)
{
    auto missing = make();
    // An absent file gives the same result code as an unreadable one below. The two are told apart
    // by takeUnreadableNotice(), which has nothing to report here because no file was set aside.
    EXPECT_EQ(missing->load(), 0x8100);
    EXPECT_EQ(missing->getLastLoadResult(), 0x8100);
    EXPECT_EQ(missing->viewMode().get(), 1);
    EXPECT_EQ(missing->windowRect().get(), XpRect(0, 0, 800, 600));
    XpString keptAs;
    EXPECT_FALSE(missing->takeUnreadableNotice(keptAs));

    // The text breaks off inside a closing tag, after a legible ViewMode of 3. That makes it
    // possible to see whether anything is kept from a file that fails half way.
    const std::string broken = "<?xml version=\"1.0\"?><plist><dict><key>ViewMode</key><integer>3</inte";
    folder.Write("config.xml", broken);
    // A name someone made already is not used.
    folder.Write("config.xml.unreadable", "planted");
    auto unreadable = make();
    EXPECT_EQ(unreadable->load(), 0x8100);
    // Still the default and not the 3 that stood before the break: a file that does not parse as a
    // whole contributes no values.
    EXPECT_EQ(unreadable->viewMode().get(), 1);
    // Set aside as it is read, before anything could be saved over it.
    EXPECT_EQ(folder.Read("config.xml.unreadable.0"), broken);
    EXPECT_EQ(folder.Read("config.xml.unreadable"), "planted");
    // Taking the notice hands over the new name and clears it, which is why the second call
    // returns false.
    ASSERT_TRUE(unreadable->takeUnreadableNotice(keptAs));
    EXPECT_EQ(keptAs, folder.Path("config.xml.unreadable.0"));
    EXPECT_FALSE(unreadable->takeUnreadableNotice(keptAs));   // told once
    // The unreadable file has left the name "config.xml", so this save is free to write there, and
    // it raises no notice of its own.
    ASSERT_EQ(unreadable->save(), XP_OK);
    EXPECT_FALSE(unreadable->takeUnreadableNotice(keptAs));
    EXPECT_EQ(folder.Read("config.xml.unreadable.0"), broken);
    auto reread = make();
    EXPECT_EQ(reread->load(), XP_OK);
    EXPECT_FALSE(reread->takeUnreadableNotice(keptAs));
    // A file numbered 1 would mean that the save or the second load had set something aside again.
    EXPECT_FALSE(std::filesystem::exists(folder.Dir() / "config.xml.unreadable.1"));
}

// A file that cannot be moved aside stays as it was: saves leave it alone.
TEST_F(LfConfigurationTest, UnreadableFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    // An unprivileged user cannot make names in a folder without write
    // permission.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder";
    folder.Write("config.xml", "not a property list");
    // The permission goes only after the file is written, since creating it needs the folder to be
    // writable. The file's own permissions are unchanged.
    std::filesystem::permissions(folder.Dir(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    auto unreadable = make();
    EXPECT_EQ(unreadable->load(), 0x8100);
    // The name starts as something other than empty, so finding it empty afterwards proves that
    // the call cleared it.
    XpString keptAs = u"x";
    // True with an empty name is the third outcome: the file was unreadable, but it could not be
    // moved and is still in its place.
    EXPECT_TRUE(unreadable->takeUnreadableNotice(keptAs));
    EXPECT_TRUE(keptAs.IsEmpty());
    // As long as the unreadable file stands under the real name, save() fails instead of replacing
    // it. saveHistory() below keeps to the same rule, even with a new entry waiting to be written.
    EXPECT_EQ(unreadable->save(), 0x8100);
    unreadable->addToHistory(u"/w/a.PLW");
    EXPECT_EQ(unreadable->saveHistory(), 0x8100);
    // The checks since the permission was removed are EXPECTs, which go on after a failure, so the
    // folder becomes writable again even when one of them fails.
    std::filesystem::permissions(folder.Dir(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(folder.Read("config.xml"), "not a property list");

    // Once the folder takes names again, the next save moves it aside first.
    EXPECT_EQ(unreadable->save(), XP_OK);
    // No number this time, because nothing else holds the plain name.
    EXPECT_EQ(folder.Read("config.xml.unreadable"), "not a property list");
}

// Keys stand in the property-list writer's order (by key), as in every
// settings file of the suite; a file whose keys come in the order earlier
// versions wrote them reads the same, since entries are found by key.
TEST_F(LfConfigurationTest, KeysAreFoundByKeyWhateverTheirOrderInTheFile)
{
    // FindMode and ThumbnailCollapse are in the text for completeness, but are not compared below
    // because load() does not take them.
    writeEntries("<key>WorkSpacePath</key><string>/w/a.PLW</string>"
                 "<key>ViewMode</key><integer>2</integer>"
                 "<key>LayoutThumbWidth</key><integer>240</integer>"
                 "<key>ThumbnailCollapse</key><true/>"
                 "<key>SortMode</key><integer>3</integer>"
                 "<key>FindMode</key><integer>4</integer>"
                 "<key>PreviewMode</key><false/>"
                 "<key>PreviewZoomRatio</key><integer>150000000</integer>"
                 "<key>ThumbnailMode</key><integer>0</integer>"
                 "<key>GridMode</key><integer>50</integer>"
                 "<key>ScrollFlag</key><false/>"
                 "<key>PreviewThumbSync</key><false/>"
                 "<key>PaletteNavigation</key><false/>"
                 "<key>PaletteImageInfo</key><true/>"
                 "<key>PaletteDevelopmentInfo</key><true/>"
                 "<key>LayoutMode</key><false/>"
                 "<key>ShowToolbar</key><false/>"
                 "<key>ShowVersion</key><true/>"
                 "<key>PaletteHistogramInfo</key><true/>"
                 "<key>WindowMaxMode</key><true/>"
                 "<key>WindowMinMode</key><false/>"
                 "<key>WindowPositionX</key><integer>30</integer>"
                 "<key>WindowPositionY</key><integer>40</integer>"
                 "<key>WindowSizeW</key><integer>900</integer>"
                 "<key>WindowSizeH</key><integer>700</integer>"
                 "<key>WorkSpaceHistory</key><array><dict><key>Path</key><string>/w/a.PLW</string></dict>"
                 "<dict><key>Path</key><string>/w/b.PLW</string></dict></array>");
    auto earlier = make();
    ASSERT_EQ(earlier->load(), XP_OK);
    // The save replaces the handwritten text, so what follows examines the program's own output.
    ASSERT_EQ(earlier->save(), XP_OK);

    // Written again, in key order, with every value as it was read.
    const std::string text = folder.Read("config.xml");
    size_t at = 0;
    for (const char* key : {"FindMode", "GridMode", "LayoutMode", "LayoutThumbWidth", "PaletteDevelopmentInfo",
                            "PaletteHistogramInfo", "PaletteImageInfo", "PaletteNavigation", "PreviewMode",
                            "PreviewThumbSync", "PreviewZoomRatio", "ScrollFlag", "ShowToolbar", "ShowVersion",
                            "SortMode", "ThumbnailCollapse", "ThumbnailMode", "ViewMode", "WindowMaxMode",
                            "WindowMinMode", "WindowPositionX", "WindowPositionY", "WindowSizeH", "WindowSizeW",
                            "WorkSpaceHistory", "WorkSpacePath"}) {
        // Each search starts where the last key was found, so a key standing before its
        // predecessor is not found and the test fails. The surrounding tags keep one key from
        // matching inside a longer one.
        const size_t next = text.find(std::string("<key>") + key + "</key>", at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
    auto again = make();
    ASSERT_EQ(again->load(), XP_OK);
    // The first object holds what the handwritten file gave and the second what the rewritten one
    // gave. Passing the same checks shows that neither the order nor the rewriting changed a
    // value.
    for (LfConfiguration* c : {earlier.get(), again.get()}) {
        EXPECT_EQ(c->workspacePath().get(), XpString(u"/w/a.PLW"));
        EXPECT_EQ(c->viewMode().get(), 2);
        EXPECT_EQ(c->layoutThumbWidth().get(), 240);
        EXPECT_EQ(c->sortMode().get(), 3);
        EXPECT_FALSE(c->previewMode().get());
        // 150,000,000 / 100,000,000 = 1.5.
        EXPECT_EQ(c->previewZoomRatio().get(), 1.5);
        EXPECT_EQ(c->thumbnailMode().get(), 0);
        EXPECT_EQ(c->gridMode().get(), 50);
        EXPECT_FALSE(c->scrollFlag().get());
        EXPECT_FALSE(c->previewThumbSync().get());
        EXPECT_FALSE(c->paletteNavigation().get());
        EXPECT_TRUE(c->paletteImageInfo().get());
        EXPECT_TRUE(c->paletteDevelopmentInfo().get());
        EXPECT_FALSE(c->layoutMode().get());
        EXPECT_FALSE(c->showToolbar().get());
        EXPECT_TRUE(c->showVersion().get());
        EXPECT_TRUE(c->paletteHistogramInfo().get());
        EXPECT_TRUE(c->windowMaxMode().get());
        EXPECT_FALSE(c->windowMinMode().get());
        // Position and size become edges again: 30 + 900 = 930 and 40 + 700 = 740.
        EXPECT_EQ(c->windowRect().get(), XpRect(30, 40, 930, 740));
        EXPECT_EQ(c->getHistory(), (std::deque<XpString>{u"/w/a.PLW", u"/w/b.PLW"}));
    }
}

TEST_F(LfConfigurationTest, HistoryKeepsTenNewestFirstComparedWithCase)
{
    auto configuration = make();
    // Eleven names, 0 to 10, go into a list that holds ten. The oldest, 0, drops out, leaving 10
    // at the front and 1 at the back.
    for (int i = 0; i < 11; ++i)
        configuration->addToHistory(XpString::FromUtf8("/w/" + std::to_string(i) + ".PLW"));
    ASSERT_EQ(configuration->getHistory().size(), 10u);
    EXPECT_EQ(configuration->getHistory().front(), XpString(u"/w/10.PLW"));
    EXPECT_EQ(configuration->getHistory().back(), XpString(u"/w/1.PLW"));

    // A path already in the list moves to the front and is not added twice, so the size stays at
    // ten and the order becomes 5, 10, 9, 8, 7, 6, 4, 3, 2, 1.
    configuration->addToHistory(u"/w/5.PLW");
    EXPECT_EQ(configuration->getHistory().size(), 10u);
    EXPECT_EQ(configuration->getHistory().front(), XpString(u"/w/5.PLW"));

    // The spelling differs only in case, so it counts as a new entry ahead of the old one, and the
    // full list drops 1 from its end.
    configuration->addToHistory(u"/W/5.plw");   // another file on Linux
    EXPECT_EQ(configuration->getHistory().front(), XpString(u"/W/5.plw"));
    EXPECT_EQ(configuration->getHistory()[1], XpString(u"/w/5.PLW"));

    // The default workspace name is not recorded, so the front entry stays what it was.
    configuration->addToHistory(PLWorkspace::getDefaultName());
    EXPECT_EQ(configuration->getHistory().front(), XpString(u"/W/5.plw"));

    configuration->removeFromHistory(u"/w/5.PLW");
    EXPECT_EQ(configuration->getHistory()[1], XpString(u"/w/10.PLW"));
    // Nine, not eight: removal compares with case too, so only one of the two spellings went.
    EXPECT_EQ(configuration->getHistory().size(), 9u);
}

// The history written as it changes: into the file as it is, whose other
// entries stay as they are there (the program's values of now are written
// when it ends), by the file's own safe write; without a file, the whole
// settings.
TEST_F(LfConfigurationTest, HistoryIsWrittenAloneIntoTheFile)
{
    auto before = make();
    // This 3 exists only in the file; the running configuration below changes its own copy to 2,
    // so the number read later tells which side it came from.
    before->viewMode() = 3;
    ASSERT_EQ(before->save(), XP_OK);

    auto running = make();
    ASSERT_EQ(running->load(), XP_OK);
    running->viewMode() = 2;
    running->addToHistory(u"/w/old.PLW");
    running->addToHistory(u"/w/new.PLW");
    ASSERT_EQ(running->saveHistory(), XP_OK);
    auto next = make();
    ASSERT_EQ(next->load(), XP_OK);
    // Still the file's 3: saveHistory() replaced the history and left the unsaved view mode of 2
    // out.
    EXPECT_EQ(next->viewMode().get(), 3);
    EXPECT_EQ(next->getHistory(), (std::deque<XpString>{u"/w/new.PLW", u"/w/old.PLW"}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Dir()))
        names.push_back(entry.path().filename().string());
    // The folder must hold exactly this one name, so a leftover of the write would show whatever
    // it was called.
    EXPECT_EQ(names, std::vector<std::string>{"config.xml"}) << "no temporary file left";

    std::filesystem::remove(folder.Dir() / "config.xml");
    ASSERT_EQ(running->saveHistory(), XP_OK);
    auto fresh = make();
    ASSERT_EQ(fresh->load(), XP_OK);
    // With no file to merge into, the whole settings were written, so this time the running
    // program's 2 appears.
    EXPECT_EQ(fresh->viewMode().get(), 2);
    EXPECT_EQ(fresh->getHistory().front(), XpString(u"/w/new.PLW"));
}

} // namespace lf_configuration_test
