/*
 * Checks the printer manager and its printer objects against a print system made of plain data. A
 * test fills FakePrinter records in a FakeProvider; the manager opens them through the provider,
 * which hands out FakeDevice objects that read those records, and a record with an extension state
 * yields a FakeExtension as well. Devices refer to the records and extensions share their state,
 * so a test can change an answer after the printer is open and read back what was set. Records
 * have to be in the provider before the lookup that should find them. The last tests work on files
 * in a temporary directory, and one of them runs the system's own provider with its PDF printer.
 */
#include "imaging/XpPrinter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/TiffBuilder.h"

namespace xp_printer_test {

namespace {

namespace fs = std::filesystem;

// What the fake photo-printer extension is asked and answers.
struct FakeExtensionState {
    // Zero lies outside 256 to 767, the types for which the tests below expect paper ids to be
    // translated.
    uint16_t type = 0;
    std::map<uint16_t, uint16_t> numbers; // system paper id -> driver number
    uint16_t currentNumber = 0;           // PaperSizeGet
    std::vector<uint16_t> numbersSet;     // every PaperSizeSet
    // The defaults from here on are the answers that count as yes. The extension test lowers them
    // by one (6 to 5, 8 to 7, 2 to 1, 4 to 3) and expects no.
    uint16_t exifCapability = 6;
    uint16_t exifGet = 8;
    std::vector<bool> exifSet;
    uint16_t borderlessTypes = 1;
    uint16_t borderlessSizes = 1;
    uint16_t borderlessTest = 2;
    uint16_t borderlessGet = 4;
    std::vector<bool> borderlessSet;
};

// Holds the state by shared pointer because the printer owns the extension object itself: the test
// keeps its own share and sees the calls recorded there.
class FakeExtension final : public XpPrintDriverExtension {
public:
    explicit FakeExtension(std::shared_ptr<FakeExtensionState> state) : m_state(std::move(state)) {}

    uint16_t PrinterType() override { return m_state->type; }
    uint16_t PaperTypeGet(const XpPrintDeviceMode&) override { return 7; }
    // Gives the configured answer only for the paper type that PaperTypeGet returns and the size
    // that PaperSizeGet returns. A caller passing other values, such as a system paper id, gets 0
    // and the borderless check fails.
    uint16_t BorderlessTest(uint16_t paperType, uint16_t paperSize, const XpPrintDeviceMode&) override
    {
        return paperType == 7 && paperSize == m_state->currentNumber ? m_state->borderlessTest : 0;
    }
    uint16_t BorderlessPaperTypeCount() override { return m_state->borderlessTypes; }
    uint16_t BorderlessPaperSizeCount() override { return m_state->borderlessSizes; }
    uint16_t BorderlessGet(const XpPrintDeviceMode&) override { return m_state->borderlessGet; }
    void BorderlessSet(bool on, XpPrintDeviceMode&) override { m_state->borderlessSet.push_back(on); }
    uint16_t ExifPrintCapability() override { return m_state->exifCapability; }
    uint16_t ExifPrintGet(const XpPrintDeviceMode&) override { return m_state->exifGet; }
    void ExifPrintSet(bool on, XpPrintDeviceMode&) override { m_state->exifSet.push_back(on); }
    // An id without a driver number gives 0, so a test has to list the ids it wants translated.
    uint16_t PaperSizeIdGet(uint16_t id) override
    {
        auto it = m_state->numbers.find(id);
        return it != m_state->numbers.end() ? it->second : 0;
    }
    uint16_t PaperSizeGet(const XpPrintDeviceMode&) override { return m_state->currentNumber; }
    // Besides recording the call, this makes the number current, so a later PaperSizeGet returns
    // it. Tests that check the starting paper must do so before they set one.
    void PaperSizeSet(uint16_t number, XpPrintDeviceMode&) override
    {
        m_state->numbersSet.push_back(number);
        m_state->currentNumber = number;
    }

private:
    std::shared_ptr<FakeExtensionState> m_state;
};

// The script for one printer. The record stays in the provider's map, and open devices read it at
// the time of each call.
struct FakePrinter {
    bool opens = true;
    // Counts successful opens; a refused open returns before the increment.
    int opened = 0;
    std::string port = "usb://fake";
    bool hasMode = true;
    XpPrintDeviceMode mode;
    bool answersPapers = true;
    std::vector<XpPrintPaperInfo> papers;
    bool answersMedia = true;
    std::vector<XpPrintMediaInfo> media;
    std::vector<XpPrintMediaInfo> sources; // none: the printer does not tell
    XpPrintPageMetrics metrics;
    std::shared_ptr<FakeExtensionState> extension; // null: the driver offers none
};

// Keeps a reference to a record in the provider's map. Map elements do not move when others are
// added, so the reference holds as long as the provider lives and the entry is not erased.
class FakeDevice final : public XpPrintDevice {
public:
    explicit FakeDevice(FakePrinter& printer) : m_printer(printer) {}

