// The GPS IFD as a typed record, and the photograph's position from it.

#include "imaging/XpGPSInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/XpGeometry.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"

void XpGPSUndef::Reset()
{
    XpGPSElement::Reset();
    // Loading writes from position 0, so without this a shorter value would leave the tail of the
    // previous one behind it.
    buffer.SetLength(0);
}

// Marks the whole record as absent. The table names the same 31 elements as LoadGPSInfo and
// StoreGPSInfo, so a new element has to be added in all three places.
void XpGPSInfo::Reset()
{
    XpGPSElement* elements[] = {
        &versionId,    &latitudeRef,      &latitude,      &longitudeRef,     &longitude,        &altitudeRef,
        &altitude,     &timeStamp,        &satellites,    &status,           &measureMode,      &dop,
        &speedRef,     &speed,            &trackRef,      &track,            &imgDirectionRef,  &imgDirection,
        &mapDatum,     &destLatitudeRef,  &destLatitude,  &destLongitudeRef, &destLongitude,    &destBearingRef,
        &destBearing,  &destDistanceRef,  &destDistance,  &processingMethod, &areaInformation,  &dateStamp,
        &differential,
    };
    for (XpGPSElement* element : elements)
        element->Reset();
}

// --- Loading -----------------------------------------------------------------

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSVer& element) const
{
    // A missing tag or a sub-IFD returns without touching the element. The loaders rely on
    // LoadGPSInfo having reset it, which is what makes it count as absent.
    const XpTiffTagDataBase* value = FindTag(tag);
    if (!value || value->IsSubIfd())
        return;
    // Bytes beyond the value read as 0.
    const uint64_t bytes = value->GetByteSize() < 4 ? value->GetByteSize() : 4;
    // The type is not checked, only the size: a value with the two bytes 2 and 3 gives 2, 3, 0, 0,
    // and a longer one is cut after four.
    memset(element.version, 0, sizeof element.version);
    memcpy(element.version, value->GetData(), bytes);
    element.present = true;
}

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSRef& element) const
{
    const XpTiffTagDataBase* value = FindTag(tag);
    if (!value)
        return;
    // Tag 5 is the one reference kept as a number instead of a letter. A SHORT or an empty value
    // here still gives a present element with value 0.
    if (tag == 5) {
        // GPSAltitudeRef is present whatever its type; only a BYTE gives
        // its value.
        element.value = value->GetType() == XP_TIFF_TYPE_BYTE && value->GetCount() >= 1
                            ? static_cast<const uint8_t*>(value->GetData())[0]
                            : 0;
        element.present = true;
        return;
    }
    if (value->GetCount() < 1 || value->IsSubIfd())
        return;
    // Only the first character counts, so "N" and "North" both give 'N'. The cast to int8_t makes
    // bytes from 128 up negative, so they match none of the letters asked for later.
    element.value = static_cast<int8_t>(static_cast<const uint8_t*>(value->GetData())[0]);
    element.present = true;
}

namespace {

// The first `count` rationals of a GPS value. Some phones store them as
// SRATIONAL: those read like RATIONAL ones when no part is negative (the
// sign of a position comes from its reference tag); a negative part, like
// any other type or too few values, leaves the field absent.
bool gpsRationals(const XpTiffTagIFD& ifd, uint16_t tag, uint32_t count, XpTiffRational* out)
{
    if (const auto* value = ifd.FindTagOf<XpTiffTagTypeRational>(tag)) {
        if (value->GetCount() < count)
            return false;
        // Values beyond the count asked for are ignored.
        std::copy_n(value->Elements(), count, out);
        return true;
    }
    const auto* value = ifd.FindTagOf<XpTiffTagTypeSRational>(tag);
    if (!value || value->GetCount() < count)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const XpTiffSRational& r = (*value)[i];
        // Must come before the casts below, which would turn -1 into 4294967295. By then out may
        // hold some of the parts already, so callers use it only after a true result.
        if (r.numerator < 0 || r.denominator < 0)
            return false;
        out[i] = XpTiffRational{uint32_t(r.numerator), uint32_t(r.denominator)};
    }
    return true;
}

}  // namespace

