/*
 * Stores a picture's development settings and its four tone curves in the entries of a TIFF
 * directory, and reads them back from a current or an older form. Two tables pair tags with
 * UserAdjuster fields; the current one serves both directions, the older one reading only.
 * versionSettingsBytes and writeVersionSettings rely on the same layout, the grey point and then
 * the points and range of each curve, so a change in one must be made in the other. The writer
 * checks all its room before it adds the first entry.
 */
#include "engine/formats/VersionSettings.h"

#include <algorithm>
#include <iterator>

#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

constexpr int32_t kTagColorMode = 0x8000;
constexpr int32_t kTagGrayPoint = 0x8021;
// Curve i has its points under 0x9000 + i and its range under 0x9004 + i. Four curves fill both
// runs; the points of a fifth would land on the first range tag.
constexpr int32_t kTagCurvePoints = 0x9000;
constexpr int32_t kTagCurveRange = 0x9004;
constexpr int32_t kTagToneCurveFlag = 0x9008;
constexpr int32_t kCurveCount = 4;
constexpr int32_t kGrayPointBytes = 8;
constexpr int32_t kRangeBytes = 8;

// The single values of the current form, in the order they are written.
struct CurrentTag {
    int32_t tag;
    uint16_t type;
    int32_t UserAdjuster::*field;
};

constexpr CurrentTag kCurrentTags[] = {
    {0x8000, kTiffLong, &UserAdjuster::userSelectColorMode},
    {0x8001, kTiffLong, &UserAdjuster::userEffectMode},
    {0x8002, kTiffLong, &UserAdjuster::userWhiteBalanceMode},
    {0x8013, kTiffShort, &UserAdjuster::userColorTemp},
    {0x8014, kTiffSLong, &UserAdjuster::userTempAdjust},
    {0x8015, kTiffSLong, &UserAdjuster::userColorRendering},
    {0x8016, kTiffSLong, &UserAdjuster::userSaturation},
    {0x8017, kTiffSLong, &UserAdjuster::userContrast},
    {0x8018, kTiffSLong, &UserAdjuster::userExposure},
    {0x8019, kTiffSLong, &UserAdjuster::userHue},
    {0x801A, kTiffSLong, &UserAdjuster::userApComGain},
    {0x801B, kTiffSLong, &UserAdjuster::userOvershoot},
    {0x801C, kTiffSLong, &UserAdjuster::userUndershoot},
    {0x801D, kTiffSLong, &UserAdjuster::userThreshold},
    {0x801E, kTiffShort, &UserAdjuster::userEnableNR},
    // 0x8021, the grey point, goes here.
    {0x8022, kTiffShort, &UserAdjuster::userEnableKLV},
    {0x8023, kTiffSLong, &UserAdjuster::userKLVShadow},
    {0x8024, kTiffSLong, &UserAdjuster::userKLVHilite},
    {0x8026, kTiffShort, &UserAdjuster::userFlagHueTurnBlock},
    {0x8027, kTiffShort, &UserAdjuster::userNRAmout},
    {0x8028, kTiffShort, &UserAdjuster::userNREdge},
    {0x8029, kTiffShort, &UserAdjuster::userNRChroma},
};
// Must equal the number of rows up to 0x801E. A row added before the gap without raising it would
// put the grey point ahead of 0x801E and break the ascending tag order.
constexpr int32_t kGrayPointAfter = 15;  // entries of kCurrentTags before the grey point

int32_t UserAdjuster::* const kGrayPoint[4] = {&UserAdjuster::userGrayPointX0, &UserAdjuster::userGrayPointY0,
                                               &UserAdjuster::userGrayPointX1, &UserAdjuster::userGrayPointY1};

// How the older form stores a value.
enum class Scale { Same, Kelvin, Sixth, Rendering, Thirtieth, Fifth, NoiseAmount };

// Several fields have other tags here than in the current form, such as the colour temperature
// under 0x8003 instead of 0x8013, so the form must be known before a tag is looked up.
struct OlderTag {
    int32_t tag;
    Scale scale;
    int32_t UserAdjuster::*field;
};

