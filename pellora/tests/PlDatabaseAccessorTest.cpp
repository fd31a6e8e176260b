/*
 * Exercises the record store behind pellora's browser on real files in a temporary folder:
 * importing, adding, finding, removing, reloading, rating and turning. The fixture starts the
 * application, borrows its accessor and hooks in two recorders, one for message boxes and one for
 * contents notifications. Notifications are read back by posting a marker behind them and waiting
 * for it, so a test sees what a step posted and then moves past it. Some tests pause the command
 * scheduler first; the teardown resumes it, takes the recorders out and then destroys the
 * application.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "browser/BbCommand.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/XfApplication.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/XpTestLog.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpPixmap.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlMessageBoxHost.h"

namespace pl_database_accessor_test {

using namespace browser;
using namespace pellora;

namespace {

// The boxes the accessor asked for, as "type:text".
class RecordingBoxes : public PlMessageBoxHost {
public:
    // Answers 0 at once, so nothing waits for a user. A box of type 8193 with the text "x" is kept
    // as "8193:x".
    int32_t show(int32_t type, const XpString& text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_boxes.push_back(std::to_string(type) + ":" + text.ToUtf8());
        return 0;
    }
    // Hands out a copy made under the lock, so the caller can compare it after the lock is
    // released while further boxes come in.
    std::vector<std::string> boxes() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_boxes;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_boxes.clear();
    }

private:
    // Mutable so that the const reader boxes() can lock it too.
    mutable std::mutex m_lock;
    std::vector<std::string> m_boxes;
};

// Keeps only the last part of the path, so log entries do not depend on where the temporary folder
// lies. A null record becomes "-".
std::string nameOf(const XpSharedPtr<BbContents>& contents)
{
    return contents ? XpFileOperation::GetFileName(contents->getPath()).ToUtf8() : std::string("-");
}

// Every contents notification as "kind/subkind/code:name,name".
class NotificationLog : public BbContentsObserver {
public:
    // A vector of records wins over the single record when the notification carries both. The code
    // is written as upper-case hex without a prefix, so kind 2, subkind 1 and code 0x401 for
    // turned.jpg give "2/1/401:turned.jpg".
    void notify(const BbContentsNotification& n) override
    {
        std::string names;
        if (const XpSharedPtr<BbContentsVector> records = n.getContentsVector()) {
            std::vector<std::string> sorted;
            for (const XpSharedPtr<BbContents>& contents : *records)
                sorted.push_back(nameOf(contents));
            // Sorted so that the expected strings do not depend on the order in which the accessor
            // lists its records.
            std::sort(sorted.begin(), sorted.end());
            for (const std::string& name : sorted)
                names += (names.empty() ? "" : ",") + name;
        } else {
            names = nameOf(n.getContents());
        }
        // Room enough: a 32-bit value needs at most 8 hex digits and the terminator.
        char code[16];
        std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(n.getCode()));
        log.add(std::to_string(n.getKind()) + "/" + std::to_string(n.getSubkind()) + "/" + code + ":" + names);
    }
    xpfixtures::Log log;
};

// The rating test relies on this picture having no place for a rating: setRating answers 0xC30C
// for it.
std::vector<uint8_t> plainJpeg()
{
    return browsertest::jpegOf(48, 32, 30, 90, 200);
}

// A .QM2 file whose maker note stores a rating.
std::vector<uint8_t> ratedRaw()
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.rating = 1;
    o.keepDecoded = false;
    return xpfixtures::WriteRawFile(o).bytes;
}

// The same file without a rating field.
std::vector<uint8_t> rawWithoutRating()
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    // Here -1 leaves the field out of the file. That differs from -1 passed to setRating, which is
    // a rating and is stored as 0 where the field exists.
    o.rating = -1;
    o.keepDecoded = false;
    return xpfixtures::WriteRawFile(o).bytes;
}

XpSharedPtr<XpPixmapBase> smallPixmap()
{
    auto* pixmap = new XpPixmapBgra();
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(pixmap->Allocate(4, 4), XP_OK);
    // The shared pointer takes over the raw pointer, so each call yields a pixmap of its own.
    return XpSharedPtr<XpPixmapBase>(pixmap);
}

// pellora's browser side with its tables, a recording message box and a log
// of the contents notifications; the test's files in a folder of their own.
class PlDatabaseAccessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body and the lines below, but gtest still runs
        // TearDown, which therefore has to cope with an application that is not there and a
        // previousHost that is still null.
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        ASSERT_NE(accessor, nullptr);
        core()->addObserver(&notifications);
        // The earlier host is remembered because TearDown must put it back: boxes is a member and
        // dies with the fixture.
        previousHost = setPlMessageBoxHost(&boxes);
    }
    void TearDown() override
    {
        setPlMessageBoxHost(previousHost);
        // The core is gone when a test has destroyed the application itself, as the first test
        // does. Otherwise the observer must be removed here, before the notifications member is
        // destroyed.
        if (core()) {
            // Undoes the pause that some tests set, before the application is taken down.
            core()->getScheduler()->resume();
            core()->removeObserver(&notifications);
        }
        destroyPlApplication();
    }

    // Asked for anew on each call and not stored, since the core goes away with the application;
    // the null check in TearDown depends on that.
    static BbCore* core() { return BbApplication::getInstanceCore(); }

    // The name may contain folders, such as "shots/day2/second.jpg". The returned path can be
    // passed straight to the accessor.
    XpString write(const std::string& name, const std::vector<uint8_t>& bytes) { return files.WriteBytes(name, bytes); }

    // Paths relative to the test's folder, sorted, so that comparisons do not depend on the order
    // of getAllContents.
    std::vector<std::string> recordNames() const
    {
        std::vector<std::string> names;
        const XpSharedPtr<BbContentsVector> all = accessor->getAllContents();
        for (const XpSharedPtr<BbContents>& contents : *all)
            names.push_back(relative(contents->getPath()));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string relative(const XpString& path) const
    {
        // Works on the text of the path alone and resolves no links. A record entered as
        // "link/a.jpg" is thus reported as that and not as "shots/a.jpg", which the tests on links
        // need.
        return std::filesystem::path(path.ToUtf8()).lexically_relative(files.Dir()).string();
    }

    // A marker posted after the notifications of a step: the log is
    // complete up to it once it arrives.
    std::vector<std::string> notificationsUntilMarker()
    {
        // Numbered, so that a wait cannot be satisfied by the marker of an earlier call.
        const XpString marker = files.Path("marker-" + std::to_string(++markers));
        // Posted through the same sender with kind 3, subkind 0 and code 0, so the log shows the
        // first one as "3/0/0:marker-1".
        core()->getNotificationSender()->post(std::make_unique<BbContentsNotification>(
            bbContentsKind3, 0, XpSharedPtr<BbContents>(new BbContents(marker, XpSharedPtr<BbContents>(), marker)), 0,
            BbContentsKey()));
        const std::string expected = "3/0/0:marker-" + std::to_string(markers);
        EXPECT_TRUE(notifications.log.waitFor(expected));
        std::vector<std::string> out;
        const auto entries = notifications.log.entries();
        // The position carries over between calls: each call returns only what came after the
        // previous marker. Calling it and dropping the result therefore discards everything logged
        // so far.
        for (; consumed < entries.size(); ++consumed) {
            if (entries[consumed] == expected) {
                // Steps past the marker itself, so that the next call does not return it.
                ++consumed;
                break;
            }
            // Enumerations run on the worker whenever it gets to them.
            if (entries[consumed].rfind("1/", 0) != 0)
                out.push_back(entries[consumed]);
        }
        return out;
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PlFiles"};
    // Borrowed from the application and not owned; it must not be used after destroyPlApplication.
    PlDatabaseAccessor* accessor = nullptr;
    RecordingBoxes boxes;
    PlMessageBoxHost* previousHost = nullptr;
    NotificationLog notifications;
    int markers = 0;
    // Index of the first log entry that notificationsUntilMarker has not looked at yet.
    size_t consumed = 0;
};

} // namespace

TEST_F(PlDatabaseAccessorTest, ApplicationOwnsAnOpenAccessorAndTheBrowserFindsBothTables)
{
    PlApplication* application = PlApplication::getInstance();
    EXPECT_EQ(BbApplication::getInstance(), application);
    EXPECT_EQ(core()->getDatabaseAccessor(), accessor);
    EXPECT_TRUE(accessor->isOpen());
    // The comparison includes the order of the types, not just which ones are there.
    EXPECT_EQ(accessor->getRootTypes(),
              (std::vector<int32_t>{0x10000100, 0x10000101, 0x10000201, 0x10010401, 0x10010402, 0x10030401}));
    // A second creation keeps the instance.
    EXPECT_EQ(createPlApplication(resources.Root()), application);

    // A text only the shared table holds, and one of pellora's own.
    EXPECT_EQ(getBrowserString(u"Warnings/Development/CantCopy").ToUtf8(),
              "The development settings cannot be copied.");
    EXPECT_FALSE(getBrowserString(u"Warnings/Contents/ImportUnknownFile").IsEmpty());

    // Done by hand because the next line destroys the core; TearDown then finds no core and skips
    // its own removal.
    core()->removeObserver(&notifications);
    destroyPlApplication();
    EXPECT_EQ(PlApplication::getInstance(), nullptr);
    EXPECT_EQ(BbApplication::getInstance(), nullptr);
    destroyPlApplication();   // nothing left to destroy
}

TEST_F(PlDatabaseAccessorTest, ImportSkipsHiddenFilesAndDoesNotFollowLinkedFolders)
{
    write("shots/plain.jpg", plainJpeg());
    write("shots/.dotted.jpg", plainJpeg());
    write("shots/day2/second.jpg", plainJpeg());
    write("shots/.cache/inside-hidden.jpg", plainJpeg());
    // A link that leads back up the tree, and one to a folder outside it.
    write("elsewhere/outside.jpg", plainJpeg());
    // Following this link would lead from day2 back to shots and round again without end.
    std::filesystem::create_directory_symlink(files.Dir() / "shots", files.Dir() / "shots/day2/back");
    std::filesystem::create_directory_symlink(files.Dir() / "elsewhere", files.Dir() / "shots/linked");

    std::vector<XpString> refused;
    EXPECT_TRUE(accessor->importFiles(files.Path("shots"), false, &refused));
    // Without the subfolder flag only files directly in the folder come in, and the dotted one is
    // skipped.
    EXPECT_EQ(recordNames(), (std::vector<std::string>{"shots/plain.jpg"}));

    EXPECT_TRUE(accessor->importFiles(files.Path("shots"), true, &refused));
    // Hidden files are skipped, but hidden folders are not: .cache is entered and its visible file
    // is taken, while .dotted.jpg stays out.
    EXPECT_EQ(recordNames(), (std::vector<std::string>{"shots/.cache/inside-hidden.jpg", "shots/day2/second.jpg",
                                                       "shots/plain.jpg"}));
    // Links to folders are passed over quietly; nothing was refused.
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(boxes.boxes().empty());
    // Accepted paths are counted, not records: 1 from the first import and 3 from the second make
    // 4, with plain.jpg counted twice.
    EXPECT_EQ(accessor->getCount(), 4);

    // An import answers false when it accepted nothing, be it for a missing folder or, as below,
    // for one that holds only a hidden file.
    EXPECT_FALSE(accessor->importFiles(files.Path("missing"), true, &refused));
    write("empty/.only-hidden.jpg", plainJpeg());
    EXPECT_FALSE(accessor->importFiles(files.Path("empty"), true, &refused));
}

// The files named as pictures that an import refuses are gathered over its
// folders and named in one warning: up to ten names, then how many more
// there are. The folders' other files are passed over.
TEST_F(PlDatabaseAccessorTest, AnImportNamesTheFilesItRefused)
{
    write("a/notes.txt", {'x'});
    write("a/one.jpg", plainJpeg());
    // An empty file with a picture's extension is refused and named, whereas notes.txt is not even
    // listed.
    write("a/empty.jpg", {});
    write("b/readme.txt", {'y'});
    write("b/blank.JPG", {});

    std::vector<XpString> refused;
    EXPECT_TRUE(accessor->importFiles(files.Path("a"), true, &refused));
    EXPECT_FALSE(accessor->importFiles(files.Path("b"), true, &refused));
    // The second import appends to the list and does not clear it, so both folders' files stand
    // here. The extension is matched without regard to case, as blank.JPG shows.
    EXPECT_EQ(refused, (std::vector<XpString>{files.Path("a/empty.jpg"), files.Path("b/blank.JPG")}));
    EXPECT_TRUE(boxes.boxes().empty()) << "the importer tells, once";

    // These paths are never written to disk, as the warning is built from the names alone.
    std::vector<XpString> twelve;
    std::string tenNames;
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.txt", i);
        twelve.push_back(files.Path(std::string("c/") + name));
        if (i <= 10)
            tenNames += std::string(i > 1 ? ", " : "") + "\"" + name + "\"";
    }
    const std::string intro = std::to_string(kPlBoxTypeImportWarning) + ":";
    struct Case {
        std::vector<XpString> paths;
        std::string box;   // empty: none
    };
    for (const Case& c : {
             // Four forms of the result: no paths give no box, one path has its own wording, a few
             // are listed in full, and twelve give ten names and "2 more" (12 - 10).
             Case{{}, ""},
             Case{{files.Path("a/notes.txt")},
                  intro + "\"notes.txt\" was not added to the workspace: it is not a picture that pellora can show."},
             Case{refused, intro + "Some files were not added to the workspace, as they are not pictures that pellora "
                                   "can show: \"empty.jpg\", \"blank.JPG\"."},
             Case{twelve, intro + "Some files were not added to the workspace, as they are not pictures that pellora "
                                  "can show: " + tenNames + " and 2 more."},
         }) {
        SCOPED_TRACE(c.paths.size());
        // Without this the boxes of the earlier cases would still be in the list that is compared.
        boxes.clear();
        PlDatabaseAccessor::tellRefusedFiles(c.paths);
        EXPECT_EQ(boxes.boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
}

TEST_F(PlDatabaseAccessorTest, AddingCountsEveryAcceptedPathAndRefusesTheRest)
{
    BbCommandScheduler* scheduler = core()->getScheduler();
    // Paused so that the queued enumeration commands stay in the queue and can be inspected below.
    scheduler->pause(true);
    const XpString path = write("a.jpg", plainJpeg());
    accessor->setCount(0);
    EXPECT_TRUE(accessor->addItem(path));
    // Adding the same path again succeeds without a second record: the count goes to 2, one record
    // remains, and a second enumeration is queued.
    EXPECT_TRUE(accessor->addItem(path));
    EXPECT_EQ(accessor->getCount(), 2);
    EXPECT_EQ(accessor->getAllContents()->size(), 1u);
    EXPECT_EQ(scheduler->queue().codesAt(2), (std::vector<int32_t>{bbCommandEnumContents, bbCommandEnumContents}));
    EXPECT_EQ(accessor->findContents(PlDatabaseAccessor::makeKey(path))->getFileType(), 0x10000100);

    // Makes a folder whose own name ends in .jpg, to show that the extension alone does not get a
    // path accepted.
    write("folder.jpg/inside.jpg", plainJpeg());
    const XpString text = write("notes.txt", {'x'});
    for (const XpString& refused : {files.Path("folder.jpg"), files.Path("missing.jpg"), text}) {
        EXPECT_FALSE(accessor->addItem(refused)) << refused.ToUtf8();
        // Given a path, addContents answers with a result code; given a key, as below, it answers
        // true or false.
        EXPECT_EQ(accessor->addContents(refused), 0xC002) << refused.ToUtf8();
    }
    // A key must hold exactly one path here: two paths are refused, even equal ones, and so is a
    // key with none.
    EXPECT_FALSE(accessor->addContents(BbContentsKey(std::vector<XpString>{path, path})));
    EXPECT_FALSE(accessor->addContents(BbContentsKey()));
    // A type the working list leaves out is refused too.
    accessor->setWorkingTypes({0x10000201});
    EXPECT_FALSE(accessor->addItem(write("b.jpg", plainJpeg())));
    accessor->refreshRoots();
    EXPECT_TRUE(accessor->addItem(files.Path("b.jpg")));
    // The two accepted adds of a.jpg and the one of b.jpg; the refused paths did not count.
    EXPECT_EQ(accessor->getCount(), 3);
}

// A file is one record under every path that reaches it: added again
// through a link it is enumerated and counted under the path it has; once
// its record is removed it comes in under the path given then; a record
// read back from a workspace stands for its file too, also while the file
// is away.
TEST_F(PlDatabaseAccessorTest, AFileIsOneRecordUnderEveryPathThatReachesIt)
{
    BbCommandScheduler* scheduler = core()->getScheduler();
    scheduler->pause(true);
    const XpString first = write("shots/a.jpg", plainJpeg());
    std::filesystem::create_directory_symlink(files.Dir() / "shots", files.Dir() / "link");
    const XpString linked = files.Path("link/a.jpg");
    // Reaches the same file by way of "..", "." and the link, so comparing path texts would not
    // find it.
    const XpString dotted = files.Path("shots/../link/./a.jpg");
    accessor->setCount(0);
    ASSERT_TRUE(accessor->addItem(first));
    EXPECT_TRUE(accessor->addItem(linked));
    // The two ways of adding differ here: addItem accepts a file that already has a record and
    // counts it, while addContents refuses it and leaves the count at 2.
    EXPECT_FALSE(accessor->addContents(PlDatabaseAccessor::makeKey(dotted))) << "another record of the file";
    EXPECT_EQ(recordNames(), std::vector<std::string>{"shots/a.jpg"});
    EXPECT_EQ(accessor->getCount(), 2);
    for (const XpString& path : {first, linked, dotted})
        EXPECT_EQ(accessor->recordKeyOf(path), PlDatabaseAccessor::makeKey(first)) << path.ToUtf8();
    EXPECT_EQ(accessor->findRecordOf(linked), accessor->findContents(PlDatabaseAccessor::makeKey(first)));
    // A file without a record is reported as a key with no paths.
    EXPECT_EQ(accessor->recordKeyOf(files.Path("shots/b.jpg")).getPathCount(), 0u);

    ASSERT_EQ(accessor->removeContents(PlDatabaseAccessor::makeKey(first)), XP_OK);
    EXPECT_TRUE(accessor->addItem(linked));
    EXPECT_EQ(recordNames(), std::vector<std::string>{"link/a.jpg"});
    // Removing all records must also drop what ties files to them; the next line would otherwise
    // still find a key.
    accessor->removeAll();
    EXPECT_EQ(accessor->recordKeyOf(first).getPathCount(), 0u);

    // Read back from a workspace while its folder is away.
    const XpString away = files.Path("card/c.jpg");
    XpSharedPtr<BbContents> loaded(new BbContents(away, XpSharedPtr<BbContents>(), away));
    // The file does not exist at this point, so nothing can be learned from the disk yet. The
    // match with reader/c.jpg has to be made later, once the folder is there.
    ASSERT_TRUE(accessor->addItemFromWorkspace(away, loaded));
    std::filesystem::create_directories(files.Dir() / "card");
    write("card/c.jpg", plainJpeg());
    std::filesystem::create_directory_symlink(files.Dir() / "card", files.Dir() / "reader");
    EXPECT_TRUE(accessor->addItem(files.Path("reader/c.jpg")));
    EXPECT_EQ(recordNames(), std::vector<std::string>{"card/c.jpg"});
}

TEST_F(PlDatabaseAccessorTest, RemovalsPostTheRemovedRecordsAndIdsGoOn)
{
    // The three files get the ids 0, 1 and 2 in this order, so id 1 below is b.jpg.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(write(name, plainJpeg()))));
    EXPECT_EQ(accessor->findById(1)->getId(), 1);
    EXPECT_EQ(accessor->findById(7), nullptr);

    EXPECT_EQ(accessor->removeContents(PlDatabaseAccessor::makeKey(files.Path("none.jpg"))), 0xC306);
    // The lock is free again: another thread reads and adds.
    std::thread other([&] {
        EXPECT_TRUE(accessor->contains(PlDatabaseAccessor::makeKey(files.Path("a.jpg"))));
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(write("d.jpg", plainJpeg()))));
    });
    // If the failed removal had kept the lock, the thread would never finish and this join would
    // hang. It also makes sure that d.jpg has its id 3 before the test goes on.
    other.join();
    EXPECT_EQ(accessor->removeContents(PlDatabaseAccessor::makeKey(files.Path("d.jpg"))), XP_OK);
    // Only the removal shows: neither the failed removal above nor the adds leave an entry, apart
    // from enumerations, which are filtered out.
    EXPECT_EQ(notificationsUntilMarker(), (std::vector<std::string>{"4/1/0:d.jpg"}));

    accessor->removeAll();
    EXPECT_TRUE(accessor->getAllContents()->empty());
    // One notification carries all three records, not one for each.
    EXPECT_EQ(notificationsUntilMarker(), (std::vector<std::string>{"4/1/0:a.jpg,b.jpg,c.jpg"}));
    accessor->removeAll();   // nothing to tell
    EXPECT_TRUE(notificationsUntilMarker().empty());

    // Ids 0 to 3 were given out before.
    ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(files.Path("a.jpg"))));
    EXPECT_EQ(accessor->findContents(PlDatabaseAccessor::makeKey(files.Path("a.jpg")))->getId(), 4);
}

// A second name of the file (a hard link) is the record the file has, also
// once the file was written anew (a new file put in its place, as the
// converter and the writers do) and read again; an import list names each
// file once.
TEST_F(PlDatabaseAccessorTest, AHardLinkIsTheRecordOfItsFile)
{
    BbCommandScheduler* scheduler = core()->getScheduler();
    scheduler->pause(true);
    namespace fs = std::filesystem;
    const XpString first = write("shots/a.jpg", plainJpeg());
    fs::create_directories(files.Dir() / "other");
    fs::create_hard_link(files.Dir() / "shots/a.jpg", files.Dir() / "other/b.jpg");
    const XpString second = files.Path("other/b.jpg");
    ASSERT_TRUE(accessor->addItem(first));
    EXPECT_TRUE(accessor->addItem(second));
    EXPECT_FALSE(accessor->addContents(PlDatabaseAccessor::makeKey(second))) << "another record of the file";
    EXPECT_EQ(recordNames(), std::vector<std::string>{"shots/a.jpg"});
    EXPECT_EQ(accessor->recordKeyOf(second), PlDatabaseAccessor::makeKey(first));

    // Written anew: the second name keeps the old file, the first is a new
    // one, read again.
    write("shots/new.jpg", browsertest::jpegOf(48, 32, 200, 90, 30));
    // The rename puts a new file under the name shots/a.jpg, while other/b.jpg still names the old
    // one.
    fs::rename(files.Dir() / "shots/new.jpg", files.Dir() / "shots/a.jpg");
    EXPECT_EQ(accessor->recordKeyOf(second).getPathCount(), 0u) << "no longer the file";
    const XpSharedPtr<BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(first));
    // Reading the record again ties it to the new file; the hard link made next is recognised
    // through that.
    ASSERT_EQ(accessor->readContents(record, 0), XP_OK);
    fs::create_hard_link(files.Dir() / "shots/a.jpg", files.Dir() / "other/c.jpg");
    EXPECT_EQ(accessor->recordKeyOf(files.Path("other/c.jpg")), PlDatabaseAccessor::makeKey(first));
    EXPECT_TRUE(accessor->addItem(second)) << "the old file is a file of its own now";
    EXPECT_EQ(recordNames(), (std::vector<std::string>{"other/b.jpg", "shots/a.jpg"}));

    fs::create_directory_symlink(files.Dir() / "other", files.Dir() / "link");
    // Five paths for two files: the first three reach the new file and the last two the old one.
    // The first path of each file is kept, in the order of the list.
    const std::vector<XpString> once =
        plOncePerFile({files.Path("other/c.jpg"), first, files.Path("link/c.jpg"), second, files.Path("link/b.jpg")});
    EXPECT_EQ(once, (std::vector<XpString>{files.Path("other/c.jpg"), second}));
}

TEST_F(PlDatabaseAccessorTest, ReloadedRecordsKeepTheirIdsAndFacts)
{
    const XpString stored = write("stored.jpg", plainJpeg());
    XpSharedPtr<BbContents> loaded(new BbContents(stored, XpSharedPtr<BbContents>(), stored));
    // The id and the rating are set before the record is handed over, as a workspace would have
    // them stored.
    loaded->setId(57);
    loaded->setRating(3);
    accessor->setCount(0);
    EXPECT_TRUE(accessor->addItemFromWorkspace(stored, loaded));
    // The path has a record by now, so a second one is refused; a null record is refused as well.
    // Neither is counted.
    EXPECT_FALSE(accessor->addItemFromWorkspace(stored, loaded));
    EXPECT_FALSE(accessor->addItemFromWorkspace(write("other.jpg", plainJpeg()), XpSharedPtr<BbContents>()));
    EXPECT_EQ(accessor->getCount(), 1);
    const XpSharedPtr<BbContents> record = accessor->findById(57);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getRating(), 3);

    ASSERT_TRUE(accessor->addItem(files.Path("other.jpg")));
    // New ids must start above the highest one loaded, here 57, or two records could share an id.
    EXPECT_GE(accessor->findContents(PlDatabaseAccessor::makeKey(files.Path("other.jpg")))->getId(), 58);
}

TEST_F(PlDatabaseAccessorTest, RatingsAreWrittenIntoTheFileAndOnlyThenShown)
{
    // Reads the rating from the file itself, so the check does not rest on what the accessor
    // reports.
    const XpSharedPtr<XpImageIo> reader = xpCreateImageIo(0x10010402);
    ASSERT_NE(reader, nullptr);
    struct Case {
        int32_t rating;
        uint32_t stored;
    };
    int n = 0;
    // The file stores the rating plus one, and 0 for every negative rating: 4 becomes 5, 0 becomes
    // 1, and both -1 and -3 become 0. The record keeps the value as it was given, -3 included.
    for (const Case& c : {Case{4, 5}, Case{-1, 0}, Case{0, 1}, Case{-3, 0}}) {
        // A file of its own for each case, so that each starts from the rating written by ratedRaw
        // and not from the case before.
        const std::string name = "rated" + std::to_string(n++) + ".qm2";
        const XpString path = write(name, ratedRaw());
        ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        const XpSharedPtr<BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(path));
        EXPECT_EQ(accessor->setRating(record, c.rating), XP_OK) << c.rating;
        // None of the cases expects 99, so a read that sets nothing is noticed.
        uint32_t stored = 99;
        EXPECT_EQ(reader->ReadRating(path, stored), XP_OK);
        EXPECT_EQ(stored, c.stored) << c.rating;
        EXPECT_EQ(record->getRating(), c.rating);
        EXPECT_EQ(notificationsUntilMarker(), (std::vector<std::string>{"2/1/0:" + name}));
    }
}

TEST_F(PlDatabaseAccessorTest, AFileThatCannotTakeTheRatingIsLeftAsItIsAndTheWorkspaceKeepsTheRating)
{
    // A RAW file whose camera wrote no rating field, one that has gone, and
    // a plain JPEG without EXIF: the file is left byte for byte, the code
    // says why, and the record (so the workspace and the tile) takes the
    // rating all the same.
    const XpString noField = write("nofield.qm2", rawWithoutRating());
    const XpString gone = write("gone.qm2", ratedRaw());
    const XpString jpeg = write("plain.jpg", plainJpeg());
    // A maker note whose header tells writers to leave it alone: the writer
    // answers 0 and changes nothing.
    xpfixtures::TiffBuilder b(false);
    b.Header();
    uint32_t makerBytes = 0;
    // Built from the inside out, since each directory needs the position of the one it points to:
    // first the maker note, then the EXIF directory that holds it (tag 37500), then the main
    // directory with the pointer to EXIF (tag 34665).
    const uint32_t makerNote = b.MakerNote({b.Long(0x2002, {3})}, 1, &makerBytes);
    const uint32_t exif = b.Ifd({xpfixtures::TiffBuilder::Field(37500, 7, makerBytes, makerNote)});
    b.SetIfd0(b.Ifd({b.Long(34665, {exif})}));
    const XpString leftAlone = write("leftalone.tif", b.Bytes());
    struct Case {
        XpString path;
        XpResult code;
    } cases[] = {{noField, 0xC30C}, {gone, 0xC306}, {jpeg, 0xC30C}, {leftAlone, 0xC30C}};
    for (const Case& c : cases) {
        ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(c.path)));
        const XpSharedPtr<BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(c.path));
        // Starts from 1, so the 3 found later must have come from setRating.
        record->setRating(1);
    }
    // Drops what was logged so far, so that the later comparison holds only the notifications of
    // the ratings.
    notificationsUntilMarker();
    const std::string noFieldBytes = files.Read("nofield.qm2");
    const std::string jpegBytes = files.Read("plain.jpg");
    const std::string leftAloneBytes = files.Read("leftalone.tif");
    // Removed only after its record was made, because a missing file cannot be added.
    std::filesystem::remove(files.Dir() / "gone.qm2");
    int edits = 0;
    // The listener refers to a local variable, so it has to be taken out again before the test
    // ends. It runs for each of the four ratings although none of them reached its file.
    accessor->setEditListener([&edits] { ++edits; });
    std::vector<std::string> drawn;
    PlRatingFailures failures;
    for (const Case& c : cases) {
        const XpSharedPtr<BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(c.path));
        const XpResult code = accessor->setRating(record, 3);
        EXPECT_EQ(code, c.code) << c.path.ToUtf8();
        EXPECT_EQ(record->getRating(), 3) << c.path.ToUtf8();
        failures.add(code, c.path);
        drawn.push_back("2/1/0:" + XpFileOperation::GetFileName(c.path).ToUtf8());
    }
    EXPECT_EQ(edits, 4);
    accessor->setEditListener({});
    EXPECT_EQ(notificationsUntilMarker(), drawn);
    EXPECT_EQ(files.Read("nofield.qm2"), noFieldBytes);
    EXPECT_EQ(files.Read("plain.jpg"), jpegBytes);
    EXPECT_EQ(files.Read("leftalone.tif"), leftAloneBytes);

    // "No rating" is what a file without a rating field holds already.
    const XpSharedPtr<BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(noField));
    EXPECT_EQ(accessor->setRating(record, kBbRatingUnread), XP_OK);
    EXPECT_EQ(record->getRating(), kBbRatingUnread);
    EXPECT_EQ(notificationsUntilMarker(), (std::vector<std::string>{"2/1/0:nofield.qm2"}));
    EXPECT_EQ(files.Read("nofield.qm2"), noFieldBytes);

    // One box per command, naming the files by why they do not hold it.
    PlRatingFailures none;
    // A success is not collected, so the report has nothing to tell and shows no box.
    none.add(XP_OK, noField);
    none.report();
    EXPECT_TRUE(boxes.boxes().empty());
    failures.report();
    PlRatingFailures one;
    one.add(0xC30C, noField);
    one.report();
    const std::vector<std::string> shown = boxes.boxes();
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(shown.size(), 2u);
    const auto display = [](const XpString& path) { return xpGetDisplayPath(path).ToUtf8(); };
    // The files are grouped by code: the three with 0xC30C come first, in the order they were
    // added, and then the one with 0xC306, all in one box.
    EXPECT_EQ(shown[0], "8193:The ratings of these files are kept in the workspace only, as they have no place for "
                        "a rating: \"" + display(noField) + "\", \"" + display(jpeg) + "\", \"" + display(leftAlone) +
                            "\". The rating is kept in the workspace and shown, but it could not be written into "
                            "\"gone.qm2\": the file may be read-only, in use or gone.");
    EXPECT_EQ(shown[1], "8193:The rating of \"nofield.qm2\" in \"" + display(XpString::FromUtf8(files.Dir().string())) +
                            "\" is kept in the workspace only: the file has no place for a rating.");
    // Each record whose file did not take the rating is the workspace's
    // alone, until a rating every file holds ("no rating", given above to
    // the file without a field).
    for (const Case& c : cases)
        EXPECT_EQ(accessor->isRatingInWorkspaceOnly(*accessor->findContents(PlDatabaseAccessor::makeKey(c.path))),
                  c.path != noField)
            << c.path.ToUtf8();
    // Past eight files, how many more.
    PlRatingFailures many;
    // Eleven files, f0 to f10: the first eight, up to f7, are named and 11 - 8 = 3 are left over.
    // None of them exists, as the report works from the code and the path.
    for (int i = 0; i < 11; ++i)
        many.add(0xC308, XpString::FromUtf8("/x/f" + std::to_string(i) + ".jpg"));
    many.report();
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_NE(boxes.boxes()[2].find("\"f7.jpg\" and 3 more."), std::string::npos) << boxes.boxes()[2];
    EXPECT_EQ(boxes.boxes()[2].find("f8.jpg"), std::string::npos);
}

TEST_F(PlDatabaseAccessorTest, AReadOnlyFileIsLeftAndTheWorkspaceKeepsTheRating)
{
    const XpString locked = write("locked.qm2", ratedRaw());
    ASSERT_EQ(XpFileOperation::SetReadOnly(locked, true), XP_OK);
    // Some users, root among them, can write to a file marked read-only. The refusal cannot be
    // provoked then, so the test is skipped.
    XpFile probe(locked);
    if (probe.Open(XP_FILE_READ_WRITE, 0) == XP_OK) {
        probe.Close();
        GTEST_SKIP() << "this user may write read-only files";
    }
    ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(locked)));
    const XpSharedPtr<BbContents> lockedRecord = accessor->findContents(PlDatabaseAccessor::makeKey(locked));
    notificationsUntilMarker();
    const std::string before = files.Read("locked.qm2");
    // The failed write is reported as 0xC308, but the record takes the 4 and its notification is
    // still posted.
    EXPECT_EQ(accessor->setRating(lockedRecord, 4), 0xC308);
    EXPECT_EQ(lockedRecord->getRating(), 4);
    EXPECT_EQ(notificationsUntilMarker(), (std::vector<std::string>{"2/1/0:locked.qm2"}));
    EXPECT_EQ(files.Read("locked.qm2"), before);
}

TEST_F(PlDatabaseAccessorTest, TurningAFileDropsThePicturesOfEveryVersion)
{
    const XpSharedPtr<BbPixmapKeeper> keeper = core()->getPixmapKeeper();
    // Gives a record three versions with a thumbnail each, and one large and one spare image.
    // EXPECT is used because the lambda returns a value.
    auto recordWithPictures = [&](const std::string& name) {
        const XpString path = write(name, browsertest::jpegWithExifThumbnail());
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        const XpSharedPtr<BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(path));
        record->setVersionCount(3);
        for (int32_t i = 0; i < 3; ++i)
            record->setThumbnail(smallPixmap(), i);
        record->setLargeImage(smallPixmap());
        record->setSpareImage(smallPixmap());
        return record;
    };
    // Counts how many of the three version thumbnails the keeper still holds, asking it directly
    // and not through the record.
    auto held = [&](int32_t id) {
        int count = 0;
        for (int32_t i = 0; i < 3; ++i)
            count += keeper->holdsThumbnail(BbPixmapKeeper::thumbnailKey(id, i)) ? 1 : 0;
        return count;
    };

    const XpSharedPtr<BbContents> turned = recordWithPictures("turned.jpg");
    const XpSharedPtr<BbContents> kept = recordWithPictures("kept.jpg");
    ASSERT_EQ(held(turned->getPictureKey()), 3);
    EXPECT_EQ(keeper->largeImageCount(), 2u);
    EXPECT_EQ(keeper->spareImageCount(), 2u);

    // Turning one file takes its three thumbnails to 0 and the large and spare images from two to
    // one each, while the pictures of the other record stay.
    EXPECT_EQ(accessor->updateFile(turned, 1), XP_OK);
    EXPECT_EQ(held(turned->getPictureKey()), 0);
    EXPECT_EQ(held(kept->getPictureKey()), 3);
    EXPECT_EQ(keeper->largeImageCount(), 1u);
    EXPECT_EQ(keeper->spareImageCount(), 1u);
    EXPECT_EQ(turned->getThumbnail(0), nullptr);
    // Unlike a rating, which posts code 0, turning posts 0x401.
    EXPECT_EQ(notificationsUntilMarker(), (std::vector<std::string>{"2/1/401:turned.jpg"}));

    // A write that fails changes and posts nothing.
    std::filesystem::remove(files.Dir() / "kept.jpg");
    // The file must be written before any picture is dropped: with the file gone the call fails
    // and the pictures of the record are all still held.
    EXPECT_EQ(accessor->updateFile(kept, 1), 0xC306);
    EXPECT_EQ(held(kept->getPictureKey()), 3);
    EXPECT_EQ(keeper->largeImageCount(), 1u);
    EXPECT_TRUE(notificationsUntilMarker().empty());
    EXPECT_EQ(accessor->updateFile(XpSharedPtr<BbContents>(), 1), 0xC002);
}

} // namespace pl_database_accessor_test
