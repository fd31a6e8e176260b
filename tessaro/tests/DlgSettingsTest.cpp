// The preferences sheet driven through its pages, with a configuration and
// colour folders of the test's own.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "fixtures/Eventually.h"
#include "fixtures/IccBuilder.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ShellWord.h"
#include "TessaroTestApp.h"
#include "XpTestRender.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfConfiguration.h"
#include "framework/BfNotificationManager.h"
#include "tessaro/controls/AlphaEdit.h"
#include "tessaro/controls/DirectSliderCtrl.h"
#include "tessaro/dialogs/DlgRegisteredApplication.h"
#include "tessaro/dialogs/DlgSelectProfile.h"
#include "tessaro/dialogs/DlgSettings.h"
#include "tessaro/controls/ListBoxEx.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

namespace dlg_settings_test {

namespace {

using xpfixtures::IccBuilder;
using xpfixtures::ScopedEnv;

// Sets only the name and the path; type, quality, bit count and the rest keep whatever a fresh
// BfExportParameters holds.
BfExportParameters application(const char16_t* name, const char16_t* path)
{
    BfExportParameters parameters;
    parameters.name() = name;
    parameters.path() = path;
    return parameters;
}

// Reads the names by index, so comparing the result checks the stored order as well as the
// content.
std::vector<XpString> applicationNames(BfConfiguration& configuration)
{
    std::vector<XpString> names;
    for (int32_t i = 0; i < configuration.registeredApplicationCount(); ++i)
        names.push_back(configuration.registeredApplicationAt(i).name());
    return names;
}

// Counts the monitor-profile notifications the bus delivers.
class ProfileChangeCounter : public IBfNotificationObserver {
public:
    // The code of the marker that drain() posts. It has to differ from
    // bfNotificationMonitorProfileChanged, because notify() tests for that one first and would
    // count the marker as a change.
    static constexpr int32_t kMarker = 29999;

    // Sorts deliveries by code: a profile change raises the count, the marker sets the flag, and
    // other codes pass without effect.
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (notification->getCode() == bfNotificationMonitorProfileChanged)
            ++changes;
        else if (notification->getCode() == kMarker)
            marked = true;
        return false;
    }

    // Everything posted before has been delivered.
    bool drain()
    {
        // Cleared before posting, so that a marker from an earlier drain() cannot satisfy this
        // wait.
        marked = false;
        // The marker goes through the same bus as the real notifications. Once it arrives, those
        // posted ahead of it have been handled too, which is what makes a count of zero
        // meaningful.
        bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
            XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(kMarker), XpSharedPtr<BfObject>(), false,
            false)));
        // The caller has to check the result before reading changes: without the marker's arrival
        // the count says nothing yet.
        return xpfixtures::Eventually([this] { return marked.load(); });
    }

    // Atomic, like the flag below, so that notify() may run on another thread than the test that
    // reads the values. The count is not reset by drain() and adds up over the observer's whole
    // life.
    std::atomic<int32_t> changes{0};
    std::atomic<bool> marked{false};
};

// The control with the id, of one of our own control classes.
template <class T, class W>
T* own(W& window, uint32_t id)
{
    // Gives null when the control is of another class than T. The tests use the pointer directly,
    // so the id and T have to match.
    return dynamic_cast<T*>(window.control(id));
}

} // namespace

// Fixture for the sheet tests. It points the data and home directories into the test's own folder,
// runs the sheet modally through runSheet(), and writes colour profiles where the redirected data
// directory will have them found.
class DlgSettingsTest : public TessaroTestApp {
protected:
    // The base class is constructed first, so the application already exists when the variables
    // are changed and its configuration is fetched. XDG_DATA_DIRS names a folder that is not
    // created here, which keeps the machine's own desktop entries and profiles out of the results.
    DlgSettingsTest()
        : m_dataHome("XDG_DATA_HOME", Native("data")), m_dataDirs("XDG_DATA_DIRS", Native("nodata")),
          m_home("HOME", Native("home"))
    {
        configuration = bfApplication()->getConfiguration();
    }

    // Runs the sheet on the page; steps run while it is open and end it.
    int32_t runSheet(int32_t page, const std::function<void(DlgSettings&)>& steps,
                     const std::function<void(DlgSettings&)>& prepare = {})
    {
        // A new sheet for each run, so a later run in the same test shows what the configuration
        // kept and not what an earlier sheet remembered.
        DlgSettings sheet(nullptr, page);
        // Runs before the sheet is shown, for settings a page needs before it opens, such as the
        // replaced SIMD check.
        if (prepare)
            prepare(sheet);
        // Has to be registered before doModal(), which returns only when the sheet has ended. The
        // references it captures stay valid, because sheet and steps outlive that call.
        whenModal([&](QWidget&) {
            xpSaveTestRender(sheet.grab(), QStringLiteral("settings-page%1.png").arg(page));
            steps(sheet);
        });
        // The id of the command that ended the sheet, so tests can tell uiIdOk from uiIdCancel.
        return sheet.doModal();
    }