constexpr OlderTag kOlderTags[] = {
    {0x8000, Scale::Same, &UserAdjuster::userSelectColorMode},
    {0x8001, Scale::Same, &UserAdjuster::userEffectMode},
    {0x8002, Scale::Same, &UserAdjuster::userWhiteBalanceMode},
    {0x8003, Scale::Kelvin, &UserAdjuster::userColorTemp},
    {0x8004, Scale::Sixth, &UserAdjuster::userTempAdjust},
    {0x8005, Scale::Rendering, &UserAdjuster::userColorRendering},
    {0x8006, Scale::Thirtieth, &UserAdjuster::userSaturation},
    {0x8007, Scale::Thirtieth, &UserAdjuster::userContrast},
    {0x8008, Scale::Fifth, &UserAdjuster::userExposure},
    {0x8009, Scale::Thirtieth, &UserAdjuster::userHue},
    {0x800A, Scale::Thirtieth, &UserAdjuster::userApComGain},
    {0x800B, Scale::Thirtieth, &UserAdjuster::userOvershoot},
    {0x800C, Scale::Thirtieth, &UserAdjuster::userUndershoot},
    {0x800D, Scale::Thirtieth, &UserAdjuster::userThreshold},
    {0x800E, Scale::NoiseAmount, &UserAdjuster::userNRAmout},
};

int32_t toInt32(int64_t v)
{
    // Keeps the Kelvin sum in range: a stored 2147483647 plus 6000 stays 2147483647 instead of
    // wrapping.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t unscaled(Scale scale, int32_t v)
{
    switch (scale) {
    case Scale::Kelvin:
        return toInt32(int64_t{v} + 6000);
    case Scale::Sixth:
        // Division drops the remainder toward zero: 20 gives 3 and -5 gives 0.
        return v / 6;
    case Scale::Rendering:
        return colorRenderingFromTag(v);
    case Scale::Thirtieth:
        return v / 30;
    case Scale::Fifth:
        return v / 5;
    case Scale::NoiseAmount:
        // Maps -3000 to -100 and 57000 to 0, one step for about 600 stored units.
        return truncToInt32((double(v) + 3000.0f) * double(0.0016666667f) - 100.0f);
    default:
        return v;
    }
}

// A single setting of the current form: 16-bit types hold the low 16 bits
// of a signed setting; −1 when absent.
int32_t currentValue(const TiffIfd& ifd, int32_t tag)
{
    const TiffEntry* entry = ifd.find(tag);
    if (!entry)
        return -1;
    const int32_t n = entry->number();
    // The type of the entry decides, not that of the table: a stored 65531 comes back as -5 from a
    // 16-bit entry and as 65531 from a 32-bit one.
    return TiffEntry::typeSize(entry->type) == 2 ? int32_t(int16_t(uint16_t(n))) : n;
}

// Number of points of a curve as written: at most ten.
int32_t writtenPointCount(const ToneCurveRecord* curve)
{
    return curve ? curve->usablePointCount() : 2;
}

} // namespace

void setIdentityToneCurve(ToneCurveRecord* curve)
{
    if (!curve)
        return;
    curve->curveType = ToneCurveRecord::kPointList;
    curve->pointCount = 2;
    for (ToneCurvePoint& p : curve->points)
        p = ToneCurvePoint();
    curve->points[1] = {ToneCurveRecord::kScale, ToneCurveRecord::kScale};
    curve->range[0] = curve->range[1] = 0;
    curve->range[2] = curve->range[3] = ToneCurveRecord::kScale;
}

// Size from the start of the directory to the end of its data. A curve takes four bytes a point
// and eight for its range, so four missing curves need 8 + 4 * (8 + 8) = 72 bytes behind
// kVersionIfdDataOffset.
int32_t versionSettingsBytes(const ToneCurveRecord* const curves[4])
{
    int32_t bytes = kVersionIfdDataOffset + kGrayPointBytes;
    for (int32_t i = 0; i < kCurveCount; ++i)
        bytes += 4 * writtenPointCount(curves ? curves[i] : nullptr) + kRangeBytes;
    return bytes;
}

