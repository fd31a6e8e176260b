// The information lines of files on disk and the holder of the palette's
// lines. The files are made here: TIFF structures named as RAW files, JPEG
// files with EXIF and an embedded profile, a TIFF file without EXIF.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "PelloraTestFixtures.h"
#include "framework/BfDocument.h"
#include "imaging/XpImageIoJpeg.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RgbProfiles.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlInformation.h"

namespace pl_information_test {

using namespace pellora;
using xpfixtures::TiffBuilder;

namespace {

constexpr uint16_t kColorSpaceSrgb = 1;
constexpr uint16_t kColorSpaceUncalibrated = 0xFFFF;

XpString key(int32_t n)
{
    XpString text;
    text.Format(u"InformationPanel/%d", n);
    return text;
}

// The pellora tables as shipped, in a resource folder of the test's own.
class PlInformationTest : public pellora_test::PlFrameworkFixture {
protected:
    // The value of line n; fails the test when the line is missing.
    static XpString value(const PlInformationLines& lines, int32_t n)
    {
        const XpString label = getLocalizedString(key(n));
        for (const PlInformationLine& line : lines)
            if (line.label == label)
                return line.value;
        ADD_FAILURE() << "no line " << n;
        return XpString();
    }
    static bool has(const PlInformationLines& lines, int32_t n)
    {
        const XpString label = getLocalizedString(key(n));
        for (const PlInformationLine& line : lines)
            if (line.label == label)
                return true;
        return false;
    }
};

// A TIFF structure: IFD0 with the entries and, unless told otherwise, an
// EXIF IFD with ColorSpace and, when given, a maker note IFD.
std::vector<uint8_t> tiffFile(const std::vector<std::pair<uint16_t, std::string>>& ascii,
                              const std::vector<xpfixtures::TiffEntry>& makerNote = {}, bool withExif = true,
                              std::vector<uint8_t> prefix = {}, uint16_t colorSpace = kColorSpaceSrgb)
{
    TiffBuilder b(false, std::move(prefix));
    b.Header();
    std::vector<xpfixtures::TiffEntry> ifd0;
    for (const auto& [tag, text] : ascii)
        ifd0.push_back(b.Ascii(tag, text));
    if (withExif) {
        std::vector<xpfixtures::TiffEntry> exif{b.Short(40961, {colorSpace}), b.Short(37385, {1})};
        if (!makerNote.empty()) {
            const uint32_t note = b.Ifd(makerNote);
            exif.push_back(xpfixtures::TiffBuilder::Field(37500, 7, 1, note));
        }
        ifd0.push_back(b.Long(34665, {b.Ifd(exif)}));
    } else {
        ifd0.push_back(b.Long(256, {40}));
        ifd0.push_back(b.Long(257, {30}));
    }
    b.SetIfd0(b.Ifd(ifd0));
    return b.Bytes();
}

// A profile made with the colour engine: of sRGB (1), Adobe RGB (2), the
// wide-gamut space (3) or a display's own (0), under the description.
std::vector<uint8_t> profileOf(int space, const std::string& description)
{
    static constexpr xpfixtures::RgbSpace kSpaces[] = {xpfixtures::kDisplayP3, xpfixtures::kSrgbSpace,
                                                       xpfixtures::kAdobeRgbSpace, xpfixtures::kWideGamutSpace};
    const std::vector<uint8_t> bytes = xpfixtures::ProfileBytes(kSpaces[space], description);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// A JPEG file of 64 x 32 pixels with EXIF ColorSpace and an embedded profile.
std::vector<uint8_t> jpegFile(uint16_t colorSpace, const std::vector<uint8_t>& profile)
{
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif = tiffFile({{272, "QRX-T6"}}, {}, true, exif, colorSpace);
    std::vector<uint8_t> app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    app2.insert(app2.end(), profile.begin(), profile.end());
    xpfixtures::JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 32;
    recipe.segments.push_back({0xE1, exif});
    recipe.segments.push_back({0xE2, app2});
    return xpfixtures::MakeJpeg(recipe);
}

} // namespace

TEST_F(PlInformationTest, LinesOfAFileComeInTheKeysOrderWithTheirLabels)
{
    const XpString path = temp.WriteBytes("a.qm2", tiffFile({{272, "QRX-T6"}}, {TiffBuilder().Long(45091, {0})}));
    const PlInformationLines lines = buildFileInformation(path);
    std::vector<int32_t> order;
    for (int32_t n = 0; n <= 26; ++n)
        order.push_back(n);
    for (int32_t n : {48, 47, 34, 35, 36, 37, 38, 39})
        order.push_back(n);
    ASSERT_EQ(lines.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(lines[i].label.ToUtf8(), getLocalizedString(key(order[i])).ToUtf8()) << order[i];
        EXPECT_FALSE(lines[i].label.IsEmpty()) << order[i];
    }
    EXPECT_EQ(lines[0].value.ToUtf8(), "a.qm2");
    EXPECT_EQ(lines[1].value.ToUtf8(), getLocalizedString(u"Strings/FileFilter/Qm2/Type").ToUtf8());
    EXPECT_EQ(value(lines, 8).ToUtf8(), "QRX-T6");
    EXPECT_EQ(value(lines, 19).ToUtf8(), getLocalizedString(u"InformationPanel/Flash/Used").ToUtf8());
}

TEST_F(PlInformationTest, ImageSizeComesFromTheModelTheMakerNoteOrTheReader)
{
    // Without a maker-note IFD (a .QMT file keeps its maker note as a
    // value): the model's fixed size, whatever the letter case.
    const PlInformationLines qmt = buildFileInformation(temp.WriteBytes("t6.QMT", tiffFile({{272, "qrx-t6"}})));
    EXPECT_EQ(value(qmt, 4).ToUtf8(), "3168");
    EXPECT_EQ(value(qmt, 5).ToUtf8(), "2324");
    const PlInformationLines unknown = buildFileInformation(temp.WriteBytes("x.qmt", tiffFile({{272, "QRX-Z1"}})));
    EXPECT_TRUE(value(unknown, 4).IsEmpty());
    EXPECT_TRUE(value(unknown, 5).IsEmpty());

    // Maker-note size (height, width) as two LONG values; anything else
    // tells nothing.
    TiffBuilder b;
    const PlInformationLines qm2 =
        buildFileInformation(temp.WriteBytes("s.qm2", tiffFile({{272, "QRX-T6"}}, {b.Long(0xB02B, {2000, 3000})})));
    EXPECT_EQ(value(qm2, 4).ToUtf8(), "3000");
    EXPECT_EQ(value(qm2, 5).ToUtf8(), "2000");
    const PlInformationLines shorts =
        buildFileInformation(temp.WriteBytes("h.qm2", tiffFile({{272, "QRX-T6"}}, {b.Short(0xB02B, {2000, 3000})})));
    EXPECT_TRUE(value(shorts, 4).IsEmpty());
    const PlInformationLines three =
        buildFileInformation(temp.WriteBytes("l.qm2", tiffFile({{272, "QRX-T6"}}, {b.Long(0xB02B, {1, 2, 3})})));
    EXPECT_TRUE(value(three, 5).IsEmpty());

    const PlInformationLines jpeg = buildFileInformation(temp.WriteBytes("p.jpg", jpegFile(1, profileOf(1, "sRGB IEC61966-2.1"))));
    EXPECT_EQ(value(jpeg, 4).ToUtf8(), "64");
    EXPECT_EQ(value(jpeg, 5).ToUtf8(), "32");

    // A camera the table does not know (a .QMT file of another model) and a
    // maker note without the size: the sensor data's size, SHORT or LONG.
    auto withSensor = [](const std::string& model, const std::vector<xpfixtures::TiffEntry>& makerNote) {
        TiffBuilder t;
        t.Header();
        const uint32_t sensor = t.Ifd({t.Short(256, {96}), t.Long(257, {64})});
        std::vector<xpfixtures::TiffEntry> ifd0{t.Ascii(272, model), t.Long(330, {sensor})};
        if (!makerNote.empty()) {
            const uint32_t note = t.Ifd(makerNote);
            ifd0.push_back(t.Long(34665, {t.Ifd({TiffBuilder::Field(37500, 7, 1, note)})}));
        }
        t.SetIfd0(t.Ifd(ifd0));
        return t.Bytes();
    };
    const PlInformationLines sensor = buildFileInformation(temp.WriteBytes("z.QMT", withSensor("QRX-B512 96x64", {})));
    EXPECT_EQ(value(sensor, 4).ToUtf8(), "96");
    EXPECT_EQ(value(sensor, 5).ToUtf8(), "64");
    const PlInformationLines noted =
        buildFileInformation(temp.WriteBytes("n.QM2", withSensor("QRX-T6", {b.Long(45091, {0})})));
    EXPECT_EQ(value(noted, 4).ToUtf8(), "96");
    EXPECT_EQ(value(noted, 5).ToUtf8(), "64");
    // The camera's stated size wins over the sensor data's.
    const PlInformationLines stated = buildFileInformation(temp.WriteBytes("k.QMT", withSensor("QRX-T6", {})));
    EXPECT_EQ(value(stated, 4).ToUtf8(), "3168");

    // A JPEG without EXIF: its name, its type and its size.
    xpfixtures::JpegRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    const PlInformationLines bare = buildFileInformation(temp.WriteBytes("bare.jpg", xpfixtures::MakeJpeg(recipe)));
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_EQ(value(bare, 4).ToUtf8(), "40");
    EXPECT_EQ(value(bare, 5).ToUtf8(), "30");
}

// What a file's tags leave open an opened document of the file fills: an
// empty value takes the document's, a line the file lacks is added, and a
// value the file has stays.
TEST(PlInformationRules, GapsAreFilledFromTheDocumentsLines)
{
    PlInformationLines lines{{u"Name", u"a.QMT"}, {u"Width", u""}, {u"Colour Mode", u""}, {u"Model", u"X"}};
    plFillInformationGaps(lines, {{u"Width", u"96"}, {u"Model", u"Y"}, {u"Colour Mode", u""}, {u"Height", u"64"}});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].value.ToUtf8(), "96");
    EXPECT_TRUE(lines[2].value.IsEmpty());
    EXPECT_EQ(lines[3].value.ToUtf8(), "X");
    EXPECT_EQ(lines[4].label.ToUtf8(), "Height");
    EXPECT_EQ(lines[4].value.ToUtf8(), "64");
}

