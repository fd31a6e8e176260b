/*
 * Checks the counting rules of XpSharedPtr and XpWeakPtr: who shares a counter, when the object
 * dies, and what an expired weak pointer still gives. Most tests point at an instance-counting
 * type and compare the live count with the use and weak counts after copies, casts, resets and
 * assignments. The strong pointers to an object together add one to its weak count, so a weak
 * count of 2 means one weak pointer. The last two tests repeat copying and locking across threads,
 * where a lost update or a late lock would show.
 */
#include "base/XpSharedPtr.h"

#include <gtest/gtest.h>

#include <thread>

namespace xp_shared_ptr_test {

namespace {

// Counts live instances so tests can see exactly when an object dies.
struct Tracked {
    // A plain int is enough for the threaded tests: objects are created on the test thread, and
    // the count is read only after the other threads are joined.
    static inline int live = 0;
    int value;
    explicit Tracked(int v = 0) : value(v) { ++live; }
    // An implicit copy constructor would not raise live, while the copy's destructor would still
    // lower it, so copying is ruled out.
    Tracked(const Tracked&) = delete;
    virtual ~Tracked() { --live; }
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

// A sibling of Derived, so a dynamic cast to it from an object that is really a Derived must fail.
struct Other : Tracked {
    using Tracked::Tracked;
};

// No virtual destructor: deleting through the base would skip ~Plain.
struct PlainBase {
    int base = 1;
};
struct Plain : PlainBase {
    static inline int destroyed = 0;
    ~Plain() { ++destroyed; }
};

// Zeroes the count before each test and expects zero once the test body's local pointers are gone,
// so a leak or a double delete fails the test that caused it.
class XpSharedPtrTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

TEST_F(XpSharedPtrTest, EmptyPointersOwnAFreshCounter)
{
    XpSharedPtr<Tracked> empty;
    XpSharedPtr<Tracked> fromNull(static_cast<Tracked*>(nullptr));
    // A null pointer passed in gives the same state as default construction: both counts are 1,
    // although there is no object and no weak pointer.
    for (const auto* p : {&empty, &fromNull}) {
        EXPECT_FALSE(*p);
        EXPECT_EQ(p->get(), nullptr);
        EXPECT_EQ(p->useCount(), 1);
        EXPECT_EQ(p->weakCount(), 1);
    }
    EXPECT_FALSE(empty.sharesCounterWith(fromNull));

    XpSharedPtr<Tracked> copy(empty);
    EXPECT_TRUE(copy.sharesCounterWith(empty));
    EXPECT_EQ(empty.useCount(), 2);
}

TEST_F(XpSharedPtrTest, CopiesShareAndLastReleaseDeletes)
{
    XpSharedPtr<Tracked> a(new Tracked(7));
    EXPECT_EQ(a.useCount(), 1);
    {
        XpSharedPtr<Tracked> b(a);
        XpSharedPtr<Tracked> c;
        c = b;
        EXPECT_EQ(a.useCount(), 3);
        EXPECT_EQ(c->value, 7);
        EXPECT_EQ((*b).value, 7);
        EXPECT_TRUE(a == c);
    }
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(Tracked::live, 1);

    const XpSharedPtr<Tracked>& same = a;
    a = same; // self-assignment keeps the object and the counts
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(Tracked::live, 1);

    a.reset();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_FALSE(a);
    // A reset pointer starts over with a counter of its own, so it reads 1 and not 0.
    EXPECT_EQ(a.useCount(), 1);

    a.reset(new Tracked(3));
    XpSharedPtr<Tracked> other(new Tracked(4));
    a = other;  // the old object dies on assignment
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(a->value, 4);
}

TEST_F(XpSharedPtrTest, WeakKeepsCounterButNotObject)
{
    XpWeakPtr<Tracked> weak;
    {
        XpSharedPtr<Tracked> strong(new Tracked(5));
        weak = strong;
        // One for the weak pointer and one held on behalf of the strong ones. The second goes away
        // with the last strong pointer, which leaves 1 after the block.
        EXPECT_EQ(strong.weakCount(), 2);
        EXPECT_FALSE(weak.expired());
        XpSharedPtr<Tracked> locked = weak.lock();
        EXPECT_EQ(locked.get(), strong.get());
        EXPECT_EQ(strong.useCount(), 2);
    }
    // The last strong release deleted the object at once; the weak pointer
    // still holds the counter (ASan would flag the reads below otherwise).
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak.weakCount(), 1);
    EXPECT_EQ(weak.useCount(), 0);

    XpSharedPtr<Tracked> locked = weak.lock();
    EXPECT_FALSE(locked);
    // The empty result of a failed lock has its own counter, so its use count of 1 says nothing
    // about the dead object.
    EXPECT_EQ(locked.useCount(), 1);
    EXPECT_FALSE(weak.sharesCounterWith(locked));

    // Building a shared pointer straight from an expired weak one throws, where lock() returns an
    // empty pointer.
    EXPECT_THROW(XpSharedPtr<Tracked>{weak}, XpSharedPtrDetail::tagBadWeakPtr);

