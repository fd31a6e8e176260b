/*
 * Turns TIFF and EXIF tag values into display text, and numeric ones into plain numbers. The
 * constructor looks up the first IFD and the EXIF IFD once; formatTag then picks the one to read
 * and the way to format it. generic works from the stored type and adds signs and units, while
 * groupText translates codes through the strings manager. The strings manager is a raw pointer
 * that has to outlive the formatter. Missing tags give empty text, or 0 as a number.
 */
#include "framework/BfTagValueFormatter.h"

#include <cmath>

#include "base/XpDateTime.h"
#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfStringsManager.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"

namespace {

// The key of a tag's group: "<group>/<tag>".
XpString groupKeyOf(const XpString& groupKey, uint16_t tag)
{
    // Tag 274 in group TiffTag gives TiffTag/274.
    XpString key;
    key.Format(u"%s/%d", groupKey, int32_t(tag));
    return key;
}

// An f-number of an APEX aperture value.
bool isApexAperture(uint16_t tag)
{
    return tag == BfTagValueFormatter::kTagApertureValue || tag == BfTagValueFormatter::kTagMaxApertureValue;
}

} // namespace

BfTagValueFormatter::BfTagValueFormatter(XpSharedPtr<XpTiffTagManager> tagManager)
    : BfTagValueFormatter(std::move(tagManager), applicationStrings())
{
}

BfTagValueFormatter::BfTagValueFormatter(XpSharedPtr<XpTiffTagManager> tagManager, const BfStringsManager* strings)
    : m_tagManager(std::move(tagManager)), m_strings(strings)
{
    if (!m_tagManager)
        return;
    m_ifd0 = m_tagManager->IfdAt(0);
    XpTiffTagDataBase* exif = m_tagManager->FindTag(XP_TIFF_TAG_EXIF_IFD, true);
    // The cast is valid only for data that holds a sub-IFD, so that is asked first.
    if (exif && exif->IsSubIfd())
        m_exifIfd = static_cast<XpTiffTagDataIFD*>(exif)->IfdAt(0);
}

XpString BfTagValueFormatter::oneDecimal(double value)
{
    // The calling thread may have another rounding mode, and the printed digit must not depend on
    // it.
    XpFpuRoundingGuard nearest;
    XpString text;
    text.Format(u"%.1lf", value);
    return text;
}

bool BfTagValueFormatter::isDateTag(uint16_t tag)
{
    return tag == kTagDateTime || tag == kTagDateTimeOriginal || tag == kTagDateTimeDigitized;
}

const BfStringsManager* BfTagValueFormatter::applicationStrings()
{
    // There may be no application yet or any more; the null then makes text() return empty
    // strings.
    BfApplication* application = bfApplication();
    return application ? application->getStringsManager() : nullptr;
}

XpString BfTagValueFormatter::text(const XpString& keyPath) const
{
    return m_strings ? m_strings->getString(keyPath) : XpString();
}

XpString BfTagValueFormatter::groupText(const XpTiffTagIFD* ifd, const XpString& groupKey, uint16_t tag) const
{
    const XpTiffTagDataBase* value = ifd ? ifd->FindTag(tag, false) : nullptr;
    if (!value)
        return XpString();
    XpString result = value->GetElementText(0);
    const XpString key = groupKeyOf(groupKey, tag);
    // An Other entry marks the tag as one whose values have texts. It also serves as
    // getGroupString's fallback for a code without its own text.
    if (m_strings && m_strings->contains(key + u"/Other"))
        return m_strings->getGroupString(key, result);
    const int16_t type = value->GetType();
    // For these two types the first element's text is taken as the whole value; other types are
    // listed, as in "8, 8, 8".
    if (type == XP_TIFF_TYPE_ASCII || type == XP_TIFF_TYPE_UNDEFINED)
        return result;
    for (uint32_t i = 1; i < value->GetCount(); ++i) {
        result += u", ";
        result += value->GetElementText(i);
    }
    return result;
}

XpString BfTagValueFormatter::generic(const XpTiffTagIFD* ifd, uint16_t tag) const
{
    if (!ifd)
        return XpString();
    const XpTiffTagDataBase* value = ifd->FindTag(tag, false);
    // The aperture value can stand in for a missing f-number. The tag changes with it, so that the
    // conversion from APEX below applies.
    if (!value && tag == kTagFNumber) {
        tag = kTagApertureValue;
        value = ifd->FindTag(tag, false);
    }
    if (!value || value->GetCount() == 0)
        return XpString();

    // The value is divided, raised and printed rounded to nearest: a
    // thread that rounds toward zero would show 83/20 mm as 4.1 mm.
    XpFpuRoundingGuard nearest;
    XpString result;
    // The stored type decides which XpTiffTagData instance the value may be cast to, so each cast
    // stays within its own case.
    switch (value->GetType()) {
    case XP_TIFF_TYPE_RATIONAL: {
        const XpTiffRational r = (*static_cast<const XpTiffTagData<XpTiffTagTypeRational>*>(value))[0];
        // A zero denominator shows as 0.0. An APEX aperture of 5/1 becomes the square root of 2 to
        // the 5th, 5.66, and ends as F5.7; an f-number of 28/10 is not raised and ends as F2.8.
        double v = r.denominator == 0 ? 0.0 : double(r.numerator) / double(r.denominator);
        // An aperture of nothing stays 0.0 rather than becoming F1.0.
        if (isApexAperture(tag) && r.denominator != 0)
            v = std::pow(std::sqrt(2.0), v);
        result = oneDecimal(v);
        break;
    }
    case XP_TIFF_TYPE_SRATIONAL: {
        const XpTiffSRational r = (*static_cast<const XpTiffTagData<XpTiffTagTypeSRational>*>(value))[0];
        result = oneDecimal(r.denominator == 0 ? 0.0 : double(r.numerator) / double(r.denominator));
        break;
    }
    default:
        result = value->GetElementText(0);
        if (isDateTag(tag)) {
            XpDateTime date;
            // Text that does not parse as a date is shown as it is stored.
            if (date.Parse(result))
                result = date.Format(0, 1, false);
        }
        break;
    }

    // An empty value gets no prefix or unit, and result[0] below needs at least one character.
    if (result.IsEmpty())
        return result;
    switch (tag) {
    case kTagFNumber:
    case kTagApertureValue:
    case kTagMaxApertureValue:
        result = u"F" + result;
        break;
    case kTagExposureBiasValue:
        // A negative number brings its own sign; 0.3 becomes "+0.3 EV" and zero "+0.0 EV".
        if (result[0] != u'-')
            result = u"+" + result;
        result += u" EV";
        break;
    case kTagFocalLength:
        result += u" mm";
        break;
    default:
        break;
    }
    return result;
}

