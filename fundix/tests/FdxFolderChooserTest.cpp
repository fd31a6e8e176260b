/*
 * Tests the folder chooser at three levels: its acceptance rules on a FolderChooser object, the
 * exported functions in a process without an application, and the same exports with a dialog on
 * screen. The base fixture builds a folder tree, installs a mount table that turns some of those
 * folders into special volumes, and names others as system places. The dialog fixture adds an
 * application and the loaded library. An export blocks until its dialog closes, so those tests
 * queue the code that drives the dialog before they make the call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "FdxTestSupport.h"
#include "base/XpVolume.h"
#include "fundix/FdxFolderChooser.h"

namespace fdx_folder_chooser_test {

namespace {

namespace fs = std::filesystem;

using SelectDeluxe = int32_t (*)(void*, uint32_t, const char*, const char*, const char*, char*);
using SelectExtra = int32_t (*)(void*, uint32_t, const char*, const char*, const char*, const char*, char*);
using SelectXXX = int32_t (*)(void*, const char*, const char*, const char*, uint32_t, char*);

// Mounts of the test's own: the root, and folders of the test folder
// mounted as a USB stick, a disk behind USB, NFS, FUSE, a camera and a
// plain second disk.
class FakeMounts final : public IXpMountTableProvider {
public:
    explicit FakeMounts(const std::string& root) : m_root(root) {}
    std::vector<XpMountEntry> GetMounts() override
    {
        // Only usb and net stand out by drive type. The entries for ext, fuse, cam and mnt all say
        // fixed, so something else has to tell them apart: the storage bus for ext, the file
        // system name for fuse, and the contents of the folder for cam.
        return {mount("/", "ext4", XP_DRIVE_FIXED), mount(m_root + "/usb/", "vfat", XP_DRIVE_REMOVABLE),
                mount(m_root + "/ext/", "ext4", XP_DRIVE_FIXED), mount(m_root + "/net/", "nfs4", XP_DRIVE_REMOTE),
                mount(m_root + "/fuse/", "fuse.sshfs", XP_DRIVE_FIXED), mount(m_root + "/cam/", "ext4", XP_DRIVE_FIXED),
                mount(m_root + "/mnt/", "ext4", XP_DRIVE_FIXED)};
    }
    // This query and the next one report failure for every mount, so no result in these tests can
    // rest on volume details or space figures.
    bool GetVolumeInformation(const XpMountEntry&, XpVolumeInformation*) override { return false; }
    bool GetSpace(const XpMountEntry&, XpVolumeSpace*) override { return false; }
    XpResult GetStorageDevice(const XpMountEntry& entry, XpStorageDeviceIds* ids) override
    {
        // The roots carry a trailing slash, and the comparison needs it too. For every other mount
        // the ids stay as the caller passed them.
        if (entry.root != XpString::FromUtf8(m_root + "/ext/"))
            return XP_STORAGE_NOT_SUPPORTED;
        ids->busType = XP_STORAGE_BUS_USB;
        return XP_OK;
    }

private:
    static XpMountEntry mount(const std::string& root, const char* type, int32_t driveType)
    {
        XpMountEntry entry;
        entry.root = XpString::FromUtf8(root);
        // Every entry has the same device name, so the root is what identifies a mount here.
        entry.device = "/dev/fake";
        entry.fileSystem = type;
        entry.driveType = driveType;
        return entry;
    }
    std::string m_root;
};

class FdxFolderChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three names vize, vize2 and viz differ by one character at the end, which lets a
        // test tell a comparison of whole path components from one of string prefixes.
        for (const char* folder : {"plain", "usb/photos", "ext/photos", "net/share", "fuse/remote", "cam/DCIM", "mnt",
                                   ".hidden/x", "home/other", "home/me/tmp", "home/me/Pictures", "usr/share",
                                   "opt/vize/Foo", "opt/vize2", "opt/viz", "locked", "theirs"})
            fs::create_directories(path(folder));
        // Both cam and mnt are fixed ext4 mounts; this file and the DCIM folder are what
        // distinguishes them. The unnamed stream closes at the end of the statement, so the file
        // is complete before a check looks for it.
        std::ofstream(path("cam/BLTINMEM.IND")) << "x";
        // The provider is shared beyond this fixture, so the one in place before is kept and
        // TearDown puts it back. Otherwise later tests would go on seeing these mounts.
        previous = xpSetMountTableProvider(XpSharedPtr<IXpMountTableProvider>(new FakeMounts(root)));
        places.profilesParent = wide("home");
        places.temporary = wide("home/me/tmp");
        places.userFolders = {wide("home/me/Pictures")};
        places.programFolders = {wide("usr"), wide("opt")};
    }
    void TearDown() override
    {
        xpSetMountTableProvider(previous);
        std::error_code ignored;
        // One test takes the write permission of this folder away, and TearDown runs even if that
        // test stopped halfway. The overload with an error code reports a failure there instead of
        // throwing.
        fs::permissions(path("locked"), fs::perms::owner_all, ignored);
    }
    std::string path(const std::string& name) const { return files.path(name); }
    XpString wide(const std::string& name) const { return XpString::FromUtf8(path(name)); }
    // Builds a new chooser for each question, so options and refused folders cannot carry over
    // from one check to the next. Names are relative to the test folder, except "/", which means
    // the real root.
    bool accepts(uint32_t options, const std::string& name, std::vector<XpString> refused = {})
    {
        FolderChooser chooser;
        chooser.setPlaces(places);
        chooser.setOptions(options);
        chooser.setRefusedFolders(refused);
        return chooser.isAcceptable(name == "/" ? XpString(u"/") : wide(name));
    }

    FdxTestFolder files;
    // Refers into files, which therefore has to be declared above it: members are initialised in
    // order of declaration.
    const std::string& root = files.root();
    FdxPlaces places;
    XpSharedPtr<IXpMountTableProvider> previous;
};

} // namespace

// Starts from all bits set and clears one at a time, so a refusal can be traced to that bit. With
// 0x0002 cleared, usb/photos and ext/photos are refused while net/share still passes.
TEST_F(FdxFolderChooserTest, EachClearBitAppliesItsTest)
{
    // Root is not bound by missing write permission, and only a privileged process may give a
    // folder to another user. The rows for 0x0040 and 0x1000 therefore swap: each has a refused
    // folder in just one of the two kinds of run.
    const bool privileged = ::geteuid() == 0;
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    if (privileged) {
        ASSERT_EQ(::chown(path("theirs").c_str(), 65534, 65534), 0);
    }

    const uint32_t all = FolderChooser::kAllowAll;
    struct Case {
        uint32_t clear;
        std::vector<std::string> refused;
        std::vector<std::string> accepted;
    };
    // Some rows show how far a test reaches. With 0x0010 cleared, .hidden/x is refused although x
    // has no leading dot, so a hidden parent counts. With 0x0008 cleared, the mount root mnt is
    // refused, but cam/DCIM, one level below its own mount root, passes. The row for 0x0020 has no
    // folder to refuse and checks acceptance alone.
    const Case cases[] = {
        {0x0002, {"usb/photos", "ext/photos"}, {"plain", "net/share"}},
        {0x0004, {"net/share", "fuse/remote"}, {"plain", "usb/photos"}},
        {0x0008, {"/", "mnt"}, {"plain", "cam/DCIM"}},
        {0x0010, {".hidden/x", ".hidden"}, {"plain"}},
        {0x0020, {}, {"plain", "usr/share"}},
        {0x0040, privileged ? std::vector<std::string>{} : std::vector<std::string>{"locked"}, {"plain"}},
        // The temporary folder under the user folders' parent passes while
        // bit 8 is set; a user folder never does.
        {0x0080, {"home/other", "home/me/Pictures", "home/me"}, {"home/me/tmp", "plain"}},
        {0x0100, {"home/other", "home/me/tmp", "home/me/Pictures"}, {"plain"}},
        {0x0200, {"cam/DCIM", "cam"}, {"plain"}},
        {0x0400, {"usr/share", "opt/vize/Foo"}, {"plain"}},
        {0x1000, privileged ? std::vector<std::string>{"theirs"} : std::vector<std::string>{}, {"plain"}},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.refused)
            EXPECT_FALSE(accepts(all & ~c.clear, name)) << std::hex << c.clear << " " << name;
        for (const std::string& name : c.accepted)
            EXPECT_TRUE(accepts(all & ~c.clear, name)) << std::hex << c.clear << " " << name;
    }
    // Every bit set: every existing folder, and no missing one.
    for (const char* name : {"/", "plain", "usb/photos", "net/share", ".hidden/x", "home/other", "cam/DCIM",
                             "usr/share", "locked", "theirs"})
        EXPECT_TRUE(accepts(all, name)) << name;
    // That a folder exists is required whatever the options say; no bit lifts it.
    EXPECT_FALSE(accepts(all, "missing"));
    // Names the row that stayed empty in this run, so that a pass is not taken to cover both.
    if (!privileged)
        GTEST_LOG_(INFO) << "the test of a folder of another user needs the administrator";
    else
        GTEST_LOG_(INFO) << "the test of an unwritable folder cannot refuse the administrator";
}

TEST_F(FdxFolderChooserTest, ARefusedFolderRefusesItselfAndWhatLiesInside)
{
    // "/opt/vize" is also the beginning of the string "/opt/vize2", so a plain prefix comparison
    // would refuse a neighbour. The shorter viz checks the opposite direction.
    const std::vector<XpString> refused = {wide("opt/vize")};
    EXPECT_FALSE(accepts(FolderChooser::kAllowAll, "opt/vize", refused));
    EXPECT_FALSE(accepts(FolderChooser::kAllowAll, "opt/vize/Foo", refused));
    EXPECT_TRUE(accepts(FolderChooser::kAllowAll, "opt/vize2", refused));
    EXPECT_TRUE(accepts(FolderChooser::kAllowAll, "opt/viz", refused));

    // A folder counts as inside itself, and a trailing slash on either side changes nothing. In
    // "/a/bc" the match with "/a/b" ends in the middle of a component, so it does not count.
    EXPECT_TRUE(fdxIsInside(u"/a/b/", u"/a/b"));
    EXPECT_TRUE(fdxIsInside(u"/a/b/c", u"/a/b/"));
    EXPECT_FALSE(fdxIsInside(u"/a/bc", u"/a/b"));
    EXPECT_TRUE(fdxIsInside(u"/anything", u"/"));
    for (const char16_t* bad : {u"/a*", u"/a?", u"/a<", u"/a>", u"/a|", u"/a\"b", u"/a\\b"})
        EXPECT_TRUE(fdxHasRefusedCharacter(bad)) << XpString(bad).ToUtf8();
    for (const char16_t* good : {u"/a/b", u"/a:b", u"/photos 2007"})
        EXPECT_FALSE(fdxHasRefusedCharacter(good)) << XpString(good).ToUtf8();
}

TEST_F(FdxFolderChooserTest, WithoutAnApplicationEveryExportAnswersCancelled)
{
    // An application left over from another test would let the exports open a dialog and wait for
    // an answer, so its absence is a precondition. The dialog fixture destroys its own in
    // TearDown.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const FdxLibrary library;
    ASSERT_TRUE(library.isLoaded()) << dlerror();
    char out[260] = "untouched";
    EXPECT_EQ(library.find<SelectDeluxe>("FDX_SelectFolderDeluxe")(nullptr, 0x3FFF, "/", "", "", out), 0);
    EXPECT_EQ(library.find<SelectExtra>("FDX_SelectFolderExtra")(nullptr, 0x3FFF, "/", "", "", "/opt", out), 0);
    // This form says -1 for cancelled where the other two say 0, because 0 is its answer for a
    // chosen folder. None of the three may write to the buffer.
    EXPECT_EQ(library.find<SelectXXX>("FDX_SelectFolderXXX")(nullptr, "/", "", "%s", 0, out), -1);
    EXPECT_STREQ(out, "untouched");
}

// The dialog, driven by a timer from inside its own event loop.
class FdxFolderDialogTest : public FdxFolderChooserTest {
protected:
    void SetUp() override
    {
        FdxFolderChooserTest::SetUp();
        // The application has to exist before an export is called, or the call would answer
        // cancelled without showing a dialog.
        application = fdxMakeApplication();
        library = std::make_unique<FdxLibrary>();
        // A fatal failure here skips the test body, which uses the library without asking again;
        // TearDown still runs.
        ASSERT_TRUE(library->isLoaded()) << dlerror();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, so the library is released while the application still exists.
        library.reset();
        application.reset();
        FdxFolderChooserTest::TearDown();
    }

    // Gives null when no modal window is active or when it is another kind, such as a message box.
    static QFileDialog* dialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }
    static QPushButton* ok(QFileDialog* d)
    {
        // Found by the object name that Qt's own widget dialog gives its button box. A native
        // dialog has no such child, and the result would be null.
        auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return box ? box->button(QDialogButtonBox::Open) : nullptr;
    }
    // Types the path into the name box, lets the dialog react, and answers
    // whether OK is enabled.
    static bool type(QFileDialog* d, const std::string& text)
    {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // An expectation with an early return, since the ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(edit && edit->isVisible());
        if (!edit)
            return false;
        edit->setText(QString::fromStdString(text));
        // Lets events queued by the new text run before the button is read; otherwise the state
        // could still belong to the previous text.
        QApplication::processEvents();
        return ok(d) && ok(d)->isEnabled();
    }
    // Runs `drive` once the dialog is up.
    static void whenShown(std::function<void(QFileDialog*)> drive)
    {
        // The timer only queues the work. It fires in the event loop that the export starts for
        // its dialog, so whenShown has to come before the call. The callback must close the
        // dialog, or the export does not return. Callbacks may hold references to locals of the
        // test, because the export returns only after they have run.
        QTimer::singleShot(0, [drive] {
            QFileDialog* d = dialog();
            EXPECT_TRUE(d);
            if (!d)
                return;
            QApplication::processEvents();
            drive(d);
        });
    }

    std::unique_ptr<QApplication> application;
    std::unique_ptr<FdxLibrary> library;
};

TEST_F(FdxFolderDialogTest, OkFollowsTheTestsAndTheResultTellsHowTheFolderCame)
{
    const auto deluxe = library->find<SelectDeluxe>("FDX_SelectFolderDeluxe");
    const auto extra = library->find<SelectExtra>("FDX_SelectFolderExtra");
    ASSERT_TRUE(deluxe && extra);
    const uint32_t options = FolderChooser::kAllowAll & ~0x0010u; // hidden folders refused, a name box
    // Reused by all the calls below without being cleared, so its content is compared only after
    // calls that are expected to write it.
    char out[260] = {};

    // Chosen: an acceptable folder.
    std::vector<bool> enabled;
    whenShown([&](QFileDialog* d) {
        // The refused path goes first and the good one second, which shows OK being switched off
        // and on again within one dialog. The click then takes the text typed last.
        enabled.push_back(type(d, path(".hidden/x")));
        enabled.push_back(type(d, path("plain")));
        // Optional: saves a picture of the dialog to the file named in the environment and has no
        // effect on the checks.
        if (const char* snapshot = getenv("FDX_SNAPSHOT"))
            d->grab().save(QString::fromUtf8(snapshot));
        ok(d)->click();
    });
    EXPECT_EQ(deluxe(nullptr, options, root.c_str(), "Install to", "Choose the folder", out), 1);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(std::string(out), path("plain"));

    // Typed, not existing yet: 2; with a refused character: -1, written all the same.
    whenShown([&](QFileDialog* d) {
        EXPECT_TRUE(type(d, path("new folder")));
        ok(d)->click();
    });
    EXPECT_EQ(deluxe(nullptr, options, root.c_str(), "", "", out), 2);
    EXPECT_EQ(std::string(out), path("new folder"));
    whenShown([&](QFileDialog* d) {
        type(d, path("what?"));
        // A click on a disabled button does nothing, so the dialog closing here also shows that OK
        // stayed enabled for this text.
        ok(d)->click();
    });
    EXPECT_EQ(deluxe(nullptr, options, root.c_str(), "", "", out), -1);
    EXPECT_EQ(std::string(out), path("what?"));

    // Cancelled.
    whenShown([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(deluxe(nullptr, options, root.c_str(), "", "", out), 0);

    // The refused folder of Extra, by whole components.
    enabled.clear();
    // The same dialog sees both names: Foo lies inside the refused folder, while vize2 only shares
    // its first letters and can be chosen.
    whenShown([&](QFileDialog* d) {
        enabled.push_back(type(d, path("opt/vize/Foo")));
        enabled.push_back(type(d, path("opt/vize2")));
        ok(d)->click();
    });
    EXPECT_EQ(extra(nullptr, options, root.c_str(), "", "", path("opt/vize").c_str(), out), 1);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(std::string(out), path("opt/vize2"));
}

TEST_F(FdxFolderDialogTest, ThePlainFormWarnsAboutATypedFolderThatDoesNotExist)
{
    const auto select = library->find<SelectXXX>("FDX_SelectFolderXXX");
    ASSERT_TRUE(select);
    char out[260] = {};

    whenShown([&](QFileDialog* d) {
        type(d, path("plain"));
        ok(d)->click();
    });
    EXPECT_EQ(select(nullptr, root.c_str(), "Choose", "%s cannot be used", 0, out), 0);
    EXPECT_EQ(std::string(out), path("plain"));

    whenShown([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(select(nullptr, root.c_str(), "Choose", "%s cannot be used", 0, out), -1);

    // With typed folders validated (0x20): the warning, filled by the
    // project's formatter, and the dialog stays open. A format with another
    // conversion is shown as it stands.
    for (const std::string& format : {std::string("%s cannot be used"), std::string("%d stray")}) {
        QString warning;
        bool stillOpen = false;
        whenShown([&](QFileDialog* d) {
            type(d, path("nowhere"));
            // Has to be queued before the click below. That click opens the warning, whose own
            // event loop blocks until the box is closed, and this timer is what closes it.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    warning = box->text();
                    box->done(QMessageBox::Ok);
                }
            });
            ok(d)->click();
            // Read after the warning has gone and before reject(), the only moment that shows
            // whether the warning left the dialog open.
            stillOpen = d->isVisible();
            d->reject();
        });
        // 0x1075 is 0x1000 + 0x40 + 0x20 + 0x10 + 0x04 + 0x01, so it contains the validating bit;
        // the calls above pass 0. The -1 comes from the reject() after the warning.
        EXPECT_EQ(select(nullptr, root.c_str(), "Choose", format.c_str(), 0x1075, out), -1) << format;
        EXPECT_TRUE(stillOpen) << format;
        const std::string expected =
            format == "%d stray" ? format : path("nowhere") + " cannot be used";
        EXPECT_EQ(warning.toStdString(), expected);
    }
}

} // namespace fdx_folder_chooser_test
