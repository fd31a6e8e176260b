/*
 * Checks a registry of keys and typed values that is kept in one XML file per root. The fixture
 * points the registry's static store folder at a temporary folder before a test opens its first
 * key, and resets it afterwards. Keys are opened through a helper that returns an owning pointer,
 * null when the open failed. The tests write through one key object and read back through the same
 * object, another one, or the file itself, since key objects share the store and not private
 * copies of the values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/XpIniElement.h"
#include "base/XpRegistry.h"
#include "fixtures/XpTempDir.h"

namespace xp_registry_test {

namespace {

namespace fs = std::filesystem;

// Lets unique_ptr give a key back through XpRegistry::Close. unique_ptr does not call its deleter
// for null, so a failed open needs no special case.
struct KeyCloser {
    void operator()(XpRegistry* key) const { XpRegistry::Close(key); }
};
using Key = std::unique_ptr<XpRegistry, KeyCloser>;

constexpr const char16_t* kAppKey = u"Software/Vize Corporation/tessaro/2.0";

// The store folder is static state shared by all key objects, so tests using this fixture must not
// run at the same time within one process.
class XpRegistryTest : public xpfixtures::XpTempDirTest {
protected:
    void SetUp() override { XpRegistry::SetStoreFolder(Root()); }
    void TearDown() override { XpRegistry::SetStoreFolder(XpString()); }

    // Takes the access before the root, the reverse of XpRegistry::Open, so that the root can
    // default to the current user. Mind the order when calling either one.
    static Key Open(const char16_t* path, int32_t access, int32_t root = XP_REGISTRY_CURRENT_USER)
    {
        return Key(XpRegistry::Open(path, root, access));
    }

    // The default name is the file behind XP_REGISTRY_CURRENT_USER; the local machine root uses
    // LocalMachine.xml.
    std::string StoreFile(const char* name = "CurrentUser.xml") const { return Native(name); }
};

} // namespace

TEST_F(XpRegistryTest, WriteAccessCreatesMissingKeys)
{
    EXPECT_EQ(Open(kAppKey, XP_REGISTRY_READ), nullptr);
    EXPECT_FALSE(fs::exists(StoreFile()));  // reading creates nothing

    XpRegistry key;
    // Access 0 does not include writing, so a missing key is an error here and is not created.
    EXPECT_EQ(key.OpenKey(kAppKey, XP_REGISTRY_CURRENT_USER, 0), XP_E_FAIL);
    EXPECT_FALSE(key.IsOpen());
    ASSERT_EQ(key.OpenKey(kAppKey, XP_REGISTRY_CURRENT_USER, XP_REGISTRY_WRITE), XP_OK);
    EXPECT_TRUE(key.IsOpen());
    EXPECT_EQ(key.GetKeyPath(), kAppKey);
    EXPECT_EQ(key.GetAccess(), XP_REGISTRY_WRITE);
    EXPECT_EQ(key.GetRoot(), XP_REGISTRY_CURRENT_USER);
    EXPECT_EQ(key.CloseKey(), XP_OK);
    // Closing is not repeatable: the second call has no open key and reports failure.
    EXPECT_EQ(key.CloseKey(), XP_E_FAIL);

    // Every level exists now, under either separator and any case.
    Key software = Open(u"Software", XP_REGISTRY_READ);
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->EnumSubKeys(), std::vector<XpString>{u"Vize Corporation"});
    // Covers backslashes, other letter case and a trailing separator; the next line adds a leading
    // and a doubled one. Empty path parts are skipped.
    EXPECT_NE(Open(u"software\\VIZE corporation\\tessaro\\2.0\\", XP_REGISTRY_READ), nullptr);
    EXPECT_NE(Open(u"/Software//Vize Corporation/tessaro", XP_REGISTRY_READ), nullptr);
}

TEST_F(XpRegistryTest, ValuesKeepTheirTypes)
{
    Key key = Open(kAppKey, XP_REGISTRY_READ_WRITE);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->SetInt(u"Count", -5), XP_OK);
    ASSERT_EQ(key->SetBool(u"Flag", true), XP_OK);
    ASSERT_EQ(key->SetString(u"Path", u"/home/user/Bilder \u00FC"), XP_OK);
    ASSERT_EQ(key->SetString(u"Empty", u""), XP_OK);
    const uint8_t blob[] = {1, 2, 3, 0, 255};
    ASSERT_EQ(key->SetBinary(u"Blob", blob, sizeof blob), XP_OK);
    ASSERT_EQ(key->SetBinary(u"NoBytes", nullptr, 0), XP_OK);

    EXPECT_EQ(key->GetInt(u"Count", 0), -5);
    EXPECT_EQ(key->GetInt(u"count", 0), -5);  // names ignore case
    EXPECT_TRUE(key->GetBool(u"Flag", false));
    // A flag is readable as a number, true as 1, although a text is not.
    EXPECT_EQ(key->GetInt(u"Flag", 0), 1);
    EXPECT_EQ(key->GetString(u"Path", u""), u"/home/user/Bilder \u00FC");

    // Another type, or nothing at all, gives the default.
    EXPECT_EQ(key->GetInt(u"Path", 17), 17);
    EXPECT_TRUE(key->GetBool(u"Path", true));
    EXPECT_EQ(key->GetString(u"Count", u"dflt"), u"dflt");
    EXPECT_EQ(key->GetInt(u"Missing", 3), 3);

    uint8_t buffer[8] = {};
    // The size goes both ways: the buffer's capacity on entry, the length of the value on return.
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(key->GetBinary(u"Blob", buffer, &size));
    EXPECT_EQ(size, sizeof blob);
    EXPECT_EQ(std::memcmp(buffer, blob, sizeof blob), 0);
    size = 2;
    // Five bytes do not fit into two. The call fails and leaves the size at 2, so the needed
    // length has to be asked for with a null buffer, as below.
    EXPECT_FALSE(key->GetBinary(u"Blob", buffer, &size));  // does not fit
    EXPECT_EQ(size, 2u);
    size = 0;
    EXPECT_TRUE(key->GetBinary(u"Blob", nullptr, &size));  // size only
    EXPECT_EQ(size, sizeof blob);
    EXPECT_FALSE(key->GetBinary(u"Path", buffer, &size));

    EXPECT_TRUE(key->HasValue(u"Empty"));  // a text holds its terminator
    // An empty blob was stored successfully and is listed by EnumValues below, yet HasValue
    // answers false. HasValue therefore tells whether there is data, not whether the name exists.
    EXPECT_FALSE(key->HasValue(u"NoBytes"));
    EXPECT_FALSE(key->HasValue(u"Missing"));
    EXPECT_EQ(key->SetInt(u"", 1), XP_E_FAIL);

    // A value name is one name; a '/' in it is kept as '\'.
    ASSERT_EQ(key->SetInt(u"a/b", 1), XP_OK);
    EXPECT_EQ(key->GetInt(u"a\\b", 0), 1);
    EXPECT_TRUE(key->EnumSubKeys().empty());

    // Replacing a value may change its type and keeps its first spelling.
    ASSERT_EQ(key->SetString(u"COUNT", u"text"), XP_OK);
    // The value is a text now, so the number read is the default.
    EXPECT_EQ(key->GetInt(u"Count", 0), 0);
    // Names come back sorted by character code, not in the order of writing: capitals sort before
    // small letters, which puts a\b last. Count keeps its first spelling although it was replaced
    // as COUNT.
    const std::vector<XpString> names = {u"Blob", u"Count", u"Empty", u"Flag", u"NoBytes", u"Path", u"a\\b"};
    EXPECT_EQ(key->EnumValues(), names);
}

TEST_F(XpRegistryTest, ChangesReachEveryObjectAndTheDisk)
{
    Key writer = Open(kAppKey, XP_REGISTRY_READ_WRITE);
    Key reader = Open(kAppKey, XP_REGISTRY_READ);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(writer->SetInt(u"Level", 3), XP_OK);
    // The reader was opened before the write and sees the new value without being opened again.
    EXPECT_EQ(reader->GetInt(u"Level", 0), 3);

    // The store is a property list; a change made by another program is
    // seen at the next call.
    XpIniDict file;
    ASSERT_EQ(file.Load(XpString::FromUtf8(StoreFile()).GetString()), XP_OK);
    // In the file, a key holds its subkeys under Keys and its values under Values, so the path
    // names Keys before each level and Values before the last name.
    XpIniElement* level = file.Find(u"Keys/Software/Keys/Vize Corporation/Keys/tessaro/Keys/2.0/Values/Level");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->SetInt64(4), XP_OK);
    ASSERT_EQ(file.Save(XpString::FromUtf8(StoreFile()).GetString()), XP_OK);
    EXPECT_EQ(reader->GetInt(u"Level", 0), 4);

    // The other root is another file.
    EXPECT_EQ(Open(kAppKey, XP_REGISTRY_READ, XP_REGISTRY_LOCAL_MACHINE), nullptr);
    Key machine = Open(u"SOFTWARE/Vize Corporation", XP_REGISTRY_READ_WRITE, XP_REGISTRY_LOCAL_MACHINE);
    ASSERT_NE(machine, nullptr);
    ASSERT_EQ(machine->SetString(u"InstalledLocation", u"/opt/vize"), XP_OK);
    EXPECT_TRUE(fs::exists(StoreFile("LocalMachine.xml")));
    Key user = Open(u"Software/Vize Corporation", XP_REGISTRY_READ);
    ASSERT_NE(user, nullptr);
    // Both roots now hold a key of this path; the value written under the machine root must not
    // show through here.
    EXPECT_FALSE(user->HasValue(u"InstalledLocation"));
}

TEST_F(XpRegistryTest, ReadOnlyKeysRefuseChanges)
{
    // The temporary key is closed at the end of this statement, but the key it created stays in
    // the store for the read-only open below.
    ASSERT_NE(Open(kAppKey, XP_REGISTRY_READ_WRITE), nullptr);
    Key key = Open(kAppKey, XP_REGISTRY_READ);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->SetInt(u"v", 1), XP_E_FAIL);
    EXPECT_EQ(key->SetStringList(u"l", {u"a"}), XP_E_FAIL);
    EXPECT_FALSE(key->HasValue(u"v"));

    XpRegistry closed;
    EXPECT_EQ(closed.SetInt(u"v", 1), XP_E_FAIL);
    EXPECT_EQ(closed.GetInt(u"v", 8), 8);
    EXPECT_TRUE(closed.EnumValues().empty());
}

TEST_F(XpRegistryTest, StringListsAreCountedNumberedValues)
{
    Key key = Open(kAppKey, XP_REGISTRY_READ_WRITE);
    ASSERT_NE(key, nullptr);
    const std::vector<XpString> three = {u"first", u"second", u"third"};
    ASSERT_EQ(key->SetStringList(u"Recent", three), XP_OK);
    // Entries are numbered from 0: three texts become Recent0 to Recent2, with RecentCount holding
    // 3.
    EXPECT_EQ(key->GetInt(u"RecentCount", 0), 3);
    EXPECT_EQ(key->GetString(u"Recent2", u""), u"third");
    EXPECT_EQ(key->GetStringList(u"Recent", {}), three);

    // Without the count the defaults come back unchanged.
    const std::vector<XpString> defaults = {u"d0", u"d1", u"d2", u"d3"};
    // The path's last part is the value name and everything before it is the key.
    ASSERT_EQ(XpRegistry::DeleteValue(XpString(kAppKey) + u"/RecentCount", XP_REGISTRY_CURRENT_USER), XP_OK);
    EXPECT_EQ(key->GetStringList(u"Recent", defaults), defaults);

    // A missing entry takes the default of its index, or the empty text.
    ASSERT_EQ(key->SetInt(u"RecentCount", 3), XP_OK);
    ASSERT_EQ(XpRegistry::DeleteValue(XpString(kAppKey) + u"/Recent1", XP_REGISTRY_CURRENT_USER), XP_OK);
    // The count of 3 sets the length, so d1 fills the gap at index 1 and d3 is not used.
    EXPECT_EQ(key->GetStringList(u"Recent", defaults), (std::vector<XpString>{u"first", u"d1", u"third"}));
    EXPECT_EQ(key->GetStringList(u"Recent", {}), (std::vector<XpString>{u"first", u"", u"third"}));

    // A shorter list leaves the entries beyond its count in place.
    ASSERT_EQ(key->SetStringList(u"Recent", {u"only"}), XP_OK);
    EXPECT_EQ(key->GetStringList(u"Recent", {}), std::vector<XpString>{u"only"});
    EXPECT_EQ(key->GetString(u"Recent2", u""), u"third");

    // Counts that are no number, negative, or absurd.
    ASSERT_EQ(key->SetString(u"TextCount", u"3"), XP_OK);
    // A count that exists but is not a number gives an empty list, unlike a missing count, which
    // gives the defaults.
    EXPECT_TRUE(key->GetStringList(u"Text", defaults).empty());
    ASSERT_EQ(key->SetInt(u"NegativeCount", -4), XP_OK);
    EXPECT_TRUE(key->GetStringList(u"Negative", defaults).empty());
    ASSERT_EQ(key->SetInt(u"HugeCount", INT32_MAX), XP_OK);
    // The length is capped at kMaxListLength, so a damaged count cannot demand some two billion
    // entries. No entry is stored, so the list consists of empty texts.
    EXPECT_EQ(key->GetStringList(u"Huge", {}).size(), static_cast<std::size_t>(XpRegistry::kMaxListLength));
}

TEST_F(XpRegistryTest, SubKeysInheritTheParentsAccess)
{
    ASSERT_NE(Open(u"Software/App/Sub", XP_REGISTRY_READ_WRITE), nullptr);
    Key parent = Open(u"Software/App", XP_REGISTRY_READ);
    ASSERT_NE(parent, nullptr);

    // Access 0 means the parent's access here, which makes the subkey read-only.
    Key sub(XpRegistry::OpenSubKey(parent.get(), u"Sub", 0));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetAccess(), XP_REGISTRY_READ);
    EXPECT_EQ(sub->GetKeyPath(), u"Software/App/Sub");
    EXPECT_EQ(sub->SetInt(u"v", 1), XP_E_FAIL);

    EXPECT_EQ(XpRegistry::OpenSubKey(parent.get(), u"Other", 0), nullptr);  // read-only: not created
    // An access given explicitly replaces the inherited one, so a subkey can be created and
    // written under a parent opened for reading.
    Key other(XpRegistry::OpenSubKey(parent.get(), u"Other", XP_REGISTRY_READ_WRITE));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->SetInt(u"v", 1), XP_OK);

    XpRegistry closed;
    EXPECT_EQ(XpRegistry::OpenSubKey(&closed, u"Sub", 0), nullptr);
    EXPECT_EQ(XpRegistry::OpenSubKey(nullptr, u"Sub", 0), nullptr);
}

TEST_F(XpRegistryTest, DeletionTakesEitherSeparator)
{
    Key deep = Open(u"Software/App/A/B", XP_REGISTRY_READ_WRITE);
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->SetInt(u"v", 1), XP_OK);
    Key app = Open(u"Software/App", XP_REGISTRY_READ_WRITE);
    ASSERT_EQ(app->SetInt(u"keep", 2), XP_OK);

    EXPECT_EQ(XpRegistry::DeleteValue(u"Software\\App\\keep", XP_REGISTRY_CURRENT_USER), XP_OK);
    EXPECT_FALSE(app->HasValue(u"keep"));
    EXPECT_EQ(XpRegistry::DeleteValue(u"Software/App/keep", XP_REGISTRY_CURRENT_USER), XP_E_FAIL);
    // Without a separator there is no key part, so the call fails.
    EXPECT_EQ(XpRegistry::DeleteValue(u"keep", XP_REGISTRY_CURRENT_USER), XP_E_FAIL);

    // Deleting a key takes its subkeys along: B goes with A.
    EXPECT_EQ(XpRegistry::DeleteKey(u"Software/App/A", XP_REGISTRY_CURRENT_USER), XP_OK);
    EXPECT_EQ(Open(u"Software/App/A/B", XP_REGISTRY_READ), nullptr);
    EXPECT_TRUE(app->EnumSubKeys().empty());
    EXPECT_EQ(XpRegistry::DeleteKey(u"Software\\App\\A", XP_REGISTRY_CURRENT_USER), XP_E_FAIL);
    EXPECT_EQ(XpRegistry::DeleteKey(u"", XP_REGISTRY_CURRENT_USER), XP_E_FAIL);

    // An object still open on a deleted key reads defaults and cannot write.
    EXPECT_EQ(deep->GetInt(u"v", 9), 9);
    EXPECT_EQ(deep->SetInt(u"v", 1), XP_E_FAIL);
    // The refused write must not have brought the deleted key back.
    EXPECT_EQ(Open(u"Software/App/A", XP_REGISTRY_READ), nullptr);
}

TEST_F(XpRegistryTest, EnumerationEndsAtAnOverlongName)
{
    Key key = Open(kAppKey, XP_REGISTRY_READ_WRITE);
    ASSERT_NE(key, nullptr);
    // Sorts between a and c, so the listing stops before c is reached. The overlong value can
    // still be read by name; 256 characters are too long to list, and the 255 of the subkey below
    // are not.
    const XpString longName = XpString(std::u16string(256, u'b'));
    ASSERT_EQ(key->SetInt(u"a", 1), XP_OK);
    ASSERT_EQ(key->SetInt(longName, 2), XP_OK);
    ASSERT_EQ(key->SetInt(u"c", 3), XP_OK);
    EXPECT_EQ(key->EnumValues(), std::vector<XpString>{u"a"});
    EXPECT_EQ(key->GetInt(longName, 0), 2);

    ASSERT_NE(Open((XpString(kAppKey) + u"/" + XpString(std::u16string(255, u'k'))).GetString(),
                   XP_REGISTRY_READ_WRITE),
              nullptr);
    EXPECT_EQ(key->EnumSubKeys().size(), 1u);
}

TEST_F(XpRegistryTest, AnUnreadableStoreIsSetAsideOnTheNextChange)
{
    Write("CurrentUser.xml", "<garbage");
    // A read-only open of a damaged store finds no key, just as with a missing store.
    EXPECT_EQ(Open(kAppKey, XP_REGISTRY_READ), nullptr);
    Key key = Open(kAppKey, XP_REGISTRY_READ_WRITE);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->SetInt(u"v", 1), XP_OK);
    EXPECT_TRUE(fs::exists(StoreFile("CurrentUser.xml.damaged")));
    EXPECT_EQ(key->GetInt(u"v", 0), 1);
}

TEST_F(XpRegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread opens its own key object, so the writers meet in the shared store. A failed
        // ASSERT leaves just this lambda, and the threads are still joined.
        threads.emplace_back([t] {
            Key key(XpRegistry::Open(kAppKey, XP_REGISTRY_CURRENT_USER, XP_REGISTRY_READ_WRITE));
            ASSERT_NE(key, nullptr);
            for (int i = 0; i < kValues; ++i) {
                XpString name;
                name.Format(u"t%dv%d", t, i);
                EXPECT_EQ(key->SetInt(name, i), XP_OK);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Key key = Open(kAppKey, XP_REGISTRY_READ);
    ASSERT_NE(key, nullptr);
    // Names run from t0v0 to t3v7, 32 in all. A writer saving an outdated state over another's
    // change would leave fewer.
    EXPECT_EQ(key->EnumValues().size(), static_cast<std::size_t>(kThreads * kValues));
}

} // namespace xp_registry_test
