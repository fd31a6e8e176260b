// Observable values: shared state, the request protocol, comparison,
// binding and renewing, and a locked value used from two threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "base/XpString.h"
#include "uikit/LfValue.h"

namespace lf_value_test {

namespace {

// Logs every change it hears of, tagged with its own id.
class Observer : public LfObject {
public:
    Observer(std::vector<double>* journal, double tag)
        : m_journal(journal)
        , m_tag(tag)
    {
    }
    void onDouble(const double& value) { m_journal->push_back(m_tag + value); }
    void onLong(const int32_t& value) { m_journal->push_back(m_tag + value); }
    void onAny() { m_journal->push_back(m_tag); }

private:
    std::vector<double>* m_journal;
    double m_tag;
};

// The zoom model: limits a proposed ratio to 0.25 ... 4.
class ZoomModel : public LfObject {
public:
    LfValue<double, 0, 1> zoom;
    void validate(const double& proposed) { zoom.base()->assign(std::clamp(proposed, 0.25, 4.0)); }
};

using DoubleLink = LfDelegate<Observer, double, &Observer::onDouble>;
using LongLink = LfDelegate<Observer, int32_t, &Observer::onLong>;
using AnyLink = LfVoidDelegate<Observer, &Observer::onAny>;
using ZoomRequest = LfDelegate<ZoomModel, double, &ZoomModel::validate>;

} // namespace

TEST(LfValue, BoundFrontEndsAreNotifiedInAttachingOrder)
{
    std::vector<double> journal;
    auto first = lfCreate<Observer>(&journal, 100);
    auto second = lfCreate<Observer>(&journal, 200);
    LfValue<int32_t, 0, 1> a;
    EXPECT_EQ(a.get(), 0);  // a fresh state holds 0
    LfValue<int32_t, 0, 1> b;
    b.bind(a, false);
    a.changeLinks().add(LongLink(first.get()));
    b.changeLinks().add(LongLink(second.get()));

    b = 3;
    EXPECT_EQ(journal, (std::vector<double>{103, 203}));
    EXPECT_EQ(a.get(), 3);

    // Destroying one of two bound front ends leaves the other the value.
    {
        LfValue<int32_t, 0, 1> copy(a);
        EXPECT_EQ(copy.get(), 3);
        EXPECT_EQ(a.base()->attachedCount(), 3u);
    }
    EXPECT_EQ(a.base()->attachedCount(), 2u);
}

TEST(LfValue, CompareDecidesWhetherAnEqualValueFires)
{
    struct Case {
        bool compare;
        size_t expectedFirings;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 3}}) {
        std::vector<double> journal;
        auto observer = lfCreate<Observer>(&journal, 0);
        if (c.compare) {
            LfValue<int32_t, 0, 1> value;
            value.changeLinks().add(LongLink(observer.get()));
            value = 5, value = 5, value = 5;
        } else {
            LfValue<int32_t, 0, 0> value;
            value.changeLinks().add(LongLink(observer.get()));
            value = 5, value = 5, value = 5;
        }
        EXPECT_EQ(journal.size(), c.expectedFirings) << "compare " << c.compare;
    }

    std::vector<double> journal;
    auto observer = lfCreate<Observer>(&journal, 0);
    LfValue<double, 0, 1> ratio;
    ratio.changeLinks().addVoidLink(AnyLink(observer.get()));
    ratio = std::nan("");
    ratio = std::nan("");
    EXPECT_EQ(journal.size(), 2u);  // a NaN never equals the stored NaN
}

TEST(LfValue, RequestLinksDecideAndDeadOnesAreDropped)
{
    std::vector<double> journal;
    auto model = lfCreate<ZoomModel>();
    auto observer = lfCreate<Observer>(&journal, 0);
    model->zoom.requestLinks().add(ZoomRequest(model.get()));

    LfValue<double, 0, 1> view(model->zoom);  // a control sharing the zoom
    view.changeLinks().add(DoubleLink(observer.get()));
    view = 9.0;
    EXPECT_EQ(view.get(), 4.0);
    EXPECT_EQ(model->zoom.get(), 4.0);
    EXPECT_EQ(journal, (std::vector<double>{4.0}));
    view = 0.1;
    EXPECT_EQ(view.get(), 0.25);

    // The model goes: its request link is dropped and the same set assigns.
    LfValue<double, 0, 1> survivor(view);
    model.reset();
    survivor = 9.0;
    EXPECT_EQ(survivor.get(), 9.0);
    EXPECT_EQ(view.get(), 9.0);
}

TEST(LfValue, BindWithNotifyFiresOnlyTheBinderAndRenewBaseLeavesTheOthers)
{
    std::vector<double> journal;
    auto binder = lfCreate<Observer>(&journal, 100);
    auto other = lfCreate<Observer>(&journal, 200);
    LfValue<int32_t, 0, 1> source(7);
    source.changeLinks().add(LongLink(other.get()));
    LfValue<int32_t, 0, 1> front;
    front.changeLinks().add(LongLink(binder.get()));

    front.bind(source, true);
    EXPECT_EQ(journal, (std::vector<double>{107}));
    front.bind(source, false);
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(source.base()->attachedCount(), 2u);  // rebinding does not attach twice

    journal.clear();
    front.renewBase(true);
    EXPECT_EQ(front.get(), 7);
    // The fresh state started at 0, so keeping 7 is a change of its own.
    EXPECT_EQ(journal, (std::vector<double>{107}));
    front = 8;
    EXPECT_EQ(journal, (std::vector<double>{107, 108}));  // the source's observer hears nothing
    EXPECT_EQ(source.get(), 7);
}

TEST(LfValue, SnapshotAssignmentIsNeverFiredByTheState)
{
    std::vector<double> journal;
    auto observer = lfCreate<Observer>(&journal, 0);
    LfValue<int32_t, 0, 1> live(1);
    LfValue<int32_t, 0, 1> snapshot;
    snapshot.changeLinks().addVoidLink(AnyLink(observer.get()));
    snapshot = live;  // front end to front end: a detached snapshot
    EXPECT_EQ(snapshot.get(), 1);
    EXPECT_EQ(live.base()->attachedCount(), 1u);
    live = 2;
    EXPECT_EQ(snapshot.get(), 2);  // same state, read through the reference
    EXPECT_TRUE(snapshot.changeLinks().empty());  // the live lists were copied (empty)
    EXPECT_TRUE(journal.empty());
}

TEST(LfValue, LockedTextSetOnAWorkerWhileTheUserInterfaceReads)
{
    LfValue<XpString, 1, 1> text;
    LfValue<XpString, 1, 1> worker(text);
    std::thread writer([&worker] {
        for (int32_t i = 0; i < 2000; ++i)
            worker = XpString(i % 2 ? u"odd text value" : u"even");
    });
    int32_t torn = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        XpString now = text.get();
        if (!now.IsEmpty() && now != XpString(u"even") && now != XpString(u"odd text value"))
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(text.get(), XpString(u"odd text value"));
}

} // namespace lf_value_test