bool writeVersionSettings(TiffIfd* ifd, const UserAdjuster* settings, const ToneCurveRecord* const curves[4],
                          int32_t toneCurveFlag)
{
    if (!ifd || !settings || !ifd->stream())
        return false;
    TiffStream* stream = ifd->stream();

    // Room first, so that a refusal changes nothing: the entry table must
    // end before the data, and the data must lie inside the stream.
    int32_t added = 0;
    // A tag that is already there is counted as needing no new slot, so settings can be written
    // again into a full table. A directory with none of these tags needs 32.
    auto countNew = [&](int32_t tag) { added += ifd->find(tag) ? 0 : 1; };
    for (const CurrentTag& t : kCurrentTags)
        countNew(t.tag);
    countNew(kTagGrayPoint);
    for (int32_t i = 0; i < kCurveCount; ++i) {
        countNew(kTagCurvePoints + i);
        countNew(kTagCurveRange + i);
    }
    countNew(kTagToneCurveFlag);
    if (ifd->entryCount() + added > kVersionIfdEntryRoom)
        return false;
    const int64_t dataStart = int64_t{ifd->offset()} + kVersionIfdDataOffset;
    const int64_t dataBytes = versionSettingsBytes(curves) - kVersionIfdDataOffset;
    // The last condition keeps the file offsets from passing INT32_MAX, on which the narrowing to
    // fileData depends.
    if (!stream->writable() || !stream->contains(dataStart, dataBytes) ||
        dataStart + stream->base() + dataBytes > INT32_MAX)
        return false;

    bool ok = true;
    auto single = [&](const CurrentTag& t) { ifd->addNumber(t.tag, t.type, settings->*t.field); };
    for (int32_t k = 0; k < kGrayPointAfter; ++k)
        single(kCurrentTags[k]);
    // Offsets in the entries are file offsets: the stream's base added.
    const int32_t fileData = int32_t(dataStart + stream->base());
    TiffEntry* gray = ifd->addEntry(kTagGrayPoint, kTiffShort, 4, fileData);
    // The write stands before the && so that one failure does not keep the later elements from
    // being written.
    for (int32_t k = 0; k < 4; ++k)
        ok = gray->writeElement(settings->*kGrayPoint[k], k, ValuePlace::Offset) && ok;
    for (size_t k = kGrayPointAfter; k < std::size(kCurrentTags); ++k)
        single(kCurrentTags[k]);

    // File offset of the next curve's data. With two points a curve, curve 0 has its points at
    // fileData + 8 and its range at fileData + 16, and curve 1 starts at fileData + 24.
    int32_t d = fileData + kGrayPointBytes;
    for (int32_t i = 0; i < kCurveCount; ++i) {
        ToneCurveRecord identity;
        setIdentityToneCurve(&identity);
        const ToneCurveRecord& curve = curves && curves[i] ? *curves[i] : identity;
        // Comes from the same function as the size checked above, so the two agree. For a missing
        // curve this needs the identity curve to have exactly the two points counted there.
        const int32_t n = writtenPointCount(&curve);
        // The points go behind an offset whatever their number, even the four bytes of a single
        // point, which TIFF would keep in the value field. The reader asks for ValuePlace::Offset
        // to match.
        TiffEntry* points = ifd->addEntry(kTagCurvePoints + i, kTiffShort, 2 * n, d);
        for (int32_t k = 0; k < n; ++k) {
            ok = points->writeElement(curve.points[k].x, 2 * k, ValuePlace::Offset) && ok;
            ok = points->writeElement(curve.points[k].y, 2 * k + 1, ValuePlace::Offset) && ok;
        }
        TiffEntry* range = ifd->addEntry(kTagCurveRange + i, kTiffShort, 4, d + 4 * n);
        for (int32_t k = 0; k < 4; ++k)
            ok = range->writeElement(curve.range[k], k, ValuePlace::Offset) && ok;
        d += 4 * n + kRangeBytes;
    }
    ifd->addNumber(kTagToneCurveFlag, kTiffLong, toneCurveFlag);
    return ok;
}