    std::string PortName() override { return m_printer.port; }
    // The mode is copied even when the answer is false, so the return value alone says whether it
    // counts.
    bool ReadDeviceMode(XpPrintDeviceMode& mode) override
    {
        mode = m_printer.mode;
        return m_printer.hasMode;
    }
    // Fills the list before reporting failure. With answersPapers false and one paper in the
    // record, a caller that ignored the result would show that paper instead of an empty list.
    bool ListPapers(std::vector<XpPrintPaperInfo>& papers) override
    {
        papers = m_printer.papers;
        return m_printer.answersPapers;
    }
    bool ListMediaTypes(std::vector<XpPrintMediaInfo>& media) override
    {
        media = m_printer.media;
        return m_printer.answersMedia;
    }
    bool ListMediaSources(std::vector<XpPrintMediaInfo>& sources) override
    {
        sources = m_printer.sources;
        return !sources.empty();
    }
    // The record describes the page in portrait. For landscape the axes are exchanged, so 4960 x
    // 7016 with offsets 50, 60 becomes 7016 x 4960 with offsets 60, 50.
    bool GetPageMetrics(const XpPrintDeviceMode& mode, XpPrintPageMetrics& metrics) override
    {
        metrics = m_printer.metrics;
        if (mode.orientation == XP_PRINT_LANDSCAPE) {
            std::swap(metrics.width, metrics.height);
            std::swap(metrics.offsetX, metrics.offsetY);
            std::swap(metrics.printableWidth, metrics.printableHeight);
        }
        return true;
    }
    std::string ColorProfilePath(const XpPrintDeviceMode&) override { return "/profiles/printer.icc"; }
    // Both effects are easy to recognise: 9 copies show that the printer's own mode was handed
    // over, and 1 shows that the result was passed back.
    int32_t ShowProperties(void*, XpPrintDeviceMode& mode) override
    {
        mode.copies = 9;
        return 1;
    }
    // A null result makes the attempt to open the photo form fail, after which the manager opens
    // the printer a second time in its plain form.
    std::unique_ptr<XpPrintDriverExtension> LocateExtension(const XpPrintDeviceMode*) override
    {
        if (!m_printer.extension)
            return nullptr;
        return std::make_unique<FakeExtension>(m_printer.extension);
    }

private:
    FakePrinter& m_printer;
};

// The printers sit in a sorted map, so names are listed alphabetically whatever the order in which
// a test adds them. That fixes which printer is the first of the list.
class FakeProvider final : public XpPrintProvider {
public:
    bool ListPrinters(std::vector<std::string>& names) override
    {
        names.clear();
        for (const auto& entry : printers)
            names.push_back(entry.first);
        return true;
    }
    std::string DefaultPrinterEntry() override { return defaultEntry; }
    std::unique_ptr<XpPrintDevice> OpenPrinter(const std::string& name) override
    {
        // Uses find rather than the index operator, which would create a working printer for an
        // unknown name.
        auto it = printers.find(name);
        if (it == printers.end() || !it->second.opens)
            return nullptr;
        ++it->second.opened;
        return std::make_unique<FakeDevice>(it->second);
    }

    std::map<std::string, FakePrinter> printers;
    std::string defaultEntry = ",,";
};

XpString W(const char* text)
{
    return XpString::FromUtf8(text);
}

// The provider is declared ahead of the manager because members are initialised in that order and
// the manager is built from it. GoogleTest constructs a new fixture for each test, so no printer
// carries over.
class PrinterTest : public ::testing::Test {
protected:
    PrinterTest() : m_provider(std::make_shared<FakeProvider>()), m_manager(m_provider) {}

