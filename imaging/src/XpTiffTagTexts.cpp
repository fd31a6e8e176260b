// Display texts of shooting data.

#include "imaging/XpTiffTagTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/XpDateTime.h"
#include "base/XpThread.h"
#include "imaging/XpTiffTagManager.h"

namespace {

// EXIF tags of the shooting data.
constexpr uint16_t kExposureTime = 33434;      // RATIONAL, seconds
constexpr uint16_t kFNumber = 33437;           // RATIONAL
constexpr uint16_t kShutterSpeedValue = 37377; // SRATIONAL, APEX time value
constexpr uint16_t kApertureValue = 37378;     // RATIONAL, APEX aperture value

struct ShutterStep {
    uint32_t numerator;
    uint32_t denominator;
    const char16_t* text;
};

// Indexed from -5: the APEX time value rounded to a whole step.
constexpr int32_t kFirstStep = -5;
constexpr ShutterStep kShutterSteps[] = {
    {30, 1, u"30"},     {15, 1, u"15"},     {8, 1, u"8"},       {4, 1, u"4"},         {2, 1, u"2"},
    {1, 1, u"1"},       {1, 2, u"1/2"},     {1, 4, u"1/4"},     {1, 8, u"1/8"},       {1, 15, u"1/15"},
    {1, 30, u"1/30"},   {1, 60, u"1/60"},   {1, 125, u"1/125"}, {1, 250, u"1/250"},   {1, 500, u"1/500"},
    {1, 1000, u"1/1000"}, {1, 2000, u"1/2000"}, {1, 4000, u"1/4000"},
};
constexpr int32_t kStepCount = int32_t(sizeof kShutterSteps / sizeof kShutterSteps[0]);

const ShutterStep* shutterStep(int64_t index)
{
    if (index < kFirstStep || index >= kFirstStep + kStepCount)
        return nullptr;
    return &kShutterSteps[index - kFirstStep];
}

}  // namespace

XpString xpFormatExposureTime(int32_t numerator, int32_t denominator)
{
    XpFpuRoundingGuard nearest;
    const int64_t a = std::llabs(int64_t(numerator));
    const int64_t b = std::llabs(int64_t(denominator));
    XpString text;
    if (a == 0 || b == 0)
        return text;
    if (a >= b) {
        text.Format(u"%.1f", double(a) / double(b));
    } else if (b / a >= 3) {
        text.Format(u"1/%lld", static_cast<long long>(b / a));
    } else {
        double x = double(b) / double(a);
        if (x == 2.0)
            return XpString(u"1/2");
        if (x < 1.1)
            x = 1.0;
        else if (x > 2.9)
            x = 3.0;
        text.Format(u"1/%.1f", x);
    }
    return text;
}

bool GetShutterStep(int32_t index, uint32_t& numerator, uint32_t& denominator)
{
    const ShutterStep* step = shutterStep(index);
    if (!step)
        return false;
    numerator = step->numerator;
    denominator = step->denominator;
    return true;
}

XpString xpShutterStepText(int32_t index)
{
    const ShutterStep* step = shutterStep(index);
    return step ? XpString(step->text) : XpString();
}

double xpApexToFNumber(double apertureValue) { return std::pow(std::sqrt(2.0), apertureValue); }

XpStringA xpFormatExifDateTime(const XpDateTime& date)
{
    XpStringA text;
    text.Format("%04d:%02d:%02d %02d:%02d:%02d", date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(),
                date.GetMinute(), date.GetSecond());
    return text;
}

XpStringA xpCurrentExifDateTime() { return xpFormatExifDateTime(XpDateTime::Now()); }

int32_t xpBcdToInt(uint8_t high, uint8_t low)
{
    return (high >> 4) * 1000 + (high & 15) * 100 + (low >> 4) * 10 + (low & 15);
}

XpString xpFormatLensAperture(uint8_t value)
{
    XpString text;
    text.Format(u"%01d.%01d", (value >> 4) & 15, value & 15);
    return text;
}

