/*
 * Checks the rows of the information panel that bfBuildInformationRows makes from a document, its
 * tags and a strings table. The fixture writes a small table and loads it before each test; its
 * labels read "L<n>", so a row can be found by number wherever it stands. Tests then fill in tags,
 * a colour space or a developed size and compare the text of single rows. Rows are built anew for
 * each lookup, so a tag changed between two checks shows in the second. The last test uses the
 * shipped table instead and checks real labels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BfTestFiles.h"
#include "BfTestTags.h"
#include "framework/BfDocument.h"
#include "framework/BfInformationRows.h"
#include "framework/BfPixmapRGB_8.h"
#include "framework/BfStringsManager.h"
#include "imaging/XpColorSpace.h"
#include "XpTestPaths.h"

namespace bf_information_rows_test {

namespace {

// Every label "InformationPanel/<n>" reads "L<n>".
std::string labels()
{
    // Numbers run without a gap up to 48, the highest one the tests look for.
    std::string entries;
    for (int n = 0; n <= 48; ++n)
        entries += bfEntry(std::to_string(n), std::string("L").append(std::to_string(n)));
    return entries;
}

// Each test gets a fixture of its own, with a fresh folder and a freshly loaded table.
class BfInformationRowsTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on with an empty
    // table.
    void SetUp() override
    {
        // Texts are chosen to show which group they came from: wide gamut reads "Wide Gamut" under
        // ExifTag but "Wide D50" under ColorSpace. The "Other" entries stand for values without an
        // entry of their own.
        ASSERT_EQ(
            strings.load(folder.write(
                "Strings.xml",
                bfPlist(bfGroup("InformationPanel",
                                labels() + bfGroup("CCIndex", bfEntry("+", "CC+") + bfEntry("-", "CC-") +
                                                                  bfEntry("0", "CC0")) +
                                    bfGroup("Lens", bfEntry("Unknown", "Unknown lens")) +
                                    bfGroup("Stabilizer", bfEntry("On", "Stab on") + bfEntry("Off", "Stab off"))) +
                        bfGroup("Strings", bfGroup("FileFilter", bfGroup("Qmt", bfEntry("Type", "QMT file")) +
                                                                     bfGroup("Qm2", bfEntry("Type", "QM2 file")) +
                                                                     bfGroup("Jpeg", bfEntry("Type", "JPEG file")) +
                                                                     bfGroup("Tiff", bfEntry("Type", "TIFF file"))) +
                                                bfGroup("ColorSpace",
                                                        bfEntry("sRGB", "sRGB") + bfEntry("AdobeRGB", "Adobe RGB") +
                                                            bfEntry("WideGamutRGBD50", "Wide D50") +
                                                            bfEntry("ConvertedProfile", "%s, shown as %s") +
                                                            bfEntry("UnnamedProfile", "No name"))) +
                        bfGroup("ExifTag", bfGroup("40961", bfEntry("1", "sRGB") + bfEntry("65533", "Wide Gamut") +
                                                                bfEntry("Other", "Uncalibrated"))) +
                        bfGroup("VizeTag", bfGroup("45091", bfEntry("1", "Daylight") + bfEntry("Other", "WB?"))) +
                        bfGroup("ColorMode", bfEntry("0", "Mode 0") + bfEntry("3", "Real") + bfEntry("4", "Vivid") +
                                                 bfEntry("6", "None") + bfEntry("7", "Neutral") +
                                                 bfEntry("Other", "Mode ?"))))),
            XP_OK);
    }

    // The path need not exist, since the name and type rows use only its text. The loaded flag is
    // set by hand because a document that is not loaded yields no rows at all.
    XpSharedPtr<BfDocument> document(int32_t kind, const char16_t* path)
    {
        XpSharedPtr<BfDocument> document(new BfDocument(kind));
        document->setPath(path);
        document->setLoaded(true);
        return document;
    }

    // A finished full-size pixmap whose image is width x height.
    static void developed(BfDocument& document, int32_t width, int32_t height)
    {
        // Eight by eight pixels will do, as the size rows read the level's image rectangle. That
        // rectangle has to be set after setPixmap, which resets it to the size of a pixmap without
        // a source.
        XpSharedPtr<BfPixmap> pixmap(new BfPixmapRGB_8());
        ASSERT_EQ(pixmap->allocate(8, 8), XP_OK);
        document.image(0).setPixmap(pixmap, 3);
        document.image(0).setLevelImageRect(3, XpRect(0, 0, width, height));
    }

    // Uses the fixture's table; the test of the shipped one calls the builder directly.
    std::vector<BfInformationRow> rows(BfDocument& document) { return bfBuildInformationRows(document, &strings); }

    // The value of the row labelled "L<n>"; "(none)" without such a row.
    XpString value(BfDocument& document, int n)
    {
        // A missing row and a row with empty text are different results, and tests rely on telling
        // them apart. With two rows of the same label the first would win.
        XpString label;
        label.Format(u"L%d", int32_t(n));
        for (const BfInformationRow& row : rows(document))
            if (row.label == label)
                return row.value;
        return u"(none)";
    }

    BfTestFolder folder;
    BfStringsManager strings;
};

// Expects the full set for a RAW file: rows 0 to 26, then 48, then the seven of the maker note.
// The row numbers name labels and do not give the display order, as 48 and 47 come before 34.
TEST_F(BfInformationRowsTest, RowsComeInDisplayOrder)
{
    BfTestTags tags;
    // Called for its effect: it creates a maker note without entries, which is enough for the
    // seven maker-note rows to appear.
    tags.makerNote();
    auto raw = document(BfDocument::kKindRaw, u"/photos/trip/a.qm2");
    raw->imageInformation().setTagManager(tags.manager());
    developed(*raw, 3001, 2001);

    std::vector<XpString> order;
    for (const BfInformationRow& row : rows(*raw))
        order.push_back(row.label);
    std::vector<XpString> expected;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                  48, 47, 34, 35, 36, 37, 38, 39}) {
        XpString label;
        label.Format(u"L%d", int32_t(n));
        expected.push_back(label);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(value(*raw, 0), u"a.qm2");
    EXPECT_EQ(value(*raw, 1), u"QM2 file");
    // The developed RAW image, odd or not: the size its export writes.
    EXPECT_EQ(value(*raw, 4), u"3001");
    EXPECT_EQ(value(*raw, 5), u"2001");

    // Without a finished full-size pixmap there are no size rows; without
    // a tag manager no maker-note rows; a document not loaded has none.
    auto bare = document(BfDocument::kKindRaw, u"/photos/b.QMT");
    // The upper-case extension is recognised here just as the lower-case one is above.
    EXPECT_EQ(value(*bare, 1), u"QMT file");
    EXPECT_EQ(value(*bare, 4), u"(none)");
    EXPECT_EQ(value(*bare, 47), u"(none)");
    // Of the 35 rows above, the two size rows and the seven maker-note rows are gone, which leaves
    // 26.
    EXPECT_EQ(rows(*bare).size(), 26u);
    bare->setLoaded(false);
    EXPECT_TRUE(rows(*bare).empty());
}

// The size in the file goes before the developed one. The developed sizes here are odd and differ
// from the tags, so the text shows which source was used.
TEST_F(BfInformationRowsTest, SizeRowsPreferTheFilesOwnSize)
{
    // A JPEG whose size cannot be read shows the developed size, odd or not.
    auto jpeg = document(BfDocument::kKindJpeg, u"/nonexistent/folder/p.jpg");
    developed(*jpeg, 301, 201);
    EXPECT_EQ(value(*jpeg, 1), u"JPEG file");
    EXPECT_EQ(value(*jpeg, 4), u"301");
    EXPECT_EQ(value(*jpeg, 5), u"201");

    // A TIFF shows the size of its IFD 0, unless one of them is 0.
    BfTestTags tags;
    // Tags 256 and 257 are the TIFF image width and length.
    tags.ifd0().SetLong(256, 4000);
    tags.ifd0().SetLong(257, 3000);
    auto tiff = document(BfDocument::kKindTiff, u"/nonexistent/t.tif");
    tiff->imageInformation().setTagManager(tags.manager());
    developed(*tiff, 1001, 751);
    EXPECT_EQ(value(*tiff, 4), u"4000");
    EXPECT_EQ(value(*tiff, 5), u"3000");
    // One side of 0 discards both: the width row also goes back to the developed 1001, although
    // tag 256 still says 4000.
    tags.ifd0().SetLong(257, 0);
    EXPECT_EQ(value(*tiff, 4), u"1001");
    EXPECT_EQ(value(*tiff, 5), u"751");
}

TEST_F(BfInformationRowsTest, WithoutExifThereAreThreeEmptyFlashRows)
{
    // A tag manager is present, but neither an EXIF directory nor a maker note has been asked for.
    BfTestTags tags;
    auto jpeg = document(BfDocument::kKindJpeg, u"/nonexistent/p.jpg");
    jpeg->imageInformation().setTagManager(tags.manager());
    // An empty text proves that the row exists, since value() answers "(none)" for a missing one.
    for (int n : {19, 20, 21})
        EXPECT_EQ(value(*jpeg, n), u"") << n;
    // Nor a maker note: its seven rows are there, empty.
    for (int n : {47, 34, 35, 36, 37, 38, 39})
        EXPECT_EQ(value(*jpeg, n), u"") << n;
}

TEST_F(BfInformationRowsTest, ColourSpaceOfTheFile)
{
    BfTestTags tags;
    // Tag 40961 is the EXIF colour space, and 1 means sRGB. It stays 1 in all the cases below, yet
    // the row changes, so the file's colour space decides the text.
    tags.exif().SetShort(40961, 1);
    auto jpeg = document(BfDocument::kKindJpeg, u"/nonexistent/p.jpg");
    jpeg->imageInformation().setTagManager(tags.manager());
    const struct {
        int32_t space;
        const char16_t* text;
    } cases[] = {{1, u"sRGB"}, {3, u"Wide Gamut"}, {4, u"Wide Gamut"}, {0, u"Uncalibrated"}, {7, u"Uncalibrated"}};
    // Spaces 3 and 4 share the entry 65533, "Wide Gamut"; 0 and 7 have none and fall back to
    // "Other".
    for (const auto& c : cases) {
        jpeg->imageInformation().setFileColorSpace(c.space);
        EXPECT_EQ(value(*jpeg, 25), c.text) << c.space;
    }
}

// An embedded profile names the space: a known one by its name, whatever
// the EXIF mark says; another by its own description with the space the
// picture was converted into.
TEST_F(BfInformationRowsTest, ColourSpaceOfAnEmbeddedProfile)
{
    BfTestTags tags;
    tags.exif().SetShort(40961, 1);
    auto jpeg = document(BfDocument::kKindJpeg, u"/nonexistent/p.jpg");
    jpeg->imageInformation().setTagManager(tags.manager());
    // Each case gives the profile's space, its description, the space converted into, and the
    // text. For a profile of another space, "%s, shown as %s" takes the description first, so
    // "Display P3" with space 1 reads "Display P3, shown as sRGB". An empty description is
    // replaced by "No name".
    const struct {
        int32_t profileSpace;
        const char16_t* profileName;
        int32_t fileSpace;
        const char16_t* text;
    } cases[] = {
        {XP_COLOR_SPACE_ADOBE_RGB, u"", 2, u"Adobe RGB"},
        {XP_COLOR_SPACE_WIDE_GAMUT, u"", 3, u"Wide D50"},
        {XP_COLOR_SPACE_OTHER, u"Generic RGB Profile", 3, u"Generic RGB Profile, shown as Wide D50"},
        {XP_COLOR_SPACE_OTHER, u"Display P3", 1, u"Display P3, shown as sRGB"},
        {XP_COLOR_SPACE_OTHER, u"", 3, u"No name, shown as Wide D50"},
        // Without a profile the EXIF mark speaks.
        {XP_COLOR_SPACE_NO_PROFILE, u"", 1, u"sRGB"},
    };
    for (const auto& c : cases) {
        // All cases share one document, so both values are set anew each time; the last case also
        // has to undo the profile of the one before.
        jpeg->imageInformation().setEmbeddedProfile(c.profileSpace, c.profileName);
        jpeg->imageInformation().setFileColorSpace(c.fileSpace);
        EXPECT_EQ(value(*jpeg, 25), XpString(c.text)) << XpString(c.profileName) << " " << c.fileSpace;
    }
}

// Goes down the order of sources for row 48, from the mode number to the as-shot setting, with a
// new set of tags for each step.
TEST_F(BfInformationRowsTest, ColourModeFromTheMakerNoteOrTheAsShotSettings)
{
    // The maker note's mode number wins: 9 is "None" (6).
    BfTestTags numbered;
    numbered.makerNote().SetLong(45097, 9);
    // This name alone would give "Vivid", so the "None" below shows that the number goes first.
    numbered.makerNote().SetAscii(45088, "Vivid");
    auto jpeg = document(BfDocument::kKindJpeg, u"/nonexistent/p.jpg");
    jpeg->imageInformation().setTagManager(numbered.manager());
    EXPECT_EQ(value(*jpeg, 48), u"None");

    // Then the mode's name, compared by its beginning without case.
    BfTestTags named;
    // "REALISTIC" begins with "Real" apart from case, and so finds mode 3.
    named.makerNote().SetAscii(45088, "REALISTIC");
    jpeg->imageInformation().setTagManager(named.manager());
    EXPECT_EQ(value(*jpeg, 48), u"Real");

    // Then the maker note's byte 0x2000, counted from Standard.
    BfTestTags byte;
    const uint8_t two = 2;
    // Standard is mode 2, so a byte of 2 gives 2 + 2 = 4, "Vivid".
    byte.makerNote().SetUndefined(0x2000, &two, 1);
    jpeg->imageInformation().setTagManager(byte.manager());
    EXPECT_EQ(value(*jpeg, 48), u"Vivid");

    // Nothing known: a JPEG without tags shows mode 0, a maker note without
    // any of them nothing, a RAW file its as-shot mode.
    jpeg->imageInformation().setTagManager(XpSharedPtr<XpTiffTagManager>());
    EXPECT_EQ(value(*jpeg, 48), u"Mode 0");
    BfTestTags empty;
    // Creates the maker note but puts nothing in it. That alone changes the row from "Mode 0" to
    // an empty text.
    empty.makerNote();
    jpeg->imageInformation().setTagManager(empty.manager());
    EXPECT_EQ(value(*jpeg, 48), u"");
    auto raw = document(BfDocument::kKindRaw, u"/nonexistent/r.QMT");
    raw->imageInformation().asShotParameters().setColorMode(7);
    EXPECT_EQ(value(*raw, 48), u"Neutral");

    // The table of mode numbers, edges included.
    const int32_t expected[][2] = {{0, 2},  {1, 4},   {7, 5},   {8, 6},  {11, 6},  {12, 7},
                                   {17, 17}, {18, 3}, {19, 6}, {500, 6}, {-1, -1}};
    // Each pair is a maker-note number and its mode, picked where the result changes: 11 still
    // gives 6 but 12 gives 7, 17 stays 17, and 18 gives 3. From 19 on, tried up to 500, it is 6
    // again, and -1 stays -1.
    for (const auto& e : expected)
        EXPECT_EQ(bfColorModeOfMakerNoteValue(e[0]), e[1]) << e[0];
}

// The tags are filled in twice, first with zero, negative or missing values, then with ordinary
// ones.
TEST_F(BfInformationRowsTest, MakerNoteRows)
{
    BfTestTags tags;
    XpTiffTagIFD& note = tags.makerNote();
    note.SetLong(45091, 1);
    note.SetLong(45089, 0);
    // The low 16 bits are read as a signed number: 0xFFFE is -2, shown as the "-" entry followed
    // by 2.
    note.SetLong(45090, 0xFFFE);
    note.SetLong(45094, 3);
    note.SetLong(45095, 12345);
    note.SetShort(45093, 2); // not a LONG: not used
    auto jpeg = document(BfDocument::kKindJpeg, u"/nonexistent/p.jpg");
    jpeg->imageInformation().setTagManager(tags.manager());
    EXPECT_EQ(value(*jpeg, 47), u"Daylight");
    EXPECT_EQ(value(*jpeg, 34), u"");
    // A colour temperature of 0 is shown as dashes, not as "0K".
    EXPECT_EQ(value(*jpeg, 35), u"----");
    EXPECT_EQ(value(*jpeg, 36), u"CC-2");
    EXPECT_EQ(value(*jpeg, 37), u"Unknown lens");
    // For the stabilizer 3 means on; the 2 set further down means off.
    EXPECT_EQ(value(*jpeg, 38), u"Stab on");
    EXPECT_EQ(value(*jpeg, 39), u"");

    note.SetLong(45089, 5200);
    // 0x10005 keeps 0x0005 in its low half and so reads "CC+5".
    note.SetLong(45090, 0x10005); // only the low 16 bits count
    note.SetLong(45094, 2);
    const unsigned char lens[8] = {0x00, 0x18, 0x00, 0x70, 0x35, 0x56, 0, 0};
    note.SetUndefined(45098, lens, 8);
    XpString lensText;
    // The expected text comes from the formatter itself. The check is that the row passes on its
    // result for these bytes, whatever the wording.
    ASSERT_EQ(XpTiffTagManager::FormatLensText(lensText, lens, 8), XP_OK);
    EXPECT_EQ(value(*jpeg, 35), u"5200K");
    EXPECT_EQ(value(*jpeg, 36), u"CC+5");
    EXPECT_EQ(value(*jpeg, 37), lensText);
    EXPECT_EQ(value(*jpeg, 38), u"Stab off");
    // Zero has an entry of its own, without a sign or a number after it.
    note.SetLong(45090, 0);
    EXPECT_EQ(value(*jpeg, 36), u"CC0");
}

} // namespace

// With the shipped table every row has its label, and the names of values
// (file type, colour space, maker-note settings) read as words.
TEST_F(BfInformationRowsTest, TheShippedTableLabelsEveryRow)
{
    // A second table, kept apart from the one the fixture loaded.
    BfStringsManager shipped;
    ASSERT_EQ(shipped.load(XpString::FromUtf8(std::string(BF_TEST_RESOURCE_DIR) + "/Strings.xml")), XP_OK);
    BfTestTags tags;
    tags.makerNote();
    auto raw = document(BfDocument::kKindRaw, u"/photos/trip/a.qm2");
    raw->imageInformation().setTagManager(tags.manager());
    developed(*raw, 3000, 2000);
    const std::vector<BfInformationRow> all = bfBuildInformationRows(*raw, &shipped);
    // Rows 0 to 26 are 27, row 48 and the seven maker-note rows make 35. The ASSERT also protects
    // the indexing below.
    ASSERT_EQ(all.size(), 35u);
    // A failure prints the row's value, because the label is the very thing that is empty.
    for (const BfInformationRow& row : all)
        EXPECT_FALSE(row.label.IsEmpty()) << row.value;
    EXPECT_EQ(all[0].label, u"File name");
    EXPECT_EQ(all[1].label, u"File type");
    EXPECT_EQ(all[1].value, u"QM2 RAW image");
    EXPECT_EQ(all[25].label, u"Colour space");
    // Up to 26 the index equals the label number. Index 27 is the row labelled 48, which follows
    // directly.
    EXPECT_EQ(all[27].label, u"Colour mode");

    auto jpeg = document(BfDocument::kKindJpeg, u"/photos/b.jpg");
    const std::vector<BfInformationRow> plain = bfBuildInformationRows(*jpeg, &shipped);
    // Stops the test before plain[1] could be read from a list that is too short.
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[1].value, u"JPEG image");
}

} // namespace bf_information_rows_test