// A denominator of 0 is kept as it is and the element still counts as present; whoever divides has
// to deal with it.
void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSRational& element) const
{
    XpTiffRational value;
    if (!gpsRationals(*this, tag, 1, &value))
        return;
    element.numerator = value.numerator;
    element.denominator = value.denominator;
    element.present = true;
}

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSRational3& element) const
{
    XpTiffRational values[3];
    // All or nothing: with only two rationals in the tag, the element stays untouched and absent,
    // not partly filled.
    if (!gpsRationals(*this, tag, 3, values))
        return;
    for (int i = 0; i < 3; ++i) {
        element.numerators[i] = values[i].numerator;
        element.denominators[i] = values[i].denominator;
    }
    element.present = true;
}

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSAnyString& element) const
{
    // Presence depends on the tag alone, whatever its type; the text is what FindAscii makes of
    // it.
    if (!HasTag(tag))
        return;
    element.text = FindAscii(tag);
    element.present = true;
}

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSUndef& element) const
{
    const XpTiffTagDataBase* value = FindTag(tag);
    if (!value || value->IsSubIfd())
        return;
    element.buffer.Seek(0, XP_SEEK_BEGIN);
    // An empty value is present with an empty buffer. If the write fails, present is not set, so
    // bytes that did arrive in the buffer do not count.
    if (value->GetByteSize() > 0 && element.buffer.Write(value->GetData(), value->GetByteSize(), nullptr) != XP_OK)
        return;
    element.present = true;
}

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSDateStamp& element) const
{
    if (!HasTag(tag))
        return;
    const XpStringA text = FindAscii(tag);
    // Ten characters hold the form YYYY:MM:DD; anything after them, such as a time, is dropped. A
    // shorter text is followed by zeros from the memset.
    const int32_t length = text.GetLength() < 10 ? text.GetLength() : 10;
    memset(element.text, 0, sizeof element.text);
    memcpy(element.text, text.GetString(), size_t(length));
    element.present = true;
}

void XpTiffTagIFD::LoadGPSElement(uint16_t tag, XpGPSShort& element) const
{
    const XpTiffTagDataBase* value = FindTag(tag);
    if (!value || value->GetCount() < 1 || value->IsSubIfd())
        return;
    // Wider elements give their first two bytes as they lie in memory, copied with memcpy so that
    // the data need not be aligned. A one-byte element gives that byte.
    if (value->GetElementSize() >= 2) {
        uint16_t v;
        memcpy(&v, value->GetData(), 2);
        element.value = v;
    } else {
        element.value = static_cast<const uint8_t*>(value->GetData())[0];
    }
    element.present = true;
}

