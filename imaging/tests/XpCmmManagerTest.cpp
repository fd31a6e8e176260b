/*
 * Checks colour conversion of BGRA pixmaps between two profiles, and the lookups of installed and
 * monitor profiles. The fixture writes an sRGB profile, a wide-gamut one and a file that is no
 * profile into a temporary folder, and the tests name them by path. A manager given usable
 * profiles has a transform, which overwrites pixels in place, so tests clone a pixmap or copy its
 * bytes before converting it. Bad profiles show up as a missing transform and an error code, with
 * the pixels untouched. The display profile query is global and is reset after each test.
 */
#include "imaging/XpCmmManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/XpPixmap.h"
#include "platform/XpCms.h"
#include "platform/XpDesktopColor.h"

namespace xp_cmm_manager_test {

namespace {

namespace fs = std::filesystem;

XpString W(const std::string& text)
{
    return XpString::FromUtf8(text);
}

// An RGB space with the primaries and the 2.2 gamma of the common wide-gamut
// editing space.
std::unique_ptr<XpCmsProfile> WideGamutProfile(const std::string& description = "Wide Gamut RGB")
{
    // White point first, then the red, green and blue primaries, then the gamma, 563 / 256 =
    // 2.19921875. White and red are those of sRGB, which the expected grey and red values below
    // depend on.
    return XpCmsProfile::CreateRgb({0.3127, 0.3290}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, 563.0 / 256.0,
                                   description);
}

// Every test gets a fresh folder, so files written by one cannot be seen by another.
class CmmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "xpcmm-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The path is stored only after mkdtemp has put the real name in place of the X
        // characters.
        m_dir = pattern;
        ASSERT_TRUE(XpCmsProfile::CreateSrgb()->SaveToFile(Native("srgb.icc")));
        ASSERT_TRUE(WideGamutProfile()->SaveToFile(Native("wide.icc")));
        std::ofstream(Native("text.icc")) << "not a profile";
    }
    void TearDown() override
    {
        // The query lives outside the fixture and would otherwise still answer in the next test of
        // the same process.
        xpSetDisplayProfileQuery(nullptr);
        // With an error code remove_all reports failure through it instead of throwing out of the
        // cleanup.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string Native(const std::string& name) const { return (m_dir / name).string(); }
    XpString Path(const std::string& name) const { return W(Native(name)); }

    fs::path m_dir;
};

// A pixmap of varied colours and alpha values.
void Fill(XpPixmapBgra& pixmap, int32_t width, int32_t height)
{
    ASSERT_EQ(pixmap.Allocate(width, height), XP_OK);
    // A fixed start gives the same bytes on every call, and the unsigned arithmetic wraps by
    // definition.
    uint32_t state = 7;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixmap.GetPlane(0)->GetRow(y);
        for (int32_t i = 0; i < width * 4; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            row[i] = static_cast<uint8_t>(state >> 24);
        }
    }
}

void FillColor(XpPixmapBgra& pixmap, int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    ASSERT_EQ(pixmap.Allocate(width, height), XP_OK);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            pixmap.GetPixelRow(y)[x] = {{}, b, g, r, a};
    }
}

// Copies the whole buffer in one piece, to compare pixmaps of equal size or one pixmap before and
// after a call.
std::vector<uint8_t> Bytes(const XpPixmapBgra& pixmap)
{
    return std::vector<uint8_t>(pixmap.GetData(), pixmap.GetData() + pixmap.GetSize());
}

TEST_F(CmmTest, ManagerWithoutDestinationHasNoTransform)
{
    XpCmmManager manager;
    EXPECT_TRUE(manager.IsSourceSrgb());
    EXPECT_EQ(manager.GetIntent(), XP_INTENT_IMAGES);
    EXPECT_FALSE(manager.HasTransform());

    XpPixmapBgra pixmap;
    Fill(pixmap, 8, 4);
    const std::vector<uint8_t> before = Bytes(pixmap);
    // Without a destination both calls must report the error and leave the pixels as they were,
    // not pass them through as a success.
    EXPECT_EQ(manager.Transform(pixmap), XP_E_COLOR_TRANSLATION);
    EXPECT_EQ(manager.TransformRect(pixmap, 0, 0, 2, 2), XP_E_COLOR_TRANSLATION);
    EXPECT_EQ(Bytes(pixmap), before);
}

