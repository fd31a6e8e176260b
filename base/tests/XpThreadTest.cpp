#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/XpThread.h"
#include "fixtures/Eventually.h"

namespace xp_thread_test {

namespace {

uint32_t ReturnSeven(void*)
{
    return 7;
}

struct Conversions {
    long plain[2];
    long guarded[2];
    long after[2];
    int mode;
};

// Converts with the thread's rounding mode, inside and outside a guard.
void Convert(Conversions& c)
{
    volatile double up = 2.9, down = -2.9;
    c.mode = std::fegetround();
    c.plain[0] = std::lrint(up);
    c.plain[1] = std::lrint(down);
    {
        XpFpuRoundingGuard guard;
        c.guarded[0] = std::lrint(up);
        c.guarded[1] = std::lrint(down);
    }
    c.after[0] = std::lrint(up);
    c.after[1] = std::lrint(down);
}

uint32_t ConvertBody(void* arg)
{
    Convert(*static_cast<Conversions*>(arg));
    return 0;
}

uint32_t SelfJoinBody(void* arg)
{
    auto* slot = static_cast<std::atomic<XpThread*>*>(arg);
    XpThread* self;
    while ((self = slot->load()) == nullptr)
        xpYield();
    return static_cast<uint32_t>(XpThread::Join(self));
}

void ExpectTruncationAndGuard(const Conversions& c)
{
    EXPECT_EQ(c.mode, FE_TOWARDZERO);
    EXPECT_EQ(c.plain[0], 2);
    EXPECT_EQ(c.plain[1], -2);
    EXPECT_EQ(c.guarded[0], 3);
    EXPECT_EQ(c.guarded[1], -3);
    EXPECT_EQ(c.after[0], 2);
    EXPECT_EQ(c.after[1], -2);
}

} // namespace

TEST(XpThreadTest, JoinAnswersTheBodysResult)
{
    XpThread* t = XpThread::Create(&ReturnSeven, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->GetId(), 0u);
    EXPECT_FALSE(t->IsCurrent());
    EXPECT_EQ(XpThread::Join(t), 7);
}

TEST(XpThreadTest, JoinOfNullAndSelfJoinAreRefused)
{
    EXPECT_EQ(XpThread::Join(nullptr), XP_E_INVALID_HANDLE);

    std::atomic<XpThread*> slot{nullptr};
    XpThread* t = XpThread::Create(&SelfJoinBody, &slot);
    ASSERT_NE(t, nullptr);
    slot = t;
    // The thread survived its own join attempt and reports the refusal.
    EXPECT_EQ(XpThread::Join(t), XP_E_SELF_JOIN);
}

TEST(XpThreadTest, ThreadsAndTheMainThreadRoundTowardZeroOutsideGuards)
{
    Conversions onThread{};
    XpThread* t = XpThread::Create(&ConvertBody, &onThread);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(XpThread::Join(t), 0);
    ExpectTruncationAndGuard(onThread);

    // The test main called xpInitProcess.
    Conversions onMain{};
    Convert(onMain);
    ExpectTruncationAndGuard(onMain);
}

TEST(XpThreadTest, GuardsNestAndRestoreTheOuterMode)
{
    {
        XpFpuRoundingGuard outer;
        {
            XpFpuRoundingGuard inner;
            EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        }
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    }
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

TEST(XpThreadTest, LoweringIsAllowedAndPriorityReadsBack)
{
    static std::atomic<bool> release{false};
    release = false;
    XpThread* t = XpThread::Create(
        [](void*) -> uint32_t {
            while (!release)
                xpSleep(1);
            return 0;
        },
        nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPriority(), XP_THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(t->LowerPriority(), XP_OK);
    // Started at the lowest nice value there is ("nice -n 19"), a thread has
    // no lower place to go and stays at the process's priority.
    errno = 0;
    const bool atTheFloor = getpriority(PRIO_PROCESS, 0) >= 19 && errno == 0;
    const int32_t lowered = atTheFloor ? XP_THREAD_PRIORITY_NORMAL : XP_THREAD_PRIORITY_BELOW_NORMAL;
    EXPECT_EQ(t->GetPriority(), lowered);
    // Raising back may be refused to an unprivileged process; either way the
    // answer is a defined code and a refusal leaves the priority unchanged.
    XpResult raised = t->RaisePriority();
    if (raised == XP_OK) {
        EXPECT_EQ(t->GetPriority(), lowered + 1);
    } else {
        EXPECT_EQ(raised, XP_E_PRIORITY_REFUSED);
        EXPECT_EQ(t->GetPriority(), lowered);
    }
    release = true;
    EXPECT_EQ(XpThread::Join(t), 0);
}

// Started under "nice", the process's own nice value is normal priority, and
// lowering still lowers from there: ten levels lower than this test runs at,
// and at the lowest level there is (where one step down is no lower, and
// whatever nice value this test itself was started with).
TEST(XpThreadTest, UnderNiceTheProcessPriorityIsNormalAndLoweringWorks)
{
    if (std::system("command -v nice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no nice here";
    for (const int increment : {10, 19}) {
        const std::string command =
            "nice -n " + std::to_string(increment) + " /proc/" + std::to_string(getpid()) +
            "/exe --gtest_filter=XpThreadTest.LoweringIsAllowedAndPriorityReadsBack > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "nice -n " << increment;
    }
}

// A thread made at a priority has it at its first instruction: the body
// reads its own priority before doing anything else. One made without one
// runs at its creator's, also when the creator itself runs lowered.
TEST(XpThreadTest, ThreadsStartWithTheirPriority)
{
    errno = 0;
    const bool atTheFloor = getpriority(PRIO_PROCESS, 0) >= 19 && errno == 0;
    const int32_t creator = XpThread::CurrentPriority();
    ASSERT_EQ(creator, XP_THREAD_PRIORITY_NORMAL);
    const auto firstPriority = [](int32_t priority) {
        static std::atomic<int32_t> seen{0};
        seen = 99;
        XpThread* t = XpThread::Create(
            [](void*) -> uint32_t {
                seen = XpThread::CurrentPriority();
                return 0;
            },
            nullptr, priority);
        EXPECT_NE(t, nullptr);
        if (t)
            EXPECT_EQ(XpThread::Join(t), 0);
        return seen.load();
    };
    EXPECT_EQ(firstPriority(XP_THREAD_PRIORITY_INHERIT), creator);
    EXPECT_EQ(firstPriority(creator - 1), atTheFloor ? creator : creator - 1);
    EXPECT_EQ(firstPriority(XP_THREAD_PRIORITY_LOWEST), atTheFloor ? creator : XP_THREAD_PRIORITY_LOWEST);

    // From a lowered creator: inherited, and one step lower again.
    struct Nested {
        int32_t own = 99;
        int32_t inherited = 99;
        int32_t lower = 99;
    };
    static Nested nested;
    nested = Nested{};
    XpThread* outer = XpThread::Create(
        [](void*) -> uint32_t {
            nested.own = XpThread::CurrentPriority();
            for (const bool inherit : {true, false}) {
                static std::atomic<int32_t> seen{99};
                XpThread* inner = XpThread::Create(
                    [](void*) -> uint32_t {
                        seen = XpThread::CurrentPriority();
                        return 0;
                    },
                    nullptr, inherit ? XP_THREAD_PRIORITY_INHERIT : XpThread::CurrentPriority() - 1);
                if (inner)
                    XpThread::Join(inner);
                (inherit ? nested.inherited : nested.lower) = seen.load();
            }
            return 0;
        },
        nullptr, creator - 1);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(XpThread::Join(outer), 0);
    const int32_t once = atTheFloor ? creator : creator - 1;
    EXPECT_EQ(nested.own, once);
    EXPECT_EQ(nested.inherited, once);
    EXPECT_EQ(nested.lower, atTheFloor ? creator : creator - 2);
}

TEST(XpThreadTest, ThreadDeletedRightAfterCreateRunsOnUntouched)
{
    // The owner lets go at once, as the background process collector does:
    // the new thread must not touch the XpThread after Create returns.
    static std::atomic<int> finished{0};
    finished = 0;
    constexpr int kThreads = 64;
    for (int i = 0; i < kThreads; ++i) {
        XpThread* t = XpThread::Create(
            [](void*) -> uint32_t {
                if (std::fegetround() == FE_TOWARDZERO)
                    finished.fetch_add(1);
                return 0;
            },
            nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->GetId(), 0u);
        delete t;
    }
    EXPECT_TRUE(xpfixtures::Eventually([&] { return finished.load() == kThreads; })) << finished.load();
}

} // namespace xp_thread_test
