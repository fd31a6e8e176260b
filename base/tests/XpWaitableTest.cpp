#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/XpThread.h"
#include "base/XpWaitable.h"
#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"

namespace xp_waitable_test {

namespace {

// Runs fn on a thread of its own and answers its result.
XpResult OnOtherThread(const std::function<XpResult()>& fn)
{
    XpResult result = XP_E_FAIL;
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

using xpfixtures::Eventually;
// A wait that is to succeed: as long as the tests wait for anything.
constexpr int32_t kLong = xpfixtures::kWaitBudgetSeconds;

// A shared lock tried (and given back) by another thread.
template <class RwLock>
XpResult OtherReaderTries(RwLock& lock)
{
    return OnOtherThread([&] {
        XpResult r = lock.TryLockShared();
        if (r == XP_OK)
            lock.Unlock();
        return r;
    });
}

template <class Lock>
XpResult OtherWriterTries(Lock& lock)
{
    return OnOtherThread([&] {
        XpResult r = lock.TryLock();
        if (r == XP_OK)
            lock.Unlock();
        return r;
    });
}

XpString UniqueName(const char16_t* stem)
{
    XpString name = stem;
    for (char c : std::to_string(getpid()))
        name += static_cast<char16_t>(c);
    return name;
}

} // namespace

TEST(XpSemaphoreTest, CountsUnitsAndKeepsToItsMaximum)
{
    XpSemaphore queue; // count 0, no maximum
    EXPECT_EQ(queue.TimedLock(0), XP_E_TIMEOUT);
    EXPECT_EQ(queue.Unlock(), XP_OK);
    EXPECT_EQ(queue.TimedLock(0), XP_OK);
    EXPECT_EQ(queue.TimedLock(0), XP_E_TIMEOUT); // back at 0

    queue.Unlock();
    queue.Unlock();
    EXPECT_EQ(queue.TryLock(), XP_OK);
    EXPECT_EQ(queue.TryLock(), XP_OK);
    EXPECT_EQ(queue.TryLock(), XP_E_TIMEOUT);

    XpSemaphore request(0, 1); // repeated releases coalesce
    EXPECT_EQ(request.Unlock(), XP_OK);
    EXPECT_EQ(request.Unlock(), XP_OK);
    EXPECT_EQ(request.TryLock(), XP_OK);
    EXPECT_EQ(request.TryLock(), XP_E_TIMEOUT);
}

TEST(XpSemaphoreTest, WaiterIsWokenByAnotherThreadsUnlock)
{
    XpSemaphore semaphore;
    std::atomic<bool> started{false};
    XpResult result = XP_E_FAIL;
    std::thread waiter([&] {
        started = true;
        result = semaphore.TimedLock(kLong);
    });
    ASSERT_TRUE(Eventually([&] { return started.load(); }));
    semaphore.Unlock();
    waiter.join();
    EXPECT_EQ(result, XP_OK);
    EXPECT_EQ(semaphore.TryLock(), XP_E_TIMEOUT);
}

TEST(XpManualEventTest, SignalledEventLetsEveryWaiterThroughUntilReset)
{
    XpManualEvent event(true);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.TryLock(), XP_OK);
    EXPECT_EQ(event.TimedLock(0), XP_OK);
    EXPECT_EQ(OtherWriterTries(event), XP_OK);
    EXPECT_EQ(event.Set(false), XP_OK);
    EXPECT_EQ(event.TryLock(), XP_E_TIMEOUT);