    // Copies of the expired weak pointer stay expired and keep the counter.
    XpWeakPtr<Tracked> copy(weak);
    EXPECT_EQ(copy.weakCount(), 2);
    EXPECT_TRUE(copy.sharesCounterWith(weak));
}

TEST_F(XpSharedPtrTest, SharedFromLiveWeakAddsAReference)
{
    XpSharedPtr<Tracked> strong(new Tracked);
    XpWeakPtr<Tracked> weak(strong);
    XpSharedPtr<Tracked> direct(weak);
    EXPECT_EQ(direct.get(), strong.get());
    EXPECT_EQ(strong.useCount(), 2);
    const XpWeakPtr<Tracked>& sameWeak = weak;
    weak = sameWeak;
    EXPECT_EQ(strong.weakCount(), 2);
}

TEST_F(XpSharedPtrTest, WeakFromEmptySharedGetsOwnCounter)
{
    XpSharedPtr<Tracked> empty;
    XpWeakPtr<Tracked> weak(empty);
    // A weak pointer made from an empty shared pointer does not join its counter, so the weak
    // count of empty stays at 1.
    EXPECT_FALSE(weak.sharesCounterWith(empty));
    EXPECT_EQ(empty.weakCount(), 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.lock());
    // No throw here, although expired() is true: this weak pointer never had an object, unlike one
    // whose object has died.
    EXPECT_NO_THROW(XpSharedPtr<Tracked>{weak});

    // Assigning an empty shared pointer lets go of the old counter.
    XpSharedPtr<Tracked> strong(new Tracked);
    XpWeakPtr<Tracked> w(strong);
    w = empty;
    EXPECT_EQ(strong.weakCount(), 1);
    EXPECT_FALSE(w.sharesCounterWith(empty));
}

TEST_F(XpSharedPtrTest, ConversionsShareTheCounter)
{
    XpSharedPtr<Derived> derived(new Derived(9));
    XpSharedPtr<Tracked> base(derived);
    EXPECT_TRUE(base.sharesCounterWith(derived));
    EXPECT_EQ(derived.useCount(), 2);

    XpSharedPtr<Derived> down = xpDynamicPointerCast<Derived>(base);
    EXPECT_EQ(down, derived);
    // The three holders are derived, base and down. The failed cast below gets a counter of its
    // own and leaves this number alone.
    EXPECT_EQ(derived.useCount(), 3);

    XpSharedPtr<Other> wrong = xpDynamicPointerCast<Other>(base);
    EXPECT_FALSE(wrong);
    EXPECT_FALSE(wrong.sharesCounterWith(base));
    EXPECT_EQ(derived.useCount(), 3);

    XpSharedPtr<Derived> sure = xpStaticPointerCast<Derived>(base);
    EXPECT_EQ(sure->value, 9);

    XpWeakPtr<Derived> weakDerived(derived);
    XpWeakPtr<Tracked> weakBase(weakDerived);
    EXPECT_EQ(weakBase.lock(), base);

    // Four strong pointers hold the object by now, so it dies only at the fourth reset.
    base.reset();
    down.reset();
    sure.reset();
    derived.reset();
    EXPECT_EQ(Tracked::live, 0);
    // A weak conversion from an expired pointer gives an expired one.
    XpWeakPtr<Tracked> late(weakDerived);
    EXPECT_TRUE(late.expired());
}

TEST_F(XpSharedPtrTest, DeletesAsTheTypeItWasCreatedWith)
{
    Plain::destroyed = 0;
    {
        // The constructor receives a Plain*, so the deletion has to remember that type even though
        // the pointer is declared for PlainBase.
        XpSharedPtr<PlainBase> p(new Plain);
        EXPECT_EQ(p->base, 1);
    }
    EXPECT_EQ(Plain::destroyed, 1);
}

TEST_F(XpSharedPtrTest, ComparisonsAndHash)
{
    XpSharedPtr<Tracked> a(new Tracked);
    XpSharedPtr<Tracked> b(new Tracked);
    XpSharedPtr<Tracked> empty;
    EXPECT_NE(a, b);
    EXPECT_EQ(empty, nullptr);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, a.get());
    // Ordering and hashing go by the raw address and not by the value pointed at.
    EXPECT_EQ(a < b, std::less<Tracked*>()(a.get(), b.get()));
    EXPECT_EQ(std::hash<XpSharedPtr<Tracked>>()(a), std::hash<Tracked*>()(a.get()));
}

TEST_F(XpSharedPtrTest, ConcurrentCopiesKeepTheCountExact)
{
    XpSharedPtr<Tracked> shared(new Tracked);
    XpWeakPtr<Tracked> weak(shared);
    // Both threads only read shared and change nothing but the counts. Each pass adds and drops
    // one strong and one weak reference, so a single lost update would show in the totals after
    // the joins.
    auto churn = [&] {
        for (int i = 0; i < 1'000'000; ++i) {
            XpSharedPtr<Tracked> copy(shared);
            XpWeakPtr<Tracked> w(copy);
        }
    };
    std::thread t1(churn);
    std::thread t2(churn);
    t1.join();
    t2.join();
    EXPECT_EQ(shared.useCount(), 1);
    EXPECT_EQ(shared.weakCount(), 2);
    EXPECT_EQ(Tracked::live, 1);
    shared.reset();
    EXPECT_EQ(Tracked::live, 0);
}

// A thread locking while another drops the last strong reference either
// gets the live object or an empty pointer, never a revived one.
TEST_F(XpSharedPtrTest, LockRacingTheLastReleaseNeverRevives)
{
    // Many rounds give both orders a chance to occur. If the lock comes first, the locker holds
    // the last reference and the object dies on that thread, so live may be checked only after the
    // join.
    for (int round = 0; round < 2000; ++round) {
        XpSharedPtr<Tracked> strong(new Tracked(round));
        XpWeakPtr<Tracked> weak(strong);
        std::thread locker([&] {
            XpSharedPtr<Tracked> p = weak.lock();
            if (p) {
                EXPECT_EQ(p->value, round);
            }
        });
        strong.reset();
        locker.join();
        ASSERT_EQ(Tracked::live, 0);
        ASSERT_TRUE(weak.expired());
    }
}

} // namespace

} // namespace xp_shared_ptr_test