// The generated .QM2 and .VZK files state their full size in the maker
// note as a camera's do, so the palette's Width and Height rows are filled.
TEST_F(PlInformationTest, GeneratedRawFilesShowTheirWidthAndHeight)
{
    for (const xpfixtures::RawFormat format : {xpfixtures::RawFormat::Qm2, xpfixtures::RawFormat::Vzk}) {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Qm2 ? 1 : 258;
        options.width = 96;
        options.height = 64;
        options.fullWidth = 96;
        options.fullHeight = 64;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        ASSERT_TRUE(file.error.empty()) << file.error;
        const std::string name = format == xpfixtures::RawFormat::Qm2 ? "g.QM2" : "g.VZK";
        const PlInformationLines lines = buildFileInformation(temp.WriteBytes(name, file.bytes));
        EXPECT_EQ(value(lines, 4).ToUtf8(), "96") << name;
        EXPECT_EQ(value(lines, 5).ToUtf8(), "64") << name;
    }
}

TEST_F(PlInformationTest, FileTypeTextFollowsKindExtensionAndSoftware)
{
    auto type = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        return buildFileInformation(temp.WriteBytes(name, bytes))[1].value.ToUtf8();
    };
    auto text = [](const char16_t* k) { return getLocalizedString(k).ToUtf8(); };
    EXPECT_EQ(type("a.vzk", tiffFile({{305, "VAVO-R420 v1.02"}})), text(u"Strings/FileFilter/Vzk/Type"));
    EXPECT_EQ(type("b.VZK", tiffFile({{305, "VAVO-R420 "}})), text(u"Strings/FileFilter/Vzk2Normal/Type"));
    EXPECT_EQ(type("c.qmt", tiffFile({})), text(u"Strings/FileFilter/Qmt/Type"));
    EXPECT_EQ(type("d.jpeg", jpegFile(1, profileOf(0, "x"))), text(u"Strings/FileFilter/Jpeg/Type"));
    EXPECT_EQ(type("e.tif", tiffFile({}, {}, false)), text(u"Strings/FileFilter/Tiff/Type"));
    EXPECT_EQ(type("f.abc", tiffFile({})), "");
    EXPECT_NE(text(u"Strings/FileFilter/Vzk/Type"), text(u"Strings/FileFilter/Vzk2Normal/Type"));
    EXPECT_FALSE(text(u"Strings/FileFilter/Vzk2Comp/Type").empty());
}

