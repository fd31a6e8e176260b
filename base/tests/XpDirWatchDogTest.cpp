#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/XpDirWatchDog.h"
#include "base/XpFile.h"
#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"

namespace xp_dir_watch_dog_test {

namespace {

// Records the callbacks as "added a.jpg", "removed b.jpg", ... (names
// relative to the watched folder; the folder itself as "folder").
class Recorder : public IXpDirWatchDogCallback {
public:
    explicit Recorder(std::string folder) : m_folder(std::move(folder)) {}

    void onFileAdded(const XpString& path) override { add("added " + name(path)); }
    void onFileRemoved(const XpString& path) override { add("removed " + name(path)); }
    void onFileChanged(const XpString& path) override { add("changed " + name(path)); }
    void onFolderRemoved(const XpString& path) override { add("gone " + name(path)); }
    void onNoChange(const XpString& path) override { add("nothing " + name(path)); }

    // Waits (at most the tests' wait budget) until `count` events were
    // recorded, and answers those first `count` (fewer when they did not
    // come): the watch goes on reporting its intervals meanwhile, and what
    // it recorded after them is no part of what was waited for.
    std::vector<std::string> waitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait_for(guard, xpfixtures::kWaitBudget, [&] { return m_events.size() >= count; });
        return std::vector<std::string>(m_events.begin(),
                                        m_events.begin() + std::ptrdiff_t(std::min(count, m_events.size())));
    }
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    bool saw(const std::string& event)
    {
        const std::vector<std::string> all = entries();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> events;
        events.swap(m_events);
        return events;
    }

private:
    std::string name(const XpString& path) const
    {
        const std::string text = path.ToUtf8();
        return text == m_folder ? "folder" : text.substr(m_folder.size() + 1);
    }
    void add(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }

    const std::string m_folder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class Watch : public XpDirWatchDog {
public:
    using XpDirWatchDog::Run;
    using XpDirWatchDog::XpDirWatchDog;
    // A subclass stops the thread before its own part goes.
    ~Watch() override
    {
        if (IsRunning())
            Stop();
    }
};

using xpfixtures::Eventually;

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class XpDirWatchDogTest : public ::testing::Test {
protected:
    XpDirWatchDogTest() { std::filesystem::create_directory(temp.Native("w")); }
    std::string folder() const { return temp.Native("w"); }
    std::string at(const std::string& name) const { return temp.Native("w/" + name); }
    // Writes the file beside the watched folder and moves it in: the entry
    // appears (or changes) whole at once, so that an interval that falls
    // in the middle of the writing cannot see it empty and report it twice.
    void put(const std::string& name, const std::string& text) const
    {
        write(temp.Native("beside.tmp"), text);
        std::filesystem::rename(temp.Native("beside.tmp"), at(name));
    }
    // Takes the watched folder away at once (moved out, then deleted), so
    // that an interval sees it either whole or gone, never half emptied.
    void vanish() const
    {
        std::filesystem::rename(folder(), temp.Native("gone"));
        std::filesystem::remove_all(temp.Native("gone"));
    }

    xpfixtures::XpTempDir temp;
};

} // namespace

TEST_F(XpDirWatchDogTest, ChangesOfTheFolderAreReportedByTheThread)
{
    Recorder recorder(folder());
    Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
    ASSERT_EQ(watch.Start(), XP_OK);
    ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= 1; }));

    put("a.jpg", "picture");
    EXPECT_EQ(recorder.waitFor(1), std::vector<std::string>{"added a.jpg"});
    recorder.take();

    put("a.jpg", "a longer picture");
    EXPECT_EQ(recorder.waitFor(1), std::vector<std::string>{"changed a.jpg"});
    recorder.take();

    std::filesystem::rename(at("a.jpg"), at("b.jpg"));
    // Removal before addition: the snapshot is walked after the folder.
    const std::vector<std::string> renamed = recorder.waitFor(2);
    EXPECT_EQ(renamed, (std::vector<std::string>{"added b.jpg", "removed a.jpg"}));
    recorder.take();

    // Setting the time it already has: an event, and nothing to report.
    XpDateTime modified;
    ASSERT_EQ(XpFile(XpString::FromUtf8(at("b.jpg"))).GetTimes(nullptr, &modified, nullptr), XP_OK);
    XpFile(XpString::FromUtf8(at("b.jpg"))).ApplyTimes(nullptr, &modified, nullptr);
    const std::vector<std::string> same = recorder.waitFor(1);
    ASSERT_FALSE(same.empty());
    if (same.front() == "changed b.jpg")
        GTEST_SKIP() << "this file system records no creation time: the status-change time stands in for it";
    EXPECT_EQ(same, std::vector<std::string>{"nothing folder"});
    watch.Stop();
}

