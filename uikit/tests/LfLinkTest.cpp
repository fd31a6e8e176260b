// Links and their lists: delegates on weak targets, the void wrapper, the
// killable link and the wait link.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "uikit/LfKillableLink.h"
#include "uikit/LfLink.h"
#include "uikit/LfWaitLink.h"

namespace lf_link_test {

namespace {

// Records its calls in a journal shared by several listeners.
class Listener : public LfObject {
public:
    // The journal is borrowed, not owned, and must outlive the listener. The tests declare it
    // first, so it is destroyed last.
    Listener(std::vector<int32_t>* journal, int32_t id)
        : m_journal(journal)
        , m_id(id)
    {
    }
    virtual void onChange() { m_journal->push_back(m_id); }
    void onValue(const int32_t& value)
    {
        // Puts the listener and the value into one number, 1 and 5 becoming 1005. This stays
        // readable only for values from 0 to 999.
        m_journal->push_back(m_id * 1000 + value);
        // Kept for comparison only. After firing with a temporary, the address no longer refers to
        // a living object.
        lastAddress = &value;
    }
    const int32_t* lastAddress = nullptr;

protected:
    std::vector<int32_t>* m_journal;
    int32_t m_id;
};

// A virtual member bound in the base is called through the object.
class LoudListener : public Listener {
public:
    using Listener::Listener;
    // The negative id shows in the journal which of the two overrides ran.
    void onChange() override { m_journal->push_back(-m_id); }
};

using ChangeLink = LfVoidDelegate<Listener, &Listener::onChange>;
using ValueLink = LfDelegate<Listener, int32_t, &Listener::onValue>;

} // namespace

TEST(LfLinkList, DeadTargetsAreDroppedAtTheNextFiring)
{
    std::vector<int32_t> journal;
    auto first = lfCreate<Listener>(&journal, 1);
    auto middle = lfCreate<Listener>(&journal, 2);
    auto third = lfCreate<Listener>(&journal, 3);

    LfLinkList<void> list;
    EXPECT_FALSE(list.fire());  // empty: nothing fires
    list.add(ChangeLink(first.get()));  // temporaries: the list keeps copies
    list.add(ChangeLink(middle.get()));
    list.add(ChangeLink(third.get()));

    // The test holds the only owning pointer, so this destroys the listener. The delegate's weak
    // reference neither keeps it alive nor tells the list.
    middle.reset();
    EXPECT_EQ(list.size(), 3u);  // not before the next firing
    // The result is true because live links remain. The dead one is skipped and removed in the
    // same pass, without disturbing the order of the others.
    EXPECT_TRUE(list.fire());
    EXPECT_EQ(journal, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(list.size(), 2u);

    first.reset();
    third.reset();
    EXPECT_FALSE(list.fire());
    EXPECT_TRUE(list.empty());
}

TEST(LfLinkList, SameLinkTwiceFiresTwiceAndVirtualMembersDispatch)
{
    std::vector<int32_t> journal;
    auto loud = lfCreate<LoudListener>(&journal, 4);
    LfLinkList<void> list;
    ChangeLink link(loud.get());
    list.add(link);
    list.add(link);
    EXPECT_TRUE(list.fire());
    EXPECT_EQ(journal, (std::vector<int32_t>{-4, -4}));
    // The origin is the address of the link that was passed in, kept beside the copy that actually
    // fires.
    EXPECT_EQ(list.entry(0).origin, &link);
    EXPECT_NE(list.entry(0).link.get(), list.entry(1).link.get());  // each entry its own copy
}

TEST(LfLinkList, DelegateReceivesTheFiredObjectAndVoidLinksIgnoreTheValue)
{
    std::vector<int32_t> journal;
    auto valued = lfCreate<Listener>(&journal, 1);
    auto plain = lfCreate<Listener>(&journal, 2);
    LfLinkList<int32_t> list;
    list.add(ValueLink(valued.get()));
    // The wrapper lets a link without a parameter stand in a list that fires values; the order of
    // adding still holds across both kinds.
    list.addVoidLink(ChangeLink(plain.get()));

    const int32_t fired = 5;
    EXPECT_TRUE(list.fire(fired));
    // Equal addresses prove that the value travels by reference all the way to the member, without
    // a copy.
    EXPECT_EQ(valued->lastAddress, &fired);
    EXPECT_EQ(journal, (std::vector<int32_t>{1005, 2}));

    // The wrapper passes on the death of its target, so the wrapped link is dropped like a plain
    // one.
    plain.reset();
    EXPECT_TRUE(list.fire(6));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(journal.back(), 1006);
}

TEST(LfLinkList, LinksAddedWhileFiringRunInTheSamePass)
{
    std::vector<int32_t> journal;
    struct Adder : LfObject {
        LfLinkList<void>* list = nullptr;
        XpSharedPtr<Listener> other;
        void onFire()
        {
            // The list grows while it is being fired, so the firing loop must cope with a changing
            // size. Here the size is 1, one link is added, and it runs before the pass ends. The
            // limit bounds growth over repeated firings.
            if (list->size() < 4)
                list->add(ChangeLink(other.get()));
        }
    };
    auto adder = lfCreate<Adder>();
    adder->other = lfCreate<Listener>(&journal, 9);
    LfLinkList<void> list;
    // Set only now because the list is created after the adder; it must be in place before the
    // first firing.
    adder->list = &list;
    list.add(LfVoidDelegate<Adder, &Adder::onFire>(adder.get()));
    EXPECT_TRUE(list.fire());
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(journal, (std::vector<int32_t>{9}));
}

TEST(LfKillableLink, KillCutsOffEveryEarlierCopyAndReArms)
{
    std::vector<int32_t> journal;
    auto target = lfCreate<Listener>(&journal, 1);
    // The killable link takes shared ownership of the wrapped link, so the temporary delegate has
    // to be turned into a shared copy first.
    LfKillableLink<void> killable(ChangeLink(target.get()).sharedCopy());
    LfLinkList<void> a;
    LfLinkList<void> b;
    a.add(killable);
    b.add(killable);
    EXPECT_TRUE(a.fire());
    EXPECT_EQ(journal.size(), 1u);

    // One call reaches the copies in both lists, though the killable link knows neither list. The
    // copies stay registered until their list fires again.
    killable.kill();
    EXPECT_TRUE(killable.isAlive());  // the owner's object is armed again
    EXPECT_FALSE(a.entry(0).link->isAlive());
    EXPECT_FALSE(a.fire());
    EXPECT_FALSE(b.fire());
    EXPECT_EQ(journal.size(), 1u);

    a.add(killable);  // registered after the kill
    // Only the new copy runs: the journal grows by one, from 1 to 2.
    EXPECT_TRUE(a.fire());
    EXPECT_EQ(journal.size(), 2u);

    // With no wrapped link, the object counts as dead, and invoking it reports false instead of
    // calling anything.
    LfKillableLink<int32_t> empty{XpSharedPtr<LfLink<int32_t>>()};
    EXPECT_FALSE(empty.isAlive());
    EXPECT_FALSE(empty.invoke(1));
}

TEST(LfKillableLink, KilledWhileAnotherThreadFiresItsCopies)
{
    struct Tally : LfObject {
        // Atomic because the worker thread counts while the main thread owns the object.
        std::atomic<int32_t> calls{0};
        void hit() { ++calls; }
    };
    auto target = lfCreate<Tally>();
    LfKillableLink<void> killable(LfVoidDelegate<Tally, &Tally::hit>(target.get()).sharedCopy());
    LfLinkList<void> list;
    list.add(killable);
    list.add(killable);
    std::atomic<bool> fired{false};
    // From here until the join only the worker touches the list; the main thread reaches its
    // entries solely through the kill.
    std::thread worker([&] {
        // Fires until the kill reaches the copies, which are then dropped here.
        while (list.fire())
            fired = true;
    });
    // Waits for one completed firing. Killing earlier could end the loop before any call, and the
    // final count might be 0.
    while (!fired) {
    }
    killable.kill();
    // The list and the count may be read only after the worker has ended.
    worker.join();
    EXPECT_TRUE(list.empty());
    EXPECT_GT(target->calls.load(), 0);
}

TEST(LfWaitLink, FiringSignalsTheCreatorsOwnObject)
{
    XpSharedPtr<LfWaitLink> wait = lfCreate<LfWaitLink>();
    // A clone would carry an event nobody waits on. So there is none, and the shared copy is the
    // object itself.
    EXPECT_EQ(wait->clone(), nullptr);
    EXPECT_EQ(wait->sharedCopy().get(), static_cast<LfLink<void>*>(wait.get()));
    // A timeout of 0 polls without blocking; nothing has fired yet, so the event is not signalled.
    EXPECT_EQ(wait->event().TimedLock(0), XpResult(0x8201));

    LfLinkList<void> list;
    list.add(*wait);
    EXPECT_EQ(list.entry(0).link.get(), static_cast<LfLink<void>*>(wait.get()));
    // A false result does not mean that nothing ran: the event is signalled even though no live
    // link is left.
    EXPECT_FALSE(list.fire());  // alive false: fired once, then dropped
    EXPECT_EQ(wait->event().TimedLock(0), XpResult(0));

    XpSharedPtr<LfWaitLink> kept = lfCreate<LfWaitLink>();
    // Marked alive, the link stays registered after firing. The first one is already gone, so it
    // is the only entry.
    kept->setAlive(true);
    list.add(*kept);
    EXPECT_TRUE(list.fire());
    EXPECT_EQ(list.size(), 1u);
}

} // namespace lf_link_test
