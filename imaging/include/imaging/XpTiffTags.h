#pragma once
// TIFF field types and the tag numbers the tag model itself knows about.

#include <cstdint>

// Field types of TIFF 6.0 (1 to 12) and of the TIFF extensions (13).
inline constexpr int16_t XP_TIFF_TYPE_BYTE = 1;
inline constexpr int16_t XP_TIFF_TYPE_ASCII = 2;
inline constexpr int16_t XP_TIFF_TYPE_SHORT = 3;
inline constexpr int16_t XP_TIFF_TYPE_LONG = 4;
inline constexpr int16_t XP_TIFF_TYPE_RATIONAL = 5;
inline constexpr int16_t XP_TIFF_TYPE_SBYTE = 6;
inline constexpr int16_t XP_TIFF_TYPE_UNDEFINED = 7;
inline constexpr int16_t XP_TIFF_TYPE_SSHORT = 8;
inline constexpr int16_t XP_TIFF_TYPE_SLONG = 9;
inline constexpr int16_t XP_TIFF_TYPE_SRATIONAL = 10;
inline constexpr int16_t XP_TIFF_TYPE_FLOAT = 11;
inline constexpr int16_t XP_TIFF_TYPE_DOUBLE = 12;
inline constexpr int16_t XP_TIFF_TYPE_IFD = 13;
// In-memory mark of a tag whose values point to nested IFDs: LONG with bit 15
// set. Files only ever see GetType() & XP_TIFF_TYPE_MASK.
inline constexpr int16_t XP_TIFF_TYPE_SUB_IFD = static_cast<int16_t>(0x8004);
inline constexpr int16_t XP_TIFF_TYPE_MASK = 0x7FFF;

// Tags of IFD0 and the image IFDs.
inline constexpr uint16_t XP_TIFF_TAG_IMAGE_WIDTH = 256;
inline constexpr uint16_t XP_TIFF_TAG_IMAGE_LENGTH = 257;
inline constexpr uint16_t XP_TIFF_TAG_COMPRESSION = 259;
inline constexpr uint16_t XP_TIFF_TAG_STRIP_OFFSETS = 273;
inline constexpr uint16_t XP_TIFF_TAG_ORIENTATION = 274;
inline constexpr uint16_t XP_TIFF_TAG_STRIP_BYTE_COUNTS = 279;
inline constexpr uint16_t XP_TIFF_TAG_DATE_TIME = 306;
inline constexpr uint16_t XP_TIFF_TAG_SUB_IFDS = 330;
inline constexpr uint16_t XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT = 513;
inline constexpr uint16_t XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH = 514;
inline constexpr uint16_t XP_TIFF_TAG_EXIF_IFD = 34665;
inline constexpr uint16_t XP_TIFF_TAG_GPS_IFD = 34853;
inline constexpr uint16_t XP_TIFF_TAG_PRIVATE_DATA = 50740;  // DNGPrivateData

// Tags of the EXIF IFD.
inline constexpr uint16_t XP_TIFF_TAG_DATE_TIME_ORIGINAL = 36867;
inline constexpr uint16_t XP_TIFF_TAG_DATE_TIME_DIGITIZED = 36868;
inline constexpr uint16_t XP_TIFF_TAG_MAKER_NOTE = 37500;
inline constexpr uint16_t XP_TIFF_TAG_COLOR_SPACE = 40961;
inline constexpr uint16_t XP_TIFF_TAG_INTEROPERABILITY_IFD = 40965;
inline constexpr uint16_t XP_TIFF_TAG_IMAGE_UNIQUE_ID = 42016;

// Tags of the interoperability IFD.
inline constexpr uint16_t XP_TIFF_TAG_INTEROPERABILITY_INDEX = 1;

// The maker's own tags.
inline constexpr uint16_t XP_TIFF_TAG_RAW_FILE_TYPE = 0x7000;       // RAW data IFD
inline constexpr uint16_t XP_TIFF_TAG_PRIVATE_FURTHER_IFD = 29248;  // 0x7240, private data IFD
inline constexpr uint16_t XP_TIFF_TAG_PRIVATE_IFD = 29249;          // 0x7241, private data IFD
inline constexpr uint16_t XP_TIFF_TAG_CURRENT_VERSION = 0xD000;     // private IFD
inline constexpr uint16_t XP_TIFF_TAG_VERSION_IFDS = 0xD001;        // private IFD
inline constexpr uint16_t XP_TIFF_TAG_MAKER_BURST_GRID = 0x1000;    // maker note
inline constexpr uint16_t XP_TIFF_TAG_MAKER_2000 = 0x2000;          // maker note
inline constexpr uint16_t XP_TIFF_TAG_MAKER_PREVIEW = 0x2001;       // maker note
inline constexpr uint16_t XP_TIFF_TAG_MAKER_RATING = 0x2002;        // maker note
inline constexpr uint16_t XP_TIFF_TAG_MAKER_SUB_IFD = 0xB028;       // maker note
inline constexpr uint16_t XP_TIFF_TAG_MAKER_B029 = 0xB029;          // maker note

// The 12 bytes in front of the maker's maker-note IFD: "VIZE QRX ", a zero
// byte, the header type, a zero byte.
inline constexpr char XP_TIFF_MAKER_NOTE_SIGNATURE[] = "VIZE QRX ";
inline constexpr uint32_t XP_TIFF_MAKER_NOTE_HEADER_SIZE = 12;

// Bytes per element of a field type (1 to 13); 0 for any other type.
inline constexpr uint32_t xpTiffElementSize(int32_t type)
{
    switch (type) {
    case XP_TIFF_TYPE_BYTE:
    case XP_TIFF_TYPE_ASCII:
    case XP_TIFF_TYPE_SBYTE:
    case XP_TIFF_TYPE_UNDEFINED:
        return 1;
    case XP_TIFF_TYPE_SHORT:
    case XP_TIFF_TYPE_SSHORT:
        return 2;
    case XP_TIFF_TYPE_LONG:
    case XP_TIFF_TYPE_SLONG:
    case XP_TIFF_TYPE_FLOAT:
    case XP_TIFF_TYPE_IFD:
        return 4;
    case XP_TIFF_TYPE_RATIONAL:
    case XP_TIFF_TYPE_SRATIONAL:
    case XP_TIFF_TYPE_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Whether a LONG or IFD entry with this tag number holds offsets of nested
// IFDs when read from a file.
inline constexpr bool xpIsSubIfdTag(uint16_t tag)
{
    switch (tag) {
    case XP_TIFF_TAG_SUB_IFDS:
    case XP_TIFF_TAG_PRIVATE_FURTHER_IFD:
    case XP_TIFF_TAG_PRIVATE_IFD:
    case XP_TIFF_TAG_EXIF_IFD:
    case XP_TIFF_TAG_GPS_IFD:
    case XP_TIFF_TAG_MAKER_NOTE:
    case XP_TIFF_TAG_INTEROPERABILITY_IFD:
    case XP_TIFF_TAG_MAKER_SUB_IFD:
    case XP_TIFF_TAG_PRIVATE_DATA:
    case XP_TIFF_TAG_VERSION_IFDS:
        return true;
    default:
        return false;
    }
}
