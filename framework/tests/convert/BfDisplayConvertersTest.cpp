/*
 * Runs three display converters on small real pixmaps and checks single bytes of the result: the
 * zoom copy that fills a larger level from a smaller one, the mask that dims what lies outside a
 * frame, and the ICC colour conversion. The free helpers build pixmaps, tiles and a loaded
 * document, and the tests hang the pixmaps on image slot 0 at a chosen level. Each converter first
 * takes its settings from that document in prepare, then works on one tile per convert call. The
 * zoom copy writes from a source tile to a destination tile, while the other two change the source
 * tile in place and get an empty destination.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/convert/BfConverterAspectMask.h"
#include "framework/convert/BfConverterICCProfile.h"
#include "framework/convert/BfConverterZoomImage.h"
#include "imaging/XpPixmap.h"
#include "platform/XpCms.h"

namespace bf_display_converters_test {

namespace {

using Pixel = std::array<uint8_t, 4>;

XpSharedPtr<BfPixmap> display(int32_t width, int32_t height)
{
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(6));
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    return pixmap;
}

// Returns a reference straight into plane 0, so it serves for both reading and writing. It takes
// four bytes per pixel and checks no bounds; x and y must lie inside the pixmap, and the pixmap
// must outlive the reference.
Pixel& at(const XpSharedPtr<BfPixmap>& pixmap, int32_t x, int32_t y)
{
    return reinterpret_cast<Pixel*>(pixmap->pixels()->GetPlane(0)->GetRow(y))[x];
}

// Pixel (x, y) holds (x, y, x + y, 255) in its low bytes.
void paint(const XpSharedPtr<BfPixmap>& pixmap)
{
    // The casts keep only the low eight bits. The painted images have at most 100 columns, so the
    // largest sum is 63 + 63 = 126 and nothing wraps.
    for (int32_t y = 0; y < pixmap->height(); ++y)
        for (int32_t x = 0; x < pixmap->width(); ++x)
            at(pixmap, x, y) = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + y), 255};
}

// The new tile is not added to the pixmap's own tile list. Tests that need the pixmap to know a
// tile push it there themselves.
XpSharedPtr<BfTile> tile(const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect)
{
    return XpSharedPtr<BfTile>(new BfTile(pixmap, rect));
}

XpSharedPtr<BfDocument> loadedDocument()
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    document->setLoaded(true);
    return document;
}

// A document whose display pixmaps are source x 10 at level 0 and
// destination x 25 at level 1, both with the margin around them.
struct Zoom {
    XpSharedPtr<BfDocument> document = loadedDocument();
    XpSharedPtr<BfPixmap> source;
    XpSharedPtr<BfPixmap> destination;
    // The last two values match the levels filled by the constructor, 0 for the source and 1 for
    // the destination.
    BfZoomParameters parameters{6, 0, 1};

    // The margin is added to the heights only, so a caller must include it in both widths: a
    // margin of 8 goes with 100 + 16 = 116 and 250 + 16 = 266.
    Zoom(int32_t sourceWidth, int32_t destinationWidth, int32_t margin = 0)
        : source(display(sourceWidth, 10 + 2 * margin)), destination(display(destinationWidth, 25 + 2 * margin))
    {
        BfImage& image = document->image(0);
        image.setPixmap(source, 0);
        image.setPixmap(destination, 1);
        image.setLevelMargin(0, margin);
        image.setLevelMargin(1, margin);
        // One tile covers the whole source. The tests pass it to convert as tiles()[0] and finish
        // it through setAllDone; the destination starts with no tiles of its own.
        source->tiles().push_back(tile(source, XpRect(0, 0, sourceWidth, source->height())));
    }
};

TEST(BfConverterZoomImageTest, MapsColumnsToTheNearestOrTheLowerSourceColumn)
{
    Zoom zoom(100, 250);
    BfConverterZoomImage rounded;
    ASSERT_EQ(rounded.prepare(zoom.document, 0, &zoom.parameters), XP_OK);
    BfConverterZoomImage truncated(BfConverterZoomImage::Mapping::Truncated);
    ASSERT_EQ(truncated.prepare(zoom.document, 0, &zoom.parameters), XP_OK);
    // The scale is 2.5. Column 2 lies at 2 / 2.5 = 0.8, which rounds to 1 but truncates to 0, the
    // one probe where the mappings differ. Column 249 lies at 99.6; rounding would give 100, one
    // past the end, so the expected result is held at 99.
    const int32_t columns[] = {0, 1, 2, 3, 249};
    const int32_t nearest[] = {0, 0, 1, 1, 99};
    const int32_t lower[] = {0, 0, 0, 1, 99};
    for (size_t i = 0; i < std::size(columns); ++i) {
        EXPECT_EQ(rounded.columnFor(columns[i]), nearest[i]) << columns[i];
        EXPECT_EQ(truncated.columnFor(columns[i]), lower[i]) << columns[i];
    }
    // 24 / 2.5 = 9.6 would round to row 10, and the source's last row is 9.
    EXPECT_EQ(rounded.rowFor(24), 9);

    // The margins stay where they are, whatever the scale.
    Zoom margins(116, 266, 8);
    BfConverterZoomImage withMargins;
    ASSERT_EQ(withMargins.prepare(margins.document, 0, &margins.parameters), XP_OK);
    // Column 8 is the first one behind the left margin in both pixmaps. Scaling the full widths
    // instead would give 8 * 116 / 266 = 3.5, a column inside the source's margin.
    EXPECT_EQ(withMargins.columnFor(8), 8);
    EXPECT_EQ(withMargins.rowFor(8), 8);
}

TEST(BfConverterZoomImageTest, PrepareNeedsALoadedDocumentParametersAndBothPixmaps)
{
    Zoom zoom(100, 250);
    BfConverterZoomImage converter;
    // Each of these calls breaks one condition and keeps the others met, so a failure points to a
    // single cause.
    EXPECT_EQ(converter.prepare(XpSharedPtr<BfDocument>(), 0, &zoom.parameters), XP_E_FAIL);
    EXPECT_EQ(converter.prepare(zoom.document, 0, nullptr), XP_E_FAIL);
    BfZoomParameters missingLevel{6, 0, 2};
    EXPECT_EQ(converter.prepare(zoom.document, 0, &missingLevel), XP_E_FAIL);
    // Unloading comes after the other cases because they share this document and would otherwise
    // fail for this reason too.
    zoom.document->setLoaded(false);
    EXPECT_EQ(converter.prepare(zoom.document, 0, &zoom.parameters), XP_E_FAIL);
    // Unprepared, it copies nothing.
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], tile(zoom.destination, {0, 0, 250, 25})),
              XP_E_MISSING_OBJECT);
}

TEST(BfConverterZoomImageTest, CopiesAPlaceholderOnlyFromAFinishedSource)
{
    Zoom zoom(100, 250);
    paint(zoom.source);
    // 0xEE in all four bytes marks untouched pixels. Painted pixels have alpha 255, so a copied
    // pixel can't be mistaken for the marker.
    std::memset(zoom.destination->pixels()->GetData(), 0xEE, zoom.destination->pixels()->GetSize());
    BfConverterZoomImage converter;
    ASSERT_EQ(converter.prepare(zoom.document, 0, &zoom.parameters), XP_OK);
    // The target covers columns 0 to 127 of 250, which leaves marked pixels to its right that the
    // copy must not reach.
    const XpSharedPtr<BfTile> target = tile(zoom.destination, XpRect(0, 0, 128, 25));

    // The source is not done: after its 100 polls the placeholder is skipped.
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], target), XP_E_MISSING_OBJECT);
    EXPECT_EQ(at(zoom.destination, 3, 3), (Pixel{0xEE, 0xEE, 0xEE, 0xEE}));

    zoom.source->tiles().setAllDone();
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], target), BF_CONVERT_PLACEHOLDER);
    // 3 / 2.5 = 1.2 rounds to 1 in both directions. For the tile's last pixel below, 127 / 2.5 =
    // 50.8 gives column 51, and row 24 is held at 9.
    EXPECT_EQ(at(zoom.destination, 3, 3), at(zoom.source, 1, 1));
    EXPECT_EQ(at(zoom.destination, 127, 24), at(zoom.source, 51, 9));
    EXPECT_EQ(at(zoom.destination, 128, 0), (Pixel{0xEE, 0xEE, 0xEE, 0xEE}));
    // A placeholder must not finish its tile, since the real pixels are still to be developed into
    // it.
    EXPECT_FALSE(target->isDone());

    EXPECT_EQ(converter.cancel(), XP_OK);
    // Asked twice, because a cancel has to last beyond the first call it stops, even with the
    // source finished.
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], target), XP_E_MISSING_OBJECT);
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], target), XP_E_MISSING_OBJECT);
}

TEST(BfConverterZoomImageTest, APlaceholderLeavesTheTilesAlreadyDevelopedAlone)
{
    // The destination's own tiles, two across: the left one developed
    // before the copy came (its source waited for the lower level).
    Zoom zoom(100, 250);
    paint(zoom.source);
    zoom.source->tiles().setAllDone();
    std::memset(zoom.destination->pixels()->GetData(), 0xEE, zoom.destination->pixels()->GetSize());
    const XpSharedPtr<BfTile> left = tile(zoom.destination, XpRect(0, 0, 125, 25));
    const XpSharedPtr<BfTile> right = tile(zoom.destination, XpRect(125, 0, 250, 25));
    zoom.destination->tiles().push_back(left);
    zoom.destination->tiles().push_back(right);
    // Only the left tile is marked done. The copy is asked for through a separate tile spanning
    // both, so the converter has to consult the destination's own tile list to know what to spare.
    left->setDone();
    BfConverterZoomImage converter;
    ASSERT_EQ(converter.prepare(zoom.document, 0, &zoom.parameters), XP_OK);
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], tile(zoom.destination, {0, 0, 250, 25})),
              BF_CONVERT_PLACEHOLDER);
    EXPECT_EQ(at(zoom.destination, 3, 3), (Pixel{0xEE, 0xEE, 0xEE, 0xEE}));
    // Columns 124 and 125 are the two sides of the tile border: the last spared one and the first
    // copied one, which comes from 125 / 2.5 = 50.
    EXPECT_EQ(at(zoom.destination, 124, 24), (Pixel{0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(at(zoom.destination, 125, 3), at(zoom.source, 50, 1));
    EXPECT_FALSE(right->isDone());
}

TEST(BfConverterZoomImageTest, TessaroStopsCopyingOnceTheFullSizeRenderBegan)
{
    Zoom zoom(100, 250);
    paint(zoom.source);
    std::memset(zoom.destination->pixels()->GetData(), 0xEE, zoom.destination->pixels()->GetSize());
    zoom.source->tiles().setAllDone();
    zoom.document->setFullSizeRendered(1);
    BfConverterZoomImage converter(BfConverterZoomImage::Mapping::Truncated);
    ASSERT_EQ(converter.prepare(zoom.document, 0, &zoom.parameters), XP_OK);
    // The result is the placeholder code although the pixel checked below keeps its marker, so
    // this code alone doesn't prove that anything was copied.
    EXPECT_EQ(converter.convert(zoom.document, zoom.source->tiles()[0], tile(zoom.destination, {0, 0, 250, 25})),
              BF_CONVERT_PLACEHOLDER);
    EXPECT_EQ(at(zoom.destination, 0, 0), (Pixel{0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(BfConverterAspectMaskTest, HalvesWhatLiesOutsideTheFrame)
{
    const XpSharedPtr<BfDocument> document = loadedDocument();
    const XpSharedPtr<BfPixmap> pixmap = display(1000, 700);
    document->image(0).setPixmap(pixmap, 3);
    // The right and bottom edges are exclusive: rows 100 to 599 are inside the frame, across the
    // full width.
    document->image(0).setLevelMaskRect(3, XpRect(0, 100, 1000, 600));
    for (int32_t y = 0; y < 700; ++y)
        for (int32_t x = 0; x < 1000; ++x)
            at(pixmap, x, y) = {200, 100, 50, 255};
    BfConverterAspectMask mask;
    ASSERT_EQ(mask.prepare(document, 0, nullptr), XP_OK);

    // All four bytes are halved, alpha included, and the remainder is dropped: 255 becomes 127.
    const Pixel halved{100, 50, 25, 127};
    const Pixel kept{200, 100, 50, 255};
    // The tiles cover the cases one by one: crossing the frame's top edge, wholly below it, wholly
    // inside, and wholly above.
    const XpRect tiles[] = {{0, 0, 256, 256}, {0, 600, 256, 700}, {256, 256, 512, 512}, {512, 0, 768, 50}};
    for (const XpRect& rect : tiles)
        ASSERT_EQ(mask.convert(document, tile(pixmap, rect), XpSharedPtr<BfTile>()), XP_OK);
    struct Probe {
        XpPoint at;
        Pixel expected;
    };
    const Probe probes[] = {{{10, 99}, halved}, {{10, 100}, kept}, {{255, 255}, kept},
                            {{5, 650}, halved}, {{300, 300}, kept}, {{600, 10}, halved}};
    for (const Probe& p : probes)
        EXPECT_EQ(at(pixmap, p.at.x, p.at.y), p.expected) << p.at.x << "," << p.at.y;
    // Pixels of no tile are untouched.
    EXPECT_EQ(at(pixmap, 900, 10), kept);

    XpSharedPtr<BfPixmap> released = display(10, 10);
    const XpSharedPtr<BfTile> orphan = tile(released, {0, 0, 10, 10});
    // A tile doesn't keep its pixmap alive. Dropping the last reference leaves the tile without
    // pixels, and convert must report that instead of reading them.
    released = XpSharedPtr<BfPixmap>();
    EXPECT_EQ(mask.convert(document, orphan, XpSharedPtr<BfTile>()), XP_E_MISSING_OBJECT);
}

TEST(BfConverterAspectMaskTest, ColumnsBesideTheFrameAreHalvedInItsRows)
{
    const XpSharedPtr<BfDocument> document = loadedDocument();
    const XpSharedPtr<BfPixmap> pixmap = display(64, 64);
    document->image(0).setPixmap(pixmap, 3);
    document->image(0).setLevelMaskRect(3, XpRect(16, 16, 48, 48));
    paint(pixmap);
    BfConverterAspectMask mask;
    ASSERT_EQ(mask.prepare(document, 0, nullptr), XP_OK);
    ASSERT_EQ(mask.convert(document, tile(pixmap, {0, 0, 64, 64}), XpSharedPtr<BfTile>()), XP_OK);
    // Row 20 crosses the frame, so one row holds both kinds of pixel. Column 15 was painted (15,
    // 20, 35, 255) and is halved to (7, 10, 17, 127), while columns 16 to 47 keep their values.
    EXPECT_EQ(at(pixmap, 15, 20), (Pixel{7, 10, 17, 127}));
    EXPECT_EQ(at(pixmap, 16, 20), (Pixel{16, 20, 36, 255}));
    EXPECT_EQ(at(pixmap, 47, 47), (Pixel{47, 47, 94, 255}));
    EXPECT_EQ(at(pixmap, 48, 20), (Pixel{24, 10, 34, 127}));
    EXPECT_EQ(at(pixmap, 20, 48), (Pixel{10, 24, 34, 127}));
}

// Gives each test its own temporary folder, which serves as the converter's profile folder and
// also holds the monitor profile used as destination. The folder is removed again after the test.
class BfConverterICCProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's inside the string it is given, so the pattern must be writable
        // and holds the real folder name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "bficc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(XpCmsProfile::CreateSrgb()->SaveToFile(m_folder + "/monitor.icc"));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    XpString folder() const { return XpString::FromUtf8(m_folder); }
    // Returned by value; callers keep it in a local so that the pointer from c_str() stays valid
    // while prepare uses it.
    std::u16string monitor() const { return std::u16string((folder() + XpString(u"/monitor.icc")).GetString()); }

    // A wide-gamut profile shipped as "WideGamutRGB.icc".
    void shipWideGamut()
    {
        // Not part of SetUp, because one test needs this profile to be absent. The pairs are the
        // white point, then the red, green and blue primaries.
        ASSERT_TRUE(XpCmsProfile::CreateRgb({0.3127, 0.3290}, {0.7347, 0.2653}, {0.1152, 0.8264},
                                            {0.1566, 0.0177}, 2.2, "Wide")
                        ->SaveToFile(m_folder + "/WideGamutRGB.icc"));
    }

    // A document whose best full-size pixmap is a display pixmap of the
    // colour space, painted with one colour inside both gamuts.
    static constexpr Pixel kColour{60, 120, 180, 255};
    // Puts both pixmaps at level 3, the display one second and with the engine one as its source.
    // The display pixmap is returned so that a test can read its pixels or change its colour space
    // later.
    XpSharedPtr<BfPixmap> documentWith(int32_t colorSpace)
    {
        XpSharedPtr<BfPixmap> engine(new BfPixmapMoriva);
        EXPECT_EQ(engine->allocate(32, 32), XP_OK);
        m_document->image(0).setPixmap(engine, 3);
        XpSharedPtr<BfPixmap> shown = display(32, 32);
        shown->setSource(engine);
        shown->setColorSpace(colorSpace);
        m_document->image(0).setPixmap(shown, 3);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                at(shown, x, y) = kColour;
        return shown;
    }

    std::string m_folder;
    XpSharedPtr<BfDocument> m_document = loadedDocument();
};

TEST_F(BfConverterICCProfileTest, ConvertsFromTheShippedProfileOfTheColourSpace)
{
    EXPECT_EQ(BfConverterICCProfile::sourceProfileName(1), XpString(u"Vize_sRGB.icc"));
    EXPECT_EQ(BfConverterICCProfile::sourceProfileName(2), XpString(u"Vize_AdobeRGB_1998.icc"));
    EXPECT_TRUE(BfConverterICCProfile::sourceProfileName(4).IsEmpty());

    // The profile must be in the folder before prepare, which looks it up there for colour space
    // 3.
    shipWideGamut();
    const XpSharedPtr<BfPixmap> shown = documentWith(3);
    BfConverterICCProfile converter(folder());
    const std::u16string destination = monitor();
    ASSERT_EQ(converter.prepare(m_document, 0, destination.c_str()), XP_OK);
    ASSERT_TRUE(converter.hasTransform());
    EXPECT_EQ(converter.sourceProfilePath(), folder() + XpString(u"/WideGamutRGB.icc"));

    ASSERT_EQ(converter.convert(m_document, tile(shown, {0, 0, 16, 32}), XpSharedPtr<BfTile>()), XP_OK);
    // The tile's pixels are converted, alpha kept; those of no tile keep
    // their bytes.
    EXPECT_NE(at(shown, 0, 0), kColour);
    EXPECT_EQ(at(shown, 0, 0)[3], 255);
    // The tile ends before column 16, so this is the first pixel outside it.
    EXPECT_EQ(at(shown, 16, 0), kColour);
}

TEST_F(BfConverterICCProfileTest, MissingProfileLeavesTilesAndUnknownSpacesAreRefused)
{
    const XpSharedPtr<BfPixmap> shown = documentWith(3);
    BfConverterICCProfile converter(folder());
    const std::u16string destination = monitor();
    EXPECT_EQ(converter.prepare(m_document, 0, nullptr), XP_E_MISSING_OBJECT);
    // A known colour space whose profile is not in the folder is no error: prepare succeeds
    // without a transform, and convert then succeeds and leaves the bytes as they were.
    ASSERT_EQ(converter.prepare(m_document, 0, destination.c_str()), XP_OK);
    EXPECT_FALSE(converter.hasTransform());
    ASSERT_EQ(converter.convert(m_document, tile(shown, {0, 0, 32, 32}), XpSharedPtr<BfTile>()), XP_OK);
    EXPECT_EQ(at(shown, 5, 5), kColour);

    // The pixmap is already in the document, so this shows that a repeated prepare reads the
    // colour space anew.
    shown->setColorSpace(4);
    EXPECT_EQ(converter.prepare(m_document, 0, destination.c_str()), XP_E_COLOR_TRANSLATION);
    // Without a full-size pixmap the colour space is not known.
    const XpSharedPtr<BfDocument> empty = loadedDocument();
    EXPECT_EQ(converter.prepare(empty, 0, destination.c_str()), XP_E_COLOR_TRANSLATION);
}

} // namespace

} // namespace bf_display_converters_test