    // Builds a small profile with a class, a creator and a description, and returns the path it
    // was written to. The class and creator are four-character signatures, as ICC headers hold
    // them.
    XpString profile(const char* name, const char* deviceClass, const char* description, const char* creator = "vize")
    {
        IccBuilder builder;
        builder.deviceClass = IccBuilder::Sig(deviceClass);
        builder.creator = IccBuilder::Sig(creator);
        builder.Tag("desc", IccBuilder::Desc(description));
        return write(name, builder.Build());
    }

    // Puts the bytes into the icc folder below the redirected XDG_DATA_HOME. They are not checked,
    // so the same method also serves for files that are no profile.
    XpString write(const char* name, const std::vector<uint8_t>& bytes)
    {
        // Does nothing if the folder is already there, so repeated calls are fine.
        std::filesystem::create_directories(Native("data") + "/icc");
        const std::string path = Native("data") + "/icc/" + name;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return XpString::FromUtf8(path);
    }

    // Belongs to the application and is only borrowed here. Tests set their starting values
    // through it and read back what the sheet stored.
    BfConfiguration* configuration;

private:
    // The three variables are held as members, so the redirection lasts as long as the fixture,
    // through the whole test body.
    ScopedEnv m_dataHome;
    ScopedEnv m_dataDirs;
    ScopedEnv m_home;
};

// --- Registered applications -----------------------------------------------------------------

TEST_F(DlgSettingsTest, ApplicationsAreEditedAsCopiesAndStoredInListOrderOnOK)
{
    // Three entries fill the list: the page greys its Add button at this count, which the checks
    // below rely on.
    for (const char16_t* name : {u"One", u"Two", u"Three"})
        configuration->addRegisteredApplication(application(name, u"/usr/bin/true"));

    // Cancelling after changes, and never opening the page, leave the list.
    EXPECT_EQ(runSheet(0,
                       [](DlgSettings& sheet) {
                           auto& page = sheet.applicationsPage();
                           // Remove works on the selected row, so a row has to be chosen first.
                           own<ListBoxEx>(page, DlgRegisteredApplication::kIdList)->setCurrentRow(0);
                           page.runCommand(DlgRegisteredApplication::kIdRemove);
                           sheet.executeCommand(uiIdCancel);
                       }),
              uiIdCancel);
    // Opens the development page and presses OK. The applications page was not visited, and its
    // list must not be written back as an empty one.
    EXPECT_EQ(runSheet(3, [](DlgSettings& sheet) { sheet.executeCommand(uiIdOk); }), uiIdOk);
    EXPECT_EQ(applicationNames(*configuration), (std::vector<XpString>{u"One", u"Two", u"Three"}));

    EXPECT_EQ(runSheet(0,
                       [this](DlgSettings& sheet) {
                           auto& page = sheet.applicationsPage();
                           auto* list = own<ListBoxEx>(page, DlgRegisteredApplication::kIdList);
                           ASSERT_EQ(list->count(), 3);
                           EXPECT_FALSE(page.control(DlgRegisteredApplication::kIdAdd)->isEnabled());
                           // Edit needs a selected row, and the page opens without one.
                           EXPECT_FALSE(page.control(DlgRegisteredApplication::kIdEdit)->isEnabled());

                           // The second one edited stays second.
                           list->setCurrentRow(1);
                           EXPECT_TRUE(page.control(DlgRegisteredApplication::kIdEdit)->isEnabled());
                           // Edit opens a second modal dialog on top of the sheet, and
                           // runCommand() does not come back until that has closed. Its steps
                           // therefore have to be registered first.
                           whenModal([](QWidget& modal) {
                               auto& dialog = dynamic_cast<DlgRegisteredApplicationSettings&>(modal);
                               dialog.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdName)->setText("Second");
                               dialog.executeCommand(uiIdOk);
                           });
                           page.runCommand(DlgRegisteredApplication::kIdEdit);
                           ASSERT_EQ(list->count(), 3);
                           EXPECT_EQ(list->item(1)->text(), "Second");
                           // The row's text and the parameters behind it are separate, so both are
                           // checked after the edit.
                           EXPECT_EQ(list->applicationAt(1)->name(), XpString(u"Second"));
                           EXPECT_TRUE(page.isModified());

                           list->setCurrentRow(0);
                           // Takes out "One", leaving "Second" and "Three". With two entries there
                           // is room again, so Add becomes available.
                           page.runCommand(DlgRegisteredApplication::kIdRemove);
                           EXPECT_TRUE(page.control(DlgRegisteredApplication::kIdAdd)->isEnabled());
                           // Not in the configuration before OK.
                           EXPECT_EQ(configuration->registeredApplicationCount(), 3);

                           whenModal([](QWidget& modal) {
                               auto& dialog = dynamic_cast<DlgRegisteredApplicationSettings&>(modal);
                               dialog.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdName)->setText("Four");
                               // Name and path are both filled in, since the dialog's OK stays
                               // greyed while either is empty.
                               dialog.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdPath)->setText("/bin/sh");
                               dialog.executeCommand(uiIdOk);
                           });
                           page.runCommand(DlgRegisteredApplication::kIdAdd);
                           // "Four" is the third entry, so the list is full again.
                           EXPECT_FALSE(page.control(DlgRegisteredApplication::kIdAdd)->isEnabled());
                           sheet.executeCommand(uiIdOk);
                       }),
              uiIdOk);
    // The order follows from the steps: One, Two, Three becomes One, Second, Three by the edit,
    // Second, Three by the removal, and Second, Three, Four by the addition, which appends.
    EXPECT_EQ(applicationNames(*configuration), (std::vector<XpString>{u"Second", u"Three", u"Four"}));
    EXPECT_EQ(configuration->registeredApplicationAt(2).path(), XpString(u"/bin/sh"));
}

