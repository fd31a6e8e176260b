/*
 * Exercises the notification bus, the views on it, string tables and registry helpers through one
 * application object per test. Constructing that object is enough for the free functions (posting,
 * string lookup, registry opening) to work, so it comes before any of them. Notifications are
 * posted and then seen either through a log shared by observers and handler callbacks, or through
 * the result the poster waits for. Order checks first wait for the last expected log entry and
 * only then compare the whole log. Registry tests redirect the store to a temporary folder before
 * the application exists and switch it back after it is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/XpTestLog.h"
#include "fixtures/XpTempDir.h"
#include "base/XpRegistry.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"
#include "browser/XfView.h"
#include "framework/BfNotificationManager.h"

namespace xf_instance_test {

using namespace browser;
using xpfixtures::Log;

namespace {

// A prompt of no kind (style 1).
class PlainPrompt final : public XfNotificationWithPrompt {
public:
    // The last argument, 0, gives no kind bits; the style test still expects 0x0001 from a fresh
    // prompt.
    PlainPrompt() : XfNotificationWithPrompt({}, {}, 0, {}, 0) {}
    int32_t getType() const override { return bfNotificationTypeInformation; }
};

// Returns false for everything, so observers registered after it still hear a propagating
// notification. It holds the log by reference and the bus gets its raw address, so it has to leave
// the bus before it is destroyed.
class Recorder final : public IBfNotificationObserver {
public:
    Recorder(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        m_log.add(m_name + ":" + std::to_string(notification->getCode()));
        return false;
    }

private:
    Log& m_log;
    std::string m_name;
};

// Handed to setHandlers by address as the untyped context of recordInPlug; it does not own the
// log.
struct PlugRecord {
    Log* log;
    std::string name;
};

// The cast is valid only because each setHandlers call that installs this function passes a
// PlugRecord. Returning false means "not taken", which is what lets notification 101 and prompt
// 102 travel on to A and B.
bool recordInPlug(XpSharedPtr<BfNotification> notification, void* context)
{
    auto* record = static_cast<PlugRecord*>(context);
    record->log->add(record->name + ":" + std::to_string(notification->getCode()));
    return false;
}

// Builds a notification without a source that cannot be waited for (the fifth argument is false).
// With propagate false it ends at the application; with a null subject it concerns every attached
// view.
XpSharedPtr<BfNotification> internal(int32_t code, bool propagate, XpSharedPtr<XfObject> subject = {})
{
    return XpSharedPtr<BfNotification>(
        new XfNotificationInternal(std::move(subject), {}, code, {}, false, propagate));
}

// A string table in the framework's property-list form.
std::string table(const std::string& entries)
{
    // Entries go in as raw XML without escaping, so keys and texts must not contain characters
    // such as & or <.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

std::string entry(const std::string& key, const std::string& text)
{
    return "<key>" + key + "</key><string>" + text + "</string>";
}

// Takes the output of entry or of another group, so groups nest: "Errors" around "File" around "5"
// is how the error texts are laid out.
std::string group(const std::string& key, const std::string& entries)
{
    return "<key>" + key + "</key><dict>" + entries + "</dict>";
}

} // namespace

TEST(XfNotification, StyleFlagsKeepTheKindBits)
{
    XfNotificationError error({}, {}, 0, {});
    error.setStyleFlags(0x0004);
    // Setting 0x0004 replaces the low bits but leaves the error's 0x3000 in place: 0x3000 | 0x0004
    // = 0x3004.
    EXPECT_EQ(error.getStyleFlags(), 0x3004u);
    PlainPrompt plain;
    EXPECT_EQ(plain.getStyleFlags(), 0x0001u);
    plain.setStyleFlags(0x2004);
    // The reverse case: the 0x2000 in 0x2004 is dropped, so a caller cannot turn a plain prompt
    // into a warning through its style.
    EXPECT_EQ(plain.getStyleFlags(), 0x0004u);
    XfNotificationWarning warning({}, {}, 0, {});
    EXPECT_EQ(warning.getStyleFlags(), 0x2001u);
}

TEST(XfNotification, CarriesSubjectAndSourceThroughTheFrameworkType)
{
    const auto subject = xpMakeShared<XfData<int32_t>>(7);
    int anchor = 0;
    const auto source = xpMakeShared<XfPointer>(&anchor);
    const XpSharedPtr<BfNotification> notification(new XfNotificationInternal(subject, source, 6, {}, false, true));
    const XfNotification* part = XfNotification::of(notification);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getSubject().get(), subject.get());
    EXPECT_EQ(part->getSource()->get(), &anchor);
    EXPECT_EQ(notification->getCode(), 6);
    EXPECT_TRUE(notification->isPropagating());
    // A null notification is valid input here and yields a null subject.
    EXPECT_EQ(xfSubjectOf(XpSharedPtr<BfNotification>()).get(), nullptr);
}

TEST(XfApplication, DeliversInRegistrationOrderWithTheApplicationFirst)
{
    Log log;
    XfApplication application;
    ASSERT_EQ(getXfApplication(), &application);
    PlugRecord appRecord{&log, "App"};
    application.setHandlers(&recordInPlug, nullptr, &appRecord);
    Recorder a(log, "A"), b(log, "B");
    BfNotificationManager* bus = getXfNotificationManager();
    bus->addObserver(&a);
    bus->addObserver(&b);

    // Not propagating: the application marks it handled and it stops there.
    postXfNotification(internal(100, false));
    // Propagating: everyone, in registration order.
    postXfNotification(internal(101, true));
    // B is registered last, so once B:101 is logged the entries before it are complete and the
    // exact comparison below is meaningful. A wrongly forwarded 100 would show up there as A:100
    // or B:100.
    ASSERT_TRUE(log.waitFor("B:101"));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"App:100", "App:101", "A:101", "B:101"}));

    // A prompt reaches every observer, and nobody took it: Cancel.
    const XpSharedPtr<BfNotification> prompt(new XfNotificationWarning({}, {}, 102, {}));
    postXfNotification(prompt);
    ASSERT_TRUE(log.waitFor("B:102"));
    EXPECT_TRUE(log.waitFor("A:102"));
    EXPECT_TRUE(log.waitFor("App:102"));
    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);
    EXPECT_EQ(prompt->getResult(), bfPromptCancel);

    // The recorders are declared after the application and so destroyed before it; they must be
    // off the bus by then.
    bus->removeObserverAndWait(&a);
    bus->removeObserverAndWait(&b);
}

TEST(XfApplication, PromptNobodyTakesIsAnsweredWithCancel)
{
    XfApplication application;
    // No handlers are set and no other observer is registered, so Cancel can come only from the
    // framework itself.
    const XpSharedPtr<BfNotification> prompt(new XfNotificationError({}, {}, 0, {}));
    postXfNotification(prompt);
    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);
    EXPECT_EQ(prompt->getResult(), bfPromptCancel);
}

TEST(XfView, PassesOnNotificationsAboutItsSubjectOrNone)
{
    Log log;
    XfApplication application;
    const auto subject1 = xpMakeShared<XfData<int32_t>>(1);
    const auto subject2 = xpMakeShared<XfData<int32_t>>(2);
    XfView view1(getXfNotificationManager());
    XfView view2(getXfNotificationManager());
    view1.setSubject(subject1);
    view2.setSubject(subject2);
    PlugRecord record1{&log, "V1"}, record2{&log, "V2"};
    view1.setHandlers(&recordInPlug, nullptr, &record1);
    view2.setHandlers(&recordInPlug, nullptr, &record2);
    // Not attached yet: made, but not on the bus, so the window hears nothing.
    XfView unattached(getXfNotificationManager());
    PlugRecord record3{&log, "V3"};
    unattached.setHandlers(&recordInPlug, nullptr, &record3);
    view1.attach();
    view2.attach();
    view2.attach(); // a second call does not register it twice

    // Code 6 has no subject and reaches both views; 7 and 8 each reach only the view holding the
    // same subject object.
    postXfNotification(internal(6, true));
    postXfNotification(internal(7, true, subject1));
    postXfNotification(internal(8, true, subject2));
    ASSERT_TRUE(log.waitFor("V2:8"));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"V1:6", "V2:6", "V1:7", "V2:8"}));

    // Detached: the window hears nothing more.
    view1.detach();
    postXfNotification(internal(9, true));
    ASSERT_TRUE(log.waitFor("V2:9"));
    // Four earlier entries plus V2:9 make five; a V1:9 from the detached view would make six.
    EXPECT_EQ(log.entries().size(), 5u);
}

TEST(XfNotification, WaitingForTheAnswer)
{
    const XpSharedPtr<BfNotification> waitable(new XfNotificationInternal({}, {}, 3, {}, true, false));
    // The answer may arrive before or after the wait below starts; both orders must give 42.
    std::thread answerer([&] { waitable->setResult(42); });
    // EXPECT rather than ASSERT, because an early return would destroy the thread unjoined and
    // terminate the program.
    EXPECT_EQ(waitable->waitForResult(-1), XP_OK);
    EXPECT_EQ(waitable->getResult(), 42);
    answerer.join();

    const XpSharedPtr<BfNotification> plain = internal(3, true);
    // A notification not made for waiting returns this code at once instead of blocking for an
    // answer that cannot come.
    EXPECT_EQ(plain->waitForResult(-1), 0x8100);
}

// The application is the bus's first observer: a prompt its window does not
// take waits for the observers after it, and only what none of them answered
// gets Cancel.
TEST(XfApplication, ALaterObserversAnswerReachesThePoster)
{
    class Answerer final : public IBfNotificationObserver {
    public:
        bool notify(XpSharedPtr<BfNotification> notification) override
        {
            if (notification->getCode() == 7)
                notification->setResult(bfPromptYes);
            // Code 8 gets true as well but no result, so the Cancel expected for it depends on the
            // missing answer, not on this return value.
            return true;
        }
    };
    XfApplication application;
    Answerer answerer;
    application.getNotificationManager()->addObserver(&answerer);
    for (const bool warning : {true, false}) {
        // The cast gives both branches of the conditional a common type; the two notification
        // classes do not convert to each other. Both kinds are posted to show that a prompt and a
        // waitable, propagating notification carry the answer back alike.
        const XpSharedPtr<BfNotification> answered(
            warning ? static_cast<BfNotification*>(new XfNotificationWarning({}, {}, 7, {}))
                    : new XfNotificationInternal({}, {}, 7, {}, true, true));
        postXfNotification(answered);
        EXPECT_EQ(answered->waitForResult(-1), XP_OK);
        EXPECT_EQ(answered->getResult(), bfPromptYes) << warning;
    }
    // Untaken and unanswered: Cancel, after the last observer.
    const XpSharedPtr<BfNotification> untaken(new XfNotificationWarning({}, {}, 8, {}));
    postXfNotification(untaken);
    EXPECT_EQ(untaken->waitForResult(-1), XP_OK);
    EXPECT_EQ(untaken->getResult(), bfPromptCancel);
    application.getNotificationManager()->removeObserverAndWait(&answerer);
}

// A key handed out stays usable while the application opens another.
TEST(XfApplication, RegistryKeyHandedOutOutlivesReopening)
{
    xpfixtures::XpTempDir temp;
    // The store folder is static, shared by the whole process. The inner block ends the
    // application's life before the folder is changed back.
    XpRegistry::SetStoreFolder(temp.Root());
    {
        XfApplication application;
        ASSERT_EQ(application.openRegistry(u"Software/Vize Corporation", u"Browser"), XP_OK);
        // Shared ownership keeps this key alive after the application has replaced it with a newly
        // opened one.
        const std::shared_ptr<const XpRegistry> held = application.getRegistryKey();
        ASSERT_TRUE(held);
        std::atomic<bool> stop{false};
        std::thread reopening([&] {
            while (!stop)
                application.openRegistry(u"Software/Vize Corporation", u"Browser");
        });
        // Opens a subkey of the application's current key 200 times while the other thread keeps
        // replacing that key, so the helper must cope with the swap happening in the middle of a
        // call.
        for (int i = 0; i < 200; ++i) {
            XpRegistry* sub = openXfRegistryKeyWritable(u"CheckFlags");
            XpRegistry::Close(sub);
        }
        stop = true;
        reopening.join();
        EXPECT_EQ(held->GetKeyPath(), XpString(u"Software/Vize Corporation/Browser"));
    }
    XpRegistry::SetStoreFolder(XpString());
}

TEST(XfApplication, LooksTextsUpOverTheTablesInOrder)
{
    xpfixtures::XpTempDir temp;
    // "Only" appears in both tables with different texts, which shows which table a lookup
    // prefers.
    temp.Write("first.xml", table(entry("Only", "first") + group("Errors", group("File", entry("5", "first missing")))));
    temp.Write("second.xml",
               table(entry("Only", "second") + entry("Shared", "from second") + entry("Fmt", "%d files") +
                     group("Grouping", entry("A", "Group A") + entry("Other", "Some group")) +
                     group("LensTable", entry("255", "L255") + entry("25", "L25") + entry("-2", "Lminus2")) +
                     group("Errors", group("Generic", entry("Other", "generic error")))));
    XfApplication application;
    EXPECT_EQ(application.loadStrings({temp.Path("first.xml"), temp.Path("second.xml")}), XP_OK);
    EXPECT_EQ(application.getStringsManagers().size(), 2u);

    // The first table that has the key wins, so "Only" comes from the first and "Shared" falls
    // through to the second.
    EXPECT_EQ(getBrowserString(u"Only"), XpString(u"first"));
    EXPECT_EQ(getBrowserString(u"Shared"), XpString(u"from second"));
    EXPECT_TRUE(getBrowserString(u"Nowhere").IsEmpty());
    EXPECT_EQ(getBrowserStringInGroup(u"Grouping", u"A"), XpString(u"Group A"));
    // The group has no "Z", so its "Other" entry answers.
    EXPECT_EQ(getBrowserStringInGroup(u"Grouping", u"Z"), XpString(u"Some group"));
    EXPECT_EQ(formatBrowserString(u"Fmt", int32_t(3)), XpString(u"3 files"));
    // 0x8105 finds entry 5 of the group "File", while 0x8001 has no entry of its own and gets
    // "Other" of "Generic".
    EXPECT_EQ(getBrowserErrorString(0x8105), XpString(u"first missing"));
    EXPECT_EQ(getBrowserErrorString(0x8001), XpString(u"generic error"));
    EXPECT_EQ(getBrowserLensName(255), XpString(u"L255"));
    // 256 has no entry and gets the one for 256 / 10 = 25 in integer division; likewise -20 gets
    // -2. 255 is listed itself and keeps its own name.
    EXPECT_EQ(getBrowserLensName(256), XpString(u"L25"));
    EXPECT_EQ(getBrowserLensName(-20), XpString(u"Lminus2"));
    // The main table is the last one read; the first table is the first.
    EXPECT_EQ(application.getStringsManager()->getString(u"Only"), XpString(u"second"));
    EXPECT_EQ(application.getFirstStringsManager()->getString(u"Only"), XpString(u"first"));
}

TEST(XfApplication, MissingTableKeepsTheOthers)
{
    xpfixtures::XpTempDir temp;
    temp.Write("first.xml", table(entry("Only", "first")));
    XfApplication application;
    EXPECT_EQ(getBrowserString(u"Only"), XpString());
    const XpResult result = application.loadStrings({temp.Path("first.xml"), temp.Path("missing.xml")});
    EXPECT_NE(result, XP_OK);
    // The failure reported is the one the missing table gives when loaded alone, not a general
    // code.
    EXPECT_EQ(result, XfStringsManager().load(temp.Path("missing.xml")));
    EXPECT_EQ(getBrowserString(u"Only"), XpString(u"first"));
    // Loading an empty list succeeds and drops the earlier tables; the first manager can still be
    // called and returns empty texts.
    EXPECT_EQ(application.loadStrings({}), XP_OK);
    EXPECT_TRUE(getBrowserString(u"Only").IsEmpty());
    EXPECT_TRUE(application.getFirstStringsManager()->getString(u"Only").IsEmpty());
}

TEST(XfApplication, RegistryHelpers)
{
    xpfixtures::XpTempDir temp;
    XpRegistry::SetStoreFolder(temp.Root());
    {
        XfApplication application;
        // No key open: null and false, outputs unchanged.
        EXPECT_EQ(openXfRegistryKeyWritable(u"CheckFlags"), nullptr);
        EXPECT_EQ(openXfRegistryKeyReadOnly(u"CheckFlags"), nullptr);
        // The outputs start at recognisable values so that a failed read that wrote a default
        // would be noticed.
        int32_t number = 5;
        bool flag = true;
        XpString text = u"kept";
        std::vector<XpString> list{u"x"};
        EXPECT_FALSE(readXfRegistryInt(nullptr, u"A", &number));
        EXPECT_FALSE(readXfRegistryBool(nullptr, u"A", &flag));
        EXPECT_FALSE(readXfRegistryString(nullptr, u"A", &text));
        EXPECT_FALSE(readXfRegistryStringList(nullptr, u"A", &list));
        EXPECT_EQ(number, 5);
        EXPECT_TRUE(flag);
        EXPECT_EQ(text, XpString(u"kept"));
        EXPECT_EQ(list.size(), 1u);

        XfNotificationWarning prompt({}, {}, 0, {});
        EXPECT_FALSE(prompt.isSuppressed());
        prompt.setSuppressKey(u"AskAgain");
        prompt.setSuppressed(true);   // no key: nothing stored
        EXPECT_FALSE(prompt.isSuppressed());

        ASSERT_EQ(application.openRegistry(u"Software/Vize Corporation", u"Browser"), XP_OK);
        // With a key open, this stores the flag under "CheckFlags", which is why the read-only
        // open below finds that subkey and its "AskAgain" value.
        prompt.setSuppressed(true);
        EXPECT_TRUE(prompt.isSuppressed());
        // Without a suppress key a prompt is never suppressed, even though another prompt's flag
        // is now stored.
        XfNotificationWarning unnamed({}, {}, 0, {});
        EXPECT_FALSE(unnamed.isSuppressed());

        XpRegistry* flags = openXfRegistryKeyReadOnly(u"CheckFlags");
        ASSERT_NE(flags, nullptr);
        EXPECT_TRUE(readXfRegistryBool(flags, u"AskAgain", &flag));
        EXPECT_FALSE(readXfRegistryInt(flags, u"Missing", &number));
        EXPECT_EQ(number, 5);
        XpRegistry::Close(flags);

        // A version published under the local machine is joined on.
        XpRegistry* machine = XpRegistry::Open(u"Software/Vize Corporation/Browser", XP_REGISTRY_LOCAL_MACHINE,
                                               XP_REGISTRY_READ_WRITE);
        ASSERT_NE(machine, nullptr);
        machine->SetString(u"CurrentVersion", u"1.0");
        XpRegistry::Close(machine);
        // The path is taken relative to the vendor folder given to openRegistry. With true as
        // second argument the published "1.0" is appended, giving a path that ends in Browser/1.0.
        XpRegistry* versioned = openXfRegistryPathWritable(u"Browser", true);
        ASSERT_NE(versioned, nullptr);
        EXPECT_EQ(versioned->GetKeyPath(), XpString(u"Software/Vize Corporation/Browser/1.0"));
        XpRegistry::Close(versioned);
    }
    XpRegistry::SetStoreFolder(XpString());
}

} // namespace xf_instance_test