XpString BfTagValueFormatter::formatTag(uint16_t tag) const
{
    // Make, model, date and orientation are read from the first IFD; the other tags that go
    // through generic or groupText come from the EXIF IFD.
    switch (tag) {
    case kTagMake:
    case kTagModel:
    case kTagDateTime:
        return generic(m_ifd0, tag);
    case kTagOrientation:
        return groupText(m_ifd0, u"TiffTag", tag);
    case kTagExposureProgram:
    case kTagMeteringMode:
    case kTagLightSource:
    case kTagColorSpace:
    case kTagWhiteBalance:
    case kTagSceneCaptureType:
    case kTagContrast:
    case kTagSaturation:
    case kTagSharpness:
        return groupText(m_exifIfd, u"ExifTag", tag);
    case kTagExposureTime:
    case kTagShutterSpeedValue: {
        if (!m_tagManager)
            return XpString();
        // Both exposure tags give the same text, which the tag manager works out. The unit follows
        // only if there is a time.
        XpString result = m_tagManager->FormatExposureTime();
        if (!result.IsEmpty())
            result += u" " + text(u"InformationPanel/Second");
        return result;
    }
    case kTagFlash:
        // Flash takes several lines, so it has no single text; appendTagLines writes them.
        return XpString();
    default:
        return generic(m_exifIfd, tag);
    }
}

void BfTagValueFormatter::appendTagLines(uint16_t tag, std::vector<XpString>& lines) const
{
    if (tag != kTagFlash) {
        lines.push_back(formatTag(tag));
        return;
    }
    // Without an EXIF IFD flash adds no lines, while another tag adds one even when its text is
    // empty.
    if (!m_exifIfd)
        return;
    // One value carries three facts. For 0x59, bit 0 is set, so Used; bits 3 and 4 give 3, the key
    // of the mode text; bit 6 is set, so On.
    const uint16_t flash = m_exifIfd->FindShort(kTagFlash);
    lines.push_back(text((flash & 1) ? u"InformationPanel/Flash/Used" : u"InformationPanel/Flash/NotUsed"));
    XpString mode;
    mode.Format(u"%d", int32_t((flash >> 3) & 3));
    lines.push_back(m_strings ? m_strings->getGroupString(u"InformationPanel/Flash", mode) : XpString());
    lines.push_back(text((flash & 0x40) ? u"InformationPanel/Flash/On" : u"InformationPanel/Flash/Off"));
}

long double BfTagValueFormatter::numericValue(uint16_t tag) const
{
    return numberOf(m_tagManager ? m_tagManager->FindTag(tag, true) : nullptr);
}

long double BfTagValueFormatter::numberOf(const XpTiffTagDataBase* value)
{
    // Only the first element counts. Missing, empty and non-numeric values all give 0, so a caller
    // cannot tell them from a stored zero.
    if (!value || value->GetCount() == 0)
        return 0;
    XpFpuRoundingGuard nearest;
    switch (value->GetType()) {
    case XP_TIFF_TYPE_RATIONAL: {
        const XpTiffRational r = (*static_cast<const XpTiffTagData<XpTiffTagTypeRational>*>(value))[0];
        // Widened before the division, as 1/125 in integers would be 0.
        return r.denominator == 0 ? 0.0L : static_cast<long double>(r.numerator) / r.denominator;
    }
    case XP_TIFF_TYPE_SRATIONAL: {
        const XpTiffSRational r = (*static_cast<const XpTiffTagData<XpTiffTagTypeSRational>*>(value))[0];
        return r.denominator == 0 ? 0.0L : static_cast<long double>(r.numerator) / r.denominator;
    }
    case XP_TIFF_TYPE_BYTE:
        return (*static_cast<const XpTiffTagData<XpTiffTagTypeByte>*>(value))[0];
    case XP_TIFF_TYPE_SHORT:
        return (*static_cast<const XpTiffTagData<XpTiffTagTypeShort>*>(value))[0];
    case XP_TIFF_TYPE_LONG:
        return (*static_cast<const XpTiffTagData<XpTiffTagTypeLong>*>(value))[0];
    case XP_TIFF_TYPE_SLONG:
        return (*static_cast<const XpTiffTagData<XpTiffTagTypeSLong>*>(value))[0];
    case XP_TIFF_TYPE_FLOAT:
        return (*static_cast<const XpTiffTagData<XpTiffTagTypeFloat>*>(value))[0];
    case XP_TIFF_TYPE_DOUBLE:
        return (*static_cast<const XpTiffTagData<XpTiffTagTypeDouble>*>(value))[0];
    default:
        return 0;
    }
}