// The profile names the colour space by what it is, whatever its
// description says.
TEST_F(PlInformationTest, EmbeddedProfileNamesTheColourSpace)
{
    auto colourSpace = [&](const std::string& name, uint16_t exif, const std::vector<uint8_t>& profile) {
        return value(buildFileInformation(temp.WriteBytes(name, jpegFile(exif, profile))), 25).ToUtf8();
    };
    auto text = [](const char16_t* code) { return getLocalizedStringInGroup(u"ExifTag/40961", code).ToUtf8(); };
    ASSERT_NE(text(u"1"), text(u"65535"));
    EXPECT_EQ(colourSpace("a.jpg", kColorSpaceSrgb, profileOf(2, "Adobe RGB 1998 (Vize Corporation)")), text(u"65535"));
    EXPECT_EQ(colourSpace("b.jpg", kColorSpaceUncalibrated, profileOf(2, "Studio RGB")), text(u"65535"));
    EXPECT_EQ(colourSpace("c.jpg", kColorSpaceUncalibrated, profileOf(1, "Camera standard")), text(u"1"));
    EXPECT_EQ(colourSpace("d.jpg", kColorSpaceSrgb, profileOf(3, "Wide")), text(u"65533"));
    EXPECT_EQ(colourSpace("e.jpg", kColorSpaceSrgb, profileOf(0, "My monitor")), text(u"Other"));
    // A description of one space on the profile of another.
    EXPECT_EQ(colourSpace("g.jpg", kColorSpaceSrgb, profileOf(0, "sRGB IEC61966-2.1")), text(u"Other"));
    // Without a profile the EXIF text stands.
    EXPECT_EQ(value(buildFileInformation(temp.WriteBytes("f.qm2", tiffFile({}, {}, true, {}, kColorSpaceUncalibrated))),
                    25)
                  .ToUtf8(),
              text(u"65535"));
}