void XpTiffTagIFD::LoadGPSInfo(XpGPSInfo& info) const
{
    // Needed before the loaders, as they leave an element alone when its tag is missing; values
    // from an earlier use of info would otherwise show through.
    info.Reset();
    // The type of each member picks the overload, and with it the checks made on the tag. The
    // loads do not depend on each other, so one unusable tag leaves only its own element absent.
    LoadGPSElement(XP_GPS_VERSION_ID, info.versionId);
    LoadGPSElement(XP_GPS_LATITUDE_REF, info.latitudeRef);
    LoadGPSElement(XP_GPS_LATITUDE, info.latitude);
    LoadGPSElement(XP_GPS_LONGITUDE_REF, info.longitudeRef);
    LoadGPSElement(XP_GPS_LONGITUDE, info.longitude);
    LoadGPSElement(XP_GPS_ALTITUDE_REF, info.altitudeRef);
    LoadGPSElement(XP_GPS_ALTITUDE, info.altitude);
    LoadGPSElement(XP_GPS_TIME_STAMP, info.timeStamp);
    LoadGPSElement(XP_GPS_SATELLITES, info.satellites);
    LoadGPSElement(XP_GPS_STATUS, info.status);
    LoadGPSElement(XP_GPS_MEASURE_MODE, info.measureMode);
    LoadGPSElement(XP_GPS_DOP, info.dop);
    LoadGPSElement(XP_GPS_SPEED_REF, info.speedRef);
    LoadGPSElement(XP_GPS_SPEED, info.speed);
    LoadGPSElement(XP_GPS_TRACK_REF, info.trackRef);
    LoadGPSElement(XP_GPS_TRACK, info.track);
    LoadGPSElement(XP_GPS_IMG_DIRECTION_REF, info.imgDirectionRef);
    LoadGPSElement(XP_GPS_IMG_DIRECTION, info.imgDirection);
    LoadGPSElement(XP_GPS_MAP_DATUM, info.mapDatum);
    LoadGPSElement(XP_GPS_DEST_LATITUDE_REF, info.destLatitudeRef);
    LoadGPSElement(XP_GPS_DEST_LATITUDE, info.destLatitude);
    LoadGPSElement(XP_GPS_DEST_LONGITUDE_REF, info.destLongitudeRef);
    LoadGPSElement(XP_GPS_DEST_LONGITUDE, info.destLongitude);
    LoadGPSElement(XP_GPS_DEST_BEARING_REF, info.destBearingRef);
    LoadGPSElement(XP_GPS_DEST_BEARING, info.destBearing);
    LoadGPSElement(XP_GPS_DEST_DISTANCE_REF, info.destDistanceRef);
    LoadGPSElement(XP_GPS_DEST_DISTANCE, info.destDistance);
    LoadGPSElement(XP_GPS_PROCESSING_METHOD, info.processingMethod);
    LoadGPSElement(XP_GPS_AREA_INFORMATION, info.areaInformation);
    LoadGPSElement(XP_GPS_DATE_STAMP, info.dateStamp);
    LoadGPSElement(XP_GPS_DIFFERENTIAL, info.differential);
}

// --- Storing -----------------------------------------------------------------