TEST_F(CmmTest, SrgbToSrgbProfileFileKeepsPixelsAndAlpha)
{
    XpPixmapBgra original;
    Fill(original, 61, 17);

    // One manager uses its default sRGB source, the other reads the source from a file and has a
    // different intent. Both convert between equal spaces, so colours may move by one step of
    // rounding at most.
    XpCmmManager fromSrgb;
    fromSrgb.SetDestinationProfile(Path("srgb.icc"));
    XpCmmManager fromFile(Path("srgb.icc"), Path("srgb.icc"), XP_INTENT_GRAPHICS);
    for (XpCmmManager* manager : {&fromSrgb, &fromFile}) {
        ASSERT_TRUE(manager->HasTransform());
        std::unique_ptr<XpPixmapBgra> pixmap(original.Clone());
        ASSERT_EQ(manager->Transform(*pixmap), XP_OK);
        for (size_t i = 0; i < original.GetSize(); ++i) {
            const int diff = int(pixmap->GetData()[i]) - int(original.GetData()[i]);
            // Byte 3 of every four is alpha, which has to come through exactly.
            if (i % 4 == 3) {
                ASSERT_EQ(diff, 0) << "alpha at byte " << i;
            } else {
                ASSERT_LE(std::abs(diff), 1) << "byte " << i;
            }
        }
    }
}

TEST_F(CmmTest, SrgbToWideGamutProfile)
{
    XpCmmManager manager(Path("srgb.icc"), Path("wide.icc"));
    ASSERT_TRUE(manager.HasTransform());

    XpPixmapBgra pixmap;
    FillColor(pixmap, 3, 2, 0, 0, 255, 77); // sRGB red
    // One pixel differs in colour and alpha from the rest, so its result cannot come from a
    // neighbour.
    pixmap.GetPixelRow(1)[2] = {{}, 128, 128, 128, 200};
    ASSERT_EQ(manager.Transform(pixmap), XP_OK);

    const auto red = pixmap.GetPixelRow(0)[0];
    // sRGB red has a linear share of about 0.715 in the wider space; raised to 1 / 2.199 that is
    // 0.859, and times 255 it is 219. Both spaces have the same red primary, so green and blue
    // stay near 0.
    EXPECT_NEAR(red.red, 219, 2); // less saturated in the wider space
    EXPECT_LE(red.green, 1);
    EXPECT_LE(red.blue, 1);
    EXPECT_EQ(red.alpha, 77);
    // Both spaces share the white point: grey stays grey.
    const auto grey = pixmap.GetPixelRow(1)[2];
    EXPECT_NEAR(grey.red, grey.green, 1);
    EXPECT_NEAR(grey.blue, grey.green, 1);
    EXPECT_EQ(grey.alpha, 200);
}