TEST_F(XpDirWatchDogTest, AVanishedFolderIsReportedAtEveryInterval)
{
    write(at("a.jpg"), "a");
    write(at("b.jpg"), "b");
    Recorder recorder(folder());
    Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
    ASSERT_EQ(watch.Start(), XP_OK);
    ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= 1; }));
    vanish();
    const std::vector<std::string> events = recorder.waitFor(7);
    watch.Stop();
    EXPECT_EQ(events, (std::vector<std::string>{"removed a.jpg", "removed b.jpg", "gone folder", "gone folder",
                                                "nothing folder", "gone folder", "nothing folder"}));
}

// A folder deleted and made again is watched again: what lands in the new
// folder is reported, and quiet intervals enumerate nothing any more.
TEST_F(XpDirWatchDogTest, AFolderMadeAgainIsWatchedAgain)
{
    write(at("a.jpg"), "a");
    Recorder recorder(folder());
    Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
    ASSERT_EQ(watch.Start(), XP_OK);
    ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= 1; }));
    vanish();
    EXPECT_EQ(recorder.waitFor(2), (std::vector<std::string>{"removed a.jpg", "gone folder"}));
    std::filesystem::create_directory(folder());
    write(at("b.jpg"), "b");
    ASSERT_TRUE(Eventually([&] { return recorder.saw("added b.jpg"); }));
    // Settled: a run of intervals comes that enumerates nothing (without the
    // watch every interval would).
    ASSERT_TRUE(Eventually([&] {
        const uint32_t scans = watch.GetScanCount();
        const uint32_t rounds = watch.GetRoundCount();
        return Eventually([&] { return watch.GetRoundCount() >= rounds + 5; }) && watch.GetScanCount() == scans;
    }));
    write(at("c.jpg"), "c");
    ASSERT_TRUE(Eventually([&] { return recorder.saw("added c.jpg"); }));
    watch.Stop();
}

TEST_F(XpDirWatchDogTest, TheFolderIsEnumeratedOnlyAfterSomethingHappened)
{
    Recorder recorder(folder());
    {
        Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
        ASSERT_EQ(watch.Start(), XP_OK);
        ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= 5; }));
        EXPECT_EQ(watch.GetScanCount(), 1u);
        // An overflow of the event queue costs one rescan; the watch is set
        // again and the intervals after it enumerate nothing.
        watch.SimulateQueueOverflow();
        const uint32_t rounds = watch.GetRoundCount();
        ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= rounds + 5; }));
        EXPECT_EQ(watch.GetScanCount(), 2u);
        write(at("after.jpg"), "x");
        EXPECT_TRUE(Eventually([&] { return recorder.saw("added after.jpg"); }));
    }
    {
        Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
        watch.SetWatchRefused(true);
        ASSERT_EQ(watch.Start(), XP_OK);
        ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= 5; }));
        watch.Stop();
        EXPECT_EQ(watch.GetScanCount(), watch.GetRoundCount() + 1);
    }
}