void readVersionToneCurve(const TiffIfd& ifd, int32_t i, ToneCurveRecord* curve)
{
    if (!curve)
        return;
    *curve = ToneCurveRecord();
    const TiffEntry* points = ifd.find(kTagCurvePoints + i);
    if (!points) {
        setIdentityToneCurve(curve);
    } else {
        // A record holds ten points; a longer list is cut there.
        const int32_t n = std::clamp(points->count / 2, 0, ToneCurveRecord::kMaxPoints);
        curve->curveType = ToneCurveRecord::kPointList;
        curve->pointCount = n;
        for (int32_t k = 0; k < n; ++k) {
            curve->points[k].x = int16_t(points->readElement(2 * k, ValuePlace::Offset));
            curve->points[k].y = int16_t(points->readElement(2 * k + 1, ValuePlace::Offset));
        }
    }
    // Independent of the points tag. Without a range tag the range stays as it was set above: that
    // of the identity curve if the points were missing too, otherwise that of a fresh record.
    if (const TiffEntry* range = ifd.find(kTagCurveRange + i)) {
        for (int32_t k = 0; k < 4; ++k)
            curve->range[k] = int16_t(range->readElement(k, ValuePlace::Offset));
    }
}

int32_t readVersionSettings(const TiffIfd& ifd, VersionSettingsForm form, UserAdjuster* settings,
                            ToneCurveRecord* const curves[4], int32_t* toneCurveFlag)
{
    // Without a colour mode the picture has nothing to be developed with.
    const int32_t mode = ifd.number(kTagColorMode);
    // Tested before any output is touched, so a refused directory leaves the caller's settings,
    // curves and flag as they were.
    if (!ifd.find(kTagColorMode) || mode < 0 || mode >= kColorModeCount)
        return kEngineBadFormat;

    if (settings) {
        if (form == VersionSettingsForm::Current) {
            for (const CurrentTag& t : kCurrentTags)
                settings->*t.field = currentValue(ifd, t.tag);
            if (settings->userSelectColorMode == kColorModeUnknown)
                settings->userSelectColorMode = kColorModeAsShot;
            for (int32_t k = 0; k < 4; ++k)
                settings->*kGrayPoint[k] = int16_t(uint16_t(ifd.readElement(kTagGrayPoint, k)));
        } else {
            // Fields without a row in this table, such as the grey point and the KLV settings,
            // keep what the caller had in them.
            for (const OlderTag& t : kOlderTags)
                settings->*t.field = unscaled(t.scale, ifd.number(t.tag));
        }
    }
    for (int32_t i = 0; i < kCurveCount; ++i)
        readVersionToneCurve(ifd, i, curves ? curves[i] : nullptr);
    if (toneCurveFlag)
        *toneCurveFlag = ifd.number(kTagToneCurveFlag);
    return kEngineOk;
}

// Turns a stored value into a setting from -100 to 100 by way of x, about value / 3000. Cubics
// cover the middle, flat ends reach out to 1.1 on either side, and anything beyond gives 0. So 600
// gives x = 0.2, r of about 0.609 and a result of 60, while 3000 gives 100 and 4000 gives 0.
int32_t colorRenderingFromTag(int32_t value)
{
    const double x = value * double(0.00033333333f);
    double r = 0;
    if (x < -1.1f)
        r = 0;
    else if (x < -0.784625f)
        r = -1;
    else if (x < 0)
        r = x * (x * x * -1.1307f - x * 2.6048f - 0.0677f);
    else if (x < 0.2813608f)
        r = x * (x * (24.431f - 37.395f * x) - 0.3435f);
    else if (x <= 1.1f)
        r = 1;
    return std::clamp(truncToInt32(r * 100.0f), -100, 100);
}

} // namespace vize_moriva