TEST_F(DlgSettingsTest, OneApplicationsNameTypeAndOKFollowTheRules)
{
    DlgRegisteredApplicationSettings dialog;
    BfExportParameters start;
    // The start values are TIFF with a quality and 16 bits, so that one setting is greyed while
    // its value still has to come through to the result.
    start.setType(BfExportParameters::kTypeTiff);
    start.setQuality(BfExportParameters::kQualityMiddle);
    start.setBitCount(16);
    start.setColorSpace(BfExportParameters::kColorSpaceAdobeRGB);
    dialog.setParameters(start);
    whenModal([&](QWidget&) {
        xpSaveTestRender(dialog.grab(), QStringLiteral("registered-application.png"));
        auto* name = dialog.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdName);
        auto* path = dialog.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdPath);
        auto* type = dialog.control<QComboBox>(DlgRegisteredApplicationSettings::kIdType);
        auto* quality = dialog.control<QComboBox>(DlgRegisteredApplicationSettings::kIdQuality);
        QWidget* ok = dialog.control(uiIdOk);
        // TIFF is the entry at index 1 of the type box.
        EXPECT_EQ(type->currentIndex(), 1);
        // Quality and bit depth exclude each other: TIFF offers the bit counts and greys the
        // quality, and the type at index 0 does the reverse.
        EXPECT_FALSE(quality->isEnabled());
        EXPECT_TRUE(dialog.control(DlgRegisteredApplicationSettings::kIdBitCount8)->isEnabled());
        EXPECT_TRUE(dialog.control<QRadioButton>(DlgRegisteredApplicationSettings::kIdBitCount16)->isChecked());
        EXPECT_FALSE(ok->isEnabled());

        // One character more than the box takes. The text is cut to 60 and not refused.
        name->setText(QString(61, QChar(u'n')));
        EXPECT_EQ(name->text().size(), 60);
        EXPECT_FALSE(ok->isEnabled()); // no program yet

        type->setCurrentIndex(0);
        EXPECT_TRUE(quality->isEnabled());
        EXPECT_FALSE(dialog.control(DlgRegisteredApplicationSettings::kIdBitCount8)->isEnabled());
        EXPECT_FALSE(dialog.control(DlgRegisteredApplicationSettings::kIdBitCount16)->isEnabled());
        // Back to TIFF, so the switch to the other type and back must not lose the 16 bits checked
        // at the end.
        type->setCurrentIndex(1);

        path->setText("/usr/bin/editor");
        EXPECT_TRUE(ok->isEnabled());
        // The path is still there, so this shows that a missing name alone is enough to grey OK.
        name->clear();
        EXPECT_FALSE(ok->isEnabled());
        name->setText("Editor");
        dialog.executeCommand(uiIdOk);
    });
    ASSERT_EQ(dialog.doModal(), uiIdOk);
    const BfExportParameters& stored = dialog.parameters();
    EXPECT_EQ(stored.name(), XpString(u"Editor"));
    EXPECT_EQ(stored.path(), XpString(u"/usr/bin/editor"));
    EXPECT_EQ(stored.type(), BfExportParameters::kTypeTiff);
    EXPECT_EQ(stored.quality(), BfExportParameters::kQualityMiddle); // kept though greyed
    EXPECT_EQ(stored.bitCount(), 16);
    EXPECT_EQ(stored.colorSpace(), BfExportParameters::kColorSpaceAdobeRGB);
}

