/*
 * Exercises a periodic watchdog thread, a volume watcher built on it and a converter between file
 * paths and stored paths that begin with a volume key. The base class is driven through a subclass
 * that counts rounds under a mutex, so the tests can wait for a given round instead of sleeping
 * and hoping. The volume tests install a fake mount table first, then change it and look at what
 * the callbacks recorded or how a path converts. Some of them call the poll or the volume
 * notifications directly on the test's own thread; others start the worker and wait for its
 * effects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "XpFakeMountTable.h"
#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "base/XpWatchDog.h"
#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"

namespace xp_watch_dog_test {

namespace {

using namespace std::chrono_literals;

// Counts the rounds of its worker.
class CountingWatchDog : public XpAbstractWatchDog {
public:
    explicit CountingWatchDog(int32_t interval) : XpAbstractWatchDog(false) { SetInterval(interval); }
    // Stops the worker while the mutex and condition variable that Run() uses still exist. Once
    // this body ends the members are destroyed, and a worker still in its loop would touch them.
    ~CountingWatchDog() override { Stop(); }

    std::atomic<int> rounds{0};
    std::atomic<XpResult> stopFromWorker{XP_OK};
    // A plain bool that the worker reads without a lock, so it has to be set before Start().
    bool stopItself = false;

    using XpAbstractWatchDog::Reset;

    // Waits (the tests' wait budget at most) until the worker has done n
    // rounds.
    bool WaitForRounds(int n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate is checked first, so a count already reached returns at once. False means
        // the budget ran out before round n.
        return m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] { return rounds.load() >= n; });
    }
    // When the worker's first round came.
    std::chrono::steady_clock::time_point FirstRound()
    {
        // Holds the clock's epoch until a round has come, so wait for round 1 before asking.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_firstRound;
    }

protected:
    XpResult Run() override
    {
        // Runs before the loop, so the result is stored by the time round 1 is counted. A test
        // that has seen WaitForRounds(1) succeed can read it.
        if (stopItself)
            stopFromWorker = Stop();
        // True means an interval has passed and a round is due; false ends the worker, which is
        // how a stop in the middle of an interval adds no round.
        while (WaitInterval()) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (rounds == 0)
                m_firstRound = std::chrono::steady_clock::now();
            // Counted under m_lock although it is atomic: otherwise the change could fall between
            // a waiter's check and its sleep, and the notification would be lost.
            ++rounds;
            m_changed.notify_all();
        }
        return 7;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_firstRound;
};

// Records what a volume watchdog tells.
class RecordingCallback : public IXpVolumeWatchDogCallback {
public:
    void OnVolumeArrived(const XpString& root) override { Record("+" + root.ToUtf8()); }
    void OnVolumeRemoved(const XpString& root) override { Record("-" + root.ToUtf8()); }

    std::vector<std::string> Events()
    {
        // Answers a copy made under the lock, so a test can compare it while the worker goes on
        // recording.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    bool WaitForEvents(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // n is the total since construction, not the number of new events: after one event has
        // been seen, the next wait asks for 2.
        return m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] { return m_events.size() >= n; });
    }

private:
    void Record(std::string event)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

using Events = std::vector<std::string>;

class XpVolumeWatchDogTest : public ::testing::Test {
protected:
    XpSharedPtr<XpFakeMountTable> m_table{new XpFakeMountTable};
    // Has to stay below m_table, from which it is initialised. Members are destroyed in reverse
    // order, so it also goes before this object's hold on the table does.
    XpScopedMountTable m_installed{m_table};
};

} // namespace

// --- XpAbstractWatchDog ---------------------------------------------------------

TEST(XpWatchDogTest, StopEndsTheWaitAtOnceWithoutARound)
{
    // An hour's interval: no round can come while the test goes on.
    CountingWatchDog watchDog(3600 * 1000);
    EXPECT_EQ(watchDog.GetInterval(), 3600 * 1000);
    EXPECT_EQ(watchDog.Stop(), XP_E_FILE_STATE);
    EXPECT_EQ(watchDog.Start(), XP_OK);
    EXPECT_EQ(watchDog.Start(), XP_E_FILE_STATE);
    EXPECT_TRUE(watchDog.IsRunning());
    // Gives the worker time to get into its wait, so that Stop() has to break off a wait under
    // way.
    xpSleep(50);
    EXPECT_EQ(watchDog.Stop(), XP_OK);
    EXPECT_EQ(watchDog.rounds.load(), 0);
    EXPECT_FALSE(watchDog.IsRunning());
    EXPECT_EQ(watchDog.Stop(), XP_E_FILE_STATE);

    // Started again after a stop.
    watchDog.SetInterval(1);
    EXPECT_EQ(watchDog.Start(), XP_OK);
    // The count is not cleared by a restart; it is still 0 here, so 3 means three rounds of the
    // second run.
    EXPECT_TRUE(watchDog.WaitForRounds(3));
    EXPECT_EQ(watchDog.Stop(), XP_OK);
}

TEST(XpWatchDogTest, IntervalsBelowOneSecondAreWaited)
{
    // A 900 ms interval waits 900 ms: the first round comes no sooner (and
    // as much later as a busy machine makes it).
    CountingWatchDog watchDog(900);
    // Taken before Start(), so a slow thread start can only lengthen the measured gap. An interval
    // cut to whole seconds would become 900 / 1000 = 0 and fail the check below.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(watchDog.Start(), XP_OK);
    ASSERT_TRUE(watchDog.WaitForRounds(1));
    EXPECT_GE(watchDog.FirstRound() - started, 900ms);
    EXPECT_EQ(watchDog.Stop(), XP_OK);
}

TEST(XpWatchDogTest, WorkerCannotStopItselfAndResetWaitsForTheStop)
{
    CountingWatchDog watchDog(1);
    watchDog.stopItself = true;
    ASSERT_EQ(watchDog.Start(), XP_OK);
    EXPECT_TRUE(watchDog.WaitForRounds(1));
    EXPECT_EQ(watchDog.stopFromWorker.load(), XP_E_SELF_JOIN);
    // Refused while the worker runs, and the interval of 1 is left alone; after the stop the same
    // call restores the default.
    EXPECT_EQ(watchDog.Reset(), XP_E_FILE_STATE);
    EXPECT_EQ(watchDog.GetInterval(), 1);
    EXPECT_EQ(watchDog.Stop(), XP_OK);
    EXPECT_EQ(watchDog.Reset(), XP_OK);
    EXPECT_EQ(watchDog.GetInterval(), XpAbstractWatchDog::kDefaultInterval);
}

// --- XpVolumeWatchDog ------------------------------------------------------------

TEST_F(XpVolumeWatchDogTest, PollTellsEveryCallbackOfEachChange)
{
    m_table->Set({XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 1), XpFakeMountTable::Make("/run", XP_DRIVE_RAMDISK, 0)});
    XpVolumeWatchDog watchDog(false);
    EXPECT_EQ(watchDog.GetInterval(), XpVolumeWatchDog::kVolumeInterval);
    RecordingCallback first, second;
    EXPECT_EQ(watchDog.AddCallback(nullptr), XP_E_FILE_ARG);
    EXPECT_EQ(watchDog.AddCallback(&first), XP_OK);
    EXPECT_EQ(watchDog.AddCallback(&second), XP_OK);
    // Adding the same callback again makes a second registration, so the poll below tells it "+/"
    // twice.
    EXPECT_EQ(watchDog.AddCallback(&first), XP_OK);

    // The first poll of this watchdog reports what is already mounted as arrived. The RAM disk at
    // /run is left out.
    watchDog.Poll();
    EXPECT_EQ(first.Events(), (Events{"+/", "+/"}));
    EXPECT_EQ(second.Events(), (Events{"+/"}));

    auto floppy = XpFakeMountTable::Make("/media/floppy", XP_DRIVE_REMOVABLE, 0);
    floppy.entry.device = "/dev/fd0";
    m_table->Set({XpFakeMountTable::Make("/media/card", XP_DRIVE_REMOVABLE, 2), floppy,
                  XpFakeMountTable::Make("/media/usb", XP_DRIVE_REMOVABLE, 3)});
    // One call drops both registrations of first: its list stays at two events through the next
    // poll.
    EXPECT_EQ(watchDog.RemoveCallback(&first), XP_OK);
    watchDog.Poll();
    EXPECT_EQ(first.Events().size(), 2u);
    // Removals are told before arrivals, and the floppy drive is not told at all.
    EXPECT_EQ(second.Events(), (Events{"+/", "-/", "+/media/card/", "+/media/usb/"}));
    watchDog.Poll();
    EXPECT_EQ(second.Events().size(), 4u);
}

TEST_F(XpVolumeWatchDogTest, RunningWatchDogReportsOnlyChanges)
{
    m_table->Set({XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 1)});
    // Constructed with true, unlike the polling test: "/" is mounted from the start and yet is not
    // told as an arrival.
    XpVolumeWatchDog watchDog(true);
    RecordingCallback callback;
    watchDog.AddCallback(&callback);
    watchDog.SetInterval(5);
    ASSERT_EQ(watchDog.Start(), XP_OK);
    // The first round has read the table once it asks again.
    const int calls = m_table->GetMountsCalls();
    ASSERT_TRUE(xpfixtures::Eventually([&] { return m_table->GetMountsCalls() >= calls + 2; }));
    m_table->Add(XpFakeMountTable::Make("/media/card", XP_DRIVE_REMOVABLE, 2));
    // Each event is awaited before the next change of the table. A card added and removed between
    // two rounds would leave no difference to report.
    ASSERT_TRUE(callback.WaitForEvents(1));
    m_table->Remove(u"/media/card/");
    ASSERT_TRUE(callback.WaitForEvents(2));
    EXPECT_EQ(watchDog.Stop(), XP_OK);
    EXPECT_EQ(callback.Events(), (Events{"+/media/card/", "-/media/card/"}));
}

// --- XpFilePathConverter -----------------------------------------------------------

TEST_F(XpVolumeWatchDogTest, ConverterStoresDocumentsAndFixedVolumesByKey)
{
    auto data = XpFakeMountTable::Make("/srv/data", XP_DRIVE_FIXED, 0xCAFEF00D, u"NTFS", 2);
    m_table->Set({XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 0x1234ABCD, u"ext4", 1), data,
                  XpFakeMountTable::Make("/media/card", XP_DRIVE_REMOVABLE, 7),
                  XpFakeMountTable::Make("/srv/nameless", XP_DRIVE_FIXED, 0)});
    XpFilePathConverter converter(u"<MYDOCUMENTS>", u"<%08X%08X>");
    // Volumes are registered without the worker running, so the conversions below work on a
    // converter that was never started.
    EXPECT_FALSE(converter.IsRunning());

    struct Case {
        std::u16string path;
        std::u16string stored;
    };
    // A key is the two numbers of the volume as eight hex digits each: 0xCAFEF00D and 2 give
    // CAFEF00D00000002. /srv/data/photos/a.jpg lies under both "/" and /srv/data, and the longer
    // root wins.
    const Case cases[] = {
        {u"/srv/data/photos/a.jpg", u"<CAFEF00D00000002>/photos/a.jpg"},
        {u"/srv/data", u"<CAFEF00D00000002>"},
        {u"/srv/database/a.jpg", u"<1234ABCD00000001>/srv/database/a.jpg"}, // only a whole leading part counts
        {u"/etc/hosts", u"<1234ABCD00000001>/etc/hosts"},
        {u"/media/card/DCIM/a.jpg", u"<1234ABCD00000001>/media/card/DCIM/a.jpg"}, // removable: not registered
        {u"/srv/nameless/a.jpg", u"<1234ABCD00000001>/srv/nameless/a.jpg"},      // no serial number
        {u"relative/a.jpg", u"relative/a.jpg"},
    };
    for (const Case& c : cases) {
        const XpString path(c.path);
        EXPECT_EQ(converter.ToStoredPath(path), XpString(c.stored)) << path;
        EXPECT_EQ(converter.ToCurrentPath(XpString(c.stored)), path) << path;
    }

    XpString documents = xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
    // The separator is cut because the paths below append "/2007/a.jpg" themselves. The folder
    // depends on the machine, so an empty answer skips the check.
    XpFileOperation::RemoveTrailingSeparator(documents);
    if (!documents.IsEmpty()) {
        // The Documents folder wins over the volume that holds it.
        EXPECT_EQ(converter.ToStoredPath(documents + u"/2007/a.jpg"), XpString(u"<MYDOCUMENTS>/2007/a.jpg"));
        EXPECT_EQ(converter.ToCurrentPath(u"<MYDOCUMENTS>/2007/a.jpg"), documents + u"/2007/a.jpg");
    }

    // A stored path whose volume is not mounted stays as it is.
    EXPECT_EQ(converter.ToCurrentPath(u"<0000000100000000>/a.jpg"), XpString(u"<0000000100000000>/a.jpg"));
}

TEST_F(XpVolumeWatchDogTest, ConverterFollowsAVolumeToItsNewPlace)
{
    auto data = XpFakeMountTable::Make("/srv/data", XP_DRIVE_FIXED, 0xCAFEF00D, u"NTFS", 2);
    m_table->Set({data});
    XpFilePathConverter converter(u"<MYDOCUMENTS>", u"<%08X%08X>");
    const XpString stored = converter.ToStoredPath(u"/srv/data/photos/a.jpg");
    ASSERT_EQ(stored, XpString(u"<CAFEF00D00000002>/photos/a.jpg"));

    // The same volume mounted elsewhere.
    auto moved = XpFakeMountTable::Make("/mnt/disk", XP_DRIVE_FIXED, 0xCAFEF00D, u"NTFS", 2);
    m_table->Set({moved});
    // The converter is not started, so the swap of the table alone goes unnoticed; the
    // notifications are given by hand.
    converter.OnVolumeRemoved(u"/srv/data/");
    EXPECT_EQ(converter.ToCurrentPath(stored), stored);
    // Roots that are no absolute paths change nothing.
    converter.OnVolumeArrived(u"c:\\");
    converter.OnVolumeArrived(u"mnt/disk/");
    EXPECT_EQ(converter.ToCurrentPath(stored), stored);
    // The call carries just the root, so the volume's numbers have to come from the table, which
    // was changed beforehand. They are the same as before, so the old key now leads to /mnt/disk.
    converter.OnVolumeArrived(u"/mnt/disk/");
    EXPECT_EQ(converter.ToCurrentPath(stored), XpString(u"/mnt/disk/photos/a.jpg"));

    converter.SetKey(u"/mnt/disk", u"<DISK>");
    EXPECT_EQ(converter.ToStoredPath(u"/mnt/disk/x"), XpString(u"<DISK>/x"));
    // Adding a pair for a path that already has one replaces its key, so <DISK> is unknown
    // afterwards and comes back unconverted.
    converter.AddPair(u"/mnt/disk", u"<OTHER>");
    EXPECT_EQ(converter.ToCurrentPath(u"<DISK>/x"), XpString(u"<DISK>/x"));
    converter.RemovePair(u"/mnt/disk");
    // No "/" is mounted in this test, so without the pair no root covers the path and it stays as
    // it is.
    EXPECT_EQ(converter.ToStoredPath(u"/mnt/disk/x"), XpString(u"/mnt/disk/x"));
}

TEST_F(XpVolumeWatchDogTest, ConverterTableChangesWhileItIsRead)
{
    m_table->Set({XpFakeMountTable::Make("/srv/a", XP_DRIVE_FIXED, 0xA)});
    XpFilePathConverter converter(u"<MYDOCUMENTS>", u"<%08X%08X>");
    converter.SetInterval(1);
    ASSERT_EQ(converter.Start(), XP_OK);
    // The watchdog registers and drops volumes on its thread (a few hundred
    // rounds) while this one converts.
    const auto until = std::chrono::steady_clock::now() + 5s;
    const int start = m_table->GetMountsCalls();
    // Ends after 600 more reads of the table or five seconds, whichever comes first; running out
    // of time is no failure.
    for (int i = 0; m_table->GetMountsCalls() < start + 600 && std::chrono::steady_clock::now() < until; ++i) {
        if (i % 20 == 0) {
            // Flips the table every 20 conversions: i = 0 adds b0 to b7, i = 20 goes back to
            // /srv/a alone, i = 40 adds them again.
            if ((i / 20) % 2 == 0) {
                for (int k = 0; k < 8; ++k)
                    m_table->Add(XpFakeMountTable::Make("/srv/b" + std::to_string(k), XP_DRIVE_FIXED, 0xB0 + k));
            } else {
                m_table->Set({XpFakeMountTable::Make("/srv/a", XP_DRIVE_FIXED, 0xA)});
            }
        }
        // /srv/a is in both states of the table, so its key has to be found whatever the worker is
        // doing.
        ASSERT_EQ(converter.ToStoredPath(u"/srv/a/x.jpg"), XpString(u"<0000000A00000000>/x.jpg"));
        const XpString b = converter.ToStoredPath(u"/srv/b3/x.jpg");
        // Whether b3 (0xB0 + 3 = 0xB3) is registered at this moment depends on timing, so both the
        // converted and the unchanged path are right; a mixture of them is not.
        ASSERT_TRUE(b == u"<000000B300000000>/x.jpg" || b == u"/srv/b3/x.jpg") << b;
    }
    EXPECT_EQ(converter.Stop(), XP_OK);
}

} // namespace xp_watch_dog_test
