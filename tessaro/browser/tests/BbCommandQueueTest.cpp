/*
 * Checks the order in which BbCommandQueue hands out commands, and what cancelling, purging and
 * promoting do to it. Control commands come first, then urgent ones, then normal ones. The first
 * two tests work on bare queues with named commands and compare the names as one string. The last
 * runs the create, cancel and hurry-up commands directly against a scheduler whose worker is
 * locked, so that their effect can be read from its queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BbFakeRecordOperations.h"
#include "imaging/XpPixmap.h"
#include "tessaro_browser/BbCommandQueue.h"
#include "tessaro_browser/BbCommandScheduler.h"

namespace bb_command_queue_test {

using namespace tessaro_browser;

namespace {

// A command that only carries a name for the order checks.
class Named : public BbCommand {
public:
    Named(std::string name, int32_t kind, int32_t priority, bool cancellable = true,
          XpSharedPtr<BbContents> about = {})
        : BbCommand(kind, priority, cancellable), name(std::move(name)), m_about(std::move(about))
    {
    }
    XpResult execute() override { return XP_OK; }
    // Promote and cancel pick commands by this record; it stays empty for commands made without
    // one.
    XpSharedPtr<BbContents> contents() const override { return m_about; }
    const std::string name;

private:
    XpSharedPtr<BbContents> m_about;
};

BbCommandPtr named(const std::string& name, int32_t kind, int32_t priority, bool cancellable = true,
                   XpSharedPtr<BbContents> about = {})
{
    return BbCommandPtr(new Named(name, kind, priority, cancellable, std::move(about)));
}

// Reads a snapshot, so the queue stays as it is, unlike drain. The cast holds only while each
// command queued here was made by named.
std::string order(BbCommandQueue& queue)
{
    std::string text;
    for (const BbCommandPtr& command : queue.snapshot())
        text += static_cast<const Named*>(command.get())->name + " ";
    return text;
}

std::string drain(BbCommandQueue& queue)
{
    std::string text;
    while (const BbCommandPtr command = queue.pop())
        text += static_cast<const Named*>(command.get())->name + " ";
    return text;
}

XpSharedPtr<BbContents> item(const char16_t* name)
{
    return XpSharedPtr<BbContents>(new BbContentsItem(name, XpSharedPtr<BbContents>()));
}

} // namespace

TEST(BbCommandQueueTest, PushOrdersByLevelAndPriority)
{
    struct Push {
        const char* name;
        int32_t kind;
        int32_t priority;
        bool byPriority;
    };
    struct Case {
        const char* what;
        std::vector<Push> pushes;
        std::string popped;
    };
    // The last row in steps: c2 replaces the waiting c1 and h2 replaces h1, while x1 and x2 both
    // stay, which leaves x1 c2 x2 h2.
    const Case cases[] = {
        {"equal priorities in order, a higher one overtakes",
         {{"a", 0x103, 3, true}, {"b", 0x103, 3, true}, {"c", 0x105, 4, true}},
         "c a b "},
        {"control before normal whatever the priority",
         {{"n", 0x103, 9, true}, {"k", 0x202, 1, true}},
         "k n "},
        {"appended without priority",
         {{"a", 0x103, 1, false}, {"b", 0x103, 9, false}},
         "a b "},
        {"only the newest create and hurry-up wait; cancels accumulate",
         {{"c1", 0x201, 5, true}, {"x1", 0x202, 5, true}, {"h1", 0x203, 5, true}, {"c2", 0x201, 5, true},
          {"x2", 0x202, 5, true}, {"h2", 0x203, 5, true}},
         "x1 c2 x2 h2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BbCommandQueue queue;
        for (const Push& p : c.pushes)
            queue.push(named(p.name, p.kind, p.priority), p.byPriority);
        EXPECT_EQ(drain(queue), c.popped);
        EXPECT_TRUE(queue.isEmpty());
    }

    // Urgent comes between control and normal.
    BbCommandQueue queue;
    const auto record = item(u"r.jpg");
    queue.push(named("n", 0x103, 3, true, item(u"other")), true);
    queue.push(named("u", 0x103, 1, true, record), true);
    queue.push(named("k", 0x202, 5), true);
    // Kind 0 leaves the kind open. The urgent level outranks priority, so u with priority 1 passes
    // n with 3, but k stays ahead as a control command.
    queue.promote({record}, 0);
    EXPECT_EQ(drain(queue), "k u n ");
}

TEST(BbCommandQueueTest, PurgeCancelAndPromote)
{
    const auto a = item(u"a.jpg");
    const auto b = item(u"b.jpg");
    BbCommandQueue queue;
    queue.push(named("a-thumb", 0x103, 3, true, a), true);
    queue.push(named("a-large", 0x105, 2, true, a), true);
    queue.push(named("a-save", 0x109, 1, false, a), true);
    queue.push(named("b-thumb", 0x103, 3, true, b), true);
    queue.push(named("b-large", 0x105, 2, true, b), true);
    queue.push(named("cancel-a", 0x202, 5, true), true);
    // Before this the normal commands stand as a-thumb, b-thumb, a-large, b-large, a-save, by
    // priority 3, 3, 2, 2, 1. Only b-large matches both record and kind, so it alone moves up.
    queue.promote({b}, 0x105);
    EXPECT_EQ(order(queue), "cancel-a b-large a-thumb b-thumb a-large a-save ");

    // Large-image reads of a only, then all of b's work; control stays.
    BbCommandQueue second;
    // Appending without priority keeps the snapshot's order. This second queue takes the same
    // commands before the cancels below thin out the first one.
    for (const BbCommandPtr& command : queue.snapshot())
        second.push(command, false);
    second.promote({b}, 0x105);
    queue.cancel(a, 0x105);
    EXPECT_EQ(order(queue), "cancel-a b-large a-thumb b-thumb a-save ");
    // Reaches b's work on both levels: the urgent b-large and the normal b-thumb.
    queue.cancel(b, 0);
    EXPECT_EQ(order(queue), "cancel-a a-thumb a-save ");

    // a-save survives because it was made not cancellable. cancel-a was made cancellable, yet
    // stays as a control command.
    second.purgeCancellable();
    EXPECT_EQ(order(second), "cancel-a a-save ");

    // A hurry-up for records without queued work moves nothing; records
    // promoted now come before those promoted earlier with equal priority.
    BbCommandQueue third;
    const auto c = item(u"c.jpg");
    third.push(named("a1", 0x103, 3, true, a), true);
    third.push(named("b1", 0x103, 3, true, b), true);
    third.promote({c}, 0);
    EXPECT_EQ(third.urgentCount(), 0u);
    third.promote({a}, 0);
    third.promote({b}, 0);
    EXPECT_EQ(order(third), "b1 a1 ");
    EXPECT_EQ(third.urgentCount(), 2u);
}

TEST(BbCommandQueueTest, CreateCommandsQueuesWhatEachRecordLacks)
{
    bbtest::BbFakeRecordOperations accessor;
    BbCommandScheduler scheduler;
    // Keep the worker from taking what is queued.
    scheduler.lockCommands();

    const XpSharedPtr<BbContents> folder(new BbContentsComposite(u"f/", XpSharedPtr<BbContents>()));
    const auto bare = item(u"bare.jpg");
    const auto full = item(u"full.jpg");
    XpSharedPtr<XpPixmapBase> picture(new XpPixmapBgra());
    full->setThumbnail(picture);
    full->setLargeImage(picture);
    // With this property present, 0x104 finds nothing lacking in the record, as the table below
    // expects.
    full->setProperty(36867, XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(u"", 0)));

    struct Case {
        const char* what;
        XpSharedPtr<BbContents> record;
        int32_t kind;
        bool queued;
    };
    // Kinds 0x103, 0x104 and 0x105 queue only what the record lacks. 0x107 and 0x108 are queued
    // even for full, while 0x106 and 0x777 queue nothing even for bare.
    const Case cases[] = {
        {"folder", folder, 0x103, false},  {"no thumbnail", bare, 0x103, true}, {"thumbnail", full, 0x103, false},
        {"no date", bare, 0x104, true},    {"date", full, 0x104, false},        {"no large", bare, 0x105, true},
        {"large", full, 0x105, false},     {"histogram", full, 0x107, true},    {"cached hist.", full, 0x108, true},
        {"full image", bare, 0x106, false}, {"unknown", bare, 0x777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BbContentsListPtr list(new BbContentsList{c.record});
        BbCommnadCreateCommands create(list, {{c.kind, 7}}, &scheduler, &accessor);
        EXPECT_EQ(create.execute(), XP_OK);
        const auto queued = scheduler.queue().snapshot();
        ASSERT_EQ(queued.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(queued[0]->kind(), c.kind);
            EXPECT_EQ(queued[0]->priority(), 7);
            EXPECT_EQ(queued[0]->contents().get(), c.record.get());
        }
        // Empties the queue for the next row, whose size check counts from zero.
        scheduler.purgeCancellable();
    }

    // Every thumbnail first, then every tag read, then every large image.
    const auto third = item(u"third.jpg");
    BbContentsListPtr three(new BbContentsList{bare, item(u"second.jpg"), third});
    BbCommnadCreateCommands create(three, {{0x103, 4}, {0x104, 3}, {0x105, 2}}, &scheduler, &accessor);
    create.execute();
    std::vector<int32_t> kinds;
    for (const BbCommandPtr& command : scheduler.queue().snapshot())
        kinds.push_back(command->kind());
    // Priorities 4, 3 and 2 group the nine commands by kind; within a kind they follow the list,
    // so index 2 holds the thumbnail read of third.
    EXPECT_EQ(kinds, (std::vector<int32_t>{0x103, 0x103, 0x103, 0x104, 0x104, 0x104, 0x105, 0x105, 0x105}));
    EXPECT_EQ(scheduler.queue().snapshot()[2]->contents().get(), third.get());

    // Cancel through its command: large-image reads of bare only.
    BbCommnadCancelCommands cancel(bare, {0x105}, &scheduler);
    cancel.execute();
    EXPECT_EQ(scheduler.queue().normalCount(), 8u);
    BbCommnadHurryUpCommands hurry(BbContentsListPtr(new BbContentsList{third}), &scheduler);
    EXPECT_EQ(hurry.execute(), 0x8300);
    // third has one command of each kind, so three move up; the total stays at 8, as checked
    // below.
    EXPECT_EQ(scheduler.queue().urgentCount(), 3u);

    // A null command is refused and leaves the queue as it was.
    EXPECT_EQ(scheduler.schedule(BbCommandPtr(), true), kBbEmptyArgument);
    EXPECT_EQ(scheduler.queue().snapshot().size(), 8u);
    // Must precede the unlock: the worker would otherwise run the waiting reads and the accessor
    // would record calls.
    scheduler.purgeCancellable();
    scheduler.unlockCommands();
    EXPECT_TRUE(accessor.calls().empty());
}

} // namespace bb_command_queue_test