// Covers the name lookup twice: first by calling programChosen() directly, then through the browse
// button and a real file dialog.
TEST_F(DlgSettingsTest, ChoosingAProgramNamesItAfterItsDesktopEntry)
{
    std::filesystem::create_directories(Native("data") + "/applications");
    // Only a path at this point: the file itself is created further down, so the first half shows
    // that the name is found from the desktop entry without the program existing.
    const std::string program = Native("bin") + "/photoeditor";
    std::ofstream(Native("data") + "/applications/photoeditor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Photo Editor\nName[de]=Fotoeditor\nExec=" << xpfixtures::DesktopExecWord(program) << " %F\n";

    DlgRegisteredApplicationSettings dialog;
    whenModal([&](QWidget&) {
        auto* name = dialog.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdName);
        // No desktop entry starts this program, so there is no name to offer, and OK stays greyed
        // for want of one.
        dialog.programChosen(XpString::FromUtf8(Native("bin") + "/other"));
        EXPECT_TRUE(name->text().isEmpty());
        EXPECT_FALSE(dialog.control(uiIdOk)->isEnabled());

        dialog.programChosen(XpString::FromUtf8(program));
        EXPECT_EQ(name->text(), "Photo Editor");
        EXPECT_TRUE(dialog.control(uiIdOk)->isEnabled());

        // A name the user gave stays.
        name->setText("Mine");
        // The same program would yield "Photo Editor" again; only an empty name box is filled in.
        dialog.programChosen(XpString::FromUtf8(program));
        EXPECT_EQ(name->text(), "Mine");
        dialog.executeCommand(uiIdOk);
    });
    ASSERT_EQ(dialog.doModal(), uiIdOk);
    EXPECT_EQ(dialog.parameters().path(), XpString::FromUtf8(program));

    // Through the browse button: the file dialog starts among the system's
    // programs, and its choice fills both boxes.
    std::filesystem::create_directories(Native("bin"));
    // The file dialog needs an existing file to select, unlike the direct calls above.
    std::ofstream(program) << "#!/bin/sh\n";
    DlgRegisteredApplicationSettings browsing;
    whenModal([&](QWidget&) {
        // Three levels deep: the outer steps run in the application dialog, and these in the file
        // dialog that the browse command opens. They are registered before that command because it
        // blocks until the file dialog closes.
        whenModal([&](QWidget& modal) {
            auto& files = dynamic_cast<UiFileDialog&>(modal);
            EXPECT_EQ(files.directory().absolutePath(), "/usr/bin");
            files.selectFile(QString::fromStdString(program));
            files.accept();
        });
        browsing.executeCommand(DlgRegisteredApplicationSettings::kIdBrowse);
        EXPECT_EQ(browsing.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdPath)->text(),
                  QString::fromStdString(program));
        EXPECT_EQ(browsing.control<QLineEdit>(DlgRegisteredApplicationSettings::kIdName)->text(), "Photo Editor");
        browsing.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(browsing.doModal(), uiIdCancel);
}

// --- Profile chooser ---------------------------------------------------------------------------

class DlgSelectProfileTest : public DlgSettingsTest {
protected:
    // The base constructor has already redirected the data directory, so the files land in the
    // test's own folder. There are two monitor profiles, one printer, one scanner and one file too
    // short to be a profile. The extensions vary in kind and case, and the creators mix upper and
    // lower case for the sorting checks.
    DlgSelectProfileTest()
    {
        display = profile("display.icc", "mntr", "zeta display", "vize");
        printer = profile("printer.icm", "prtr", "Alpha printer", "abcd");
        scanner = profile("scanner.ICC", "scnr", "Mid scanner", "wxyz");
        second = profile("second.icc", "mntr", "beta display", "ABCE");
        write("broken.icc", {1, 2, 3, 4});
    }

    // The texts of one column from top to bottom, as currently sorted and filtered. Column 0 is
    // the description, 1 the class and 2 the creator.
    static std::vector<QString> column(QTreeWidget* list, int index)
    {
        std::vector<QString> texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts.push_back(list->topLevelItem(i)->text(index));
        return texts;
    }

    // The paths of the four valid profiles, for comparing with what the chooser returns.
    XpString display, printer, scanner, second;
};

TEST_F(DlgSelectProfileTest, ClassFilterPreselectionSortingAndDeselection)
{
    DlgSelectProfile dialog;
    // With a class set, the dialog opens with the filter box checked and lists only profiles of
    // that class.
    dialog.setProfileClass(u"mntr");
    dialog.setSelectedPath(second);
    whenModal([&](QWidget&) {
        xpSaveTestRender(dialog.grab(), QStringLiteral("select-profile.png"));
        auto* list = dialog.control<QTreeWidget>(DlgSelectProfile::kIdList);
        auto* only = dialog.control<QCheckBox>(DlgSelectProfile::kIdOnlyClass);
        // entries() holds every profile found whatever the filter; only the list widget is
        // narrowed, here to two rows.
        ASSERT_EQ(dialog.entries().size(), 4u); // the broken file is left out
        EXPECT_TRUE(only->isChecked());
        // Before a header is clicked the rows are not sorted by description: display.icc stands
        // before second.icc although "zeta" comes after "beta".
        EXPECT_EQ(column(list, 0), (std::vector<QString>{"zeta display", "beta display"}));
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text(0), "beta display");
        EXPECT_TRUE(dialog.control(uiIdOk)->isEnabled());

        // Switches the filter off, and the printer and scanner profiles join the list.
        only->click();
        EXPECT_EQ(list->topLevelItemCount(), 4);
        EXPECT_EQ(column(list, 1), (std::vector<QString>{"mntr", "prtr", "scnr", "mntr"}));
        EXPECT_EQ(column(list, 2), (std::vector<QString>{"vize", "abcd", "wxyz", "ABCE"}));

        // The description is the first sort column: its first click reverses.
        emit list->header()->sectionClicked(0);
        // Descending and without regard to case. A comparison by character code would put "beta
        // display" before "Mid scanner", as lower-case letters have the higher codes.
        EXPECT_EQ(column(list, 0),
                  (std::vector<QString>{"zeta display", "Mid scanner", "beta display", "Alpha printer"}));
        // Clicking another column changes the sort key but keeps the direction, so the classes
        // come out descending too.
        emit list->header()->sectionClicked(1);
        EXPECT_FALSE(dialog.sortAscending());
        EXPECT_EQ(column(list, 1), (std::vector<QString>{"scnr", "prtr", "mntr", "mntr"}));
        // The first click moves to the creator column, still descending; the second, on the same
        // column, turns the order to ascending.
        emit list->header()->sectionClicked(2);
        emit list->header()->sectionClicked(2);
        // Case is ignored here as well: "abcd" comes before "ABCE" by its last letter, while
        // character codes would put "ABCE" first.
        EXPECT_EQ(column(list, 2), (std::vector<QString>{"abcd", "ABCE", "vize", "wxyz"}));
        // The preselected profile is still the selected one after the filter change and all the
        // sorting, so the selection follows the profile and not the row number.
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text(0), "beta display");

        // Deselecting has to clear the path as well; otherwise the dialog could still report a
        // profile that no row shows as chosen.
        list->selectedItems().front()->setSelected(false);
        EXPECT_TRUE(dialog.selectedPath().IsEmpty());
        EXPECT_FALSE(dialog.control(uiIdOk)->isEnabled());

        // In ascending creator order the last of the four rows is "wxyz", the scanner profile. The
        // result below thus also shows that a row maps to the right path after sorting.
        list->topLevelItem(3)->setSelected(true);
        dialog.executeCommand(uiIdOk);
    });
    ASSERT_EQ(dialog.doModal(), uiIdOk);
    EXPECT_EQ(dialog.selectedPath(), scanner);
}