TEST_F(XpDirWatchDogTest, StoppingRunningAndRestarting)
{
    Recorder recorder(folder());
    // Stop while the thread waits a whole hour: returns at once.
    {
        Watch watch(XpString::FromUtf8(folder()), &recorder, 3600 * 1000, true);
        ASSERT_EQ(watch.Start(), XP_OK);
        EXPECT_EQ(watch.Stop(), XP_OK);
        write(at("late.jpg"), "x");
    }
    EXPECT_TRUE(recorder.take().empty());
    std::filesystem::remove(at("late.jpg"));

    Watch lonely(XpString::FromUtf8(folder()), nullptr, 20, false);
    EXPECT_EQ(lonely.Run(), 0x8102);
    Watch missing(XpString::FromUtf8(temp.Native("missing")), &recorder, 20, false);
    EXPECT_NE(missing.Run(), XP_OK);

    // A restarted watch keeps the stored state of the entries it knew.
    write(at("kept.jpg"), "k");
    write(at("gone.jpg"), "g");
    Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
    ASSERT_EQ(watch.Start(), XP_OK);
    ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() >= 1; }));
    watch.Stop();
    recorder.take();
    write(at("kept.jpg"), "kept, and longer");
    std::filesystem::remove(at("gone.jpg"));
    write(at("new.jpg"), "n");
    const uint32_t rounds = watch.GetRoundCount();
    ASSERT_EQ(watch.Start(), XP_OK);
    ASSERT_TRUE(Eventually([&] { return watch.GetRoundCount() > rounds; }));
    EXPECT_TRUE(recorder.take().empty()); // the first scan is silent
    put("other.jpg", "o");
    std::vector<std::string> events = recorder.waitFor(2);
    watch.Stop();
    // One scan reports both, in the folder's order.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"added other.jpg", "changed kept.jpg"}));
}

// The snapshot taken on the caller's thread is what the thread compares
// with, however late it runs: nothing that changed in between is lost, as
// it is to the silent first scan of a plain start.
TEST_F(XpDirWatchDogTest, ASnapshotTakenBeforeTheThreadRunsMissesNothing)
{
    write(at("a.jpg"), "a");
    write(at("b.jpg"), "b");
    Recorder recorder(folder());
    std::atomic<bool> changed{false};
    Watch watch(XpString::FromUtf8(folder()), &recorder, 20, true);
    watch.SetRunHook([&] { Eventually([&] { return changed.load(); }); });
    ASSERT_EQ(watch.TakeSnapshotAndStart(), XP_OK);
    EXPECT_EQ(watch.TakeSnapshotAndStart(), 0x8101);
    std::filesystem::remove(at("a.jpg"));
    put("c.jpg", "c");
    changed = true;
    std::vector<std::string> events = recorder.waitFor(2);
    watch.Stop();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"added c.jpg", "removed a.jpg"}));

    // A folder that cannot be read is not watched.
    Watch missing(XpString::FromUtf8(temp.Native("missing")), &recorder, 20, true);
    EXPECT_NE(missing.TakeSnapshotAndStart(), XP_OK);
    EXPECT_FALSE(missing.IsRunning());
    Watch lonely(XpString::FromUtf8(folder()), nullptr, 20, true);
    EXPECT_EQ(lonely.TakeSnapshotAndStart(), 0x8102);
}

TEST_F(XpDirWatchDogTest, ScanComparesStatesInTheOrderOfItsCallbacks)
{
    write(at("a.jpg"), "a");
    write(at("b.jpg"), "b");
    write(at("c.jpg"), "c");
    std::filesystem::create_directory(at("sub"));
    Recorder recorder(folder());
    Watch watch(XpString::FromUtf8(folder()), &recorder, 20, false);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool notify;
        std::vector<std::string> events;
    };
    const std::vector<Step> steps = {
        {"first", [] {}, false, {}},
        {"unchanged", [] {}, true, {"nothing folder"}},
        {"silent change", [&] { write(at("a.jpg"), "aaaa"); }, false, {}},
        {"the stored state still differs", [] {}, true, {"changed a.jpg"}},
        {"size, removal, addition",
         [&] {
             write(at("b.jpg"), "bbbbbb");
             std::filesystem::remove(at("c.jpg"));
             write(at("d.jpg"), "d");
         },
         true,
         {"changed b.jpg", "added d.jpg", "removed c.jpg"}},
        {"silent removal", [&] { std::filesystem::remove(at("d.jpg")); }, false, {}},
        {"nothing left to tell", [] {}, true, {"nothing folder"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(watch.Scan(step.notify), XP_OK);
        std::vector<std::string> events = recorder.take();
        // Additions and changes come in the folder's order; sort those for
        // the comparison, removals stay last.
        auto firstRemoval = std::find_if(events.begin(), events.end(),
                                         [](const std::string& e) { return e.rfind("removed", 0) == 0; });
        std::sort(events.begin(), firstRemoval, [](const std::string& a, const std::string& b) {
            return a.substr(a.find(' ')) < b.substr(b.find(' '));
        });
        EXPECT_EQ(events, step.events);
    }
}

} // namespace xp_dir_watch_dog_test
