/*
 * Exercises the application object from start-up to shutdown: texts and registry keys, forwarding
 * of notifications, answers to prompts, configuration files, commands and conversions. The fixture
 * gives the registry a temporary store and destroys the application after each test. Window plays
 * the part of the user interface and collects what the application forwards, which may arrive on a
 * dispatcher thread. Tests that post therefore wait for an answer or an arrival within a time
 * budget, while those that call notify directly look at the outcome at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BfTestFiles.h"
#include "base/XpRegistry.h"
#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"
#include "records/ColorConversion.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfConfiguration.h"
#include "framework/BfConvertManager.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfPriorityThreadGroup.h"
#include "XpTestPaths.h"

namespace bf_application_test {

namespace {

// The start-up record with only the resource folder given.
BfApplicationStart startIn(const XpString& folder)
{
    BfApplicationStart start;
    start.resourceFolder = folder;
    return start;
}

// The window side of the tests: records what the application forwards and
// answers whether it took it.
class Window {
public:
    static bool handle(XpSharedPtr<BfNotification> notification, void* context)
    {
        // start puts the window itself into the context, which makes this cast valid.
        Window* window = static_cast<Window*>(context);
        std::unique_lock<std::mutex> lock(window->m_lock);
        window->m_seen.push_back(notification);
        window->m_changed.notify_all();
        if (window->onNotification) {
            // The callback runs without the lock. One test blocks in it on purpose, and seen or
            // waitFor would otherwise hang along with it.
            lock.unlock();
            window->onNotification(notification);
        }
        return window->takes;
    }

    // Waits (at most the tests' wait budget) until n notifications were
    // forwarded.
    std::vector<XpSharedPtr<BfNotification>> waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // When the budget runs out, the wait ends all the same and the list may be shorter than n,
        // so callers have to check it before they use an element.
        m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] { return m_seen.size() >= n; });
        return m_seen;
    }

    std::vector<XpSharedPtr<BfNotification>> seen()
    {
        // The list is copied under the lock, because a dispatcher may append to it at the same
        // time.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }

    BfApplicationStart start(const XpString& resourceFolder)
    {
        BfApplicationStart start;
        start.resourceFolder = resourceFolder;
        start.notificationHandler = &Window::handle;
        start.context = this;
        return start;
    }

    // The answer given to the application. It is atomic because a test may change it while a
    // dispatcher thread is running.
    std::atomic<bool> takes{false};
    // Assigning it takes no lock, so a test must do so while no notification is on its way to the
    // window.
    std::function<void(const XpSharedPtr<BfNotification>&)> onNotification;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<XpSharedPtr<BfNotification>> m_seen;
};

class BfApplicationTest : public ::testing::Test {
protected:
    // A store of its own keeps the keys a test writes away from the user's settings and from the
    // other tests.
    void SetUp() override { XpRegistry::SetStoreFolder(registryFolder.path()); }
    void TearDown() override
    {
        // The application goes first, while the registry store it was started with is still in
        // place.
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    static XpString shippedResources() { return XpString::FromUtf8(BF_TEST_RESOURCE_DIR); }

    BfTestFolder registryFolder;
    BfTestFolder emptyFolder;
    // Outlives the application, which TearDown destroys: a dispatcher may
    // still be inside the window's handler when a test body ends.
    Window window;
};

XpSharedPtr<BfNotification> warning()
{
    return XpSharedPtr<BfNotification>(new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfNotificationGeneric,
                                                                 XpSharedPtr<BfObject>()));
}

// The synchronous flag is passed on, so that tests can cover both kinds.
XpSharedPtr<BfNotification> internal(bool synchronous)
{
    return XpSharedPtr<BfNotification>(new BfNotificationInternal(XpSharedPtr<BfDocument>(), bfNotificationRedraw,
                                                                  XpSharedPtr<BfObject>(), synchronous, false));
}

TEST_F(BfApplicationTest, StartsUpWithTheShippedTables)
{
    BfApplication* app = bfCreateApplication(startIn(shippedResources()));
    ASSERT_EQ(bfApplication(), app);
    EXPECT_EQ(bfApplicationServices(), app);
    EXPECT_EQ(bfNotificationManager(), app->getNotificationManager());
    EXPECT_EQ(bfGetString(u"Strings/ApplicationName"), u"tessaro");
    EXPECT_TRUE(colorConversionTablesReady());

    // Lens ids beyond one byte drop their last decimal digit.
    BfStringsManager lenses;
    // The lens table is loaded a second time on its own, so the expected names come from the
    // shipped file and needn't be repeated here.
    ASSERT_EQ(lenses.load(shippedResources() + u"/LensTable.xml"), XP_OK);
    EXPECT_EQ(bfGetLensName(25), lenses.getString(u"LensTable/25"));
    // 2550 does not fit into a byte and becomes 2550 / 10 = 255. In the same way 7777 becomes 777,
    // which is still too large and ends at the entry Other, while a negative id ends at entry 0.
    EXPECT_EQ(bfGetLensName(2550), lenses.getString(u"LensTable/255"));
    EXPECT_EQ(bfGetLensName(-5), lenses.getString(u"LensTable/0"));
    EXPECT_EQ(bfGetLensName(7777), lenses.getString(u"LensTable/Other"));
    // Guards against both lookups ending at the same fallback text, which the comparisons above
    // would not notice.
    EXPECT_NE(bfGetLensName(25), bfGetLensName(2550));

    // Spaces 1 to 4 have names; 0 and 5 test the values just outside the range.
    for (int32_t space = 1; space <= 4; ++space)
        EXPECT_FALSE(bfGetColorSpaceName(space).IsEmpty()) << space;
    EXPECT_TRUE(bfGetColorSpaceName(0).IsEmpty());
    EXPECT_TRUE(bfGetColorSpaceName(5).IsEmpty());

    EXPECT_EQ(bfGetErrorString(0x8105), u"The file cannot be found.");
    EXPECT_EQ(bfGetErrorString(0x8402), u"There is not enough memory.");
    EXPECT_EQ(bfGetGroupString(u"Strings/ColorSpace", u"sRGB"), u"sRGB");
    EXPECT_TRUE(BfApplication::isSupportedPlatform());

    bfDestroyApplication();
    // Once the application is gone, the global functions must still be callable and answer with
    // null or an empty text.
    EXPECT_EQ(bfApplication(), nullptr);
    EXPECT_EQ(bfApplicationServices(), nullptr);
    EXPECT_TRUE(bfGetLensName(25).IsEmpty());
    EXPECT_TRUE(bfFormatString(u"Strings/ApplicationName").IsEmpty());
}

TEST_F(BfApplicationTest, OpensTheApplicationsRegistryKey)
{
    BfApplication* app = bfCreateApplication(startIn(shippedResources()));
    ASSERT_NE(app->getRegistry(), nullptr);
    EXPECT_EQ(app->getRegistry()->GetKeyPath(), u"Software/Vize Corporation/tessaro/2.0");

    XpRegistry* writable = bfOpenRegistryKey(u"Windows");
    ASSERT_NE(writable, nullptr);
    // The value is written and the key closed before it is opened again, so the read below goes
    // through the store and not through the same key object.
    EXPECT_EQ(writable->SetInt(u"Left", 10), XP_OK);
    XpRegistry::Close(writable);
    XpRegistry* readOnly = bfOpenRegistryKeyReadOnly(u"Windows");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(readOnly->GetInt(u"Left", 0), 10);
    // Only the failure matters here, so no particular error code is demanded.
    EXPECT_NE(readOnly->SetInt(u"Left", 11), XP_OK);
    XpRegistry::Close(readOnly);

    // Without a string table the key is named after the program file.
    bfCreateApplication(startIn(emptyFolder.path()));
    // The second create has replaced the application, so it is fetched anew instead of through the
    // earlier pointer.
    ASSERT_NE(bfApplication()->getRegistry(), nullptr);
    EXPECT_EQ(bfApplication()->getRegistry()->GetKeyPath(), u"Software/Vize Corporation/framework_tests/2.0");

    bfDestroyApplication();
    EXPECT_EQ(bfOpenRegistryKey(u"Windows"), nullptr);
}

TEST_F(BfApplicationTest, SettingsFolderIsNamedAfterTheApplication)
{
    BfTestFolder settings;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. After that, saved
    // only tells whether the variable was set at all.
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", settings.path().ToUtf8().c_str(), 1);

    bfCreateApplication(startIn(shippedResources()));
    EXPECT_EQ(bfApplicationName(), u"tessaro");
    const XpString folder = settings.file("Vize Corporation/tessaro/2.0");
    EXPECT_EQ(getSettingsFolderPath(false), folder);
    // With false the path is only worked out and nothing appears on disk; the call with true then
    // creates the folder under the same path.
    EXPECT_FALSE(std::filesystem::exists(folder.ToUtf8()));
    EXPECT_EQ(getSettingsFolderPath(true), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder.ToUtf8()));
    // A given version replaces the last part of the path, here 1.0 instead of 2.0.
    EXPECT_EQ(getSettingsFolderPath(false, u"1.0"), settings.file("Vize Corporation/tessaro/1.0"));

    // Without a string table: the program file's name.
    bfCreateApplication(startIn(emptyFolder.path()));
    EXPECT_EQ(getSettingsFolderPath(false), settings.file("Vize Corporation/framework_tests/2.0"));
    // The application is destroyed while the variable still points to the test's folder.
    bfDestroyApplication();

    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(BfApplicationTest, MissingStringTableIsReportedToTheWindow)
{
    bfCreateApplication(window.start(emptyFolder.path()));
    const auto seen = window.waitFor(1);
    // Stops the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(seen.empty());
    const XpSharedPtr<BfNotification>& first = seen.front();
    // The type has to be certain before the cast below, which checks nothing at run time.
    ASSERT_EQ(first->getType(), bfNotificationTypeError);
    EXPECT_EQ(first->getCode(), bfNotificationGeneric);
    EXPECT_FALSE(first->getDocument());
    auto* prompt = static_cast<BfNotificationWithPrompt*>(first.get());
    EXPECT_EQ(prompt->getMessage(), u"Can't load Strings.xml");
    EXPECT_TRUE(prompt->getCaption().IsEmpty());
    // The window did not take it: it is answered, not left pending.
    ASSERT_EQ(first->waitForResult(xpfixtures::kWaitBudgetSeconds), XP_OK);
    EXPECT_EQ(first->getResult(), bfPromptCancel);

    // The missing table is no reason to stop: the application runs on and its texts are empty.
    EXPECT_TRUE(bfGetString(u"Strings/ApplicationName").IsEmpty());
    EXPECT_TRUE(bfGetLensName(25).IsEmpty());
}

TEST_F(BfApplicationTest, ForwardsWhatNoViewHandled)
{
    window.takes = true;
    BfApplication* app = bfCreateApplication(window.start(shippedResources()));

    // An unhandled warning is forwarded, then marked handled.
    const XpSharedPtr<BfNotification> unhandled = warning();
    // notify has done its forwarding by the time it returns, so this test needs no waiting before
    // it reads the window's list.
    EXPECT_TRUE(app->notify(unhandled));
    EXPECT_TRUE(unhandled->isHandled());
    // One a view handled is not.
    const XpSharedPtr<BfNotification> handled = warning();
    handled->setHandled(true);
    app->notify(handled);
    // An internal one always is, even when handled.
    const XpSharedPtr<BfNotification> internalHandled = internal(false);
    internalHandled->setHandled(true);
    app->notify(internalHandled);
    // A cancelled one is neither forwarded nor marked handled.
    const XpSharedPtr<BfNotification> cancelled = warning();
    cancelled->cancel();
    EXPECT_FALSE(app->notify(cancelled));
    EXPECT_FALSE(cancelled->isHandled());

    const auto seen = window.seen();
    // Of the four notifications, the handled warning and the cancelled one must be absent, and the
    // other two must keep their order.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].get(), unhandled.get());
    EXPECT_EQ(seen[1].get(), internalHandled.get());
    // The window took the forwarded prompt and answers it itself.
    EXPECT_FALSE(unhandled->isAnswered());
    // Prompts that will never be shown are answered with Cancel.
    EXPECT_TRUE(cancelled->isAnswered());
    EXPECT_EQ(cancelled->getResult(), bfPromptCancel);
    // A view has handled this one, so its answer is left to that view.
    EXPECT_FALSE(handled->isAnswered());
}

TEST_F(BfApplicationTest, PromptsNobodyShowsDoNotKeepTheirPosterWaiting)
{
    // The window takes nothing.
    bfCreateApplication(window.start(shippedResources()));
    // Covers a warning and a synchronous internal notification. If the application left one
    // unanswered, waitForResult would run into its time limit.
    for (const XpSharedPtr<BfNotification>& prompt : {warning(), internal(true)}) {
        bfPostNotification(prompt);
        ASSERT_EQ(prompt->waitForResult(xpfixtures::kWaitBudgetSeconds), XP_OK);
        EXPECT_EQ(prompt->getResult(), bfPromptCancel);
    }

    // Nor does a prompt that the window answered itself get overwritten.
    window.takes = true;
    window.onNotification = [](const XpSharedPtr<BfNotification>& n) { n->setResult(bfPromptYes); };
    const XpSharedPtr<BfNotification> answered = warning();
    bfPostNotification(answered);
    ASSERT_EQ(answered->waitForResult(xpfixtures::kWaitBudgetSeconds), XP_OK);
    EXPECT_EQ(answered->getResult(), bfPromptYes);
}

TEST_F(BfApplicationTest, ShutdownAnswersQueuedPromptsAndKeepsTextsForTheDispatchers)
{
    window.takes = true;
    std::mutex gate;
    // Released on every way out, so that a failed check cannot leave the
    // dispatcher blocked at shutdown.
    std::unique_lock<std::mutex> gateLock(gate);
    std::atomic<bool> blocked{false};
    XpString textDuringShutdown;
    window.onNotification = [&](const XpSharedPtr<BfNotification>&) {
        // Only the first notification goes on to the gate; later ones return at once and can't
        // block a dispatcher a second time.
        if (blocked.exchange(true))
            return;
        // The first prompt holds the dispatcher until the test lets it go,
        // then reads a text while the application is being destroyed.
        gate.lock();
        gate.unlock();
        textDuringShutdown = bfGetString(u"Strings/ApplicationName");
    };
    bfCreateApplication(window.start(shippedResources()));

    const XpSharedPtr<BfNotification> shown = warning();
    const XpSharedPtr<BfNotification> queued = warning();
    bfPostNotification(shown);
    // The second prompt may be posted only when the dispatcher is known to be inside the handler;
    // before that, it might not be left in the queue.
    ASSERT_TRUE(xpfixtures::Eventually([&] { return blocked.load(); }));
    bfPostNotification(queued);

    // Destruction needs a thread of its own: it waits for the dispatcher, which stays blocked
    // until this thread opens the gate further down. Called directly, it would never return.
    std::thread destroyer([] { bfDestroyApplication(); });
    // The queued prompt is answered before the dispatcher is joined.
    EXPECT_EQ(queued->waitForResult(xpfixtures::kWaitBudgetSeconds), XP_OK);
    EXPECT_EQ(queued->getResult(), bfPromptCancel);
    gateLock.unlock();
    destroyer.join();
    // Read after the join, so the dispatcher has finished writing the text. The expected name
    // shows that the string table was still there during shutdown.
    EXPECT_EQ(textDuringShutdown, u"tessaro");
    EXPECT_EQ(bfApplication(), nullptr);
    // After shutdown a prompt is answered at once.
    const XpSharedPtr<BfNotification> late = warning();
    bfPostNotification(late);
    EXPECT_TRUE(late->isAnswered());
}

TEST_F(BfApplicationTest, ConfigurationFileRoundTrip)
{
    BfTestFolder folder;
    BfApplication* app = bfCreateApplication(startIn(shippedResources()));
    app->getConfiguration()->setActivePaletteAlpha(55);
    const XpString path = folder.file("config.xml");
    ASSERT_EQ(app->saveConfiguration(path), XP_OK);

    app = bfCreateApplication(startIn(shippedResources()));
    // A new application starts with 100, so the 55 read afterwards can only come from the file.
    EXPECT_EQ(app->getConfiguration()->getActivePaletteAlpha(), 100);
    ASSERT_EQ(app->loadConfiguration(path), XP_OK);
    EXPECT_EQ(app->getConfiguration()->getActivePaletteAlpha(), 55);

    // 60 differs from the 100 of a fresh start and from the 55 in the file, so a failed load that
    // changed the value in either way would show up.
    app->getConfiguration()->setActivePaletteAlpha(60);
    EXPECT_NE(app->loadConfiguration(folder.file("missing.xml")), XP_OK);
    // This file exists and can be read but holds only a foreign entry, which is a different
    // failure from the missing file above.
    EXPECT_EQ(app->loadConfiguration(folder.write("other.xml", bfPlist(bfEntry("Other", "x")))), XP_E_FAIL);
    EXPECT_EQ(app->getConfiguration()->getActivePaletteAlpha(), 60);
}

// Counts its executions, so a test can tell whether a command was run; redo and undo succeed
// without leaving a trace.
class CountingCommand final : public BfCommand {
public:
    explicit CountingCommand(XpSharedPtr<BfDocument> document) : BfCommand(std::move(document)) {}
    int32_t getId() const override { return 10005; }
    XpResult redo() override { return XP_OK; }
    XpResult undo() override { return XP_OK; }
    XpResult execute() override
    {
        ++executed;
        return XP_OK;
    }
    // Merging is refused, so a command is not absorbed by another one.
    XpResult merge(XpSharedPtr<BfCommand>) override { return XP_E_FAIL; }
    int executed = 0;
};

TEST_F(BfApplicationTest, ExecutesCommandsThroughTheirDocument)
{
    bfCreateApplication(startIn(shippedResources()));
    XpSharedPtr<BfDocument> document(new BfDocument(1));
    XpSharedPtr<CountingCommand> command(new CountingCommand(document));
    bfExecuteCommand(command);
    EXPECT_EQ(command->executed, 1);
    // The command must also have been entered into the document's history, not merely executed.
    EXPECT_EQ(document->commandHistory().undoCount(), 1);
    // The history holds the command, which was itself created with the document. Emptying it keeps
    // the two from holding each other alive.
    document->commandHistory().clear();

    // Neither an empty pointer nor a command without a document may be executed or cause a crash.
    bfExecuteCommand(XpSharedPtr<BfCommand>());
    XpSharedPtr<CountingCommand> orphan(new CountingCommand(XpSharedPtr<BfDocument>()));
    bfExecuteCommand(orphan);
    EXPECT_EQ(orphan->executed, 0);
}

} // namespace

TEST_F(BfApplicationTest, RunsConversionsAndKeepsTheDocumentList)
{
    // The empty folder is enough, because the managers do not depend on the string table.
    BfApplication* app = bfCreateApplication(startIn(emptyFolder.path()));
    ASSERT_TRUE(app->getConvertManager() && app->getDocumentManager());
    EXPECT_EQ(bfConvertManager(), app->getConvertManager());
    EXPECT_EQ(bfDocumentManager(), app->getDocumentManager());

    // The image windows' activation raises the convert workers, any other
    // window's lowers them.
    BfPriorityThreadGroupManager* groups = app->getThreadGroupManager();
    // The null key stands for a window that owns no group. Lowering comes first, so the following
    // check proves a real change.
    groups->activateGroupsOf(nullptr);
    EXPECT_FALSE(app->getConvertManager()->isActive());
    groups->activateGroupsOf(BfConvertManager::groupKey());
    EXPECT_TRUE(app->getConvertManager()->isActive());

    // A switch of the engine develops the open RAW documents again.
    const XpSharedPtr<BfDocument> raw = app->getDocumentManager()->createDocument(1, true);
    app->getDocumentManager()->createDocument(2, true);
    // Plain pointers suffice for the comparison, since raw keeps its document alive to the end of
    // the test.
    std::vector<BfDocument*> developed;
    app->getDocumentManager()->setRedevelopHandler(
        [&developed](const XpSharedPtr<BfDocument>& document) { developed.push_back(document.get()); });
    // The setting is inverted rather than set to a fixed value, so that it changes whatever it was
    // before.
    app->getConfiguration()->setUseMemoryCache(!app->getConfiguration()->getUseMemoryCache());
    // Comparing the whole list also proves that the document was developed once and the second one
    // not at all.
    EXPECT_EQ(developed, std::vector<BfDocument*>{raw.get()});

    bfDestroyApplication();
    EXPECT_EQ(bfConvertManager(), nullptr);
    EXPECT_EQ(bfDocumentManager(), nullptr);
}

} // namespace bf_application_test
