#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestAccessor.h"
#include "fixtures/XpTestLog.h"
#include "browser/BbCommand.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbPixmapKeeper.h"
#include "framework/BfPriorityThreadGroup.h"

namespace bb_command_test {

using namespace browser;
using xpfixtures::Log;
using browsertest::StandInAccessor;

namespace {

// A command that logs its run, or its deletion unrun.
class LoggedCommand final : public BbCommand {
public:
    LoggedCommand(Log& log, int32_t code, std::string name) : BbCommand(code), m_log(log), m_name(std::move(name)) {}
    // An unrun command shows itself here: m_ran is still false, so "left 1" becomes the entry
    // "deleted:left 1", while an executed one adds nothing more.
    ~LoggedCommand() override
    {
        if (!m_ran)
            m_log.add("deleted:" + m_name);
    }
    void execute() override
    {
        m_ran = true;
        m_log.add(m_name);
    }

private:
    // Held by reference, so the log must outlive the command. The tests declare it before the
    // queue or scheduler, which is therefore destroyed first.
    Log& m_log;
    std::string m_name;
    bool m_ran = false;
};

std::unique_ptr<BbCommand> logged(Log& log, int32_t code, const std::string& name)
{
    return std::make_unique<LoggedCommand>(log, code, name);
}

XpSharedPtr<BbContents> record(const char16_t* name)
{
    return XpSharedPtr<BbContents>(new BbContents(name, XpSharedPtr<BbContents>(), name));
}

// Notifications as "kind/subkind/code/record".
class NotificationLog final : public BbContentsObserver {
public:
    // A missing record is written as "-", so a failed enumeration without one reads "1/5/49666/-".
    // The codes come out in decimal: 0x304 appears as 772.
    void notify(const BbContentsNotification& n) override
    {
        const XpSharedPtr<BbContents> contents = n.getContents();
        std::string entry = std::to_string(n.getKind()) + "/" + std::to_string(n.getSubkind()) + "/" +
                            std::to_string(n.getCode()) + "/" + (contents ? contents->getName().ToUtf8() : "-");
        // The two suffixes appear only when there is something to show, so a notification that
        // unexpectedly carries children or a key fails an exact comparison.
        if (n.getContentsVector())
            entry += "/children" + std::to_string(n.getContentsVector()->size());
        if (n.getKey().getPathCount() != 0)
            entry += "/key";
        log.add(entry);
    }
    Log log;
};

} // namespace

TEST(BbCommandQueue, LevelsAndOrder)
{
    Log log;
    BbCommandQueue queue;
    // Of the low 16 bits the upper byte sets the level, and a higher byte means a lower, more
    // urgent level: 0x501 gives 0, 0x304 gives 2, 0x150 gives 4. The extra high bit in 0x10304
    // changes nothing.
    EXPECT_EQ(BbCommand::levelOf(0x150), 4);
    EXPECT_EQ(BbCommand::levelOf(0x501), 0);
    EXPECT_EQ(BbCommand::levelOf(0x10304), 2);
    queue.push(logged(log, 0x150, "low"));
    queue.push(logged(log, 0x301, "a"));
    queue.push(logged(log, 0x301, "b"));
    // A front push overtakes only its own level: it passes "a" and "b" at level 2 but still runs
    // after "level0", which is pushed later.
    queue.pushFront(logged(log, 0x304, "front"));
    queue.push(logged(log, 0x201, "level3"));
    queue.push(logged(log, 0x501, "level0"));
    std::vector<std::string> order;
    // The command is destroyed at the end of each pass, after execute has set m_ran, so no
    // "deleted:" entries get into the order compared below.
    while (std::unique_ptr<BbCommand> command = queue.pop())
        command->execute();
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"level0", "front", "a", "b", "level3", "low"}));

    // reorder keeps the order within both parts.
    for (int32_t code : {0x306, 0x304, 0x301, 0x304})
        queue.push(logged(log, code, std::to_string(code)));
    queue.reorder(0x304);
    // Queued as 0x306, 0x304, 0x301, 0x304. Both 0x304 move ahead, and 0x306 stays before 0x301.
    EXPECT_EQ(queue.codesAt(2), (std::vector<int32_t>{0x304, 0x304, 0x306, 0x301}));
    queue.removeCode(0x304);
    EXPECT_EQ(queue.codesAt(2), (std::vector<int32_t>{0x306, 0x301}));

    // Cleared: a pop answers none although the semaphore was released.
    queue.clearLevel2();
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_FALSE(queue.hasCommands(2));
    // Clearing leaves counts in the semaphore, so whoever locks it must be ready for a pop that
    // returns null.
    EXPECT_EQ(queue.semaphore().TryLock(), XP_OK);
}