    // Creates the record with its defaults on first use and returns the existing one after that.
    // The reference stays valid while further printers are added.
    FakePrinter& Add(const std::string& name) { return m_provider->printers[name]; }

    std::shared_ptr<FakeProvider> m_provider;
    XpPrinterManager m_manager;
};

TEST_F(PrinterTest, UnknownNameGivesDefaultPrinterAndNamesAreCaseSensitive)
{
    Add("Alpha");
    Add("Beta");
    m_provider->defaultEntry = "Beta,winspool,Ne01:";

    XpSharedPtr<XpPrinter> alpha = m_manager.FindPrinter(W("Alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetName(), W("Alpha"));
    EXPECT_TRUE(alpha->IsOpen());

    XpSharedPtr<XpPrinter> beta = m_manager.FindPrinter(W("Beta"));
    ASSERT_TRUE(beta);
    // Neither "Gamma" nor the lower-case "alpha" is a listed name, so both lookups fall back to
    // the default entry and return the very object already held for Beta.
    EXPECT_EQ(m_manager.FindPrinter(W("Gamma")).get(), beta.get());
    EXPECT_EQ(m_manager.FindPrinter(W("alpha")).get(), beta.get());
    // One printer object per name, opened once (as the photo form, then as
    // the plain one).
    EXPECT_EQ(m_manager.FindPrinter(W("Alpha")).get(), alpha.get());
    EXPECT_EQ(m_provider->printers["Alpha"].opened, 2);

    std::vector<XpString> names;
    m_manager.GetPrinterNames(names);
    EXPECT_EQ(names, (std::vector<XpString>{W("Alpha"), W("Beta")}));
    EXPECT_EQ(m_manager.GetPrinterCount(), 2);
}

TEST_F(PrinterTest, DefaultNameIsTheEntryBeforeItsFirstComma)
{
    Add("Alpha");
    Add("Beta");
    const struct {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"Beta,winspool,Ne01:", "Beta"},
        {"Beta,", "Beta"},
        {"Beta", "Alpha"}, // no comma names no printer: the first of the list
        {",,,", "Alpha"},
        {"", "Alpha"},
    };
    for (const auto& c : cases) {
        // The same manager serves all the cases. A default name remembered from the second round
        // would give Beta in the third, where Alpha is expected.
        m_provider->defaultEntry = c.entry;
        EXPECT_EQ(m_manager.GetDefaultPrinterName(), W(c.expected)) << c.entry;
    }
}

TEST_F(PrinterTest, NoPrinterWhenNeitherNameNorDefaultIsAvailable)
{
    // The provider has no printers yet, so the name and the default both lead to the same failed
    // open.
    m_provider->defaultEntry = "Alpha,,";
    EXPECT_FALSE(m_manager.FindPrinter(W("Alpha")));
    EXPECT_EQ(m_manager.GetDefaultPrinterName(), W("Alpha")); // named, though not listed

    Add("Alpha");
    m_provider->defaultEntry = "Zed,,";
    // The manager has already been asked while the provider was empty, so the enumeration is reset
    // after the new printer is added.
    m_manager.ResetEnumeration();
    // The fallback name Zed is not a printer either, so the lookup ends with null. Alpha below is
    // found by its own name and needs no default.
    EXPECT_FALSE(m_manager.FindPrinter(W("Other")));
    EXPECT_TRUE(m_manager.FindPrinter(W("Alpha")));
}

TEST_F(PrinterTest, FailedOpenIsNotRemembered)
{
    FakePrinter& fake = Add("Alpha");
    fake.opens = false;
    EXPECT_FALSE(m_manager.FindPrinter(W("Alpha")));
    // The enumeration is not reset here: the second lookup has to try the open again on its own,
    // which shows that no null was stored for the name.
    fake.opens = true;
    XpSharedPtr<XpPrinter> printer = m_manager.FindPrinter(W("Alpha"));
    ASSERT_TRUE(printer);
    EXPECT_TRUE(printer->IsOpen());
}

TEST_F(PrinterTest, PlainPrinterOpensWhenTheDriverOffersNoExtension)
{
    FakePrinter& plain = Add("Plain");
    // A state left at its defaults is enough, since having an extension at all is what makes a
    // photo printer.
    Add("Photo").extension = std::make_shared<FakeExtensionState>();

    XpSharedPtr<XpPrinter> printer = m_manager.FindPrinter(W("Plain"));
    ASSERT_TRUE(printer);
    EXPECT_FALSE(printer->IsPhotoPrinter());
    EXPECT_TRUE(printer->IsOpen());
    EXPECT_EQ(plain.opened, 2); // the photo form tried first
    EXPECT_FALSE(printer->SupportsExifPrint());
    EXPECT_FALSE(printer->SupportsBorderless());

    XpSharedPtr<XpPrinter> photo = m_manager.FindPrinter(W("Photo"));
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->IsPhotoPrinter());
    // The photo form succeeds at the first attempt, so there is no second open for the plain one.
    EXPECT_EQ(m_provider->printers["Photo"].opened, 1);
}

TEST_F(PrinterTest, PrintersStayUsableAfterEnumeratingAgain)
{
    Add("Alpha").mode.copies = 2;
    XpSharedPtr<XpPrinter> before = m_manager.FindPrinter(W("Alpha"));
    ASSERT_TRUE(before);

    // Enumerating again makes the manager give up its printer objects. The share held in "before"
    // keeps the old one alive and usable.
    m_manager.EnumeratePrinters();
    EXPECT_EQ(before->GetName(), W("Alpha"));
    EXPECT_EQ(before->GetCopies(), 2);
    XpSharedPtr<XpPrinter> after = m_manager.FindPrinter(W("Alpha"));
    ASSERT_TRUE(after);
    // The comparison of addresses is reliable because the old object still exists, so its address
    // cannot have been used again.
    EXPECT_NE(after.get(), before.get());

    // Drops the manager's shares; the two pointers held here must keep their printers open.
    m_manager.ClearPrinters();
    EXPECT_TRUE(before->IsOpen());
    EXPECT_TRUE(after->IsOpen());
}

TEST_F(PrinterTest, DeviceModeSettings)
{
    FakePrinter& fake = Add("Alpha");
    // Landscape from the start, so the size and area checks below expect the exchanged metrics
    // rather than the recorded portrait ones.
    fake.mode.orientation = XP_PRINT_LANDSCAPE;
    fake.mode.copies = 1;
    fake.mode.paperSize = 9;
    fake.mode.mediaType = 257;
    fake.mode.icmMethod = XP_PRINT_ICM_SYSTEM;
    fake.papers = {{1, "Letter"}, {9, "A4"}};
    fake.media = {{256, "Plain"}, {257, "Glossy"}};
    fake.mode.mediaSource = 256;
    fake.sources = {{256, "Main Tray"}, {257, "Photo Tray"}};
    fake.metrics = {4960, 7016, 50, 60, 4860, 6896};

    XpSharedPtr<XpPrinter> printer = m_manager.FindPrinter(W("Alpha"));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->GetPortName(), W("usb://fake"));
    EXPECT_EQ(printer->GetOrientation(), XP_ORIENTATION_LANDSCAPE);
    EXPECT_EQ(printer->GetPaper(), 9);
    EXPECT_EQ(printer->GetPaperName(), W("A4"));
    EXPECT_EQ(printer->GetMediaTypeName(), W("Glossy"));
    EXPECT_TRUE(printer->IsICMBySystem());
    EXPECT_EQ(printer->GetICMProfile(), W("/profiles/printer.icc"));

