/*
 * Starts the framework on a temporary resource folder and checks which string table answers a
 * lookup, how names and error texts fall back, and which registry key results. Each test puts its
 * tables in the folder before the start. Prompts raised by start-up travel through the start
 * record to a collector, which answers them and lets the test wait for them. Tear-down stops the
 * framework while the collector and the folder still exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/XpRegistry.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfNotification.h"
#include "pellora/common/PlFramework.h"
#include "XpTestPaths.h"

namespace pl_framework_test {

using namespace pellora;

namespace {

// The error prompts that start-up hands to the window.
struct Prompts {
    // Guards messages, so the handler may run on another thread than the test's.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> messages;

    // Static, so that it can be passed as a plain function pointer; the object comes back through
    // context. A notification that is not a prompt is neither recorded nor answered, and false is
    // returned.
    static bool take(XpSharedPtr<BfNotification> notification, void* context)
    {
        auto* self = static_cast<Prompts*>(context);
        auto* prompt = dynamic_cast<BfNotificationWithPrompt*>(notification.get());
        if (!prompt)
            return false;
        {
            // The inner scope gives up the lock before the notify, so a woken waiter need not
            // block on it again.
            std::lock_guard<std::mutex> guard(self->lock);
            self->messages.push_back(prompt->getMessage().ToUtf8());
        }
        self->changed.notify_all();
        prompt->setResult(bfPromptOk);
        return true;
    }

    // Returns at once if enough messages are already there, and false when the time budget runs
    // out. More than count also passes, so a test that wants an exact number checks the size
    // itself.
    bool waitForCount(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, xpfixtures::kWaitBudget, [&] { return messages.size() >= count; });
    }
};

// The entries go in unescaped: callers pass well-formed key and value pairs.
std::string plist(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

// A resource folder of the program's own, with the registry in it.
class PlFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { XpRegistry::SetStoreFolder(temp.Path("registry")); }
    void TearDown() override
    {
        // Also runs after a test that has stopped the framework itself, and comes before the
        // registry loses its folder.
        stopFramework();
        XpRegistry::SetStoreFolder(XpString());
    }

    // Throws when the source is missing or the name already exists in the folder.
    void copyShipped(const char* name, const char* from)
    {
        std::filesystem::copy_file(std::filesystem::path(from) / name, temp.Dir() / name);
    }

    // The record points at the fixture's own prompts, which must outlive the running framework.
    BfApplicationStart withPrompts()
    {
        BfApplicationStart start;
        start.notificationHandler = &Prompts::take;
        start.context = &prompts;
        return start;
    }

    xpfixtures::XpTempDir temp;
    Prompts prompts;
};

} // namespace

TEST_F(PlFrameworkTest, LooksTextsUpInPelloraTableFirst)
{
    copyShipped("Strings_PL.xml", PELLORA_TEST_RESOURCES);
    copyShipped("Strings.xml", PELLORA_TEST_FRAMEWORK_RESOURCES);
    copyShipped("LensTable.xml", PELLORA_TEST_FRAMEWORK_RESOURCES);
    ASSERT_NE(startFramework(temp.Root(), withPrompts()), nullptr);
    ASSERT_NE(getBfApplication(), nullptr);

    // In both tables: pellora's; only shared: the shared text; neither: empty.
    EXPECT_EQ(getLocalizedString(u"Strings/ApplicationName"), XpString(u"pellora"));
    EXPECT_EQ(getLocalizedString(u"Strings/ColorSpace/AdobeRGB"), XpString(u"Adobe RGB"));
    EXPECT_TRUE(getLocalizedString(u"Strings/NoSuchKey").IsEmpty());
    EXPECT_TRUE(hasLocalizedString(u"InformationPanel/Second"));
    EXPECT_FALSE(hasLocalizedString(u"Strings/NoSuchKey"));
    EXPECT_EQ(getLocalizedStringInGroup(u"ExifTag/40961", u"65535"), XpString(u"Uncalibrated"));
    EXPECT_EQ(formatLocalizedString(u"StringFormat/SizeTimesSize", int32_t(3), int32_t(2)), XpString(u"3 x 2"));

    EXPECT_EQ(getLensName(255), XpString(u"Vize 80-400mm F4.5-5.6"));
    // 250 gets the fallback text although it begins with 25 just as 256 does, so not every such
    // number is shortened.
    EXPECT_EQ(getLensName(250), XpString(u"Other Lens"));
    EXPECT_EQ(getLensName(256), XpString(u"Vize 28-105mm F3.5-4.5"));   // looked up as 25
    EXPECT_EQ(getLensName(254), XpString(u"Other Lens"));
    EXPECT_TRUE(getColorSpaceName(0).IsEmpty());
    EXPECT_TRUE(getColorSpaceName(5).IsEmpty());
    EXPECT_EQ(getColorSpaceName(1), XpString(u"sRGB"));
    // Settings refused for a .QMT or .QM2 file say why; the other image
    // errors keep the shared texts.
    EXPECT_NE(getLocalizedErrorString(XP_E_FORMAT_UNSUPPORTED).Find(u".QM2"), -1);
    EXPECT_EQ(getLocalizedErrorString(0x8602), XpString(u"The file does not hold a picture of the kind its name says."));

    // pellora's key carries its own version.
    ASSERT_NE(getBfApplication()->getRegistry(), nullptr);
    EXPECT_EQ(getBfApplication()->getRegistry()->GetKeyPath(),
              XpString(u"Software/Vize Corporation/pellora/1.0"));
    XpRegistry* flags = openBfRegistryKeyWritable(u"CheckFlags");
    EXPECT_NE(flags, nullptr);
    XpRegistry::Close(flags);
    stopFramework();
    EXPECT_EQ(getBfApplication(), nullptr);
    EXPECT_TRUE(getLocalizedString(u"Strings/ApplicationName").IsEmpty());
}

TEST_F(PlFrameworkTest, ErrorTextsFromTheSharedTableFirstOnRequest)
{
    temp.Write("Strings_PL.xml",
               plist("<key>Errors</key><dict><key>File</key><dict><key>5</key><string>own missing</string>"
                     "</dict></dict>"));
    temp.Write("Strings.xml",
               plist("<key>Errors</key><dict><key>File</key><dict><key>5</key><string>shared missing</string>"
                     "</dict></dict>"));
    ASSERT_NE(startFramework(temp.Root(), withPrompts()), nullptr);
    // The low byte of 0x8105 is the entry, 5, under Errors/File. Both tables hold it, so only the
    // search order decides the text.
    EXPECT_EQ(getLocalizedErrorString(0x8105), XpString(u"own missing"));
    EXPECT_EQ(getLocalizedErrorStringFromLast(0x8105), XpString(u"shared missing"));
    // No application name: the program file's title names the key.
    const XpString key = getBfApplication()->getRegistry()->GetKeyPath();
    EXPECT_EQ(key.Right(4), XpString(u"/1.0"));
    EXPECT_NE(key.Find(u"Software/Vize Corporation/pellora_tests/"), -1) << key;
}

TEST_F(PlFrameworkTest, MissingOwnTableKeepsTheSharedOneAndSaysWhichFailed)
{
    copyShipped("Strings.xml", PELLORA_TEST_FRAMEWORK_RESOURCES);
    // A table of that name in the working folder is not the program's.
    temp.Write("elsewhere/Strings_PL.xml",
               plist("<key>Strings</key><dict><key>ApplicationName</key><string>elsewhere</string></dict>"));
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(temp.Dir() / "elsewhere");
    BfApplication* started = startFramework(temp.Root(), withPrompts());
    // The working folder belongs to the whole process. It is put back before the assertion, which
    // would leave the function and strand later tests in a temporary folder.
    std::filesystem::current_path(working);
    ASSERT_NE(started, nullptr);
    // "elsewhere" here would mean that the table was read from the working folder.
    EXPECT_EQ(getLocalizedString(u"Strings/ApplicationName"), XpString(u"tessaro"));
    EXPECT_EQ(getLocalizedString(u"Strings/ColorSpace/AdobeRGB"), XpString(u"Adobe RGB"));
    ASSERT_TRUE(prompts.waitForCount(1));
    // Taken only after the wait, which locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(prompts.lock);
    // LensTable.xml is absent too, yet only the string table is expected to raise a prompt.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], "Can't load Strings_PL.xml");
    // Lens names without their table are empty.
    EXPECT_TRUE(getLensName(1).IsEmpty());
}

} // namespace pl_framework_test
