#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/XpSyncObject.h"

namespace xp_sync_object_test {

namespace {

// Counts calls and answers a chosen result to its lock calls.
class RecordingLock : public XpSyncObject {
public:
    explicit RecordingLock(XpResult answer = XP_OK) : answer(answer) {}
    XpResult Lock() override { ++locks; return answer; }
    XpResult Unlock() override { ++unlocks; return XP_OK; }
    XpResult TryLock() override { return answer; }
    // Counted together with Lock, and keeps the seconds so that a test can see they were passed
    // through.
    XpResult TimedLock(int32_t seconds) override { lastTimeout = seconds; ++locks; return answer; }

    XpResult answer;
    int locks = 0;
    int unlocks = 0;
    int32_t lastTimeout = 0;
};

} // namespace

TEST(XpSingleLockTest, NullObjectNeitherLocksNorUnlocksAndReadsSuccess)
{
    XpSingleLock plain(nullptr);
    XpSingleLock timed(nullptr, 5);
    EXPECT_EQ(plain.GetResult(), XP_OK);
    EXPECT_EQ(timed.GetResult(), XP_OK);
    EXPECT_FALSE(plain.IsLocked());
}

TEST(XpSingleLockTest, UnlocksOnlyWhenTheLockSucceeded)
{
    RecordingLock good;
    RecordingLock timedOut(XP_E_TIMEOUT);
    {
        XpSingleLock a(&good);
        XpSingleLock b(&timedOut, 3);
        EXPECT_EQ(a.GetResult(), XP_OK);
        EXPECT_EQ(b.GetResult(), XP_E_TIMEOUT);
        EXPECT_EQ(timedOut.lastTimeout, 3);
    }
    EXPECT_EQ(good.unlocks, 1);
    EXPECT_EQ(timedOut.unlocks, 0);
}

TEST(XpCriticalSectionTest, RecursiveForOwnerAndCannotBeTried)
{
    XpCriticalSection cs;
    // Refused even though nobody holds the section.
    EXPECT_EQ(cs.TryLock(), XP_E_NOT_SUPPORTED);
    EXPECT_EQ(cs.Lock(), XP_OK);
    EXPECT_EQ(cs.Lock(), XP_OK);
    EXPECT_EQ(cs.Unlock(), XP_OK);

    // Still held once: another thread cannot get in until the second unlock.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        XpSingleLock lock(&cs);
        entered = true;
    });
    // The pause lets the other thread reach the lock. The check after it cannot fail by bad
    // timing, because the section stays held until the unlock that follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(cs.Unlock(), XP_OK);
    other.join();
    EXPECT_TRUE(entered.load());
    // A critical section has no time-out.
    EXPECT_EQ(cs.TimedLock(1), XP_E_INVALID_HANDLE);
}

TEST(XpSyncResultTest, WaitOutcomesMapToCodes)
{
    EXPECT_EQ(xpSyncResultFromWait(XpWaitOutcome::Signalled), XP_OK);
    EXPECT_EQ(xpSyncResultFromWait(XpWaitOutcome::TimedOut), XP_E_TIMEOUT);
    EXPECT_EQ(xpSyncResultFromWait(XpWaitOutcome::Abandoned), XP_E_ABANDONED);
    EXPECT_EQ(xpSyncResultFromErrno(0), XP_OK);
    EXPECT_EQ(xpSyncResultFromErrno(EBADF), XP_E_INVALID_HANDLE);
    EXPECT_EQ(xpSyncResultFromErrno(EPERM), XP_E_NOT_OWNER);
    EXPECT_EQ(xpSyncResultFromErrno(EIO), XP_E_SYNC_SYSTEM);
}

} // namespace xp_sync_object_test