    std::vector<XpPaperEntry> papers;
    printer->GetPaperList(papers);
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_EQ(papers[1].id, 9);
    EXPECT_EQ(papers[1].name, W("A4"));
    std::vector<XpMediaTypeEntry> media;
    printer->GetMediaTypeList(media);
    EXPECT_EQ(media.size(), 2u);
    std::vector<XpMediaTypeEntry> sources;
    printer->GetMediaSourceList(sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].name, W("Photo Tray"));
    EXPECT_EQ(printer->GetMediaSourceName(), W("Main Tray"));
    // GetDevMode gives access to the mode the printer works with, so a value written there changes
    // the next query without reopening.
    printer->GetDevMode()->mediaSource = 257;
    EXPECT_EQ(printer->GetMediaSourceName(), W("Photo Tray"));
    // No source has the id 300: an unknown id gives an empty name, not the name found before.
    printer->GetDevMode()->mediaSource = 300;
    EXPECT_TRUE(printer->GetMediaSourceName().IsEmpty());

    XpPoint size;
    printer->GetPhysicalSize(size);
    EXPECT_EQ(size, XpPoint(7016, 4960));
    XpRect area;
    printer->GetPrintableArea(area);
    // The rectangle is given by its edges, so the extents are added to the offsets: left 60, top
    // 50, right 6956, bottom 4910.
    EXPECT_EQ(area, XpRect(60, 50, 60 + 6896, 50 + 4860));

