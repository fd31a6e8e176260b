/*
 * Checks that browser settings are repaired when they are read, and that the accessor manager
 * picks an accessor by the scheme of a path. The settings tests run in a temporary home: the
 * fixture redirects the environment and the registry store before it asks for the user folders,
 * and puts the environment back afterwards. Some values are written straight to the registry key,
 * past the setters, to see how damaged entries are read. The manager test follows ownership
 * through a counter that the fake accessors raise when they are deleted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "BbFakeAccessor.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "fixtures/XpTempDir.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbDatabaseAccessorManager.h"

namespace bb_settings_and_manager_test {

using namespace tessaro_browser;

namespace {

// Serves both as the opener given to the settings and as the tests' own way to the same key. A key
// opened directly by a test is closed by that test.
XpRegistry* testKey(bool writable)
{
    return XpRegistry::Open(u"Software/Vize Corporation/tessaro/2.0/FileBrowser", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

// A home with its own settings store and user folders.
class BbCoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that TearDown can
            // unset it instead of setting it to an empty text.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", temp.Native("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", temp.Native("config").c_str(), 1);
        std::filesystem::create_directories(temp.Native("config"));
        XpRegistry::SetStoreFolder(temp.Path("registry"));
        pictures = xpGetSpecialFolderPath(XP_FOLDER_PICTURES, false);
        // Finding the home at position 0 means the path starts with it. The test stops here
        // otherwise, before folders are created, and later removed, in the real home.
        ASSERT_EQ(pictures.ToUtf8().rfind(temp.Native("home"), 0), 0u) << pictures.ToUtf8();
        documents = xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
        std::filesystem::create_directories(pictures.ToUtf8());
        std::filesystem::create_directories(documents.ToUtf8());
    }
    void TearDown() override
    {
        XpRegistry::SetStoreFolder(XpString());
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    xpfixtures::XpTempDir temp;
    XpString pictures;
    XpString documents;
    // Takes the opener and not an open key, so it can be built with the fixture, before SetUp
    // names the store folder.
    BbCoreSettings settings{&testKey};

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST_F(BbCoreSettingsTest, AFreshStoreAnswersTheDefaults)
{
    ASSERT_FALSE(pictures.IsEmpty());
    EXPECT_EQ(settings.path(), pictures);
    EXPECT_EQ(settings.viewMode(), 1);
    EXPECT_TRUE(settings.showOnlyRaw());
    EXPECT_EQ(settings.order(), 3);
    EXPECT_EQ(settings.sliderPos(2), 0);
    EXPECT_EQ(settings.history(), std::vector<XpString>{pictures});
    std::vector<int32_t> ids;
    std::vector<int32_t> widths;
    settings.columns(ids, widths);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 3, 2, 36867, 7, 33437, 37377, 34855, 37384, 37380, 37385, 40961, 271, 272}));
    EXPECT_EQ(widths, std::vector<int32_t>(14, 140));

    // The folder is still empty, so a plain remove deletes it. With pictures gone, the default
    // path moves on to documents.
    std::filesystem::remove(pictures.ToUtf8());
    EXPECT_EQ(settings.path(), documents);
}

TEST_F(BbCoreSettingsTest, StoredValuesAndTheirRepairs)
{
    temp.Write("shots/keep.txt", "");
    const XpString shots = temp.Path("shots");
    // The setter is given a folder that does not exist; the expectation is about reading, which
    // falls back to pictures.
    settings.setPath(temp.Path("vanished"));
    EXPECT_EQ(settings.path(), pictures);
    settings.setPath(shots);
    EXPECT_EQ(settings.path(), shots);

    settings.setHistory({temp.Path("vanished"), shots, XpString(), temp.Path("gone")});
    EXPECT_EQ(settings.history(), std::vector<XpString>{shots});
    settings.setHistory({temp.Path("vanished")});
    EXPECT_EQ(settings.history(), std::vector<XpString>{pictures});

    settings.setSliderPos(0, 11);
    settings.setSliderPos(2, 33);
    EXPECT_EQ(settings.sliderPos(0), 11);
    EXPECT_EQ(settings.sliderPos(1), 0);
    EXPECT_EQ(settings.sliderPos(2), 33);
    settings.setShowOnlyRaw(false);
    EXPECT_FALSE(settings.showOnlyRaw());
    settings.setViewMode(2);
    settings.setOrder(36867);
    EXPECT_EQ(settings.viewMode(), 2);
    EXPECT_EQ(settings.order(), 36867);

    // Present but not a number: 0, not the default.
    {
        XpRegistry* key = testKey(true);
        // The setters take numbers and flags, so texts have to be written to the key directly.
        // ShowOnlyRaw then reads as false although its default is true.
        key->SetString(u"ViewMode", u"wide");
        key->SetString(u"ShowOnlyRaw", u"yes");
        XpRegistry::Close(key);
    }
    EXPECT_EQ(settings.viewMode(), 0);
    EXPECT_FALSE(settings.showOnlyRaw());

    std::vector<int32_t> ids;
    std::vector<int32_t> widths;
    // Ids and widths are two parallel lists here but alternate in the stored list: id, width, id,
    // width.
    settings.setColumns({3, 7, 272}, {100, 80, 60});
    settings.columns(ids, widths);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 7, 272}));
    EXPECT_EQ(widths, (std::vector<int32_t>{100, 80, 60}));
    // An odd list drops its last entry; a single entry gives no columns.
    {
        XpRegistry* key = testKey(true);
        // The pair 3 and " 120px" reads as width 120: the leading space and the trailing letters
        // do not matter. The 7 has no width and is dropped.
        key->SetStringList(u"Column", {u"3", u" 120px", u"7"});
        XpRegistry::Close(key);
    }
    settings.columns(ids, widths);
    EXPECT_EQ(ids, std::vector<int32_t>{3});
    EXPECT_EQ(widths, std::vector<int32_t>{120});
    {
        XpRegistry* key = testKey(true);
        key->SetStringList(u"Column", {u"3"});
        XpRegistry::Close(key);
    }
    settings.columns(ids, widths);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(widths.empty());
    // Widths a header cannot have are read as the default before anything
    // sums them, and a list longer than a header holds is cut.
    {
        XpRegistry* key = testKey(true);
        // Seven pairs probe the limits: 19 and 4001 become the default width, while 20 and 4000
        // are kept, so both ends belong to the accepted range.
        key->SetStringList(u"Column", {u"3", u"2147483647", u"7", u"-5", u"9", u"0", u"11", u"19", u"13", u"20",
                                       u"15", u"4000", u"17", u"4001"});
        XpRegistry::Close(key);
    }
    settings.columns(ids, widths);
    constexpr int32_t d = BbCoreSettings::kDefaultColumnWidth;
    EXPECT_EQ(widths, (std::vector<int32_t>{d, d, d, d, 20, 4000, d}));
    {
        std::vector<XpString> many;
        for (int i = 0; i < 1000; ++i) {
            many.push_back(u"3");
            many.push_back(u"100");
        }
        XpRegistry* key = testKey(true);
        key->SetStringList(u"Column", many);
        XpRegistry::Close(key);
    }
    settings.columns(ids, widths);
    EXPECT_EQ(ids.size(), BbCoreSettings::kMaxColumns);
}

TEST(BbDatabaseAccessorManagerTest, OperationsGoToTheAccessorOfTheScheme)
{
    // Counted by the accessors the manager deletes, the last of them when
    // the manager goes: declared first, it outlives the manager.
    int destroyed = 0;
    BbDatabaseAccessorManager manager;
    EXPECT_EQ(manager.copyItems({u"file:///a.jpg"}, u"file:///b/"), kBbNoAccessor);
    // The manager owns the accessor once it is registered; this pointer is kept just to look at
    // it.
    auto* first = new bbtest::BbFakeAccessor(&destroyed, 11);
    ASSERT_EQ(manager.registerAccessor(u"file", first), XP_OK);
    // Registering hands over ownership even when it is refused: the second accessor is deleted at
    // once, which raises the counter to 1, and the first one stays in place.
    EXPECT_EQ(manager.registerAccessor(u"file", new bbtest::BbFakeAccessor(&destroyed, 22)), kBbSchemeTaken);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager.registerAccessor(u"", new bbtest::BbFakeAccessor(&destroyed)), kBbEmptyArgument);
    // A null accessor is refused too, but there is nothing to delete, so the counter stays at the
    // 2 reached by the empty scheme.
    EXPECT_EQ(manager.registerAccessor(u"x", nullptr), kBbEmptyArgument);
    EXPECT_EQ(destroyed, 2);

    // An empty list is refused before any accessor is touched.
    EXPECT_EQ(manager.copyItems({}, u"file:///b/"), kBbEmptyArgument);
    EXPECT_EQ(manager.moveItems({}, u"file:///b/"), kBbEmptyArgument);
    EXPECT_EQ(manager.deleteItems({}), kBbEmptyArgument);
    EXPECT_EQ(manager.createCommands(BbContentsListPtr(new BbContentsList()), {}), kBbEmptyArgument);
    EXPECT_FALSE(first->isInitialized());

    // Three ways to miss the registered scheme: different case, no scheme at all, and a scheme
    // nobody registered.
    for (const char16_t* unknown : {u"FILE:///a.jpg", u"/a.jpg", u"http://x/a.jpg"}) {
        EXPECT_EQ(manager.setOrientation(unknown, 6), kBbNoAccessor);
        EXPECT_EQ(manager.openFolder(unknown, 0), kBbNoAccessor);
        EXPECT_EQ(manager.copyDevelopmentParameters(unknown), kBbNoAccessor);
        EXPECT_EQ(manager.pasteDevelopmentParameters(unknown), kBbNoAccessor);
        EXPECT_FALSE(manager.canHandle(unknown));
    }
    EXPECT_FALSE(first->isInitialized());

    // The first operation that reaches the accessor also initializes it; the refused calls above
    // left it uninitialized.
    EXPECT_EQ(manager.setOrientation(u"file:///a.jpg", 6), 11);
    EXPECT_TRUE(first->isInitialized());
    EXPECT_EQ(manager.copyItems({u"file:///a.jpg"}, u"file:///b/"), 11);
    EXPECT_TRUE(manager.canHandle(u"file://"));
    // Of the calls so far, one canHandle got through to exists; those with unknown schemes ended
    // in the manager.
    EXPECT_EQ(first->exists_calls, 1);
    EXPECT_EQ(manager.accessorFor(u"file:///x"), first);
}

} // namespace bb_settings_and_manager_test