namespace {

// Hands a new value to the IFD; 0x8401 when it could not be built or kept.
template <class T>
XpResult setValue(XpTiffTagIFD& ifd, XpTiffTagData<T>* value)
{
    // Takes the null of newValue as well, so the callers need no error path of their own.
    // Otherwise the value is handed to SetTag, whose negative answer is reported as the same
    // error.
    if (!value)
        return XP_E_OUT_OF_MEMORY;
    return ifd.SetTag(value) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

// Either the object itself or the storage for its elements can fail to be allocated. Both end as
// null here, so a value that is not null has room for count elements.
template <class T>
XpTiffTagData<T>* newValue(uint16_t tag, uint32_t count)
{
    auto* value = new (std::nothrow) XpTiffTagData<T>(tag, count);
    if (value && !value->IsAllocated()) {
        delete value;
        return nullptr;
    }
    return value;
}

}  // namespace

// All the store overloads share this pattern: result is passed along the chain, and once it is not
// XP_OK the calls after it do nothing, so the first error survives. An absent element is skipped,
// which leaves a tag already in the IFD as it is.
void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSVer& element)
{
    if (result != XP_OK || !element.present)
        return;
    auto* value = newValue<XpTiffTagTypeByte>(tag, 4);
    if (value)
        memcpy(value->Elements(), element.version, 4);
    result = setValue(*this, value);
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSRef& element)
{
    if (result != XP_OK || !element.present)
        return;
    // The counterpart of the tag 5 case in loading: this reference goes out as a BYTE, the others
    // as text.
    if (tag == XP_GPS_ALTITUDE_REF) {
        result = SetByte(tag, static_cast<uint8_t>(element.value)) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
        return;
    }
    // The character and its NUL.
    const char text[2] = {static_cast<char>(element.value), 0};
    // The length is given so that the NUL is counted too: 'N' is stored as the two bytes 78 and 0.
    result = SetAscii(tag, text, 2) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSRational& element)
{
    if (result != XP_OK || !element.present)
        return;
    // The two parts are written unreduced, with a denominator of 0 passed on as well.
    result = SetRational(tag, element.numerator, element.denominator) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSRational3& element)
{
    if (result != XP_OK || !element.present)
        return;
    // The record does not keep the source type, so a triple that was read from an SRATIONAL tag is
    // written as RATIONAL. That loses nothing, as loading accepted only parts that are not
    // negative.
    auto* value = newValue<XpTiffTagTypeRational>(tag, 3);
    if (value) {
        for (uint32_t i = 0; i < 3; ++i)
            (*value)[i] = XpTiffRational{element.numerators[i], element.denominators[i]};
    }
    result = setValue(*this, value);
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSAnyString& element)
{
    if (result != XP_OK || !element.present)
        return;
    result = SetAscii(tag, element.text.GetString()) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSUndef& element)
{
    if (result != XP_OK || !element.present)
        return;
    const int64_t size = element.buffer.GetSize();
    // The length is passed on as 32 bits, and a larger size would be cut by the cast. This error
    // differs from the memory error of the other cases but stops the remaining stores just the
    // same.
    if (size < 0 || uint64_t(size) > UINT32_MAX) {
        result = XP_E_INVALID_ARG;
        return;
    }
    result = SetUndefined(tag, element.buffer.GetBuffer(), uint32_t(size)) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSDateStamp& element)
{
    if (result != XP_OK || !element.present)
        return;
    // The text is copied so that its last byte can be forced to 0 without changing the const
    // element; SetAscii gets no length here and needs the terminator.
    char text[sizeof element.text];
    memcpy(text, element.text, sizeof text);
    text[sizeof text - 1] = 0;
    result = SetAscii(tag, text) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

void XpTiffTagIFD::StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSShort& element)
{
    if (result != XP_OK || !element.present)
        return;
    // Written as a SHORT even when the value was loaded from a one-byte element.
    result = SetShort(tag, element.value) < 0 ? XP_E_OUT_OF_MEMORY : XP_OK;
}

// Answers the first error of the chain. Tags set before it stay in the IFD, so a failed call can
// leave the record partly stored. Since absent elements are skipped, storing an empty record
// succeeds and changes nothing.
XpResult XpTiffTagIFD::StoreGPSInfo(const XpGPSInfo& info)
{
    XpResult result = XP_OK;
    StoreGPSElement(result, XP_GPS_VERSION_ID, info.versionId);
    StoreGPSElement(result, XP_GPS_ALTITUDE_REF, info.altitudeRef);

    StoreGPSElement(result, XP_GPS_LATITUDE_REF, info.latitudeRef);
    StoreGPSElement(result, XP_GPS_LONGITUDE_REF, info.longitudeRef);
    StoreGPSElement(result, XP_GPS_STATUS, info.status);
    StoreGPSElement(result, XP_GPS_MEASURE_MODE, info.measureMode);
    StoreGPSElement(result, XP_GPS_SPEED_REF, info.speedRef);
    StoreGPSElement(result, XP_GPS_TRACK_REF, info.trackRef);
    StoreGPSElement(result, XP_GPS_IMG_DIRECTION_REF, info.imgDirectionRef);
    StoreGPSElement(result, XP_GPS_DEST_LATITUDE_REF, info.destLatitudeRef);
    StoreGPSElement(result, XP_GPS_DEST_LONGITUDE_REF, info.destLongitudeRef);
    StoreGPSElement(result, XP_GPS_DEST_BEARING_REF, info.destBearingRef);
    StoreGPSElement(result, XP_GPS_DEST_DISTANCE_REF, info.destDistanceRef);

    StoreGPSElement(result, XP_GPS_ALTITUDE, info.altitude);
    StoreGPSElement(result, XP_GPS_SPEED, info.speed);
    StoreGPSElement(result, XP_GPS_TRACK, info.track);
    StoreGPSElement(result, XP_GPS_DOP, info.dop);
    StoreGPSElement(result, XP_GPS_IMG_DIRECTION, info.imgDirection);
    StoreGPSElement(result, XP_GPS_DEST_BEARING, info.destBearing);
    StoreGPSElement(result, XP_GPS_DEST_DISTANCE, info.destDistance);

    StoreGPSElement(result, XP_GPS_LATITUDE, info.latitude);
    StoreGPSElement(result, XP_GPS_LONGITUDE, info.longitude);
    StoreGPSElement(result, XP_GPS_TIME_STAMP, info.timeStamp);
    StoreGPSElement(result, XP_GPS_DEST_LATITUDE, info.destLatitude);
    StoreGPSElement(result, XP_GPS_DEST_LONGITUDE, info.destLongitude);

    StoreGPSElement(result, XP_GPS_SATELLITES, info.satellites);
    StoreGPSElement(result, XP_GPS_MAP_DATUM, info.mapDatum);
    StoreGPSElement(result, XP_GPS_PROCESSING_METHOD, info.processingMethod);
    StoreGPSElement(result, XP_GPS_AREA_INFORMATION, info.areaInformation);
    StoreGPSElement(result, XP_GPS_DATE_STAMP, info.dateStamp);
    StoreGPSElement(result, XP_GPS_DIFFERENTIAL, info.differential);
    return result;
}