    printer->SetOrientation(1);
    EXPECT_EQ(printer->GetOrientation(), XP_ORIENTATION_PORTRAIT);
    printer->SetOrientation(0); // anything but portrait is landscape
    EXPECT_EQ(printer->GetOrientation(), XP_ORIENTATION_LANDSCAPE);
    EXPECT_EQ(printer->GetDevMode()->orientation, XP_PRINT_LANDSCAPE);

    printer->SetCopies(3);
    EXPECT_EQ(printer->GetCopies(), 3);
    // Zero copies is not accepted as it stands; the count reads back as 1.
    printer->SetCopies(0);
    EXPECT_EQ(printer->GetCopies(), 1);
    EXPECT_EQ(printer->ShowProperties(nullptr), 1);
    EXPECT_EQ(printer->GetCopies(), 9);
}

TEST_F(PrinterTest, WithoutDeviceModeOrListsTheQueriesAnswerTheirDefaults)
{
    FakePrinter& fake = Add("Alpha");
    // The device still has metrics and a paper to offer, so the defaults below come from the
    // missing mode and the refused lists, not from empty data.
    fake.hasMode = false;
    fake.answersPapers = false;
    fake.answersMedia = false;
    fake.papers = {{9, "A4"}};
    fake.metrics = {100, 200, 0, 0, 100, 200};

    XpSharedPtr<XpPrinter> printer = m_manager.FindPrinter(W("Alpha"));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->GetDevMode(), nullptr);
    EXPECT_EQ(printer->GetOrientation(), XP_ORIENTATION_PORTRAIT);
    EXPECT_EQ(printer->GetCopies(), 0);
    EXPECT_EQ(printer->GetPaper(), 0);
    EXPECT_TRUE(printer->GetPaperName().IsEmpty());
    EXPECT_TRUE(printer->GetMediaTypeName().IsEmpty());
    EXPECT_TRUE(printer->GetICMProfile().IsEmpty());
    EXPECT_FALSE(printer->IsICMBySystem());
    // Starts at a value that no query would produce, to tell an untouched output from one set to
    // zero.
    XpPoint size(-1, -1);
    printer->GetPhysicalSize(size);
    EXPECT_EQ(size, XpPoint(-1, -1));
    // With no mode to write to, both setters do nothing, and the copy count below stays at 0.
    printer->SetCopies(4);
    printer->SetOrientation(2);
    EXPECT_EQ(printer->GetCopies(), 0);
    // The fake would answer 1, so -1 is the printer's own result and the device is not asked.
    EXPECT_EQ(printer->ShowProperties(nullptr), -1);

    std::vector<XpPaperEntry> papers;
    printer->GetPaperList(papers);
    EXPECT_TRUE(papers.empty());
}

