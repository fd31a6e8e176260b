/*
 * Checks how a printer's PPD becomes lists of media, trays and colour profiles, and how a profile
 * is chosen from them. The tests write PPD text into a temporary folder, read it with
 * xpReadPpdDetails and query the resulting details. The last test hands such details to the system
 * print provider through a fake directory and looks at the devices it opens, so it needs a CUPS
 * server with a queue and is skipped otherwise.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/XpPrintProvider.h"

namespace xp_print_queue_test {

namespace {

namespace fs = std::filesystem;

// A photo printer's PPD with media types, trays, colour models and the
// colour profiles its options name.
constexpr const char* kPhotoPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PHOTO.PPD"
*Manufacturer: "Test"
*Product: "(Photo)"
*ModelName: "Test Photo"
*ShortNickName: "Test Photo"
*NickName: "Test Photo"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raster 0 -"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *MediaType/Media Type: PickOne
*DefaultMediaType: Glossy
*MediaType Plain/Plain Paper: "<</MediaType(Plain)>>setpagedevice"
*MediaType Glossy/Glossy Photo Paper: "<</MediaType(Glossy)>>setpagedevice"
*MediaType Matte: "<</MediaType(Matte)>>setpagedevice"
*CloseUI: *MediaType
*OpenUI *InputSlot/Paper Source: PickOne
*DefaultInputSlot: Photo
*InputSlot Main/Main Tray: "<</MediaPosition 0>>setpagedevice"
*InputSlot Photo/Photo Tray: "<</MediaPosition 1>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *ColorModel/Color Mode: PickOne
*DefaultColorModel: RGB
*ColorModel RGB/Color: "<</cupsColorSpace 1>>setpagedevice"
*ColorModel Gray/Grayscale: "<</cupsColorSpace 0>>setpagedevice"
*CloseUI: *ColorModel
*cupsICCProfile RGB../Any paper: "/opt/profiles/rgb.icc"
*cupsICCProfile RGB.Glossy./Glossy: "glossy.icc"
*cupsICCProfile RGB.Glossy.1440dpi/Glossy fine: "glossy-1440.icc"
*cupsICCProfile Gray../Gray: "gray.icc"
)PPD";

// Gives each test a temporary folder of its own, removed with all its files when the test ends.
class PrintQueueTest : public ::testing::Test {
protected:
    PrintQueueTest()
    {
        std::string pattern = (fs::temp_directory_path() / "XpPrintQueueTest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
    }
    ~PrintQueueTest() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // Returns the full path, so the call can stand directly as the argument of xpReadPpdDetails;
    // the stream is closed by then.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path) << text;
        return path;
    }

    fs::path m_dir;
};

// Joins each choice as keyword=text, so that one comparison covers the order, the keywords and the
// shown texts of a list.
std::vector<std::string> Keywords(const std::vector<XpPrintChoice>& choices)
{
    std::vector<std::string> keywords;
    for (const XpPrintChoice& choice : choices)
        keywords.push_back(choice.keyword + "=" + choice.text);
    return keywords;
}

TEST_F(PrintQueueTest, PpdGivesMediaChoicesAndColourProfiles)
{
    const char* oldData = ::getenv("CUPS_DATADIR");
    // Copied before the variable is changed, with nullopt for a variable that was not set, so that
    // it can be unset again.
    const std::optional<std::string> saved = oldData ? std::optional<std::string>(oldData) : std::nullopt;
    ::setenv("CUPS_DATADIR", "/data/cups", 1);

    XpPrintQueueDetails details;
    // Filled in beforehand to see that reading a PPD leaves the address of the device alone.
    details.deviceUri = "usb://Test/Photo";
    ASSERT_TRUE(xpReadPpdDetails(Write("photo.ppd", kPhotoPpd), details));
    // Put back before the checks: the profile paths were already resolved while the PPD was read.
    saved ? ::setenv("CUPS_DATADIR", saved->c_str(), 1) : ::unsetenv("CUPS_DATADIR");

    EXPECT_EQ(details.deviceUri, "usb://Test/Photo");
    // Matte has no text after a slash in the PPD, so its keyword serves as the text too.
    EXPECT_EQ(Keywords(details.mediaTypes),
              (std::vector<std::string>{"Plain=Plain Paper", "Glossy=Glossy Photo Paper", "Matte=Matte"}));
    EXPECT_EQ(details.defaultMediaType, "Glossy");
    EXPECT_EQ(Keywords(details.mediaSources), (std::vector<std::string>{"Main=Main Tray", "Photo=Photo Tray"}));
    EXPECT_EQ(details.defaultMediaSource, "Photo");
    EXPECT_EQ(details.colorModel, "RGB");
    ASSERT_EQ(details.colorProfiles.size(), 4u);
    // An absolute path is kept as it stands, while a bare file name is looked for in the profiles
    // folder under CUPS_DATADIR.
    EXPECT_EQ(details.colorProfiles[0].path, "/opt/profiles/rgb.icc");
    EXPECT_EQ(details.colorProfiles[1].path, "/data/cups/profiles/glossy.icc");
    EXPECT_EQ(details.colorProfiles[2].mediaType, "Glossy");
    EXPECT_EQ(details.colorProfiles[2].resolution, "1440dpi");

    std::vector<XpPrintMediaInfo> media;
    XpPrintQueueDetails::ListChoices(details.mediaTypes, media);
    ASSERT_EQ(media.size(), 3u);
    // Identifiers are 256 plus the position in the list: Plain 256, Glossy 257, Matte 258.
    EXPECT_EQ(media[0].id, 256u);
    EXPECT_EQ(media[2].id, 258u);
    EXPECT_EQ(media[1].name, "Glossy Photo Paper");
    EXPECT_EQ(XpPrintQueueDetails::IdOf(details.mediaTypes, "Glossy"), 257u);
    // An unknown or empty keyword gives 0, which cannot be mistaken for a choice, as those start
    // at 256.
    EXPECT_EQ(XpPrintQueueDetails::IdOf(details.mediaTypes, "Canvas"), 0u);
    EXPECT_EQ(XpPrintQueueDetails::IdOf(details.mediaTypes, ""), 0u);

    // The most specific profile for the settings wins.
    const struct {
        // The colour model must match; an empty media type or resolution in a profile fits all
        // settings. For 257 at 1440 in RGB three profiles fit and the one naming both wins. At 720
        // the 1440dpi one drops out and the Glossy one is left. Plain, 256, has just the general
        // RGB profile. CMYK matches none, so the path is empty.
        uint32_t media;
        int32_t resolution;
        const char* colorModel;
        const char* profile;
    } cases[] = {
        {257, 1440, "RGB", "/data/cups/profiles/glossy-1440.icc"},
        {257, 720, "RGB", "/data/cups/profiles/glossy.icc"},
        {256, 1440, "RGB", "/opt/profiles/rgb.icc"},
        {0, 300, "RGB", "/opt/profiles/rgb.icc"},     // no media type chosen
        {999, 300, "RGB", "/opt/profiles/rgb.icc"},   // not one of the printer's
        {257, 1440, "Gray", "/data/cups/profiles/gray.icc"},
        {257, 1440, "CMYK", ""},
    };
    for (const auto& c : cases) {
        details.colorModel = c.colorModel;
        EXPECT_EQ(details.ColorProfileFor(c.media, c.resolution), c.profile)
            << c.media << " " << c.resolution << " " << c.colorModel;
    }
    details.colorModel = "RGB";
    // A resolution written as 720x720dpi must match the plain number 720; otherwise Matte, 258,
    // would fall back to the general RGB profile.
    details.colorProfiles.push_back({"RGB", "Matte", "720x720dpi", "/p/matte-720.icc"});
    EXPECT_EQ(details.ColorProfileFor(258, 720), "/p/matte-720.icc");
}

TEST_F(PrintQueueTest, PpdWithoutTheOptionsOrNoPpdAtAll)
{
    XpPrintQueueDetails details;
    // A leftover from an earlier read: the successful read further down must replace it, not add
    // to it.
    details.mediaTypes = {{"Old", "Old"}};
    EXPECT_FALSE(xpReadPpdDetails(Write("text.ppd", "not a PPD at all\n"), details));
    EXPECT_FALSE(xpReadPpdDetails((m_dir / "missing.ppd").string(), details));

    // A plain office printer: no media choices, no colour options.
    std::string plain = kPhotoPpd;
    // Cuts the text just before the media types, which also drops the trays, colour models and
    // profile lines that follow, and keeps the page size.
    plain.resize(plain.find("*OpenUI *MediaType"));
    ASSERT_TRUE(xpReadPpdDetails(Write("plain.ppd", plain), details));
    EXPECT_TRUE(details.mediaTypes.empty());
    EXPECT_TRUE(details.mediaSources.empty());
    EXPECT_EQ(details.defaultMediaType, "");
    EXPECT_EQ(details.colorModel, "");
    EXPECT_TRUE(details.colorProfiles.empty());
    EXPECT_EQ(details.ColorProfileFor(256, 300), "");
}

// Answers the same details for every queue.
class FakeDirectory final : public XpPrintQueueDirectory {
public:
    XpPrintQueueDetails details;
    bool ReadQueue(const std::string&, XpPrintQueueDetails& out) override
    {
        // Hands out a copy whatever the queue's name, so the expected values hold for each queue
        // the server happens to have.
        out = details;
        return true;
    }
};

// Only where a CUPS server answers and has a queue: the system provider
// takes the queue's port, media and profile from the directory.
TEST_F(PrintQueueTest, CupsQueuesCarryTheDirectorysDetails)
{
    if (!xpCupsServerAnswers())
        GTEST_SKIP() << "no CUPS server answers here";
    auto directory = std::make_shared<FakeDirectory>();
    directory->details.deviceUri = "usb://Test/Photo";
    // Fills everything but the device address, which was set on the line before and survives the
    // read.
    ASSERT_TRUE(xpReadPpdDetails(Write("photo.ppd", kPhotoPpd), directory->details));
    const std::shared_ptr<XpPrintProvider> provider = xpCreateSystemPrintProvider({}, directory);
    std::vector<std::string> names;
    ASSERT_TRUE(provider->ListPrinters(names));
    // The PDF printer comes after the queues, always.
    ASSERT_FALSE(names.empty());
    // Taken off the list after this check, because the PDF printer is no queue and would not carry
    // the directory's details.
    EXPECT_EQ(names.back(), XP_PDF_PRINTER_NAME);
    names.pop_back();
    if (names.empty())
        GTEST_SKIP() << "the CUPS server has no queue";

    for (const std::string& name : names) {
        std::unique_ptr<XpPrintDevice> device = provider->OpenPrinter(name);
        ASSERT_TRUE(device) << name;
        EXPECT_EQ(device->PortName(), "usb://Test/Photo");
        EXPECT_EQ(device->OutputFileType(), "") << "a queue prints on paper";
        XpPrintDeviceMode mode;
        ASSERT_TRUE(device->ReadDeviceMode(mode));
        // Glossy and Photo are the PPD's defaults and each is second in its list. Both lists
        // number from 256 on their own, so both identifiers are 257.
        EXPECT_EQ(mode.mediaType, 257u);
        EXPECT_EQ(mode.mediaSource, 257u);
        std::vector<XpPrintMediaInfo> media;
        EXPECT_TRUE(device->ListMediaTypes(media));
        EXPECT_EQ(media.size(), 3u);
        EXPECT_TRUE(device->ListMediaSources(media));
        // The same vector held three media types before, so a size of 2 also shows that the call
        // replaces its content.
        EXPECT_EQ(media.size(), 2u);
        // With Glossy and RGB already set as defaults, this resolution leads to the profile that
        // names all three.
        mode.resolution = 1440;
        // Only the end is compared, because CUPS_DATADIR is not set here and the folder in front
        // depends on the machine.
        EXPECT_TRUE(device->ColorProfilePath(mode).ends_with("/profiles/glossy-1440.icc"));

        // CUPS itself knows the queue it listed.
        XpPrintQueueDetails real;
        EXPECT_TRUE(xpCreateCupsQueueDirectory()->ReadQueue(name, real)) << name;
    }
}

} // namespace

} // namespace xp_print_queue_test
