#pragma once
// BfTagValueFormatter: the display texts of a file's TIFF and EXIF tags, as
// the information palette and the converter's file browser show them:
// rationals as "%.1lf" (f-numbers behind "F", the exposure bias with its sign
// and " EV", the focal length with " mm"), EXIF dates in the user's date and
// time form, the exposure time as a photographer writes it, and values named
// through groups of the string table ("ExifTag/40961" names the colour
// spaces, "TiffTag/274" the orientations, ...).
//
// A missing tag, a missing IFD or a key missing from the string table gives
// an empty text, never a failure. A rational with a zero denominator counts
// as 0 for every tag: it shows "0.0" with the tag's decoration (an aperture
// value of nothing is not turned into the f-number 1.0). Reals are formatted
// under round-to-nearest whatever the thread's rounding mode, so -2/3 EV
// shows as "-0.7 EV".
//
// The formatter reads the tag manager it was given and the string table; it
// keeps no other state and may be used on any thread that may read both.

#include <cstdint>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class BfStringsManager;
class XpTiffTagDataBase;
class XpTiffTagIFD;
class XpTiffTagManager;

class BfTagValueFormatter {
public:
    // Tags with a text of their own.
    static constexpr uint16_t kTagMake = 271;
    static constexpr uint16_t kTagModel = 272;
    static constexpr uint16_t kTagOrientation = 274;
    static constexpr uint16_t kTagDateTime = 306;
    static constexpr uint16_t kTagExposureTime = 33434;
    static constexpr uint16_t kTagFNumber = 33437;
    static constexpr uint16_t kTagExposureProgram = 34850;
    static constexpr uint16_t kTagDateTimeOriginal = 36867;
    static constexpr uint16_t kTagDateTimeDigitized = 36868;
    static constexpr uint16_t kTagShutterSpeedValue = 37377;
    static constexpr uint16_t kTagApertureValue = 37378;
    static constexpr uint16_t kTagExposureBiasValue = 37380;
    static constexpr uint16_t kTagMaxApertureValue = 37381;
    static constexpr uint16_t kTagMeteringMode = 37383;
    static constexpr uint16_t kTagLightSource = 37384;
    static constexpr uint16_t kTagFlash = 37385;
    static constexpr uint16_t kTagFocalLength = 37386;
    static constexpr uint16_t kTagColorSpace = 40961;
    static constexpr uint16_t kTagWhiteBalance = 41987;
    static constexpr uint16_t kTagSceneCaptureType = 41990;
    static constexpr uint16_t kTagContrast = 41992;
    static constexpr uint16_t kTagSaturation = 41993;
    static constexpr uint16_t kTagSharpness = 41994;

    // Looks up IFD 0 and the EXIF IFD of the manager (either may be missing;
    // so may the manager). Texts come from `strings`, by default the
    // application's string table; null gives empty texts.
    explicit BfTagValueFormatter(XpSharedPtr<XpTiffTagManager> tagManager);
    BfTagValueFormatter(XpSharedPtr<XpTiffTagManager> tagManager, const BfStringsManager* strings);

    // The display text of a tag; empty when the tag is missing. Flash has
    // lines of its own (appendTagLines) and gives an empty text here.
    XpString formatTag(uint16_t tag) const;

    // Appends the lines of a tag: three for Flash (used or not, the flash
    // mode, red-eye reduction on or off; none without an EXIF IFD), the
    // formatTag text for any other tag.
    void appendTagLines(uint16_t tag, std::vector<XpString>& lines) const;

    // The text of a tag of `ifd` (direct lookup) named through the string
    // group groupKey + "/<tag>": the group's entry for the value, or its
    // "Other" entry. A tag without such a group shows its element texts,
    // joined with ", ". Empty for a null IFD or a missing tag.
    XpString groupText(const XpTiffTagIFD* ifd, const XpString& groupKey, uint16_t tag) const;

    // The first element of the tag, searched through the whole manager:
    // rationals as their quotient (0 for a zero denominator), integers and
    // reals as they are; 0 for texts, undefined bytes and missing tags.
    long double numericValue(uint16_t tag) const;
    // The same for a value found elsewhere; 0 for null.
    static long double numberOf(const XpTiffTagDataBase* value);

    XpTiffTagIFD* ifd0() const { return m_ifd0; }
    XpTiffTagIFD* exifIfd() const { return m_exifIfd; }
    const XpSharedPtr<XpTiffTagManager>& tagManager() const { return m_tagManager; }

    // A real as "%.1lf", rounded to nearest whatever the thread's mode.
    static XpString oneDecimal(double value);
    // DateTime, DateTimeOriginal and DateTimeDigitized.
    static bool isDateTag(uint16_t tag);

    // The application's string table; null without an application.
    static const BfStringsManager* applicationStrings();

private:
    XpString text(const XpString& keyPath) const;
    XpString generic(const XpTiffTagIFD* ifd, uint16_t tag) const;

    XpSharedPtr<XpTiffTagManager> m_tagManager;
    const BfStringsManager* m_strings;
    XpTiffTagIFD* m_ifd0 = nullptr;
    XpTiffTagIFD* m_exifIfd = nullptr;
};