// Paper ids of photo printers pass between the system's ids and the driver's
// numbers by one range test of the printer type, both ways.
TEST_F(PrinterTest, PhotoPaperIdsFollowThePrinterTypeBothWays)
{
    // The types stand at the edges of both ranges, 256 to 511 and 512 to 767. The first range
    // translates ids such as 125 and 128, the second 300 and 301.
    const struct {
        uint16_t type;
        uint16_t id;          // a photo paper id of the type's range
        uint16_t number;      // the driver's number for it
        uint16_t foreignId;   // an id of the other range: passed unchanged
    } cases[] = {
        {256, 125, 60, 300},
        {511, 128, 63, 300},
        {512, 300, 40, 125},
        {600, 300, 40, 125}, // within 512 to 767: mapped as well
        {767, 301, 41, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto state = std::make_shared<FakeExtensionState>();
        state->type = c.type;
        // Numbers exist for the ids of both ranges, so the printer type alone decides what is
        // translated. With type 256, id 300 must pass as 300 although the table has 40 for it.
        state->numbers = {{125, 60}, {126, 61}, {127, 62}, {128, 63}, {300, 40}, {301, 41}};
        state->currentNumber = c.number;
        // Each case gets its own provider and manager; a shared manager would return the printer
        // object opened for the case before.
        auto provider = std::make_shared<FakeProvider>();
        FakePrinter& fake = provider->printers["Photo"];
        fake.extension = state;
        // The device lists papers by driver number. For type 256 the entry 60 has to come back as
        // id 125, while A4 keeps its 9.
        fake.papers = {{c.number, "Photo"}, {9, "A4"}};
        XpPrinterManager manager(provider);

        XpSharedPtr<XpPrinter> printer = manager.FindPrinter(W("Photo"));
        ASSERT_TRUE(printer);
        ASSERT_TRUE(printer->IsPhotoPrinter());
        std::vector<XpPaperEntry> papers;
        printer->GetPaperList(papers);
        ASSERT_EQ(papers.size(), 2u);
        EXPECT_EQ(papers[0].id, c.id);
        EXPECT_EQ(papers[1].id, 9);
        EXPECT_EQ(printer->GetPaper(), c.id);
        EXPECT_EQ(printer->GetPaperName(), W("Photo"));

        // The queries above have to come first, as setting a paper changes the fake's current
        // number. For type 256 the three calls send 60, 300 and 9.
        printer->SetPaper(c.id);
        printer->SetPaper(c.foreignId);
        printer->SetPaper(9);
        EXPECT_EQ(state->numbersSet, (std::vector<uint16_t>{c.number, c.foreignId, 9}));
    }
}

TEST_F(PrinterTest, PhotoPrinterOfAnotherTypeKeepsPaperIds)
{
    auto state = std::make_shared<FakeExtensionState>();
    state->type = 100;
    state->numbers = {{125, 60}, {300, 40}};
    state->currentNumber = 60;
    Add("Photo").extension = state;

    XpSharedPtr<XpPrinter> printer = m_manager.FindPrinter(W("Photo"));
    ASSERT_TRUE(printer);
    // The table links 60 with id 125, yet for type 100 the number comes back unchanged, and 125
    // and 300 are sent as they are.
    EXPECT_EQ(printer->GetPaper(), 60);
    printer->SetPaper(125);
    printer->SetPaper(300);
    EXPECT_EQ(state->numbersSet, (std::vector<uint16_t>{125, 300}));
}

TEST_F(PrinterTest, PhotoPrinterExifAndBorderlessGoThroughTheExtension)
{
    auto state = std::make_shared<FakeExtensionState>();
    // A value other than zero, so the borderless test succeeds only if the size was really read
    // from the extension and handed back to it.
    state->currentNumber = 5;
    Add("Photo").extension = state;
    XpSharedPtr<XpPrinter> printer = m_manager.FindPrinter(W("Photo"));
    ASSERT_TRUE(printer);

    EXPECT_TRUE(printer->SupportsExifPrint());
    EXPECT_TRUE(printer->GetExifPrint());
    EXPECT_TRUE(printer->SupportsBorderless());
    EXPECT_TRUE(printer->CanBorderless());
    EXPECT_TRUE(printer->GetBorderless());
    printer->SetExifPrint(false);
    printer->SetBorderless(true);
    EXPECT_EQ(state->exifSet, std::vector<bool>{false});
    EXPECT_EQ(state->borderlessSet, std::vector<bool>{true});

    // The printer is already open, so these changes show that the extension is asked again for
    // each query. The count of borderless paper types stays 1: a size count of zero is enough to
    // end the support.
    state->exifCapability = 5;
    state->exifGet = 7;
    state->borderlessSizes = 0;
    state->borderlessTest = 1;
    state->borderlessGet = 3;
    EXPECT_FALSE(printer->SupportsExifPrint());
    EXPECT_FALSE(printer->GetExifPrint());
    EXPECT_FALSE(printer->SupportsBorderless());
    EXPECT_FALSE(printer->CanBorderless());
    EXPECT_FALSE(printer->GetBorderless());
}

// A JPEG file whose APP1 segment holds EXIF data with the given version (no
// version tag when empty), ending before any image data.
std::vector<uint8_t> JpegWithExifVersion(const std::string& version)
{
    xpfixtures::TiffBuilder tiff(false, {'E', 'x', 'i', 'f', 0, 0});
    tiff.Header();
    // This entry is present in both variants, so a file without the version still has a directory
    // that can be read.
    std::vector<xpfixtures::TiffEntry> exifEntries = {tiff.Short(0xA001, {1})};
    // TIFF directories are sorted by tag, so 0x9000 goes in front of 0xA001.
    if (!version.empty())
        exifEntries.insert(exifEntries.begin(), tiff.Undefined(0x9000, {version.begin(), version.end()}));
    // The inner directory is written first because the entry 34665 of the first directory has to
    // hold its offset.
    const uint32_t exif = tiff.Ifd(exifEntries);
    tiff.SetIfd0(tiff.Ifd({tiff.Long(34665, {exif})}));

    const std::vector<uint8_t>& app1 = tiff.Bytes();
    // Segment lengths are big-endian and count their own two bytes: 4 for the two letters here,
    // and the data size plus 2 for APP1. The leading APP0 makes the reader step over a segment to
    // reach the EXIF data.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', // a short APP0 first
                                 0xFF, 0xE1, uint8_t((app1.size() + 2) >> 8), uint8_t(app1.size() + 2)};
    std::copy(app1.begin(), app1.end(), std::back_inserter(jpeg));
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return jpeg;
}