TEST(BbCommandQueue, WaitingReadsAreNotQueuedTwice)
{
    StandInAccessor accessor(nullptr, nullptr, XpSharedPtr<BbPixmapKeeper>());
    const XpSharedPtr<BbContents> a = record(u"a");
    const XpSharedPtr<BbContents> b = record(u"b");
    BbCommandQueue queue;
    // Two waiting reads count as the same when kind, record and version agree. A large image of
    // the same record, or version 2 beside version 1, is a separate request. Eight pushes less two
    // dropped leave six.
    queue.push(std::make_unique<BbCommandReadThumbnail>(a, &accessor, false));
    queue.push(std::make_unique<BbCommandReadLargeImage>(a, &accessor, false));
    queue.push(std::make_unique<BbCommandReadThumbnail>(b, &accessor, false));
    queue.push(std::make_unique<BbCommandReadThumbnail>(a, &accessor, false));        // dropped
    queue.push(std::make_unique<BbCommandReadVersionThumbnail>(a, &accessor, false, 1));
    queue.push(std::make_unique<BbCommandReadVersionThumbnail>(a, &accessor, false, 2));
    queue.push(std::make_unique<BbCommandReadVersionThumbnail>(a, &accessor, false, 1));  // dropped
    queue.push(std::make_unique<BbCommandReadThumbnail>(a, &accessor, true));         // forced: kept
    EXPECT_EQ(queue.codesAt(2).size(), 6u);
    // A front push moves the waiting request to the front.
    queue.pushFront(std::make_unique<BbCommandReadThumbnail>(b, &accessor, false));
    ASSERT_EQ(queue.codesAt(2).size(), 6u);
    std::unique_ptr<BbCommand> first = queue.pop();
    // It was third in line before the front push. The size stayed at six, so the request was moved
    // and not added again.
    EXPECT_EQ(first->getContents().get(), b.get());
    // Once taken, the same request may be queued again.
    queue.push(std::make_unique<BbCommandReadThumbnail>(b, &accessor, false));
    EXPECT_EQ(queue.codesAt(2).size(), 6u);

    const XpSharedPtr<BbContentsVector> onlyA(new BbContentsVector{a});
    queue.removeForContents(onlyA, bbCommandReadThumbnail);
    // The thumbnail code also takes the version thumbnails of the record: both plain reads and
    // both version reads of "a" go, leaving its large image (0x306) and the thumbnail of "b"
    // (0x304).
    EXPECT_EQ(queue.codesAt(2), (std::vector<int32_t>{0x306, 0x304}));
    // Code 0 matches any command for the listed records, so the large image goes too and only "b"
    // is left.
    queue.removeForContents(onlyA, 0);
    EXPECT_EQ(queue.codesAt(2), (std::vector<int32_t>{0x304}));
}

TEST(BbCommandScheduler, RunsPausesResumesAndDeletesWhatIsLeft)
{
    Log log;
    BfPriorityThreadGroupManager groups;
    {
        // The inner block ends the scheduler while the log and the groups are still alive, so the
        // deletions it causes can be read afterwards.
        BbCommandScheduler scheduler(&groups);
        // Another kind of window active: the worker gives way but still runs.
        groups.activateGroupsOf(nullptr);
        EXPECT_FALSE(scheduler.isActive());
        scheduler.push(logged(log, 0x301, "inactive"), false);
        ASSERT_TRUE(log.waitFor("inactive"));
        groups.activateGroupsOf(BbCommandScheduler::groupKey());
        EXPECT_TRUE(scheduler.isActive());
        EXPECT_EQ(scheduler.threadCount(), 1u);
        EXPECT_EQ(scheduler.push(nullptr, false), 0xC002);
        EXPECT_EQ(scheduler.push(logged(log, 0x150, "low"), false), XP_OK);
        // The worker may have taken "low" before "first" is pushed, so the two are waited for one
        // by one and their order is not checked.
        scheduler.push(logged(log, 0x301, "first"), false);
        ASSERT_TRUE(log.waitFor("first"));
        ASSERT_TRUE(log.waitFor("low"));

        scheduler.pause(true);
        scheduler.pause(true);   // already paused: returns
        scheduler.push(logged(log, 0x301, "while paused"), false);
        // Surplus counts do no harm.
        scheduler.queue().semaphore().Unlock();
        // There are now more releases than commands, so the worker can wake up to an empty queue
        // and has to go on waiting.
        scheduler.queue().semaphore().Unlock();
        scheduler.resume();
        ASSERT_TRUE(log.waitFor("while paused"));

        // Pausing without a wait is enough here, because both commands are pushed after the pause
        // and the worker takes nothing new while it lasts.
        scheduler.pause(false);
        scheduler.push(logged(log, 0x301, "left 1"), false);
        scheduler.push(logged(log, 0x301, "left 2"), false);
        EXPECT_TRUE(scheduler.isPaused());
    }
    // Both stayed queued and were deleted unrun.
    EXPECT_TRUE(log.waitFor("deleted:left 1"));
    EXPECT_TRUE(log.waitFor("deleted:left 2"));
    // The six are "inactive", "low", "first", "while paused" and the two deletions. A seventh
    // would mean that a left command ran or was logged twice.
    EXPECT_EQ(log.entries().size(), 6u);
}