    XpResult result = XP_E_FAIL;
    std::thread waiter([&] { result = event.TimedLock(kLong); });
    event.Unlock(); // sets it
    waiter.join();
    EXPECT_EQ(result, XP_OK);
    EXPECT_TRUE(event.IsSet());
}

TEST(XpWaitTest, ChangesThatDoNotSatisfyTheWaitNeverExtendItsTimeOut)
{
    // Another thread holds the writer lock; a third keeps notifying changes
    // (an Unlock from a thread that holds nothing changes nothing but still
    // wakes the waiters). The one-second wait must end while that goes on.
    XpRwLock lock;
    XpManualEvent writerIn;
    XpManualEvent release;
    std::thread writer([&] {
        lock.TimedLock(0);
        writerIn.Set(true);
        release.TimedLock(-1);
        lock.Unlock();
    });
    EXPECT_EQ(writerIn.TimedLock(kLong), XP_OK);

    // The noise goes on until the wait has ended, or for as long as the
    // tests wait for anything.
    std::atomic<bool> stop{false};
    std::atomic<bool> noiseRunning{true};
    std::thread noise([&] {
        const auto until = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (!stop && std::chrono::steady_clock::now() < until) {
            lock.Unlock();
            xpSleep(20);
        }
        noiseRunning = false;
    });

    EXPECT_EQ(lock.TimedLock(1), XP_E_TIMEOUT);
    EXPECT_TRUE(noiseRunning.load());
    stop = true;
    release.Set(true);
    noise.join();
    writer.join();
}

TEST(XpRwLockTest, WaitingWriterKeepsNewReadersOut)
{
    XpRwLock lock;
    ASSERT_EQ(lock.TimedLockShared(0), XP_OK);
    EXPECT_EQ(OtherReaderTries(lock), XP_OK); // only readers: more may enter

    XpResult writerResult = XP_E_FAIL;
    std::thread writer([&] {
        writerResult = lock.TimedLock(kLong);
        if (writerResult == XP_OK)
            lock.Unlock();
    });
    // Once the writer waits, a new reader fails although only readers hold it.
    EXPECT_TRUE(Eventually([&] { return OtherReaderTries(lock) == XP_E_TIMEOUT; }));
    EXPECT_EQ(lock.TimedLockShared(0), XP_E_TIMEOUT);

    lock.Unlock(); // the reader leaves, the writer enters
    writer.join();
    EXPECT_EQ(writerResult, XP_OK);
    EXPECT_EQ(lock.TimedLockShared(0), XP_OK);
    lock.Unlock();
}

TEST(XpRwLockTest, WriterReEntersAndUnlocksAsOften)
{
    XpRwLock lock;
    ASSERT_EQ(lock.TimedLock(0), XP_OK);
    ASSERT_EQ(lock.TimedLock(0), XP_OK);
    EXPECT_EQ(OtherWriterTries(lock), XP_E_TIMEOUT);
    EXPECT_EQ(OtherReaderTries(lock), XP_E_TIMEOUT);

    lock.Unlock();
    EXPECT_EQ(OtherWriterTries(lock), XP_E_TIMEOUT);
    EXPECT_EQ(OtherReaderTries(lock), XP_E_TIMEOUT);

    lock.Unlock();
    EXPECT_EQ(OtherWriterTries(lock), XP_OK);
    EXPECT_EQ(OtherReaderTries(lock), XP_OK);

    // Extra unlocks change nothing.
    lock.Unlock();
    EXPECT_EQ(lock.TryLock(), XP_OK);
    lock.Unlock();
}

TEST(XpRwLockTest, WriterGivingUpLetsHeldBackReadersIn)
{
    XpRwLock lock;
    ASSERT_EQ(lock.TimedLockShared(0), XP_OK);

    XpResult writerResult = XP_E_FAIL;
    // The writer gives up after a while: long enough for this thread to see
    // it wait and start a reader behind it on a busy machine.
    std::thread writer([&] { writerResult = lock.TimedLock(3); });
    EXPECT_TRUE(Eventually([&] { return OtherReaderTries(lock) == XP_E_TIMEOUT; }));

    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        if (lock.TimedLockShared(-1) == XP_OK) {
            readerIn = true;
            lock.Unlock();
        }
    });
    writer.join();
    EXPECT_EQ(writerResult, XP_E_TIMEOUT);
    // The first reader still reads: only the writer's leaving can have let
    // the second one in.
    EXPECT_TRUE(Eventually([&] { return readerIn.load(); }));
    lock.Unlock();
    reader.join();
}

TEST(XpRwLockExTest, OnlyReaderMayUpgrade)
{
    XpRwLockEx lock;
    ASSERT_EQ(lock.TimedLockShared(0), XP_OK);
    EXPECT_EQ(lock.TimedLock(0), XP_OK);
    EXPECT_EQ(OtherReaderTries(lock), XP_E_TIMEOUT);
    lock.Unlock(); // the writer level
    EXPECT_EQ(OtherWriterTries(lock), XP_E_TIMEOUT);
    EXPECT_EQ(OtherReaderTries(lock), XP_OK);
    lock.Unlock(); // the reader level
    EXPECT_EQ(OtherWriterTries(lock), XP_OK);

    // With a second reader inside, no upgrade.
    ASSERT_EQ(lock.TimedLockShared(0), XP_OK);
    XpManualEvent otherIn;
    XpManualEvent release;
    std::thread other([&] {
        lock.TimedLockShared(0);
        otherIn.Set(true);
        release.TimedLock(-1);
        lock.Unlock();
    });
    EXPECT_EQ(otherIn.TimedLock(kLong), XP_OK);
    EXPECT_EQ(lock.TimedLock(0), XP_E_TIMEOUT);
    release.Set(true);
    other.join();
    EXPECT_EQ(lock.TimedLock(0), XP_OK); // the only reader again
    lock.Unlock();
    lock.Unlock();
}