class ExifPrintTest : public PrinterTest {
protected:
    // The function mkdtemp replaces the X characters in the string itself, so the buffer must be
    // writable and holds the real directory name afterwards.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "xpexifprint-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw for file system errors, so a failed
        // removal does not fail the test.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    XpString Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(m_dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return XpString::FromUtf8((m_dir / name).string());
    }

    fs::path m_dir;
};

TEST_F(ExifPrintTest, ExifVersionTwoOrLaterCanBePrinted)
{
    Add("Photo").extension = std::make_shared<FakeExtensionState>();
    Add("Plain");
    XpSharedPtr<XpPrinter> photo = m_manager.FindPrinter(W("Photo"));
    XpSharedPtr<XpPrinter> plain = m_manager.FindPrinter(W("Plain"));
    ASSERT_TRUE(photo && plain);

    const struct {
        const char* version;
        bool printable;
    } cases[] = {{"0110", false}, {"0199", false}, {"0200", true}, {"0220", true}, {"0230", true}, {"abcd", false}};
    for (const auto& c : cases) {
        const XpString path = Write(std::string(c.version) + ".jpg", JpegWithExifVersion(c.version));
        EXPECT_EQ(photo->CanExifPrint(path), c.printable) << c.version;
        EXPECT_FALSE(plain->CanExifPrint(path)) << c.version;
    }
    // The four digits are read as a decimal number: "0220" gives 220, and the leading zero does
    // not make it octal.
    EXPECT_EQ(xpReadJpegExifVersion(Write("v.jpg", JpegWithExifVersion("0220"))), 220);

    std::vector<uint8_t> truncated = JpegWithExifVersion("0220");
    // The segment headers take 12 bytes, which leaves 28 bytes of EXIF data while the APP1 length
    // still announces more.
    truncated.resize(40);
    std::vector<uint8_t> notJpeg = JpegWithExifVersion("0220");
    // Breaks the start marker 0xFF 0xD8 and leaves the rest intact, so the file must be refused by
    // its first bytes.
    notJpeg[1] = 0xD9;
    EXPECT_FALSE(photo->CanExifPrint(Write("none.jpg", JpegWithExifVersion(""))));
    EXPECT_FALSE(photo->CanExifPrint(Write("short.jpg", truncated)));
    EXPECT_FALSE(photo->CanExifPrint(Write("other.jpg", notJpeg)));
    EXPECT_FALSE(photo->CanExifPrint(Write("empty.jpg", {})));
    EXPECT_FALSE(photo->CanExifPrint(XpString::FromUtf8((m_dir / "missing.jpg").string())));
}

