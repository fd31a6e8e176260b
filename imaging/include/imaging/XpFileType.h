#pragma once
// File-type codes: the 32-bit code every browsed file is given, and the
// quick code a file's extension gives.
//
// The top four bits of a code give its class: 1 still image, 2 movie, 8
// folder entry; XP_FILE_TYPE_UNKNOWN (0x01000000) means not recognised. Some
// codes come from the extension alone (the ...00 codes of JPEG, MPEG and
// AVI), finer ones from the content (XpContentDetect.h); a few are listed
// for the browser's names and filters but produced by no detection.
//
// Extensions are compared without regard to case, with their full stop, as
// XpFileOperation::GetExtension returns them.

#include <cstdint>
#include <vector>

#include "base/XpString.h"

enum XpFileType : uint32_t {
    XP_FILE_TYPE_UNKNOWN = 0x01000000,

    // Folder entries
    XP_FILE_TYPE_FOLDER = 0x80000001,
    XP_FILE_TYPE_MODD = 0x80000002,              // ".modd" movie-management file (by content)

    // Still images
    XP_FILE_TYPE_JPEG_NAME = 0x10000100,         // ".jpg", ".jpeg", ".jpe" by extension
    XP_FILE_TYPE_JPEG = 0x10000101,
    XP_FILE_TYPE_JPEG_BURST = 0x10000102,        // a burst series in one JPEG
    XP_FILE_TYPE_JPEG_DUAL = 0x10000103,         // dual capture (listed only)
    XP_FILE_TYPE_JPEG_VOICE = 0x10000104,        // with voice (listed only)
    XP_FILE_TYPE_THM = 0x10000105,               // ".thm" thumbnail
    XP_FILE_TYPE_TIFF = 0x10000201,
    XP_FILE_TYPE_GIF = 0x10000301,
    XP_FILE_TYPE_QMT = 0x10010401,               // the maker's RAW formats
    XP_FILE_TYPE_QM2 = 0x10010402,
    XP_FILE_TYPE_VZK = 0x10030401,
    XP_FILE_TYPE_OTHER_RAW = 0x10020401,         // ".vzr", another maker's RAW format

    // Movies
    XP_FILE_TYPE_MPEG_NAME = 0x20001100,         // ".mpg", ".mpeg" by extension
    XP_FILE_TYPE_MPEG1_PS = 0x20011101,
    XP_FILE_TYPE_MPEG2_NAME = 0x20021100,        // ".m2p", ".m2t", ".mts", ".m2ts" by extension
    XP_FILE_TYPE_MPEG2_PS = 0x20021101,
    XP_FILE_TYPE_MPEG2_TS_TSHV = 0x20021102,     // transport stream registered as "TSHV"
    XP_FILE_TYPE_MMV = 0x20021103,
    XP_FILE_TYPE_MPEG2_TS_HDMV = 0x20021104,     // transport stream registered as "HDMV"
    XP_FILE_TYPE_MP4 = 0x20031100,
    XP_FILE_TYPE_MOVIE_20031101 = 0x20031101,    // further movie kinds (listed only)
    XP_FILE_TYPE_MOVIE_20031102 = 0x20031102,
    XP_FILE_TYPE_MOVIE_20001201 = 0x20001201,
    XP_FILE_TYPE_MOVIE_20000301 = 0x20000301,
    XP_FILE_TYPE_AVI_NAME = 0x20001200,          // ".avi" by extension
    XP_FILE_TYPE_AVI_DV = 0x20001202,
    XP_FILE_TYPE_AVI_MJPEG = 0x20001203,         // motion JPEG from the maker's cameras
    XP_FILE_TYPE_WMV = 0x20001301,
};

// Classes of a code (its top four bits).
inline constexpr uint32_t XP_FILE_CLASS_STILL = 1;
inline constexpr uint32_t XP_FILE_CLASS_MOVIE = 2;
inline constexpr uint32_t XP_FILE_CLASS_FOLDER = 8;

inline constexpr uint32_t xpFileTypeClass(uint32_t code) { return code >> 28; }
inline constexpr bool xpIsStillImageType(uint32_t code) { return xpFileTypeClass(code) == XP_FILE_CLASS_STILL; }
inline constexpr bool xpIsMovieType(uint32_t code) { return xpFileTypeClass(code) == XP_FILE_CLASS_MOVIE; }

// The home of the type operations, which are free functions holding no state.
class XpFormatChecker {
public:
    virtual ~XpFormatChecker();
};

// True for the extensions ".jpg", ".jpeg", ".jpe" and ".thm".
bool xpIsJpegName(const XpString& path);

// The code by extension alone: XP_FILE_TYPE_FOLDER for an existing folder,
// else the code of the extension, XP_FILE_TYPE_UNKNOWN for any other.
XpFileType xpGetFileType(const XpString& path);

// Clears the list and fills it with the still-image codes the image readers
// handle: JPEG, burst, dual capture, voice, TIFF, QMT, QM2, VZK, in this
// order (no GIF, no other maker's RAW, no movies).
void xpGetStillTypes(std::vector<XpFileType>& list);
