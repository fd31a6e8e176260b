#pragma once
// ExifValueReader: the shooting values of one file as numbers and as the
// texts the browser shows, and the formatters that make the same texts from
// the numbers a contents record keeps.
//
// The texts are those of the framework's BfTagValueFormatter, with the
// browser's own touches: dates show their seconds, the EXIF version shows as
// a version number ("0221" is 2.21), exposure times carry the word for
// seconds, and every word comes from the browser's string tables.
//
// A missing tag or IFD and a zero denominator never fail: numbers are 0 and
// texts empty. Reals are formatted under round-to-nearest, whatever the
// calling thread's rounding mode. Any thread may use a reader; it only reads
// its tag manager and the string tables.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfTagValueFormatter.h"

class BfStringsManager;
class XpTiffTagDataBase;
class XpTiffTagManager;

namespace browser {

class ExifValueReader {
public:
    static constexpr uint16_t kTagExifVersion = 0x9000;

    explicit ExifValueReader(XpSharedPtr<XpTiffTagManager> tagManager);

    // The tag searched through the whole manager, then in the maker note
    // (which holds the maker's values 0xB021 to 0xB029); null when missing.
    const XpTiffTagDataBase* findTag(uint16_t tag) const;

    // The first value of the tag (see findTag):
    // rationals as their quotient (0 for a zero denominator), integers and
    // reals as they are; texts give 0, except the EXIF version, whose text
    // is read as a decimal number ("0220" is 220). 0 for a missing tag.
    double getDouble(uint16_t tag) const;

    // The display text of the tag; empty when it is missing.
    XpString getText(uint16_t tag) const;

    const XpSharedPtr<XpTiffTagManager>& tagManager() const { return m_formatter.tagManager(); }

    // "0220" -> "2.2", "0221" -> "2.21", "0300" -> "3.0"; empty unless the
    // text has exactly four characters.
    static XpString versionText(const XpString& text);

private:
    // The browser's table that holds the group, else its main table.
    static XpSharedPtr<BfStringsManager> stringsFor(const XpString& groupKey);

    BfTagValueFormatter m_formatter;
};

// The text, a blank and the word for seconds; an empty text stays empty.
XpString formatSeconds(const XpString& text);
// The exposure time as a photographer writes it ("1/250", "2.5"), with the
// word for seconds; empty when either number is 0.
XpString formatExposureTime(int32_t numerator, int32_t denominator);
// "50.0 mm".
XpString formatFocalLength(double millimetres);
// "F2.8".
XpString formatFNumber(double value);

} // namespace browser