// The print system's provider always offers its PDF printer, under the
// name it is given: no queue is needed.
TEST_F(ExifPrintTest, SystemProviderOffersAPdfPrinter)
{
    const std::string pdf = (m_dir / "out.pdf").string();
    XpPrinterManager manager(xpCreateSystemPrintProvider("Print to File (PDF)"));
    std::vector<XpString> names;
    manager.GetPrinterNames(names);
    ASSERT_NE(std::find(names.begin(), names.end(), W("Print to File (PDF)")), names.end());
    // Without a queue it is the default printer.
    if (names.size() == 1) {
        // On a machine with queues the default depends on its setup, so nothing is expected there.
        EXPECT_EQ(manager.GetDefaultPrinterName(), W("Print to File (PDF)"));
    }

    XpSharedPtr<XpPrinter> printer = manager.FindPrinter(W("Print to File (PDF)"));
    ASSERT_TRUE(printer);
    EXPECT_FALSE(printer->IsPhotoPrinter());
    EXPECT_EQ(printer->GetOutputFileType(), W("pdf"));
    EXPECT_EQ(printer->GetPaper(), 9);
    EXPECT_EQ(printer->GetPaperName(), W("A4"));
    EXPECT_EQ(printer->GetCopies(), 1);
    EXPECT_EQ(printer->GetMediaTypeName(), XpString());
    // The common office and photo papers are all there, each with its name.
    std::vector<XpPaperEntry> papers;
    printer->GetPaperList(papers);
    for (const char* wanted : {"A3", "A4", "A5", "A6", "Letter", "Legal", "4 x 6 in (10 x 15 cm)",
                               "5 x 7 in (13 x 18 cm)"}) {
        // Compares the beginning of the name, so a listed paper may carry further text after the
        // wanted words.
        const bool listed = std::any_of(papers.begin(), papers.end(), [&](const XpPaperEntry& p) {
            return p.name.ToUtf8().rfind(wanted, 0) == 0;
        });
        EXPECT_TRUE(listed) << wanted;
    }
    std::set<uint16_t> ids;
    for (const XpPaperEntry& paper : papers) {
        // The paper in the device mode is just an id, so two papers with the same one could not be
        // told apart.
        EXPECT_TRUE(ids.insert(paper.id).second) << "paper id " << paper.id << " twice";
        EXPECT_FALSE(paper.name.IsEmpty());
    }

    // A4 at 1200 pixels per inch, printable to the edges.
    XpPoint size;
    printer->GetPhysicalSize(size);
    // A4 is 210 x 297 mm, so 210 / 25.4 * 1200 = 9921 and 297 / 25.4 * 1200 = 14031. The tolerance
    // allows for sizes rounded in other units.
    EXPECT_NEAR(size.x, 9921, 8);
    EXPECT_NEAR(size.y, 14031, 8);
    XpRect area;
    printer->GetPrintableArea(area);
    EXPECT_EQ(area, XpRect(0, 0, size.x, size.y));

    printer->SetOrientation(XP_ORIENTATION_LANDSCAPE);
    XpPoint turned;
    printer->GetPhysicalSize(turned);
    EXPECT_EQ(turned, XpPoint(size.y, size.x));

    printer->SetPaper(1); // the plain form changes no paper
    EXPECT_EQ(printer->GetPaper(), 9);
    // Writing to the mode does change the paper. The orientation is still landscape, so the longer
    // side of Letter is the width.
    printer->GetDevMode()->paperSize = 1;
    printer->GetPhysicalSize(turned);
    EXPECT_NEAR(turned.x, 13200, 8); // Letter, 11 x 8.5 inches
    EXPECT_NEAR(turned.y, 10200, 8);
    // A photo paper of the PDF printer's own numbering.
    const auto photo = std::find_if(papers.begin(), papers.end(),
                                    [](const XpPaperEntry& p) { return p.name.ToUtf8().rfind("4 x 6 in", 0) == 0; });
    ASSERT_NE(photo, papers.end());
    // The id is taken from the list instead of being written out, which also checks that a listed
    // id leads back to its name.
    printer->GetDevMode()->paperSize = photo->id;
    EXPECT_EQ(printer->GetPaperName(), photo->name);
    // Back to portrait, so the short side is the width again: 4 * 1200 = 4800 and 6 * 1200 = 7200.
    printer->SetOrientation(XP_ORIENTATION_PORTRAIT);
    printer->GetPhysicalSize(turned);
    EXPECT_NEAR(turned.x, 4800, 2);
    EXPECT_NEAR(turned.y, 7200, 2);
    printer->GetPrintableArea(area);
    EXPECT_EQ(area, XpRect(0, 0, turned.x, turned.y));

    // Printing needs the application object, which these tests have not:
    // no job, rather than one that fails later.
    printer->SetOutputFile(XpString::FromUtf8(pdf));
    EXPECT_EQ(printer->GetDevMode()->outputFile, pdf);
    EXPECT_EQ(printer->CreateJob(), nullptr);
}

} // namespace

} // namespace xp_printer_test
