/*
 * Exercises the flat record table with its ids and iterators, a core's single accessor and its
 * teardown, and the start-up of the application object. The table tests drive the table directly
 * and compare it with plain containers. The core and application tests use small subclasses that
 * write to a Log from their destructors. The log therefore has to outlive the core or application:
 * it is declared outside the inner block whose closing brace starts the teardown, and the core
 * test reads the entries after that block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestAccessor.h"
#include "fixtures/XpTestLog.h"
#include "browser/BbApplication.h"
#include "browser/BbCommand.h"
#include "browser/BbContentsFlat.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbCore.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/XfNotification.h"
#include "framework/BfNotificationManager.h"

namespace bb_core_test {

using namespace browser;
using xpfixtures::Log;
using browsertest::StandInAccessor;

namespace {

// The null parent gives the record a one-part key, so it can be looked up by its path alone. The
// flat table refuses records that have a parent.
XpSharedPtr<BbContents> record(const XpString& path)
{
    return XpSharedPtr<BbContents>(new BbContents(path, XpSharedPtr<BbContents>(), path));
}

// Notes at its deletion how far the core's teardown had come.
class TeardownAccessor final : public StandInAccessor {
public:
    TeardownAccessor(BbCore& core, Log& log) : StandInAccessor(core), m_log(log) {}
    ~TeardownAccessor() override
    {
        // The sender is still asked here, so the core has to delete its accessor before the sender
        // object goes, even though the sender's thread has already stopped.
        m_log.add(std::string("sender ") + (getSender()->isRunning() ? "running" : "stopped"));
        // The worker is gone: a pushed command stays queued.
        m_log.add(std::string("keeper held by ") + std::to_string(getPixmapKeeper().useCount()));
    }

private:
    Log& m_log;
};

// A core whose accessors report their own deletion. It counts the attempts to make one, refused
// attempts included, because the counter goes up first.
class TestCore final : public BbCore {
public:
    TestCore(Log& log) : BbCore(nullptr, 536870912), m_log(log) {}
    XpResult createDatabaseAccessor() override
    {
        ++accessorsMade;
        auto* accessor = new TeardownAccessor(*this, m_log);
        accessor->open();
        const XpResult result = setDatabaseAccessor(accessor);
        // The core takes ownership only together with XP_OK. A refused accessor still belongs to
        // this method, and deleting it here writes its two log lines before the call returns.
        if (result != XP_OK)
            delete accessor;
        return result;
    }
    int accessorsMade = 0;

private:
    Log& m_log;
};

// Reports its fate at deletion rather than in execute(), so a command leaves one entry whether it
// ran or was dropped from the queue.
class LoggedCommand final : public BbCommand {
public:
    LoggedCommand(Log& log, std::string name) : BbCommand(0x301), m_log(log), m_name(std::move(name)) {}
    ~LoggedCommand() override { m_log.add((m_ran ? "ran:" : "deleted:") + m_name); }
    void execute() override { m_ran = true; }

private:
    Log& m_log;
    std::string m_name;
    bool m_ran = false;
};

class TestApplication final : public BbApplication {
public:
    explicit TestApplication(Log& log) : m_log(log) {}
    // The cast holds because createCore() makes nothing but a TestCore. Before initialize() the
    // core is null, and so is the result.
    TestCore* core() const { return static_cast<TestCore*>(getCore()); }

protected:
    std::unique_ptr<BbCore> createCore() override { return std::make_unique<TestCore>(m_log); }

private:
    Log& m_log;
};

class Recorder final : public IBfNotificationObserver {
public:
    explicit Recorder(Log& log) : m_log(log) {}
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        m_log.add("observer:" + std::to_string(notification->getCode()));
        return false;
    }

private:
    Log& m_log;
};

} // namespace

TEST(BbContentsFlat, AddFindRemove)
{
    BbContentsFlat database;
    // Starts out holding a record, so that the null seen after the refused add shows that add()
    // cleared it.
    XpSharedPtr<BbContents> existing = record(u"/x");
    const XpSharedPtr<BbContents> parent(new BbContents(u"folder", XpSharedPtr<BbContents>()));
    const XpSharedPtr<BbContents> nested(new BbContents(u"inner.jpg", parent));
    EXPECT_FALSE(database.add(nested, &existing));
    EXPECT_FALSE(existing);
    EXPECT_EQ(database.count(), 0);
    EXPECT_FALSE(database.add(XpSharedPtr<BbContents>(), &existing));

    const XpSharedPtr<BbContents> first = record(u"/a.jpg");
    const XpSharedPtr<BbContents> second = record(u"/a.jpg");
    // On success the out parameter receives the record just added. For a second object with the
    // same path, add() fails and hands back the record already stored.
    EXPECT_TRUE(database.add(first, &existing));
    EXPECT_EQ(existing.get(), first.get());
    EXPECT_FALSE(database.add(second, &existing));
    EXPECT_EQ(existing.get(), first.get());
    EXPECT_EQ(database.count(), 1);

    XpSharedPtr<BbContents> found;
    EXPECT_TRUE(database.find(BbContentsKey(XpString(u"/a.jpg")), &found));
    EXPECT_EQ(found.get(), first.get());
    EXPECT_FALSE(database.find(BbContentsKey(XpString(u"/b.jpg")), &found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(database.remove(BbContentsKey(XpString(u"/b.jpg"))));
    EXPECT_TRUE(database.remove(BbContentsKey(XpString(u"/a.jpg"))));
    EXPECT_EQ(database.count(), 0);

    // Neither add() nor clear() touches the id counter: it is set to 7, a record comes and goes,
    // and it still reads 7.
    database.setNextId(7);
    database.add(first, nullptr);
    database.clear();
    EXPECT_EQ(database.count(), 0);
    EXPECT_EQ(database.peekNextId(), 7);
}

TEST(BbContentsFlat, Ids)
{
    BbContentsFlat database;
    database.setNextId(5);
    // Noting an id moves the counter one past it, but never back: 9 gives 10, the later 3 leaves
    // it at 10, and 10 is the next id drawn.
    EXPECT_EQ(database.noteId(9), 9);
    EXPECT_EQ(database.peekNextId(), 10);
    database.noteId(3);
    EXPECT_EQ(database.peekNextId(), 10);
    EXPECT_EQ(database.allocateId(), 10);

    // A negative counter numbers every record again first.
    std::vector<XpSharedPtr<BbContents>> records;
    for (const char16_t* path : {u"/1", u"/2", u"/3"}) {
        records.push_back(record(path));
        // All three share the id 100, so the distinct ids expected below can come only from the
        // renumbering.
        records.back()->setId(100);
        database.add(records.back(), nullptr);
    }
    database.setNextId(-1);
    // The three records take 0, 1 and 2, and the caller gets the next free id, 3.
    EXPECT_EQ(database.allocateId(), 3);
    std::set<int32_t> ids;
    for (const auto& contents : records)
        ids.insert(contents->getId());
    EXPECT_EQ(ids, (std::set<int32_t>{0, 1, 2}));

    // Under the table lock.
    database.lock();
    // The renumbering takes the table lock that this thread already holds, so the call returns
    // only if one thread may take that lock twice. The second draw finds a valid counter and
    // simply continues with 4.
    database.setNextId(-1);
    EXPECT_EQ(database.allocateId(), 3);
    EXPECT_EQ(database.allocateId(), 4);
    database.unlock();

    // The last id of the range (a workspace read back may hold it): no id
    // lies above it, so the next one numbers the records again.
    EXPECT_EQ(database.noteId(INT32_MAX), INT32_MAX);
    // INT32_MAX + 1 would overflow, so the counter falls back to -1, the mark for renumbering.
    EXPECT_EQ(database.peekNextId(), -1);
    EXPECT_EQ(database.allocateId(), 3);
    // INT32_MAX itself can still be handed out. The draw after it renumbers the three records to
    // 0, 1 and 2 and returns 3.
    database.setNextId(INT32_MAX);
    EXPECT_EQ(database.allocateId(), INT32_MAX);
    EXPECT_EQ(database.allocateId(), 3);
}

// An accessor adds under the table lock and draws its id inside it, while
// another thread asks for a renumbering: both take the table lock before the
// id lock, so neither can wait on the other for good, and every record ends
// with an id of its own.
TEST(BbContentsFlat, AddingUnderTheTableLockAndRenumberingRunSideBySide)
{
    BbContentsFlat database;
    constexpr int kAdds = 200;
    std::thread adder([&] {
        for (int i = 0; i < kAdds; ++i) {
            const XpSharedPtr<BbContents> added = record(XpString::FromUtf8("/r/" + std::to_string(i)));
            // Drawing the id and adding the record must be one step. If a renumbering came in
            // between, the record would not be in the table yet and would keep an old id, say 40,
            // while the counter restarted below it and could reach 40 again.
            database.lock();
            added->setId(database.allocateId());
            database.add(added, nullptr);
            database.unlock();
        }
    });
    for (int i = 0; i < kAdds; ++i) {
        database.setNextId(-1);
        database.allocateId();
    }
    adder.join();
    database.setNextId(-1);
    // The ids drawn and dropped by the loop above leave gaps. A last renumbering closes them: 200
    // records take 0 to 199, and the next id is 200.
    EXPECT_EQ(database.allocateId(), kAdds);
    EXPECT_EQ(database.count(), kAdds);
}

TEST(BbContentsFlat, IteratorsOverTheFullView)
{
    BbContentsFlat database;
    const BbContentsFlatFullView view(&database);
    {
        const XpSharedPtr<BbDatabaseViewIterator> empty = view.createIterator();
        EXPECT_FALSE(empty->hasNext());
        EXPECT_FALSE(empty->next());
        EXPECT_FALSE(empty->current());
    }
    std::set<std::string> paths{"/p1", "/p2", "/p3", "/p4"};
    for (const std::string& path : paths)
        database.add(record(XpString::FromUtf8(path)), nullptr);
    EXPECT_EQ(view.count(), 4);
    EXPECT_TRUE(view.contains(BbContentsKey(XpString(u"/p2"))));
    EXPECT_TRUE(view.get(BbContentsKey(XpString(u"/p3"))));
    EXPECT_FALSE(view.get(BbContentsKey(XpString(u"/p9"))));

    std::set<std::string> seen;
    // Held from before the iterator is made until after its last use, so that no other thread can
    // change the table during the walk.
    view.lock();
    const XpSharedPtr<BbDatabaseViewIterator> iterator = view.createIterator();
    while (iterator->hasNext()) {
        const XpSharedPtr<BbContents> contents = iterator->next();
        ASSERT_TRUE(contents);
        // current() is the record that next() has just returned, not the one that follows.
        EXPECT_EQ(iterator->current().get(), contents.get());
        EXPECT_EQ(iterator->currentKey(), contents->getLocation());
        // insert() reports false for a path met before, so a record visited twice fails here. The
        // comparison after the loop catches one left out.
        EXPECT_TRUE(seen.insert(contents->getPath().ToUtf8()).second);
    }
    EXPECT_FALSE(iterator->next());
    view.unlock();
    EXPECT_EQ(seen, paths);
}

// Thousands of camera names added and removed in a scrambled order, held
// against a plain list: every stored name is found, every removed one is not
// (removals inside long probe runs must not hide the names behind them), and
// iterators and renumbering go through the records in the order added.
TEST(BbContentsFlat, ManyNamesAddedAndRemovedAgainstAPlainList)
{
    BbContentsFlat database;
    std::vector<XpSharedPtr<BbContents>> stored;   // the plain list, in the order added
    // Five digits keep the names equally long and differing in few characters: 42 gives
    // /photos/IMG_00042.JPG, 21 characters, well inside the buffer.
    auto name = [](int number) {
        char text[48];
        std::snprintf(text, sizeof text, "/photos/IMG_%05d.JPG", number);
        return XpString::FromUtf8(text);
    };
    // A fixed start value makes the removals the same in each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto nextRandom = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        return state >> 8;
    };
    // A round adds 3000 names and removes 1500, which leaves 1500, 3000 and then 4500 records. The
    // list is never empty when the remainder by its size is taken.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const XpSharedPtr<BbContents> added = record(name(round * 3000 + i));
            ASSERT_TRUE(database.add(added, nullptr));
            stored.push_back(added);
        }
        for (int i = 0; i < 1500; ++i) {
            const size_t at = nextRandom() % stored.size();
            ASSERT_TRUE(database.remove(stored[at]->getLocation()));
            // Erasing in place keeps the others in the order added. Moving the last element into
            // the gap would be faster but would spoil the order checks below.
            stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    ASSERT_EQ(database.count(), static_cast<int32_t>(stored.size()));
    std::set<std::string> present;
    for (const auto& contents : stored) {
        XpSharedPtr<BbContents> found;
        ASSERT_TRUE(database.find(contents->getLocation(), &found)) << contents->getPath().ToUtf8();
        EXPECT_EQ(found.get(), contents.get());
        present.insert(contents->getPath().ToUtf8());
    }
    // Goes through all 9000 names ever used, half of them removed by now, with keys built afresh
    // from the path instead of taken from the stored records.
    for (int number = 0; number < 9000; ++number) {
        const XpString path = name(number);
        EXPECT_EQ(database.contains(BbContentsKey(path)), present.count(path.ToUtf8()) == 1) << path.ToUtf8();
    }

    database.lock();
    const XpSharedPtr<BbDatabaseViewIterator> iterator = database.createIterator();
    size_t index = 0;
    while (iterator->hasNext()) {
        ASSERT_LT(index, stored.size());
        EXPECT_EQ(iterator->next().get(), stored[index++].get());
    }
    database.unlock();
    EXPECT_EQ(index, stored.size());

    // Ids follow the order added and have no gaps, so the record at place i of the list gets the
    // id i.
    database.renumber();
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i]->getId(), static_cast<int32_t>(i));

    database.clear();
    EXPECT_EQ(database.count(), 0);
    EXPECT_FALSE(database.contains(stored.front()->getLocation()));
    EXPECT_TRUE(database.add(stored.front(), nullptr));
    EXPECT_EQ(database.count(), 1);
}

TEST(BbCore, OneAccessorAndTheTeardownOrder)
{
    Log log;
    {
        TestCore core(log);
        EXPECT_EQ(core.getDatabaseAccessor(), nullptr);
        EXPECT_EQ(core.createDatabaseAccessor(), XP_OK);
        BbDatabaseAccessor* first = core.getDatabaseAccessor();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getScheduler(), core.getScheduler());
        EXPECT_EQ(first->getSender(), core.getNotificationSender());
        EXPECT_EQ(&core.getScheduler()->queue(), core.getCommandQueue());
        // A second one is refused, not made current; its owner deletes it.
        EXPECT_EQ(core.createDatabaseAccessor(), 0xC302);
        EXPECT_EQ(core.getDatabaseAccessor(), first);
        // The refused one went at once, with the core still running.
        EXPECT_EQ(log.entries(), (std::vector<std::string>{"sender running", "keeper held by 3"}));

        // Commands still queued at the end are deleted unrun.
        core.getScheduler()->pause(true);
        // Pushed while the scheduler is paused, so both commands are still queued when the block
        // ends.
        core.getScheduler()->push(std::make_unique<LoggedCommand>(log, "queued"), false);
        core.getScheduler()->push(std::make_unique<LoggedCommand>(log, "queued too"), false);
        core.addObserver(nullptr);
    }
    const std::vector<std::string> entries = log.entries();
    // Paused, none ran; the accessor went after both threads had stopped and
    // the core had let go of the keeper.
    ASSERT_EQ(entries.size(), 6u);
    // Two of the six entries are those of the refused accessor. The other four, from two commands
    // and the current accessor, are looked up without regard to their order.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "deleted:queued"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "deleted:queued too"), 1);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "sender stopped"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "keeper held by 1"), entries.end());
}

TEST(BbApplication, InitializeMakesTheCoreAndItsAccessorOnce)
{
    // Teardown lines and observed notifications go to separate logs, so that the observed one can
    // be compared as a whole.
    Log log;
    Log observed;
    Recorder later(observed);
    {
        TestApplication application(log);
        EXPECT_EQ(BbApplication::getInstance(), &application);
        EXPECT_EQ(getXfApplication(), &application);
        EXPECT_EQ(application.getCore(), nullptr);
        EXPECT_EQ(application.initialize(), XP_OK);
        ASSERT_NE(application.getCore(), nullptr);
        EXPECT_EQ(application.core()->accessorsMade, 1);
        EXPECT_NE(application.getCore()->getDatabaseAccessor(), nullptr);
        // The second call is refused with the code the core uses for a second accessor, and the
        // count shows that this core was not asked for another one.
        EXPECT_EQ(application.initialize(), 0xC302);
        EXPECT_EQ(application.core()->accessorsMade, 1);

        // The application is the bus's first observer: a notification that
        // does not propagate stops with it.
        getXfNotificationManager()->addObserver(&later);
        // The two notifications differ in their code and in the last argument, which decides
        // whether they pass on to later observers.
        postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal({}, {}, 1, {}, false, false)));
        postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal({}, {}, 2, {}, false, true)));
        // Number 2 was posted last. With delivery in posting order, number 1 would already be in
        // the log if it had got past the application.
        ASSERT_TRUE(observed.waitFor("observer:2"));
        EXPECT_EQ(observed.entries(), (std::vector<std::string>{"observer:2"}));
        // Waits for a call that may still be running, so that nothing reaches the recorder once
        // the application goes.
        getXfNotificationManager()->removeObserverAndWait(&later);
    }
    EXPECT_EQ(BbApplication::getInstance(), nullptr);
    EXPECT_EQ(getXfApplication(), nullptr);
}

} // namespace bb_core_test
