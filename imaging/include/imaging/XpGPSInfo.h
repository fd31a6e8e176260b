#pragma once
// The GPS IFD of an EXIF file as a typed record: one element per GPS tag (0
// to 30 of the EXIF 2.2 GPS attribute table), each remembering whether its
// tag was present. Loaded from and stored to a GPS IFD through
// XpTiffTagIFD::LoadGPSInfo and StoreGPSInfo; the position in degrees comes
// from XpTiffTagManager::GetGeoPosition.

#include <cstdint>

#include "base/XpMemoryFile.h"
#include "base/XpString.h"

// GPS tag numbers.
inline constexpr uint16_t XP_GPS_VERSION_ID = 0;
inline constexpr uint16_t XP_GPS_LATITUDE_REF = 1;
inline constexpr uint16_t XP_GPS_LATITUDE = 2;
inline constexpr uint16_t XP_GPS_LONGITUDE_REF = 3;
inline constexpr uint16_t XP_GPS_LONGITUDE = 4;
inline constexpr uint16_t XP_GPS_ALTITUDE_REF = 5;
inline constexpr uint16_t XP_GPS_ALTITUDE = 6;
inline constexpr uint16_t XP_GPS_TIME_STAMP = 7;
inline constexpr uint16_t XP_GPS_SATELLITES = 8;
inline constexpr uint16_t XP_GPS_STATUS = 9;
inline constexpr uint16_t XP_GPS_MEASURE_MODE = 10;
inline constexpr uint16_t XP_GPS_DOP = 11;
inline constexpr uint16_t XP_GPS_SPEED_REF = 12;
inline constexpr uint16_t XP_GPS_SPEED = 13;
inline constexpr uint16_t XP_GPS_TRACK_REF = 14;
inline constexpr uint16_t XP_GPS_TRACK = 15;
inline constexpr uint16_t XP_GPS_IMG_DIRECTION_REF = 16;
inline constexpr uint16_t XP_GPS_IMG_DIRECTION = 17;
inline constexpr uint16_t XP_GPS_MAP_DATUM = 18;
inline constexpr uint16_t XP_GPS_DEST_LATITUDE_REF = 19;
inline constexpr uint16_t XP_GPS_DEST_LATITUDE = 20;
inline constexpr uint16_t XP_GPS_DEST_LONGITUDE_REF = 21;
inline constexpr uint16_t XP_GPS_DEST_LONGITUDE = 22;
inline constexpr uint16_t XP_GPS_DEST_BEARING_REF = 23;
inline constexpr uint16_t XP_GPS_DEST_BEARING = 24;
inline constexpr uint16_t XP_GPS_DEST_DISTANCE_REF = 25;
inline constexpr uint16_t XP_GPS_DEST_DISTANCE = 26;
inline constexpr uint16_t XP_GPS_PROCESSING_METHOD = 27;
inline constexpr uint16_t XP_GPS_AREA_INFORMATION = 28;
inline constexpr uint16_t XP_GPS_DATE_STAMP = 29;
inline constexpr uint16_t XP_GPS_DIFFERENTIAL = 30;

// One GPS field: its value (in the subclasses) and whether it is present.
class XpGPSElement {
public:
    XpGPSElement() = default;
    virtual ~XpGPSElement() = default;

    // Not present any more.
    virtual void Reset() { present = false; }

    bool present = false;
};

// GPSVersionID: four bytes, such as 2, 2, 0, 0.
class XpGPSVer : public XpGPSElement {
public:
    uint8_t version[4] = {0, 0, 0, 0};
};

// A reference field: one character ('N', 'S', 'E', 'W', 'K', ...); for
// GPSAltitudeRef the byte 0 (above sea level) or 1 (below).
class XpGPSRef : public XpGPSElement {
public:
    int16_t value = 0;
};

class XpGPSRational : public XpGPSElement {
public:
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

// Degrees, minutes and seconds (or hours, minutes and seconds).
class XpGPSRational3 : public XpGPSElement {
public:
    uint32_t numerators[3] = {0, 0, 0};
    uint32_t denominators[3] = {0, 0, 0};
};

class XpGPSAnyString : public XpGPSElement {
public:
    XpStringA text;
};

// Bytes of an UNDEFINED field (character code prefix and text).
class XpGPSUndef : public XpGPSElement {
public:
    // Also empties the buffer.
    void Reset() override;

    XpMemoryFile buffer;
};

// "YYYY:MM:DD": up to 10 characters and a NUL.
class XpGPSDateStamp : public XpGPSElement {
public:
    char text[11] = {};
};

class XpGPSShort : public XpGPSElement {
public:
    uint16_t value = 0;
};

// Every GPS field, in tag order; none present in a new record.
class XpGPSInfo {
public:
    XpGPSInfo() = default;
    XpGPSInfo(const XpGPSInfo&) = delete;
    XpGPSInfo& operator=(const XpGPSInfo&) = delete;

    // Every field not present.
    void Reset();

    XpGPSVer versionId;              // 0
    XpGPSRef latitudeRef;            // 1
    XpGPSRational3 latitude;         // 2
    XpGPSRef longitudeRef;           // 3
    XpGPSRational3 longitude;        // 4
    XpGPSRef altitudeRef;            // 5
    XpGPSRational altitude;          // 6
    XpGPSRational3 timeStamp;        // 7
    XpGPSAnyString satellites;       // 8
    XpGPSRef status;                 // 9
    XpGPSRef measureMode;            // 10
    XpGPSRational dop;               // 11
    XpGPSRef speedRef;               // 12
    XpGPSRational speed;             // 13
    XpGPSRef trackRef;               // 14
    XpGPSRational track;             // 15
    XpGPSRef imgDirectionRef;        // 16
    XpGPSRational imgDirection;      // 17
    XpGPSAnyString mapDatum;         // 18
    XpGPSRef destLatitudeRef;        // 19
    XpGPSRational3 destLatitude;     // 20
    XpGPSRef destLongitudeRef;       // 21
    XpGPSRational3 destLongitude;    // 22
    XpGPSRef destBearingRef;         // 23
    XpGPSRational destBearing;       // 24
    XpGPSRef destDistanceRef;        // 25
    XpGPSRational destDistance;      // 26
    XpGPSUndef processingMethod;     // 27
    XpGPSUndef areaInformation;      // 28
    XpGPSDateStamp dateStamp;        // 29
    XpGPSShort differential;         // 30
};

// Degrees of a degrees-minutes-seconds triple: the sum of the three
// fractions, of which minutes count 1/60 and seconds 1/3600. A part whose
// denominator is 0 counts as nothing when its numerator is 0 too; any other
// zero denominator makes the triple unusable (false, degrees unchanged).
bool xpGPSDegrees(const XpGPSRational3& triple, double& degrees);