// --- Lookups in the tag structure --------------------------------------------

bool XpTiffTagManager::GetExposureTime(uint32_t& numerator, uint32_t& denominator) const
{
    const XpTiffTagIFD* exif = ExifIfd();
    if (!exif)
        return false;
    if (const auto* time = exif->FindTagOf<XpTiffTagTypeRational>(kExposureTime); time && time->GetCount() >= 1) {
        numerator = (*time)[0].numerator;
        denominator = (*time)[0].denominator;
        return true;
    }
    const auto* speed = exif->FindTagOf<XpTiffTagTypeSRational>(kShutterSpeedValue);
    if (!speed || speed->GetCount() < 1 || (*speed)[0].denominator == 0)
        return false;
    // The APEX time value to the nearest whole step: + 0.5 and the thread's
    // rounding (toward zero).
    const double value = double((*speed)[0].numerator) / double((*speed)[0].denominator) + 0.5;
    const double index = std::nearbyint(value);
    if (!(index >= kFirstStep && index < kFirstStep + kStepCount))
        return false;
    return GetShutterStep(int32_t(index), numerator, denominator);
}

XpString XpTiffTagManager::FormatExposureTime() const
{
    uint32_t numerator = 0, denominator = 0;
    if (!GetExposureTime(numerator, denominator))
        return XpString();
    return xpFormatExposureTime(static_cast<int32_t>(numerator), static_cast<int32_t>(denominator));
}

bool XpTiffTagManager::GetFNumber(double& fNumber) const
{
    // A usable RATIONAL: present, with a count and a non-zero denominator.
    auto rational = [this](uint16_t tag) -> const XpTiffRational* {
        const XpTiffTagDataBase* value = FindTag(tag, true);
        if (!value || value->GetType() != XP_TIFF_TYPE_RATIONAL || value->GetCount() < 1)
            return nullptr;
        const auto& r = (*static_cast<const XpTiffTagData<XpTiffTagTypeRational>*>(value))[0];
        return r.denominator ? &r : nullptr;
    };
    if (const XpTiffRational* f = rational(kFNumber)) {
        fNumber = double(f->numerator) / double(f->denominator);
        return true;
    }
    if (fNumber == -1.0)
        return false;
    if (const XpTiffRational* aperture = rational(kApertureValue)) {
        fNumber = xpApexToFNumber(double(aperture->numerator) / double(aperture->denominator));
        return true;
    }
    return false;
}

XpResult XpTiffTagManager::FormatLensText(XpString& text, const unsigned char* record, int size)
{
    static constexpr unsigned char kNone[8] = {};
    if (size != 8 || !record || std::equal(record, record + 8, kNone))
        return XP_E_TAG_MISSING;

    XpString lens;
    if ((record[0] & 3) == 1)
        lens += u"VK ";
    const int32_t shortest = xpBcdToInt(record[1], record[2]);
    const int32_t longest = xpBcdToInt(record[3], record[4]);
    if (longest != 0) {
        lens.AppendFormat(u"%d-%dmm F", shortest, longest);
        lens += xpFormatLensAperture(record[5]);
        if (record[6] != 0) {
            lens += u"-";
            lens += xpFormatLensAperture(record[6]);
        }
    } else {
        lens.AppendFormat(u"%dmm F", shortest);
        lens += xpFormatLensAperture(record[5]);
    }
    static constexpr const char16_t* kKinds[8] = {nullptr, u" BVK", u" Reflex", u" Macro", u" FishEye"};
    static constexpr const char16_t* kLines[8] = {nullptr, u" WOZ", u" JUX"};
    if (const char16_t* kind = kKinds[(record[7] >> 5) & 7])
        lens += kind;
    if (const char16_t* line = kLines[(record[7] >> 2) & 7])
        lens += line;
    if ((record[7] & 3) == 1)
        lens += u" RUM";
    text = lens;
    return XP_OK;
}