TEST_F(CmmTest, UnusableProfilesShowAtTheFirstTransform)
{
    const struct {
        const char* source; // empty: sRGB
        const char* destination;
    } cases[] = {
        {"", "missing.icc"},
        {"", "text.icc"},
        {"missing.icc", "srgb.icc"},
        {"text.icc", "srgb.icc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        XpCmmManager manager;
        // An empty name leaves the manager on its default source, so only the destination is at
        // fault in those cases.
        if (*c.source)
            manager.SetSourceProfile(Path(c.source));
        manager.SetDestinationProfile(Path(c.destination));
        EXPECT_FALSE(manager.HasTransform());
        // The path is kept as it was set even though no transform could be made from it.
        EXPECT_EQ(manager.GetDestinationProfile(), Path(c.destination));

        XpPixmapBgra pixmap;
        Fill(pixmap, 5, 5);
        const std::vector<uint8_t> before = Bytes(pixmap);
        EXPECT_EQ(manager.Transform(pixmap), XP_E_COLOR_TRANSLATION);
        EXPECT_EQ(Bytes(pixmap), before);
    }

    // A usable destination set later makes the transform.
    XpCmmManager manager(Path("srgb.icc"), Path("missing.icc"));
    // A failed attempt must not stick: setting the destination again has to build the transform
    // with the source given earlier.
    manager.SetDestinationProfile(Path("wide.icc"));
    EXPECT_TRUE(manager.HasTransform());
}

TEST_F(CmmTest, SetIntentTakesOnlyTheFourIntents)
{
    XpPixmapBgra original;
    Fill(original, 16, 16);
    // Made with the default intent, this gives the bytes that a manager must still produce after a
    // refused intent.
    XpCmmManager reference(Path("srgb.icc"), Path("wide.icc"));
    std::unique_ptr<XpPixmapBgra> expected(original.Clone());
    ASSERT_EQ(reference.Transform(*expected), XP_OK);

    for (int32_t ignored : {0, 3, 5, 6, 7, 16, -1}) {
        XpCmmManager manager(Path("srgb.icc"), Path("wide.icc"));
        // A refused value has to leave both the reported intent and the working transform alone,
        // so the output is compared as well.
        manager.SetIntent(ignored);
        EXPECT_EQ(manager.GetIntent(), XP_INTENT_IMAGES) << ignored;
        std::unique_ptr<XpPixmapBgra> pixmap(original.Clone());
        ASSERT_EQ(manager.Transform(*pixmap), XP_OK);
        EXPECT_EQ(Bytes(*pixmap), Bytes(*expected)) << ignored;
    }
    for (int32_t intent : {XP_INTENT_BUSINESS, XP_INTENT_GRAPHICS, XP_INTENT_ABS_COLORIMETRIC, XP_INTENT_IMAGES}) {
        XpCmmManager manager(Path("srgb.icc"), Path("wide.icc"), intent);
        EXPECT_EQ(manager.GetIntent(), intent);
        EXPECT_TRUE(manager.HasTransform()) << intent;
    }
}

TEST_F(CmmTest, TransformRectConvertsTheRectangleClippedToThePixmap)
{
    XpCmmManager manager(Path("srgb.icc"), Path("wide.icc"));
    XpPixmapBgra reference;
    FillColor(reference, 1, 1, 0, 0, 255, 255);
    ASSERT_EQ(manager.Transform(reference), XP_OK);
    // The converted red serves as a marker for touched pixels. It must differ from 255, or
    // converted and untouched pixels would look the same.
    const uint8_t converted = reference.GetPixelRow(0)[0].red;
    ASSERT_NE(converted, 255);

    // Right and bottom are exclusive. In the second case columns -2 to 2 are cut to 0 to 2 and
    // rows 5 to 14 to 5 to 7. In the third, 7 + INT32_MAX does not fit in 32 bits, so the right
    // edge must be found without overflow.
    const struct {
        int32_t x, y, width, height;
        int32_t left, top, right, bottom; // the part converted
    } cases[] = {
        {2, 1, 3, 2, 2, 1, 5, 3},
        {-2, 5, 5, 10, 0, 5, 3, 8},          // clipped left and below
        {7, -3, INT32_MAX, 4, 7, 0, 10, 1},  // a width past the 32-bit range
        {0, 0, 10, 8, 0, 0, 10, 8},
        {10, 0, 5, 5, 0, 0, 0, 0},           // outside: nothing, still 0
        {INT32_MIN, INT32_MIN, 4, 4, 0, 0, 0, 0},
        {1, 1, -3, 2, 0, 0, 0, 0},
        {1, 1, 0, 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.width << ", " << c.height);
        XpPixmapBgra pixmap;
        FillColor(pixmap, 10, 8, 0, 0, 255, 255);
        // An empty intersection counts as success, unlike a missing transform.
        ASSERT_EQ(manager.TransformRect(pixmap, c.x, c.y, c.width, c.height), XP_OK);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(pixmap.GetPixelRow(y)[x].red, inside ? converted : 255) << x << "," << y;
            }
        }
    }
}

TEST_F(CmmTest, LargePixmapsConvertAsRowByRow)
{
    XpCmmManager manager(Path("srgb.icc"), Path("wide.icc"));
    XpPixmapBgra whole;
    Fill(whole, 1500, 700);
    // The clone has to be made before the conversion, which overwrites its pixmap.
    std::unique_ptr<XpPixmapBgra> rows(whole.Clone());
    ASSERT_EQ(manager.Transform(whole), XP_OK);
    // Converting one row at a time must give the same bytes as one call for over a million pixels,
    // so a result may not depend on how the work is divided.
    for (int32_t y = 0; y < 700; ++y)
        ASSERT_EQ(manager.TransformRect(*rows, 0, y, 1500, 1), XP_OK);
    EXPECT_EQ(Bytes(whole), Bytes(*rows));
}