TEST(BbCommandScheduler, PauseWithWaitReturnsAfterTheRunningCommand)
{
    BbContentsNotificationSender sender;
    NotificationLog results;
    sender.addObserver(&results);
    BbCommandScheduler scheduler(nullptr);
    StandInAccessor accessor(&scheduler, &sender, XpSharedPtr<BbPixmapKeeper>());
    accessor.heldName = u"slow";
    accessor.requestImage(record(u"slow"), bbCommandReadThumbnail, false, false, 0);
    accessor.requestImage(record(u"next"), bbCommandReadThumbnail, false, false, 0);
    // Waits until the worker is inside the held read. Without this the pause could come before the
    // read starts, and nothing would be running to wait for.
    ASSERT_EQ(accessor.holding.Lock(), XP_OK);

    // Paused while the read runs: the worker stops before the next one.
    scheduler.pause(false);
    // The waiting pause needs a thread of its own: this one has to open the gate, and would block
    // for ever if it waited for the read itself.
    std::thread pauser([&] {
        // Returns only once the running read is over.
        scheduler.pause(true);
        EXPECT_EQ(accessor.reads.entries(), (std::vector<std::string>{"thumbnail:slow"}));
    });
    accessor.holdGate.Set(true);
    pauser.join();
    EXPECT_EQ(accessor.reads.entries(), (std::vector<std::string>{"thumbnail:slow"}));
    scheduler.resume();
    ASSERT_TRUE(accessor.reads.waitFor("thumbnail:next"));
    ASSERT_TRUE(results.log.waitFor("2/1/772/next"));
    // The results log is declared after the sender and so destroyed before it. It has to be taken
    // off the list while it still exists.
    sender.removeObserver(&results);
    // Commands hold a pointer to the accessor, which is destroyed before the scheduler, so the
    // worker is stopped first.
    scheduler.stop();
}

TEST(BbCommandScheduler, ResultsOfTheCommands)
{
    BbContentsNotificationSender sender;
    NotificationLog results;
    sender.addObserver(&results);
    BbCommandScheduler scheduler(nullptr);
    const XpSharedPtr<BbPixmapKeeper> keeper(new BbPixmapKeeper(536870912));
    // The width turns up in the read log as "large320", which shows that the size comes from the
    // keeper.
    keeper->setTileSize({320, 240});
    StandInAccessor accessor(&scheduler, &sender, keeper);
    ASSERT_EQ(accessor.open(), XP_OK);
    const XpSharedPtr<BbContents> photo = accessor.makeContents(u"photo");
    accessor.put(photo);

    // Thumbnails: at most 0x3FFF is done, above failed.
    accessor.thumbnailAnswer = 0x3FFF;
    accessor.requestImage(photo, bbCommandReadThumbnail, false, false, 0);
    ASSERT_TRUE(results.log.waitFor("2/1/772/photo"));
    // Each answer is changed only after the previous result has arrived, since the worker reads
    // this field while it runs a command.
    accessor.thumbnailAnswer = 0x4000;
    accessor.requestImage(photo, bbCommandReadThumbnail, false, false, 0);
    ASSERT_TRUE(results.log.waitFor("2/5/772/photo"));
    accessor.thumbnailAnswer = 0;
    accessor.requestImage(photo, bbCommandReadVersionThumbnail, false, false, 2);
    ASSERT_TRUE(results.log.waitFor("2/1/773/photo"));
    EXPECT_TRUE(accessor.reads.waitFor("version2:photo"));
    // Large images at the keeper's tile size; a failure posts nothing.
    accessor.largeAnswer = 0xC30A;
    accessor.requestImage(photo, bbCommandReadLargeImage, false, false, 0);
    // With no notification to wait for, the read log tells when the failing read was made.
    ASSERT_TRUE(accessor.reads.waitFor("large320:photo"));
    accessor.largeAnswer = 0;
    accessor.requestImage(photo, bbCommandReadLargeImage, false, false, 0);
    ASSERT_TRUE(results.log.waitFor("2/1/774/photo"));
    // 775 (0x307) is not a kind of image read, so the request is refused at once and leaves no
    // entry in the results.
    EXPECT_EQ(accessor.requestImage(photo, 775, false, false, 0), 0xC002);

    // Enumerations.
    EXPECT_EQ(accessor.enumerate(BbContentsKey(XpString(u"nowhere")), 0), 0xC202);
    ASSERT_EQ(accessor.enumerate(BbContentsKey(XpString(u"photo")), 0), XP_OK);
    ASSERT_TRUE(results.log.waitFor("1/4/0/photo/key"));
    accessor.contentsAnswer = BB_E_NOTHING_TO_ENUMERATE;
    accessor.enumerate(BbContentsKey(XpString(u"photo")), 0);
    ASSERT_TRUE(results.log.waitFor("1/6/0/photo"));
    // 0xC30A is 49930 in decimal, the form in which it appears in the entry.
    accessor.contentsAnswer = 0xC30A;
    accessor.enumerate(BbContentsKey(XpString(u"photo")), 0);
    ASSERT_TRUE(results.log.waitFor("1/5/49930/photo"));
    // A key that vanished between the request and the run.
    scheduler.push(std::make_unique<BbCommandEnumContents>(BbContentsKey(XpString(u"gone")), 0, &accessor), false);
    ASSERT_TRUE(results.log.waitFor("1/5/49666/-"));
    const std::vector<std::string> entries = results.log.entries();
    // Each enumeration that runs posts 1/2 as it begins and then one result: 4 for done, 6 for
    // nothing to enumerate, 5 for failed. The refused requests and the failed large image are
    // absent.
    const std::vector<std::string> expected = {
        "2/1/772/photo", "2/5/772/photo", "2/1/773/photo", "2/1/774/photo",
        "1/2/0/photo/key", "1/4/0/photo/key", "1/2/0/photo/key", "1/6/0/photo",
        "1/2/0/photo/key", "1/5/49930/photo", "1/2/0/-/key", "1/5/49666/-"};
    EXPECT_EQ(entries, expected);
    sender.removeObserver(&results);
    scheduler.stop();
}