// --- Position ----------------------------------------------------------------

bool xpGPSDegrees(const XpGPSRational3& triple, double& degrees)
{
    // Divisors for degrees, minutes and seconds: 35/1, 30/1, 36/1 gives 35 + 0.5 + 0.01 = 35.51.
    static constexpr double kUnit[3] = {1.0, 60.0, 3600.0};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t numerator = triple.numerators[i];
        const uint32_t denominator = triple.denominators[i];
        // 0/0 stands for a part that was not given and adds nothing, so 35/1, 30/1, 0/0 is 35.5.
        // Any other numerator over 0 rejects the whole triple, and degrees keeps its old value.
        if (denominator == 0) {
            if (numerator != 0)
                return false;
            continue;
        }
        // The parts are not range-checked: 75 minutes simply add 1.25 degrees. Fractions may sit
        // in any part, such as 3030/100 minutes for 30.3.
        sum += double(numerator) / double(denominator) / kUnit[i];
    }
    degrees = sum;
    return true;
}

namespace {

// One coordinate: its reference must be one of the two letters given, the
// second one making it negative.
void coordinate(const XpGPSRef& ref, const XpGPSRational3& triple, char positive, char negative, double& value)
{
    // Nothing is reported on failure: value just keeps what it held, so the caller has to
    // recognise a coordinate that was not set.
    if (!ref.present || !triple.present || (ref.value != positive && ref.value != negative))
        return;
    double degrees;
    // The triple itself has no sign, so the letter alone gives it: 33/1, 51/1, 36/1 with 'S'
    // becomes -33.86.
    if (xpGPSDegrees(triple, degrees))
        value = ref.value == negative ? -degrees : degrees;
}

}  // namespace

// False when there is no GPS IFD or the two coordinates do not make a valid position.
bool XpTiffTagManager::GetGeoPosition(XpGeoPosition& position) const
{
    const XpTiffTagIFD* gps = GpsIfd();
    if (!gps)
        return false;
    XpGPSInfo info;
    gps->LoadGPSInfo(info);
    XpGeoPosition found;
    coordinate(info.latitudeRef, info.latitude, 'N', 'S', found.latitude);
    coordinate(info.longitudeRef, info.longitude, 'E', 'W', found.longitude);
    // The one check on both coordinates, as coordinate answers nothing. The caller's position is
    // written only after it, so it is unchanged on a false result.
    if (!found.IsValid())
        return false;
    position = found;
    return true;
}