TEST_F(CmmTest, OnlyBgraPixmapsWithPixelsAreConverted)
{
    XpCmmManager manager(Path("srgb.icc"), Path("wide.icc"));
    XpPixmapRgb8 rgb;
    ASSERT_EQ(rgb.Allocate(4, 4), XP_OK);
    EXPECT_EQ(manager.Transform(rgb), XP_E_COLOR_TRANSLATION);
    // This pixmap is of the right kind but was never allocated, so there is nothing to convert and
    // the call must fail.
    XpPixmapBgra empty;
    EXPECT_EQ(manager.Transform(empty), XP_E_COLOR_TRANSLATION);
    // The bitmap variant of the BGRA pixmap is accepted too. Its pixels are set first so that the
    // conversion reads defined values.
    XpPixmapBgraBitmap bitmap;
    ASSERT_EQ(bitmap.Allocate(4, 4), XP_OK);
    std::memset(bitmap.GetData(), 0xFF, bitmap.GetSize());
    EXPECT_EQ(manager.Transform(bitmap), XP_OK);
}

TEST_F(CmmTest, InstalledProfilesAreSortedByCodeValues)
{
    fs::create_directories(m_dir / "icc" / "sub");
    fs::create_directories(m_dir / "empty");
    // The files hold a single letter, so the search goes by name and does not open them as
    // profiles. The text file and the one named icc without an extension must be left out; the
    // upper-case extension counts.
    for (const char* name : {"icc/b.icc", "icc/B.icc", "icc/a.ICM", "icc/readme.txt", "icc/icc", "icc/sub/c.icc"})
        std::ofstream(Native(name)) << "x";

    // The old entry has to disappear: the list is replaced, not added to.
    std::vector<XpString> paths = {W("stale")};
    EXPECT_EQ(xpGetInstalledColorProfiles(paths, {Path("icc"), Path("missing"), Path("empty")}), XP_OK);
    // Upper case sorts before lower case, so B.icc precedes a.ICM. The subfolder is searched too,
    // and a missing folder is not an error.
    EXPECT_EQ(paths, (std::vector<XpString>{Path("icc/B.icc"), Path("icc/a.ICM"), Path("icc/b.icc"),
                                            Path("icc/sub/c.icc")}));

    // The list still holds four paths from the call above, and finding nothing must empty it.
    EXPECT_EQ(xpGetInstalledColorProfiles(paths, {Path("empty"), Path("missing")}), XP_OK);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(xpGetInstalledColorProfiles(paths, {}), XP_OK);
    EXPECT_TRUE(paths.empty());
}

TEST_F(CmmTest, MonitorProfileComesFromTheDesktop)
{
    // No display profile.
    xpSetDisplayProfileQuery([](uint64_t) { return std::string(); });
    // The pair is the description followed by the path; both are empty when the desktop names no
    // profile.
    std::pair<XpString, XpString> none = xpGetMonitorProfileName();
    EXPECT_TRUE(none.first.IsEmpty());
    EXPECT_TRUE(none.second.IsEmpty());

    ASSERT_TRUE(WideGamutProfile("Studio Display")->SaveToFile(Native("display.icc")));
    // The path is reported even if the file is missing or is no profile; only the description is
    // then empty.
    const struct {
        const char* file;
        const char* description;
    } cases[] = {{"display.icc", "Studio Display"}, {"missing.icc", ""}, {"text.icc", ""}};
    for (const auto& c : cases) {
        const std::string path = Native(c.file);
        // The path is captured by value because the stored query outlives this pass of the loop.
        xpSetDisplayProfileQuery([path](uint64_t) { return path; });
        std::pair<XpString, XpString> profile = xpGetMonitorProfileName(77);
        EXPECT_EQ(profile.first, W(c.description)) << c.file;
        EXPECT_EQ(profile.second, W(path)) << c.file;
    }
}

} // namespace

} // namespace xp_cmm_manager_test