TEST(XpRwLockExTest, WriterAskingForSharedGetsAnotherWriterLevel)
{
    XpRwLockEx lock;
    ASSERT_EQ(lock.TimedLock(0), XP_OK);
    EXPECT_EQ(lock.TimedLockShared(0), XP_OK);
    lock.Unlock();
    EXPECT_EQ(OtherReaderTries(lock), XP_E_TIMEOUT); // still written
    lock.Unlock();
    EXPECT_EQ(OtherReaderTries(lock), XP_OK);
    EXPECT_EQ(OtherWriterTries(lock), XP_OK);
}

TEST(XpRwLockExTest, ReaderReEntersWhileAWriterWaits)
{
    XpRwLockEx lock;
    ASSERT_EQ(lock.TimedLockShared(0), XP_OK);
    XpResult writerResult = XP_E_FAIL;
    std::thread writer([&] {
        writerResult = lock.TimedLock(kLong);
        if (writerResult == XP_OK)
            lock.Unlock();
    });
    EXPECT_TRUE(Eventually([&] { return OtherReaderTries(lock) == XP_E_TIMEOUT; }));
    // The writer waits for this reader, so this reader must not wait for it.
    EXPECT_EQ(lock.TimedLockShared(0), XP_OK);
    lock.Unlock();
    lock.Unlock();
    writer.join();
    EXPECT_EQ(writerResult, XP_OK);
}

TEST(XpMutexTest, RecursiveForItsOwnerAndOnlyNoWaitOrEndlessTimeOuts)
{
    XpMutex mutex(XpString(u""));
    EXPECT_EQ(mutex.TimedLock(5), XP_E_INVALID_HANDLE);
    EXPECT_EQ(mutex.TimedLock(-2), XP_E_INVALID_HANDLE);
    ASSERT_EQ(mutex.TimedLock(-1), XP_OK);
    ASSERT_EQ(mutex.TimedLock(0), XP_OK);
    EXPECT_EQ(OtherWriterTries(mutex), XP_E_TIMEOUT);
    EXPECT_EQ(OnOtherThread([&] { return mutex.Unlock(); }), XP_OK); // not the owner: no effect
    mutex.Unlock();
    EXPECT_EQ(OtherWriterTries(mutex), XP_E_TIMEOUT);
    mutex.Unlock();
    EXPECT_EQ(OtherWriterTries(mutex), XP_OK);

    // Unnamed mutexes are separate.
    XpMutex other{XpString()};
    ASSERT_EQ(mutex.TryLock(), XP_OK);
    EXPECT_EQ(other.TryLock(), XP_OK);
    other.Unlock();
    mutex.Unlock();
}