TEST_F(PlInformationTest, FilesWithoutExifOrWithoutTagsKeepTheirLines)
{
    // A TIFF file without an EXIF IFD: three empty flash lines, and the
    // maker-note lines with empty values.
    const PlInformationLines tiff = buildFileInformation(temp.WriteBytes("plain.tif", tiffFile({}, {}, false)));
    for (int32_t n : {19, 20, 21, 34, 35, 36, 37, 38, 39, 47, 48}) {
        EXPECT_TRUE(has(tiff, n)) << n;
        EXPECT_TRUE(value(tiff, n).IsEmpty()) << n;
    }

    // No tags at all: the name and the type, nothing else.
    const PlInformationLines broken = buildFileInformation(temp.WriteBytes("broken.jpg", {'n', 'o', 't'}));
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].value.ToUtf8(), "broken.jpg");
    EXPECT_EQ(broken[1].value.ToUtf8(), getLocalizedString(u"Strings/FileFilter/Jpeg/Type").ToUtf8());
    EXPECT_EQ(buildFileInformation(temp.Path("missing.qm2")).size(), 2u);
}

TEST_F(PlInformationTest, ColourModeAndMakerNoteLinesOfAFile)
{
    TiffBuilder b;
    // The maker note's colour-mode name when it has no table value.
    const PlInformationLines named = buildFileInformation(temp.WriteBytes(
        "n.qm2", tiffFile({}, {b.Ascii(45088, "Vivid colours"), b.Long(45089, {5600}), b.Long(45094, {1})})));
    EXPECT_EQ(value(named, 48).ToUtf8(), getLocalizedStringInGroup(u"ColorMode", u"4").ToUtf8());
    EXPECT_FALSE(value(named, 48).IsEmpty());
    EXPECT_EQ(value(named, 35).ToUtf8(), "5600K");
    EXPECT_EQ(value(named, 38).ToUtf8(), getLocalizedStringInGroup(u"InformationPanel/Stabilizer", u"On").ToUtf8());
}