TEST_F(DlgSelectProfileTest, APathThatIsNotListedSelectsNothing)
{
    // Two ways of not being listed: the printer profile exists but the class filter hides it, and
    // the other file does not exist at all.
    for (const XpString& path : {printer, XpString::FromUtf8(Native("data") + "/icc/missing.icc")}) {
        DlgSelectProfile dialog;
        dialog.setProfileClass(u"mntr");
        dialog.setSelectedPath(path);
        whenModal([&](QWidget&) {
            auto* list = dialog.control<QTreeWidget>(DlgSelectProfile::kIdList);
            EXPECT_EQ(list->topLevelItemCount(), 2);
            EXPECT_TRUE(list->selectedItems().isEmpty());
            EXPECT_FALSE(dialog.control(uiIdOk)->isEnabled());
            dialog.executeCommand(uiIdCancel);
        });
        EXPECT_EQ(dialog.doModal(), uiIdCancel);
    }
}

TEST_F(DlgSelectProfileTest, AnUnsetCreatorShowsAsNothing)
{
    IccBuilder builder;
    // A zero signature has no characters to show, so the creator text must come out empty and not
    // as four null characters.
    builder.creator = 0;
    builder.Tag("desc", IccBuilder::Desc("anonymous"));
    const XpString anonymous = write("anonymous.icc", builder.Build());
    DlgSelectProfile dialog;
    // The dialog is only opened and cancelled; the entries it collected can still be read
    // afterwards.
    whenModal([&](QWidget&) { dialog.executeCommand(uiIdCancel); });
    dialog.doModal();
    const auto& entries = dialog.entries();
    // Looked up by path, because the fixture's four profiles are in the entries too.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == anonymous; });
    ASSERT_NE(found, entries.end());
    EXPECT_TRUE(found->creator.IsEmpty());
    // The class was not set above, so this is the builder's default.
    EXPECT_EQ(found->profileClass, XpString(u"mntr"));
}

