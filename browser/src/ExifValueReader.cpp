/*
 * Reads TIFF and Exif tag values from a tag manager and turns them into plain numbers or display
 * text. Numeric reads search the whole tag tree and then the maker note, while text reads choose a
 * path by tag: version, date, exposure time, enumerated value, or the general formatter.
 * Enumerated values go through a temporary formatter bound to the string table that holds their
 * names. The free functions at the end build unit text from bare values, and the seconds unit is
 * shared with the tag path.
 */
#include "browser/ExifValueReader.h"

#include <utility>

#include "base/XpDateTime.h"
#include "base/XpThread.h"
#include "browser/XfApplication.h"
#include "framework/BfStringsManager.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTagTexts.h"

namespace browser {

namespace {

// The string group that names the values of an enumerated tag; null for
// other tags.
const char16_t* groupOf(uint16_t tag)
{
    // A tag missing from this list is formatted by getText through m_formatter, which has no
    // string table to name its value.
    switch (tag) {
    case BfTagValueFormatter::kTagOrientation:
        return u"TiffTag";
    case BfTagValueFormatter::kTagExposureProgram:
    case BfTagValueFormatter::kTagMeteringMode:
    case BfTagValueFormatter::kTagLightSource:
    case BfTagValueFormatter::kTagColorSpace:
    case BfTagValueFormatter::kTagWhiteBalance:
    case BfTagValueFormatter::kTagSceneCaptureType:
    case BfTagValueFormatter::kTagContrast:
    case BfTagValueFormatter::kTagSaturation:
    case BfTagValueFormatter::kTagSharpness:
        return u"ExifTag";
    default:
        return nullptr;
    }
}

} // namespace

ExifValueReader::ExifValueReader(XpSharedPtr<XpTiffTagManager> tagManager)
    : m_formatter(std::move(tagManager), nullptr)
{
}

// The first table that contains the key wins, so the order of getStringsManagers matters. If none
// has it, the application's own manager is returned; without an application the result is null.
XpSharedPtr<BfStringsManager> ExifValueReader::stringsFor(const XpString& groupKey)
{
    const XfApplication* application = getXfApplication();
    if (!application)
        return XpSharedPtr<BfStringsManager>();
    for (const XpSharedPtr<BfStringsManager>& table : application->getStringsManagers())
        if (table->contains(groupKey))
            return table;
    return application->getStringsManager();
}

// The main tree takes precedence over the maker note, and the maker note's own directory over its
// sub-directory.
const XpTiffTagDataBase* ExifValueReader::findTag(uint16_t tag) const
{
    const XpTiffTagManager* tags = tagManager().get();
    if (!tags)
        return nullptr;
    if (const XpTiffTagDataBase* value = tags->FindTag(tag, true))
        return value;
    // A recursive lookup does not enter the maker note.
    for (const XpTiffTagIFD* ifd : {tags->MakerNoteIfd(), tags->MakerNoteSubIfd()})
        if (const XpTiffTagDataBase* value = ifd ? ifd->FindTag(tag, false) : nullptr)
            return value;
    return nullptr;
}

// A missing or empty tag gives 0.0, so callers cannot tell it from a stored zero.
double ExifValueReader::getDouble(uint16_t tag) const
{
    const XpTiffTagDataBase* value = findTag(tag);
    if (!value || value->GetCount() == 0)
        return 0.0;
    const int16_t type = value->GetType();
    if (tag == kTagExifVersion && (type == XP_TIFF_TYPE_ASCII || type == XP_TIFF_TYPE_UNDEFINED)) {
        // The leading decimal digits; "0221" is 221.
        const XpString text = value->GetElementText(0);
        double number = 0.0;
        // Stops at the first character that is not a digit; text with no leading digit gives 0.
        for (int32_t i = 0; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            number = number * 10.0 + (text[i] - u'0');
        return number;
    }
    // Rounded to nearest also where the value becomes a double: printed
    // with one decimal, 83/20 must stay above 4.15.
    const XpFpuRoundingGuard nearest;
    return static_cast<double>(BfTagValueFormatter::numberOf(value));
}

// Drops one leading zero from the major part and one trailing zero from the minor part: "0221"
// becomes "2.21", "0230" becomes "2.3" and "0300" becomes "3.0". Any length other than four gives
// empty text, which also keeps the indexing below in range.
XpString ExifValueReader::versionText(const XpString& text)
{
    if (text.GetLength() != 4)
        return XpString();
    XpString major = text.Left(2);
    XpString minor = text.Right(2);
    if (major[0] == u'0')
        major = major.Right(1);
    if (minor[1] == u'0')
        minor = minor.Left(1);
    return major + u"." + minor;
}

XpString ExifValueReader::getText(uint16_t tag) const
{
    // The version and date lookups below are not recursive, so the right directory must be picked
    // here.
    const XpTiffTagIFD* ifd = tag == BfTagValueFormatter::kTagDateTime ? m_formatter.ifd0() : m_formatter.exifIfd();
    if (tag == kTagExifVersion) {
        const XpTiffTagDataBase* value = ifd ? ifd->FindTag(tag, false) : nullptr;
        return value ? versionText(value->GetElementText(0)) : XpString();
    }
    if (BfTagValueFormatter::isDateTag(tag)) {
        const XpTiffTagDataBase* value = ifd ? ifd->FindTag(tag, false) : nullptr;
        if (!value)
            return XpString();
        const XpString text = value->GetElementText(0);
        XpDateTime date;
        // With seconds; a text that is no date shows as it is.
        return date.Parse(text) && date.IsValid() ? date.Format(0, 2, false) : text;
    }
    // Both tags show the same text, since the manager works out the exposure time without being
    // told which was asked for.
    if (tag == BfTagValueFormatter::kTagExposureTime || tag == BfTagValueFormatter::kTagShutterSpeedValue)
        return tagManager() ? formatSeconds(tagManager()->FormatExposureTime()) : XpString();
    if (const char16_t* group = groupOf(tag)) {
        XpString key;
        key.Format(u"%s/%d", group, int32_t(tag));
        // Held in a local because the formatter receives only a raw pointer, which must stay valid
        // until formatTag returns.
        const XpSharedPtr<BfStringsManager> strings = stringsFor(key);
        return BfTagValueFormatter(tagManager(), strings.get()).formatTag(tag);
    }
    return m_formatter.formatTag(tag);
}

// Empty text stays empty, so a missing value never shows as a lone unit.
XpString formatSeconds(const XpString& text)
{
    if (text.IsEmpty())
        return text;
    return text + u" " + getBrowserString(u"InformationPanel/Second");
}

XpString formatExposureTime(int32_t numerator, int32_t denominator)
{
    return formatSeconds(xpFormatExposureTime(numerator, denominator));
}

// The unit is fixed text here, unlike the seconds unit, which comes from the browser strings.
XpString formatFocalLength(double millimetres)
{
    return BfTagValueFormatter::oneDecimal(millimetres) + u" mm";
}

XpString formatFNumber(double value)
{
    return u"F" + BfTagValueFormatter::oneDecimal(value);
}

} // namespace browser
