/*
 * Tests the core as a whole, either on real files in a temporary folder or with a fake accessor
 * whose answers the test sets. Refused or failed operations reach a warning sink, and the fixture
 * collects them as pairs of code and key; they are compared right after the call, so the sink has
 * to have run by then. Listings and thumbnails arrive later from other threads, so those tests
 * wait on a signal or poll. Registry and cache both lie in the temporary folder, which keeps the
 * tests apart from the user's own settings.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BbFakeAccessor.h"
#include "BbTestWait.h"
#include "base/XpRegistry.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfNotification.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbDatabaseAccessorFileSystem.h"
#include "tessaro_browser/BbUrl.h"

namespace bb_core_test {

using namespace tessaro_browser;

namespace {

// The settings get this function rather than an open key and choose the access through its
// argument. Whoever calls it closes the key, as the last test does.
XpRegistry* testKey(bool writable)
{
    return XpRegistry::Open(u"Software/Test/CoreBrowser", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

class BbCoreTest : public ::testing::Test {
protected:
    BbCoreTest()
    {
        // The store folder is set for the whole process, not for one object, so the destructor has
        // to reset it before another fixture runs.
        XpRegistry::SetStoreFolder(temp.Path("registry"));
        // Mode 0700 leaves the cache folder to its owner alone, whatever the umask made of it at
        // creation.
        std::filesystem::create_directory(temp.Native("cache"));
        ::chmod(temp.Native("cache").c_str(), 0700);
    }
    ~BbCoreTest() override { XpRegistry::SetStoreFolder(XpString()); }

    // A core on the real file system, its cache in the test folder.
    std::unique_ptr<BbCore> fileCore()
    {
        auto core = std::make_unique<BbCore>(&settings);
        // The accessor works with the core's own scheduler, sender and tree. It is handed over in
        // open and goes with the core, so the tests do not delete it.
        auto* accessor = new BbDatabaseAccessorFileSystem(&core->scheduler(), &core->sender(), &core->tree());
        accessor->setCacheFolder(temp.Path("cache"));
        // An hour in milliseconds, so that the periodic watch does not add listings of its own
        // while a test counts them.
        accessor->setWatchInterval(3600 * 1000);
        EXPECT_EQ(core->open(accessor), XP_OK);
        // The sink writes into the fixture, which outlives the core because the core is a local of
        // the test body.
        core->setWarningSink([this](const XpSharedPtr<BfNotificationWarning>& w, const XpString& key) {
            warnings.emplace_back(w->getCode(), key.ToUtf8());
        });
        return core;
    }

    XpSharedPtr<BbContents> record(const std::string& name, int32_t type)
    {
        // A record without parent: its name is its whole identity.
        XpSharedPtr<BbContents> r(new BbContentsItem(bbPathToUrl(temp.Path(name), false), XpSharedPtr<BbContents>()));
        // Type 0 leaves path and file type unset, as in a record that has not been read yet.
        if (type != 0) {
            r->setPath(temp.Path(name));
            r->setFileType(type);
        }
        return r;
    }

    xpfixtures::XpTempDir temp;
    BbCoreSettings settings{&testKey};
    std::vector<std::pair<int32_t, std::string>> warnings;
};

std::vector<uint8_t> jpeg()
{
    xpfixtures::JpegRecipe recipe;
    return xpfixtures::MakeJpeg(recipe);
}

} // namespace

TEST_F(BbCoreTest, RefusalsAreWarnedAboutOncePerKindInTheOrderMet)
{
    auto core = fileCore();
    for (const char* name : {"r1.jpg", "r2.jpg", "r3.jpg"}) {
        temp.WriteBytes(name, jpeg());
        ::chmod(temp.Native(name).c_str(), 0444);
    }
    core->rotateItems({record("r1.jpg", kBbFileTypeJpeg), record("r2.jpg", kBbFileTypeJpeg),
                       record("r3.jpg", kBbFileTypeJpeg)},
                      3);
    // Three read-only files are refused for the same reason, which gives one warning and not
    // three.
    EXPECT_EQ(warnings, (std::vector<std::pair<int32_t, std::string>>{
                            {30001, "Warnings/FileBrowser/CantOperateOnReadOnly"}}));
    warnings.clear();

    temp.Write("w.qmt", "raw");
    temp.Write("ro.qm2", "raw");
    ::chmod(temp.Native("ro.qm2").c_str(), 0444);
    core->rotateItems({record("w.qmt", kBbFileTypeQmt), XpSharedPtr<BbContents>(), record("ro.qm2", kBbFileTypeQm2),
                       record("unread.jpg", 0)},
                      1);
    // The kinds come in the order of the items: the .qmt first, then the read-only .qm2, then the
    // unread record without a path. The empty pointer between them is passed over without a
    // warning.
    EXPECT_EQ(warnings, (std::vector<std::pair<int32_t, std::string>>{
                            {30001, "Warnings/FileBrowser/CantOperateOnQMT"},
                            {30001, "Warnings/FileBrowser/CantOperateOnReadOnly"},
                            {30001, "Warnings/FileBrowser/CantOperateOnNotAccess"}}));
    warnings.clear();

    // Pasting: only into a .vzk that needs no conversion.
    temp.WriteBytes("p.jpg", jpeg());
    xpfixtures::RawFileOptions options;
    options.width = 64;
    options.height = 48;
    temp.WriteBytes("p.vzk", xpfixtures::WriteRawFile(options).bytes);
    core->pasteDevelopmentParameters({record("p.jpg", kBbFileTypeJpeg)});
    // A refused paste carries the code 30003, where a refused rotation has 30001.
    EXPECT_EQ(warnings, (std::vector<std::pair<int32_t, std::string>>{
                            {30003, "Warnings/FileBrowser/CantOperateOnNonQM2"}}));
    // An empty key means that the operation is allowed; the raw file passes for pasting and for
    // rotating.
    EXPECT_TRUE(BbCore::checkKey(record("p.vzk", kBbFileTypeVzk), kBbOperationPaste).IsEmpty());
    EXPECT_EQ(BbCore::checkKey(record("p.vzk", kBbFileTypeVzk), kBbOperationRotate), XpString());
}

TEST_F(BbCoreTest, FailedWritesAreWarningsToo)
{
    BbCore core(&settings);
    // The first answer is that there is no orientation tag. The raw pointer stays usable after
    // open for as long as the core lives, which lets the test change the answers between calls.
    auto* accessor = new bbtest::BbFakeAccessor(nullptr, kBbNoOrientationTag);
    ASSERT_EQ(core.open(accessor), XP_OK);
    core.setWarningSink([this](const XpSharedPtr<BfNotificationWarning>& w, const XpString& key) {
        warnings.emplace_back(w->getCode(), key.ToUtf8());
    });
    // Both files exist and are writable, so the core's own checks let them through and the
    // warnings come from the accessor's answers.
    temp.Write("a.qm2", "raw");
    temp.WriteBytes("b.vzk", xpfixtures::WriteRawFile(xpfixtures::RawFileOptions{}).bytes);
    const auto qm2 = record("a.qm2", kBbFileTypeQm2);
    core.rotateItems({qm2}, 3);
    accessor->m_answer = 0x8309;
    core.rotateItems({qm2}, 3);
    accessor->m_pasteAnswer = 0x8605;
    core.pasteDevelopmentParameters({record("b.vzk", kBbFileTypeVzk)});
    accessor->m_pasteAnswer = 0;
    core.pasteDevelopmentParameters({record("b.vzk", kBbFileTypeVzk)});
    // Four calls give three warnings: the last paste is answered with 0, which is success.
    EXPECT_EQ(warnings, (std::vector<std::pair<int32_t, std::string>>{
                            {30001, "Warnings/FileBrowser/CantOperateNotEnoughInfo"},
                            {30001, "Warnings/FileBrowser/CantOperateOnNotAccess"},
                            {30003, "Warnings/FileBrowser/CantOperateOnNotAccess"}}));
}

TEST_F(BbCoreTest, FoldersArePathsOrIdentities)
{
    auto core = fileCore();
    temp.WriteBytes("pics/a.jpg", jpeg());
    bbtest::BbTestSignal signal;
    struct Listings : BbContentsObserver {
        explicit Listings(bbtest::BbTestSignal& s) : signal(s) {}
        void notify(const BbContentsNotificationPtr& n) override
        {
            // Only this kind and sub-kind is recorded as a listing. Other notifications merely
            // wake the waiting test, which then checks its condition again.
            if (n->kind() == 1 && n->subKind() == 4) {
                auto guard = signal.lock();
                listed.push_back(n->contents()->identity());
            }
            signal.changed();
        }
        bbtest::BbTestSignal& signal;
        std::vector<XpString> listed;
    } listings(signal);
    core->addObserver(&listings);

    // A refresh needs a folder that is already in the tree, so it fails here and succeeds with the
    // identity once the folder was opened.
    EXPECT_EQ(core->refreshFolder(temp.Path("pics"), 0), kBbFailed);
    ASSERT_EQ(core->openFolder(temp.Path("pics"), 0), XP_OK);
    const XpString pics = bbPathToUrl(temp.Path("pics"), true);
    ASSERT_TRUE(signal.waitFor([&] { return !listings.listed.empty(); }));
    // The folder was opened by path but is reported by its identity, the form in which the tree
    // knows it.
    EXPECT_EQ(listings.listed.front(), pics);
    EXPECT_TRUE(core->tree().contains(pics));
    ASSERT_EQ(core->refreshFolder(pics, 0), XP_OK);
    ASSERT_TRUE(signal.waitFor([&] { return listings.listed.size() == 2; }));

    EXPECT_EQ(core->openFolder(temp.Path("nothing"), 0), kBbNoSuchFile);

    EXPECT_EQ(BbCore::normalize(u"/", false), XpString(u"file:///"));
    EXPECT_TRUE(core->canHandle(u"/"));
    // The root folder is in the tree without having been opened, because opening pics made the
    // levels above it.
    EXPECT_TRUE(core->tree().contains(u"file:///"));
    EXPECT_EQ(core->copyItems({}, temp.Path("pics")), kBbEmptyArgument);
    // Case counts in the scheme: "FILE:" is not taken for "file:", so no accessor is found.
    EXPECT_EQ(core->copyItems({u"FILE:///x.jpg"}, temp.Path("pics")), kBbNoAccessor);
    EXPECT_EQ(core->forget(pics), XP_OK);
    // The first call took the folder out of the tree, so the second finds nothing to forget.
    EXPECT_EQ(core->forget(pics), kBbFailed);
    EXPECT_EQ(core->openFolder(u"/", 0), XP_OK);
    ASSERT_TRUE(signal.waitFor([&] { return listings.listed.size() == 3; }));
    EXPECT_EQ(listings.listed.back(), XpString(u"file:///"));
    // The core was declared first and is destroyed last, so it would otherwise keep a pointer to
    // an observer that is already gone.
    core->removeObserver(&listings);
}

// Walking through many folders holds the pictures of the folder shown only:
// the records of the others stay in the tree without their thumbnails.
TEST_F(BbCoreTest, PicturesOfOneFolderAreHeldAfterFiftyFolders)
{
    auto core = fileCore();
    constexpr int kFolders = 50;
    const std::vector<uint8_t> picture = jpeg();
    for (int i = 0; i < kFolders; ++i) {
        temp.WriteBytes("walk/" + std::to_string(i) + "/a.jpg", picture);
        temp.WriteBytes("walk/" + std::to_string(i) + "/b.jpg", picture);
    }
    // Looks the folder up anew on each call and gives an empty list, not an empty pointer, while
    // the folder or its children are missing. Callers can therefore ask for the size without a
    // check.
    const auto filesOf = [&](int i) {
        const XpSharedPtr<BbContents> folder =
            core->tree().find(bbPathToUrl(temp.Path("walk/" + std::to_string(i)), true));
        BbContentsListPtr files(new BbContentsList());
        if (const BbContentsSetPtr children = folder ? folder->children() : BbContentsSetPtr())
            files->assign(children->begin(), children->end());
        return files;
    };
    const auto held = [&](int i) {
        int count = 0;
        const BbContentsListPtr files = filesOf(i);
        for (const XpSharedPtr<BbContents>& file : *files)
            count += file->thumbnail() ? 1 : 0;
        return count;
    };
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_EQ(core->openFolder(temp.Path("walk/" + std::to_string(i)), 0), XP_OK);
        // The read request below takes its files from the tree, so it has to wait until the
        // listing has put both there.
        ASSERT_TRUE(bbtest::eventually([&] { return filesOf(i)->size() == 2; })) << i;
        ASSERT_EQ(core->requestReads(filesOf(i), {{kBbCommandReadThumbnail, 4}}), XP_OK);
        // Waiting for both thumbnails makes sure that this folder really held pictures before the
        // next one is opened; otherwise the final count would prove little.
        ASSERT_TRUE(bbtest::eventually([&] { return held(i) == 2; })) << i;
    }
    int total = 0;
    for (int i = 0; i < kFolders; ++i) {
        EXPECT_EQ(filesOf(i)->size(), 2u) << i;   // the records stay
        total += held(i);
    }
    // All 100 records remain, but only the two of the folder opened last still have a thumbnail.
    EXPECT_EQ(total, 2);
    EXPECT_EQ(held(kFolders - 1), 2);
}

TEST_F(BbCoreTest, DestroyingTheCoreWaitsForTheCommandAndStoresTheColumns)
{
    auto* core = new BbCore(&settings);
    // The accessor notes whether the worker still ran when it was deleted.
    int workerRanAtDeletion = -1;
    auto* accessor = new bbtest::BbFakeAccessor();
    accessor->m_watchedExecutor = &core->scheduler().executor();
    // The variable starts at -1, so the check for 0 at the end also proves that the accessor was
    // deleted at all.
    accessor->m_workerRanAtDeletion = &workerRanAtDeletion;
    ASSERT_EQ(core->open(accessor), XP_OK);
    bbtest::BbHeldWorker held;
    // This command occupies the worker until release is called, so the destructor is certain to
    // meet a command under way.
    core->scheduler().schedule(held.command(), true);
    ASSERT_TRUE(held.waitUntilHeld());
    for (int i = 0; i < 500; ++i)
        core->sender().post(BbContentsNotificationPtr(
            new BbContentsNotification(kBbNotifyRead, 1, XpSharedPtr<BbContents>(), i)));
    // Taken before the other thread starts, because core itself must not be used once its deletion
    // has begun. The executor remains usable meanwhile, since the destructor waits for the held
    // command.
    BbCommandExecutor& executor = core->scheduler().executor();
    std::thread destroyer([&] { delete core; });
    // The destructor waits for the command under way.
    ASSERT_TRUE(bbtest::eventually([&] { return executor.isStopping(); }));
    // The stop has been requested but the command is still held, so the destructor cannot have
    // returned yet.
    EXPECT_FALSE(held.finished());
    held.release();
    destroyer.join();
    // The command ran to its end and was not abandoned by the stop.
    EXPECT_TRUE(held.finished());
    // The worker was joined before the accessor and the commands went.
    EXPECT_EQ(workerRanAtDeletion, 0);
    XpRegistry* key = testKey(false);
    ASSERT_NE(key, nullptr);
    // The test itself stores no columns, so the value comes from the core, which has to have
    // written it by the end of its destruction.
    EXPECT_TRUE(key->HasValue(u"ColumnExist"));
    XpRegistry::Close(key);
}

} // namespace bb_core_test