// --- Colour management -------------------------------------------------------------------------

TEST_F(DlgSelectProfileTest, TheSameMonitorProfileAgainPostsNoChange)
{
    ProfileChangeCounter counter;
    // The manager gets the address of a local object, so the observer has to be removed before the
    // test ends.
    bfNotificationManager()->addObserver(&counter);
    configuration->setUseMonitorProfile(true);
    // Set after the observer was added, so the count of zero below also covers these direct calls.
    configuration->setMonitorProfilePath(display);

    EXPECT_EQ(runSheet(1,
                       [&](DlgSettings& sheet) {
                           auto& page = sheet.colorManagementPage();
                           EXPECT_EQ(page.control<QLabel>(DlgColorManagement::kIdDescription)->text(), "zeta display");
                           whenModal([](QWidget& modal) {
                               auto& chooser = dynamic_cast<DlgSelectProfile&>(modal);
                               EXPECT_TRUE(chooser.control(uiIdOk)->isEnabled()); // preselected
                               // Accepts the preselected profile unchanged, which gives the page
                               // the path it already had.
                               chooser.executeCommand(uiIdOk);
                           });
                           page.runCommand(DlgColorManagement::kIdChoose);
                           EXPECT_EQ(page.profilePath(), display);
                           sheet.executeCommand(uiIdOk);
                       }),
              uiIdOk);
    // Notifications are delivered later, so without this wait a zero could just mean that a change
    // had not arrived yet.
    ASSERT_TRUE(counter.drain());
    EXPECT_EQ(counter.changes, 0);

    // Another profile is a change.
    EXPECT_EQ(runSheet(1,
                       [&](DlgSettings& sheet) {
                           auto& page = sheet.colorManagementPage();
                           whenModal([](QWidget& modal) {
                               auto& chooser = dynamic_cast<DlgSelectProfile&>(modal);
                               auto* list = chooser.control<QTreeWidget>(DlgSelectProfile::kIdList);
                               // The page's chooser lists the monitor profiles, "zeta display" and
                               // then "beta display", so row 1 is the other one.
                               list->setCurrentItem(list->topLevelItem(1));
                               chooser.executeCommand(uiIdOk);
                           });
                           page.runCommand(DlgColorManagement::kIdChoose);
                           EXPECT_EQ(page.control<QLabel>(DlgColorManagement::kIdDescription)->text(), "beta display");
                           sheet.executeCommand(uiIdOk);
                       }),
              uiIdOk);
    ASSERT_TRUE(counter.drain());
    // The count runs on from the first half: zero there plus one for the new path.
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(configuration->getMonitorProfilePath(), second);
    // Done while counter still exists, so that the manager is not left with the address of a
    // destroyed object.
    bfNotificationManager()->removeObserverAndWait(&counter);
}

TEST_F(DlgSelectProfileTest, AFileThatIsNoProfileShowsNoDescription)
{
    // The fixture wrote four bytes to this file. It exists but cannot be read as a profile, so
    // there is no description to take from it.
    configuration->setMonitorProfilePath(XpString::FromUtf8(Native("data") + "/icc/broken.icc"));
    configuration->setUseMonitorProfile(false);
    runSheet(1, [](DlgSettings& sheet) {
        auto& page = sheet.colorManagementPage();
        EXPECT_TRUE(page.control<QLabel>(DlgColorManagement::kIdDescription)->text().isEmpty());
        EXPECT_FALSE(page.control(DlgColorManagement::kIdChoose)->isEnabled());
        // Switching the monitor profile on enables the choose button at once, before anything is
        // stored.
        page.control<QRadioButton>(DlgColorManagement::kIdMonitorOn)->click();
        EXPECT_TRUE(page.control(DlgColorManagement::kIdChoose)->isEnabled());
        sheet.executeCommand(uiIdCancel);
    });
    // Cancel dropped the radio click, so the setting is still off.
    EXPECT_FALSE(configuration->getUseMonitorProfile());
}