TEST(BbContentsNotificationSender, DeliversInPostingOrderToEveryObserver)
{
    NotificationLog first;
    NotificationLog second;
    {
        BbContentsNotificationSender sender;
        sender.addObserver(&first);
        sender.addObserver(&second);
        // Adding an observer twice is allowed and makes it hear each notification twice, hence six
        // entries for three posts.
        sender.addObserver(&second);
        std::mutex order;
        std::vector<int32_t> posted;
        auto postCode = [&](int32_t code) {
            // Recording the code and posting it happen under one lock, so the list matches the
            // real posting order whichever thread comes first.
            std::lock_guard<std::mutex> guard(order);
            posted.push_back(code);
            sender.post(std::make_unique<BbContentsNotification>(2, 1, XpSharedPtr<BbContents>(), code,
                                                                 BbContentsKey()));
        };
        std::thread other([&] { postCode(1); });
        postCode(2);
        other.join();
        postCode(3);
        ASSERT_TRUE(first.log.waitForCount(3));
        ASSERT_TRUE(second.log.waitForCount(6));
        std::vector<std::string> expected;
        for (int32_t code : posted)
            expected.push_back("2/1/" + std::to_string(code) + "/-");
        EXPECT_EQ(first.log.entries(), expected);
        std::vector<std::string> twice;
        for (const std::string& entry : expected) {
            twice.push_back(entry);
            twice.push_back(entry);
        }
        EXPECT_EQ(second.log.entries(), twice);
        sender.removeObserver(&second);
        sender.removeObserver(&first);
        sender.stop();
        // Stopped: what is posted now is never delivered.
        sender.post(std::make_unique<BbContentsNotification>(2, 1, XpSharedPtr<BbContents>(), 9, BbContentsKey()));
        EXPECT_FALSE(sender.isRunning());
    }
    // Still three after the sender is destroyed, so code 9 was not delivered late either.
    EXPECT_EQ(first.log.entries().size(), 3u);

    // No observers: the notifications are still taken and deleted.
    BbContentsNotificationSender lonely;
    // Watches the record without owning it. Once the block below ends, the notification holds the
    // last reference.
    XpWeakPtr<BbContents> watch;
    {
        const XpSharedPtr<BbContents> carried = record(u"carried");
        watch = carried;
        lonely.post(std::make_unique<BbContentsNotification>(2, 1, carried, 0, BbContentsKey()));
    }
    NotificationLog marker;
    lonely.addObserver(&marker);
    lonely.post(std::make_unique<BbContentsNotification>(2, 1, XpSharedPtr<BbContents>(), 5, BbContentsKey()));
    // The marker may or may not see the first notification, depending on when the sender's thread
    // took it, so the test waits for code 5 and not for a count.
    ASSERT_TRUE(marker.log.waitFor("2/1/5/-"));
    // Delivered in order: the first one is gone, with its record.
    EXPECT_FALSE(watch.lock());
    lonely.removeObserver(&marker);
    lonely.stop();
}

} // namespace bb_command_test