TEST(XpMutexTest, SameNameIsOneMutexAcrossObjectsAndProcesses)
{
    const XpString name = UniqueName(u"Local\\XpMutexTest.");
    XpMutex first(name);
    XpMutex second(name);
    ASSERT_FALSE(first.GetLockPath().empty());

    ASSERT_EQ(first.TryLock(), XP_OK);
    EXPECT_EQ(second.TryLock(), XP_E_TIMEOUT);

    // Another process sees it held too.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        XpMutex inChild(name);
        _exit(inChild.TryLock() == XP_E_TIMEOUT ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The failed attempt left no owner behind: once released, it can be taken.
    first.Unlock();
    EXPECT_EQ(second.TryLock(), XP_OK);
    EXPECT_EQ(first.TryLock(), XP_E_TIMEOUT);
    second.Unlock();
    unlink(first.GetLockPath().c_str());
}

TEST(XpMutexTest, LockFileNamesAreSafeAndBounded)
{
    const std::string plain = XpMutex::LockFileName(u"Global\\App-1");
    EXPECT_NE(plain.find("-Global%005CApp-1"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('/'), std::string::npos);
    EXPECT_NE(XpMutex::LockFileName(u".."), XpMutex::LockFileName(u"%002E%002E"));
    EXPECT_EQ(XpMutex::LockFileName(u"..").find(".."), std::string::npos);

    std::u16string a(400, u'\u00e9');
    std::u16string b = a;
    b.back() = u'x';
    const std::string longA = XpMutex::LockFileName(a);
    EXPECT_LE(longA.size(), 255u);
    EXPECT_NE(longA, XpMutex::LockFileName(b));
}

TEST(XpMultiLockOneTest, EarlierReadyObjectWinsAndOthersStayUntouched)
{
    XpManualEvent stop(true);
    XpSemaphore work(1);
    XpSemaphore wakeUp;
    {
        XpMultiLockOne wait(true, &stop, &work, &wakeUp, -1);
        EXPECT_EQ(wait.GetResult(), XP_OK);
        EXPECT_EQ(wait.GetIndex(), 0);
        EXPECT_EQ(wait.GetObject(), &stop);
    }
    EXPECT_EQ(work.TryLock(), XP_OK); // the semaphore kept its unit
    EXPECT_EQ(work.TryLock(), XP_E_TIMEOUT);
    EXPECT_TRUE(stop.IsSet());
}

TEST(XpMultiLockOneTest, WakesOnAChangeAndTimesOutWhenNothingComes)
{
    XpManualEvent stop;
    XpSemaphore work;
    XpSemaphore wakeUp;
    {
        XpMultiLockOne nothing(true, &stop, &work, &wakeUp, 0);
        EXPECT_EQ(nothing.GetResult(), XP_E_TIMEOUT);
        EXPECT_EQ(nothing.GetIndex(), -1);
    }

    std::thread producer([&] {
        xpSleep(10);
        work.Unlock();
    });
    {
        XpComboSyncObject* const objects[] = {&stop, &work};
        XpMultiLockOne wait(false, objects, nullptr, kLong);
        EXPECT_EQ(wait.GetResult(), XP_OK);
        EXPECT_EQ(wait.GetIndex(), 1);
    }
    producer.join();
    EXPECT_EQ(work.TryLock(), XP_E_TIMEOUT); // taken and not given back

    XpComboSyncObject* const withNull[] = {&stop, nullptr};
    EXPECT_EQ(XpMultiLockOne(true, withNull, &wakeUp, 0).GetResult(), XP_E_INVALID_HANDLE);
    EXPECT_EQ(XpMultiLockOne(true, &stop, &wakeUp, &wakeUp, 0).GetResult(), XP_E_INVALID_HANDLE);
    EXPECT_EQ(XpMultiLockOne(true, {}, &wakeUp, -1).GetResult(), XP_E_INVALID_HANDLE);
}

TEST(XpMultiLockAllTest, AcquiresAllFromTheLastAndReleasesOnRequest)
{
    XpSemaphore a(1), b(1), c;
    XpSemaphore wakeUp;
    {
        XpComboSyncObject* const objects[] = {&a, &b};
        XpMultiLockAll all(true, objects, &wakeUp, 0);
        EXPECT_EQ(all.GetResult(), XP_OK);
        EXPECT_EQ(all.GetIndexes(), (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(a.TryLock(), XP_E_TIMEOUT);
    }
    EXPECT_EQ(a.TryLock(), XP_OK);
    EXPECT_EQ(b.TryLock(), XP_OK);

    // b and c: only b can be had now; b stays taken after the failure, and
    // the destructor releases it only when asked to.
    b.Unlock();
    {
        XpMultiLockAll partial(false, &b, &c, &wakeUp, 0);
        EXPECT_EQ(partial.GetResult(), XP_E_TIMEOUT);
        EXPECT_EQ(partial.GetIndexes(), (std::vector<int32_t>{0}));
    }
    EXPECT_EQ(b.TryLock(), XP_E_TIMEOUT);

    // Completed by a change during the wait.
    b.Unlock();
    std::thread producer([&] {
        xpSleep(10);
        c.Unlock();
    });
    {
        XpMultiLockAll all(true, &b, &c, nullptr, kLong);
        EXPECT_EQ(all.GetResult(), XP_OK);
        EXPECT_EQ(all.GetObjects().size(), 2u);
    }
    producer.join();
    EXPECT_EQ(b.TryLock(), XP_OK);
    EXPECT_EQ(c.TryLock(), XP_OK);
}

} // namespace xp_waitable_test