TEST_F(DlgSettingsTest, WorkingColorSpaceRadiosWriteTheirNumbers)
{
    // Each radio button with the number it must leave in the configuration. The numbers are what
    // gets stored, so they are written out here and not taken from the button ids.
    const std::pair<uint32_t, int32_t> cases[] = {
        {DlgColorManagement::kIdSRGB, 1},
        {DlgColorManagement::kIdAdobeRGB, 2},
        {DlgColorManagement::kIdWideGamut, 3},
        {DlgColorManagement::kIdNone, 0},
    };
    for (const auto& entry : cases) {
        const auto id = entry.first;
        const auto space = entry.second;
        // Starts from a different number than the one expected, so the click is a real change: the
        // case for 1 starts at 2, the others at 1. Starting at the target would let the test pass
        // without the button storing anything.
        configuration->setWorkingColorSpace(space == 1 ? 2 : 1);
        runSheet(1, [id](DlgSettings& sheet) {
            sheet.colorManagementPage().control<QRadioButton>(id)->click();
            EXPECT_TRUE(sheet.colorManagementPage().isModified());
            sheet.executeCommand(uiIdOk);
        });
        // The button id is added to the message, since all the cases fail on this same line.
        EXPECT_EQ(configuration->getWorkingColorSpace(), space) << id;
    }
}

// --- Palettes ------------------------------------------------------------------------------------

TEST_F(DlgSettingsTest, TypedTransparenciesMoveTheSlidersAndStoreOpacities)
{
    // The boxes and sliders show transparency while the configuration holds opacity, and each is
    // 100 minus the other: a slider at 30 stands for an opacity of 70.
    configuration->setUseTransparentPalette(true);
    runSheet(2, [](DlgSettings& sheet) {
        auto& page = sheet.palettePage();
        auto* active = own<DirectSliderCtrl>(page, DlgToolPalette::kIdActiveSlider);
        auto* inactive = own<DirectSliderCtrl>(page, DlgToolPalette::kIdInactiveSlider);
        auto* activeEdit = own<AlphaEdit>(page, DlgToolPalette::kIdActiveEdit);
        auto* inactiveEdit = own<AlphaEdit>(page, DlgToolPalette::kIdInactiveEdit);
        // The most transparency the slider allows, so the lowest opacity it can store is 20.
        EXPECT_EQ(active->maximum(), 80);
        EXPECT_EQ(active->tickInterval(), 10);
        EXPECT_EQ(active->value(), 0);
        EXPECT_EQ(inactive->value(), 30);
        EXPECT_EQ(inactiveEdit->text(), "30%");

        // Calls the base class's setText() by name to put in the raw text, as typing would,
        // without going through AlphaEdit's own handling.
        activeEdit->QLineEdit::setText("35%");
        // Setting text from code does not emit this signal as leaving the box or pressing Enter
        // does, so it is sent by hand to have the text taken over.
        emit activeEdit->editingFinished();
        EXPECT_EQ(active->value(), 35);
        EXPECT_EQ(activeEdit->text(), "35%");
        // Tests two things at once: a number without the percent sign is accepted, and 95 is above
        // the range, so it is brought down to 80 and the box is rewritten to match.
        inactiveEdit->QLineEdit::setText("95");
        emit inactiveEdit->editingFinished();
        EXPECT_EQ(inactive->value(), 80);
        EXPECT_EQ(inactiveEdit->text(), "80%");
        EXPECT_TRUE(page.isModified());
        sheet.executeCommand(uiIdOk);
    });
    // 100 - 35 = 65 for the active palette and 100 - 80 = 20 for the inactive one.
    EXPECT_EQ(configuration->getActivePaletteAlpha(), 65);
    EXPECT_EQ(configuration->getInactivePaletteAlpha(), 20);

    // Turned off, the opacities stay for the next time.
    runSheet(2, [](DlgSettings& sheet) {
        auto& page = sheet.palettePage();
        page.control<QCheckBox>(DlgToolPalette::kIdTransparent)->click();
        EXPECT_FALSE(page.control(DlgToolPalette::kIdActiveSlider)->isEnabled());
        EXPECT_FALSE(page.control(DlgToolPalette::kIdInactiveEdit)->isEnabled());
        // Code can still move a greyed slider. The 5 would be an opacity of 95, and it must not be
        // stored while transparency is off.
        own<DirectSliderCtrl>(page, DlgToolPalette::kIdActiveSlider)->setValue(5);
        sheet.executeCommand(uiIdOk);
    });
    EXPECT_FALSE(configuration->getUseTransparentPalette());
    EXPECT_EQ(configuration->getActivePaletteAlpha(), 65);
    EXPECT_EQ(configuration->getInactivePaletteAlpha(), 20);
    runSheet(2, [](DlgSettings& sheet) {
        auto& page = sheet.palettePage();
        page.control<QCheckBox>(DlgToolPalette::kIdTransparent)->click();
        // Comes from the stored 65, not from the 5 the slider had in the previous sheet.
        EXPECT_EQ(own<DirectSliderCtrl>(page, DlgToolPalette::kIdActiveSlider)->value(), 35);
        EXPECT_TRUE(page.control(DlgToolPalette::kIdActiveSlider)->isEnabled());
        sheet.executeCommand(uiIdOk);
    });
    EXPECT_TRUE(configuration->getUseTransparentPalette());
    EXPECT_EQ(configuration->getActivePaletteAlpha(), 65);
}

