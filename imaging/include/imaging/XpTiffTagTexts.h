#pragma once
// Texts of a photograph's shooting data as the information displays show
// them: the exposure time as a photographer writes it, the standard shutter
// steps, the f-number of an APEX aperture value and EXIF date texts. The lens
// text and the tag lookups are members of XpTiffTagManager.

#include <cstdint>

#include "base/XpString.h"

class XpDateTime;

// "1/125", "1/2.5", "2.5", "30.0"; empty when either number is 0. Signs
// are ignored.
XpString xpFormatExposureTime(int32_t numerator, int32_t denominator);

// The shutter step of an APEX time-value index, -5 (30 s) to 12 (1/4000 s);
// false (outputs unchanged) for any other index.
bool GetShutterStep(int32_t index, uint32_t& numerator, uint32_t& denominator);
// "30" ... "1", "1/2" ... "1/4000"; empty outside -5 to 12.
XpString xpShutterStepText(int32_t index);

// The f-number of an APEX aperture value: √2 raised to it.
double xpApexToFNumber(double apertureValue);

// "YYYY:MM:DD HH:MM:SS", the 19 characters that with their NUL fill an EXIF
// date field; each part reads -1 for an invalid date.
XpStringA xpFormatExifDateTime(const XpDateTime& date);
XpStringA xpCurrentExifDateTime();

// The helpers of the lens text: four BCD digits from two bytes, and an
// aperture byte (digit before and after the point, one per nibble) as "3.5".
int32_t xpBcdToInt(uint8_t high, uint8_t low);
XpString xpFormatLensAperture(uint8_t value);