TEST_F(PlInformationTest, DocumentLinesTakeTheColourSpaceFromTheEmbeddedProfile)
{
    const XpString path = temp.WriteBytes("d.jpg", jpegFile(kColorSpaceSrgb, profileOf(2, "Studio RGB")));
    auto document = [&](bool withTags) {
        XpSharedPtr<BfDocument> made(new BfDocument(BfDocument::kKindJpeg));
        made->setPath(path);
        made->setLoaded(true);
        if (withTags) {
            XpImageIoJpeg reader;
            made->imageInformation().setTagManager(reader.ReadTagManager(path));
        }
        return made;
    };
    const PlInformationLines tagged = buildDocumentInformation(document(true));
    EXPECT_EQ(value(tagged, 0).ToUtf8(), "d.jpg");
    EXPECT_EQ(value(tagged, 8).ToUtf8(), "QRX-T6");
    EXPECT_EQ(value(tagged, 25).ToUtf8(), getLocalizedStringInGroup(u"ExifTag/40961", u"65535").ToUtf8());
    EXPECT_TRUE(has(tagged, 48));
    EXPECT_TRUE(has(tagged, 39));

    // Without tags: no colour-mode line and no maker-note lines, but the
    // profile still names the colour space.
    const PlInformationLines bare = buildDocumentInformation(document(false));
    EXPECT_FALSE(has(bare, 48));
    EXPECT_FALSE(has(bare, 39));
    EXPECT_EQ(value(bare, 25).ToUtf8(), getLocalizedStringInGroup(u"ExifTag/40961", u"65535").ToUtf8());
    EXPECT_EQ(value(bare, 26).ToUtf8(), "");

    XpSharedPtr<BfDocument> unloaded(new BfDocument(BfDocument::kKindJpeg));
    EXPECT_TRUE(buildDocumentInformation(unloaded).empty());
    EXPECT_TRUE(buildDocumentInformation(XpSharedPtr<BfDocument>()).empty());
}

// The colour rows are found by their keys: rows moved, added or missing in
// the converter's list change nothing about which row pellora rewrites.
TEST(PlInformationRules, ColourRowsAreFoundByTheirKeys)
{
    const PlInformationLines converter = {{u"Name", u"a.jpg", u"InformationPanel/0"},
                                          {u"Colour mode", u"Vivid", u"InformationPanel/48"},
                                          {u"Colour space", u"sRGB", u"InformationPanel/25"},
                                          {u"Scene", u"Standard", u"InformationPanel/26"},
                                          {u"New row", u"x", u"InformationPanel/99"},
                                          {u"Another", u"y", u"InformationPanel/98"},
                                          {u"Last", u"z", u"InformationPanel/97"}};
    PlInformationLines tagged = converter;
    applyDocumentColourRules(tagged, u"Adobe RGB", true);
    ASSERT_EQ(tagged.size(), converter.size());
    EXPECT_EQ(tagged[2].value, XpString(u"Adobe RGB"));
    EXPECT_EQ(tagged[1].value, XpString(u"Vivid"));
    for (size_t i : {0u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(tagged[i], converter[i]) << i;

    PlInformationLines bare = converter;
    applyDocumentColourRules(bare, u"Adobe RGB", false);
    ASSERT_EQ(bare.size(), converter.size() - 1);
    EXPECT_EQ(bare[1].key, XpString(u"InformationPanel/25"));
    EXPECT_EQ(bare[1].value, XpString(u"Adobe RGB"));
    EXPECT_EQ(bare.back(), converter.back());

    // Neither row there: nothing changes.
    PlInformationLines none = {{u"Name", u"a.jpg", u"InformationPanel/0"}};
    applyDocumentColourRules(none, u"Adobe RGB", false);
    EXPECT_EQ(none, (PlInformationLines{{u"Name", u"a.jpg"}}));
}

TEST(PlInformationList, ChangesReachTheCallbackAndReadersGetCopies)
{
    PlInformationList list;
    std::atomic<int> updates{0};
    list.setUpdateCallback([&] { ++updates; });
    list.setLines({{u"Name", u"a.qm2"}, {u"Type", u"RAW"}});
    EXPECT_EQ(updates.load(), 1);
    ASSERT_EQ(list.lines().size(), 2u);
    EXPECT_EQ(list.lines()[1].value.ToUtf8(), "RAW");

    // A reader on another thread never sees a list half replaced.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const size_t n = list.lines().size();
            EXPECT_TRUE(n == 0 || n == 2 || n == 3);
        }
    });
    for (int i = 0; i < 200; ++i)
        list.setLines(i % 2 ? PlInformationLines{{u"a", u"1"}, {u"b", u"2"}}
                            : PlInformationLines{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
    done = true;
    reader.join();
    list.clear();
    EXPECT_TRUE(list.lines().empty());
    EXPECT_EQ(updates.load(), 202);
}

} // namespace pl_information_test