// --- Development ---------------------------------------------------------------------------------

TEST_F(DlgSettingsTest, DevelopmentSwitchesAreWrittenBackEvenWhenGreyed)
{
    // Each switch gets a known start, so that one click on the opposite button or the check box is
    // certain to change it.
    configuration->setUseSIMD(true);
    configuration->setUseOldEngine(false);
    configuration->setUsePreDevelopment(true);
    configuration->setUseMemoryCache(true);
    configuration->setUseCameraDevParam(false);
    runSheet(
        3,
        [](DlgSettings& sheet) {
            auto& page = sheet.developmentPage();
            auto* simd = page.control<QCheckBox>(DlgSettingsPageDevelopment::kIdUseSIMD);
            // The replaced check reports no SIMD support, which greys the box but leaves the
            // stored value showing.
            EXPECT_FALSE(simd->isEnabled());
            EXPECT_TRUE(simd->isChecked());
            EXPECT_TRUE(page.control<QRadioButton>(DlgSettingsPageDevelopment::kIdPreDevelopmentOn)->isChecked());
            EXPECT_TRUE(page.control<QRadioButton>(DlgSettingsPageDevelopment::kIdMemoryCacheOn)->isChecked());
            EXPECT_TRUE(page.control<QRadioButton>(DlgSettingsPageDevelopment::kIdCameraDevParamOff)->isChecked());
            // For the radio pairs the button that is currently off is clicked; the old-engine
            // switch toggles. QAbstractButton is the common base of check boxes and radio buttons,
            // so one loop handles both.
            for (uint32_t id : {DlgSettingsPageDevelopment::kIdUseOldEngine, DlgSettingsPageDevelopment::kIdPreDevelopmentOff,
                                DlgSettingsPageDevelopment::kIdMemoryCacheOff,
                                DlgSettingsPageDevelopment::kIdCameraDevParamOn})
                page.control<QAbstractButton>(id)->click();
            EXPECT_TRUE(page.isModified());
            sheet.executeCommand(uiIdOk);
        },
        [](DlgSettings& sheet) { sheet.developmentPage().setSimdCheck([] { return false; }); });
    // The greyed switch could not be changed, so OK writes back the true it was loaded with and
    // not false for the missing support.
    EXPECT_TRUE(configuration->getUseSIMD());
    EXPECT_TRUE(configuration->getUseOldEngine());
    EXPECT_FALSE(configuration->getUsePreDevelopment());
    EXPECT_FALSE(configuration->getUseMemoryCache());
    EXPECT_TRUE(configuration->getUseCameraDevParam());

    // Starts from what the first sheet stored and turns it round again, now with SIMD reported as
    // present. The true kept above is what makes the click on the SIMD box switch it off.
    runSheet(
        3,
        [](DlgSettings& sheet) {
            auto& page = sheet.developmentPage();
            EXPECT_TRUE(page.control(DlgSettingsPageDevelopment::kIdUseSIMD)->isEnabled());
            for (uint32_t id : {DlgSettingsPageDevelopment::kIdUseSIMD, DlgSettingsPageDevelopment::kIdPreDevelopmentOn,
                                DlgSettingsPageDevelopment::kIdMemoryCacheOn,
                                DlgSettingsPageDevelopment::kIdCameraDevParamOff})
                page.control<QAbstractButton>(id)->click();
            sheet.executeCommand(uiIdOk);
        },
        [](DlgSettings& sheet) { sheet.developmentPage().setSimdCheck([] { return true; }); });
    // With the box enabled the user's choice counts, so the same switch that stayed put before is
    // now stored as off.
    EXPECT_FALSE(configuration->getUseSIMD());
    EXPECT_TRUE(configuration->getUsePreDevelopment());
    EXPECT_TRUE(configuration->getUseMemoryCache());
    EXPECT_FALSE(configuration->getUseCameraDevParam());
}

} // namespace dlg_settings_test
