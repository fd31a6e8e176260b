/*
 * Checks GPS data in three steps: a signed position worked out from the reference and coordinate
 * tags, the loading of single tags into XpGPSInfo, and the storing of that structure as tags and
 * back. The first two go through real TIFF bytes, built in memory and loaded by an
 * XpTiffTagManager; the last works on XpTiffTagIFD objects alone. Throughout, a present flag tells
 * an absent or unusable tag from one whose value is 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpMemoryFile.h"
#include "fixtures/TiffBuilder.h"
#include "imaging/XpGPSInfo.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_gps_info_test {

using xpfixtures::TiffBuilder;
using xpfixtures::TiffEntry;

namespace {

using Ratios = std::vector<std::pair<uint32_t, uint32_t>>;

// A file whose IFD0 points to a GPS IFD with the entries, loaded.
std::unique_ptr<XpTiffTagManager> withGps(const std::vector<TiffEntry>& entries, bool bigEndian = false)
{
    TiffBuilder b(bigEndian);
    b.Header();
    // The GPS IFD is written first because its offset is the value of entry 34853, the Exif
    // pointer to the GPS directory, in IFD0.
    const uint32_t gps = b.Ifd(entries);
    b.SetIfd0(b.Ifd({b.Long(34853, {gps})}));
    // Both this file and the builder's bytes end with the function while the returned manager is
    // still read by the tests, so loaded values must not depend on either.
    XpMemoryFile file(b.Bytes().data(), b.Bytes().size(), false);
    auto tags = std::make_unique<XpTiffTagManager>();
    // ASSERT_ macros need a function that returns void, so this helper can only record a failure
    // and go on.
    EXPECT_TRUE(tags->Load(file, 0));
    EXPECT_NE(tags->GpsIfd(), nullptr);
    return tags;
}

}  // namespace

TEST(XpGPSInfo, Position)
{
    const TiffBuilder e;
    struct Case {
        const char* what;
        std::vector<TiffEntry> entries;
        bool valid;
        double latitude, longitude;
    };
    // 35 degrees and 39.5 minutes: 35 + 39.5 / 60 = 35.658333.
    const Ratios lat = {{35, 1}, {3950, 100}, {0, 1}};
    // 139 + 45 / 60 = 139.75. The seconds are 0/0 and count as 0, whereas 39/0 in the "minutes
    // over 0" case makes the whole position invalid.
    const Ratios lon = {{139, 1}, {45, 1}, {0, 0}};
    // Tags 1 and 3 hold the references, 2 and 4 the degrees, minutes and seconds. In the case with
    // denominators the latitude is 35 + 39 / 60 + 30 / 3600 = 35.658333 and the longitude's
    // degrees are 2790 / 20 = 139.5. The extra argument 10 is the TIFF type number of SRATIONAL;
    // read with a sign, 0xFFFFFFD9 is -39 and 0xFFFFFFFF is -1.
    const std::vector<Case> cases = {
        {"north, east", {e.Ascii(1, "N"), e.Rational(2, lat), e.Ascii(3, "E"), e.Rational(4, lon)}, true,
         35.658333333, 139.75},
        {"south, west", {e.Ascii(1, "S"), e.Rational(2, lat), e.Ascii(3, "W"), e.Rational(4, lon)}, true,
         -35.658333333, -139.75},
        // Every part counts with its denominator, also when the seconds are
        // not 0, and the degrees' too.
        {"seconds with denominators",
         {e.Ascii(1, "N"), e.Rational(2, {{35, 1}, {39, 1}, {3000, 100}}), e.Ascii(3, "E"),
          e.Rational(4, {{2790, 20}, {45, 1}, {0, 1}})},
         true, 35.658333333, 139.5 + 0.75},
        {"latitude only", {e.Ascii(1, "N"), e.Rational(2, lat)}, false, 0, 0},
        {"unknown reference", {e.Ascii(1, "X"), e.Rational(2, lat), e.Ascii(3, "E"), e.Rational(4, lon)}, false, 0, 0},
        {"no reference", {e.Rational(2, lat), e.Ascii(3, "E"), e.Rational(4, lon)}, false, 0, 0},
        {"two values only", {e.Ascii(1, "N"), e.Rational(2, {{35, 1}, {39, 1}}), e.Ascii(3, "E"), e.Rational(4, lon)},
         false, 0, 0},
        {"minutes over 0", {e.Ascii(1, "N"), e.Rational(2, {{35, 1}, {39, 0}, {0, 1}}), e.Ascii(3, "E"),
                            e.Rational(4, lon)},
         false, 0, 0},
        {"out of range", {e.Ascii(1, "N"), e.Rational(2, {{95, 1}, {0, 1}, {0, 1}}), e.Ascii(3, "E"),
                          e.Rational(4, lon)},
         false, 0, 0},
        // Some phones store SRATIONAL values: the sign still comes from the
        // references, and a negative part leaves the coordinate unset.
        {"SRATIONAL position", {e.Ascii(1, "S"), e.Rational(2, lat, 10), e.Ascii(3, "E"), e.Rational(4, lon, 10)},
         true, -35.658333333, 139.75},
        {"SRATIONAL with a negative part",
         {e.Ascii(1, "N"), e.Rational(2, {{35, 1}, {0xFFFFFFD9, 1}, {0, 1}}, 10), e.Ascii(3, "E"),
          e.Rational(4, lon, 10)},
         false, 0, 0},
        {"SRATIONAL with a negative denominator",
         {e.Ascii(1, "N"), e.Rational(2, lat, 10), e.Ascii(3, "E"), e.Rational(4, {{139, 0xFFFFFFFF}, {0, 1}, {0, 1}}, 10)},
         false, 0, 0},
        {"SRATIONAL too short", {e.Ascii(1, "N"), e.Rational(2, {{35, 1}, {39, 1}}, 10), e.Ascii(3, "E"),
                                 e.Rational(4, lon, 10)},
         false, 0, 0},
        {"SHORT latitude", {e.Ascii(1, "N"), e.Short(2, {35, 39, 30}), e.Ascii(3, "E"), e.Rational(4, lon)}, false, 0,
         0},
    };
    for (const Case& c : cases) {
        auto tags = withGps(c.entries);
        // No case expects 1.0 and 2.0, so finding them again after a refusal proves that neither
        // coordinate was written, even when one of the two was good.
        XpGeoPosition position(1.0, 2.0);
        EXPECT_EQ(tags->GetGeoPosition(position), c.valid) << c.what;
        if (c.valid) {
            // The table rounds to nine decimals, which is off by less than 1e-9, so the tolerance
            // has to be wider than that.
            EXPECT_NEAR(position.latitude, c.latitude, 1e-8) << c.what;
            EXPECT_NEAR(position.longitude, c.longitude, 1e-8) << c.what;
        } else {
            EXPECT_EQ(position, XpGeoPosition(1.0, 2.0)) << c.what;
        }
    }
    // A manager that has loaded nothing has no GPS IFD, and the query must answer false for it as
    // well.
    XpTiffTagManager none;
    XpGeoPosition position;
    EXPECT_FALSE(none.GetGeoPosition(position));
}

TEST(XpGPSInfo, LoadsEveryKind)
{
    // The builder that makes the entries and the one that writes the file are both big-endian
    // here, while the position test asks for a little-endian file.
    const TiffBuilder e(true);
    auto tags = withGps(
        {
            e.Byte(0, {2, 2}),  // two bytes: the rest reads 0
            e.Ascii(1, "N"),
            e.Short(5, {1}),  // AltitudeRef not as BYTE: present, value 0
            e.Rational(6, {{1234, 10}}),
            e.Rational(7, {{12, 1}, {34, 1}, {5600, 100}}),
            e.Ascii(8, "07"),
            e.Ascii(12, "K"),
            e.Rational(13, {{0xFFFFFFFF, 1}}, 10),  // negative SRATIONAL speed: absent
            e.Rational(15, {{27, 2}}, 10),          // SRATIONAL track: as RATIONAL
            e.Ascii(18, "WGS-84"),
            e.Undefined(27, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'G', 'P', 'S'}),
            e.Ascii(29, "2024:05:06xy"),
            e.Short(30, {1}),
        },
        true);
    XpGPSInfo info;
    info.dop.present = true;  // reset by the load
    tags->GpsIfd()->LoadGPSInfo(info);
    EXPECT_TRUE(info.versionId.present);
    EXPECT_EQ(std::vector<uint8_t>(info.versionId.version, info.versionId.version + 4),
              std::vector<uint8_t>({2, 2, 0, 0}));
    EXPECT_EQ(info.latitudeRef.value, 'N');
    EXPECT_TRUE(info.altitudeRef.present);
    EXPECT_EQ(info.altitudeRef.value, 0);
    EXPECT_EQ(info.altitude.numerator, 1234u);
    // The fractions are kept as stored: the seconds stay 5600/100 and are not reduced to 56/1.
    EXPECT_EQ(info.timeStamp.denominators[2], 100u);
    EXPECT_EQ(info.satellites.text, "07");
    EXPECT_EQ(info.speedRef.value, 'K');
    // The reference 'K' above is loaded although the speed itself is rejected, so code that uses a
    // reference has to check the value's own flag.
    EXPECT_FALSE(info.speed.present);
    EXPECT_TRUE(info.track.present);
    EXPECT_EQ(info.track.numerator, 27u);
    EXPECT_EQ(info.track.denominator, 2u);
    EXPECT_EQ(info.mapDatum.text, "WGS-84");
    // Eight bytes of character code, "ASCII" padded with three zeros, and then the three of "GPS".
    EXPECT_EQ(info.processingMethod.buffer.GetSize(), 11);
    // The zeros inside the data would end a string comparison early, hence memcmp with the full
    // length.
    EXPECT_EQ(memcmp(info.processingMethod.buffer.GetBuffer(), "ASCII\0\0\0GPS", 11), 0);
    EXPECT_STREQ(info.dateStamp.text, "2024:05:06");  // 12 characters: the first 10
    EXPECT_EQ(info.differential.value, 1);
    EXPECT_FALSE(info.dop.present);
    // Tag 1 was loaded without tag 2: this load takes each tag by itself, whereas GetGeoPosition
    // refuses an incomplete set.
    EXPECT_FALSE(info.latitude.present);
    EXPECT_FALSE(info.areaInformation.present);
}

TEST(XpGPSInfo, StoresAndLoadsBack)
{
    XpGPSInfo info;
    info.latitudeRef.present = true;
    info.latitudeRef.value = 'N';
    XpTiffTagIFD only;
    // One field is marked present, so exactly one tag may come out of the store.
    EXPECT_EQ(only.StoreGPSInfo(info), XP_OK);
    ASSERT_EQ(only.TagCount(), 1u);
    const XpTiffTagDataBase* ref = only.TagAt(0);
    EXPECT_EQ(ref->GetTag(), 1);
    EXPECT_EQ(ref->GetType(), XP_TIFF_TYPE_ASCII);
    // A TIFF ASCII count includes the terminating zero, so "N" counts 2.
    EXPECT_EQ(ref->GetCount(), 2u);
    EXPECT_EQ(only.FindAscii(1), "N");

    info.versionId.present = true;
    memcpy(info.versionId.version, "\2\2\0\0", 4);
    info.altitudeRef.present = true;
    info.altitudeRef.value = 1;
    // Only the degrees are filled in, yet the stored tag must still have all three fractions, as
    // the count of 3 below checks.
    info.latitude.present = true;
    info.latitude.numerators[0] = 35;
    info.latitude.denominators[0] = 1;
    info.speed.present = true;
    info.speed.numerator = 50;
    info.speed.denominator = 1;
    info.mapDatum.present = true;
    info.mapDatum.text = "WGS-84";
    info.areaInformation.present = true;
    // 8 bytes of character code and 5 of "Tokyo" make 13; the length is given because the data
    // contains zeros.
    info.areaInformation.buffer.Write("ASCII\0\0\0Tokyo", 13, nullptr);
    info.dateStamp.present = true;
    strcpy(info.dateStamp.text, "2024:05:06");
    info.differential.present = true;
    info.differential.value = 1;

    // A fresh IFD is used because the first one already holds tag 1.
    XpTiffTagIFD gps;
    EXPECT_EQ(gps.StoreGPSInfo(info), XP_OK);
    EXPECT_EQ(gps.FindTagOf<XpTiffTagTypeByte>(0)->GetCount(), 4u);
    EXPECT_EQ(gps.FindByte(5), 1);
    EXPECT_EQ(gps.FindTagOf<XpTiffTagTypeRational>(2)->GetCount(), 3u);
    EXPECT_EQ(gps.FindTagOf<XpTiffTagTypeUndefined>(28)->GetCount(), 13u);

    XpGPSInfo back;
    // No bytes are written in between, so this round trip covers the conversion between structure
    // and tags but not the file format.
    gps.LoadGPSInfo(back);
    EXPECT_EQ(back.latitudeRef.value, 'N');
    EXPECT_EQ(back.altitudeRef.value, 1);
    EXPECT_EQ(back.latitude.numerators[0], 35u);
    EXPECT_EQ(back.speed.numerator, 50u);
    EXPECT_EQ(back.mapDatum.text, "WGS-84");
    EXPECT_EQ(back.areaInformation.buffer.GetSize(), 13);
    EXPECT_STREQ(back.dateStamp.text, "2024:05:06");
    EXPECT_EQ(back.differential.value, 1);
    // Fields that were not present produce no tag, and so come back as not present.
    EXPECT_FALSE(back.longitude.present);
    EXPECT_FALSE(back.processingMethod.present);
}

} // namespace xp_gps_info_test
