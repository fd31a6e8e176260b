#pragma once
// The finer file-type code from a file's extension and first bytes, and the
// capture date of a file: the EXIF date of still images, and for the camera
// movie formats the recording date each container keeps in its own place
// (DV frame packs in AVI files, the AVI date chunk, private packets of
// MPEG-2 program and transport streams).
//
// Every operation opens the file for reading and closes it before it
// returns; nothing is kept between calls. Files come from anywhere: every
// size and offset read from a file is checked against the bytes actually
// read before it is used, positions are computed in 64 bits, and every walk
// through a file moves strictly forward, so a damaged file ends the search
// without a result. Detection never reports an error: what cannot be read
// is XP_FILE_TYPE_UNKNOWN, and a date that cannot be found is false.

#include <cstdint>

#include "base/XpDateTime.h"
#include "base/XpResult.h"
#include "base/XpString.h"
#include "imaging/XpFileType.h"

// EXIF tags the dates are read from.
inline constexpr uint16_t XP_TAG_DATE_TIME = 306;
inline constexpr uint16_t XP_TAG_DATE_TIME_ORIGINAL = 36867;

// The code by extension and content:
//  - an existing folder: XP_FILE_TYPE_FOLDER;
//  - ".jpg": XP_FILE_TYPE_JPEG_BURST when the file's maker note marks a burst
//    series, else XP_FILE_TYPE_JPEG; ".jpeg", ".jpe": XP_FILE_TYPE_JPEG
//    without opening the file;
//  - ".mpg", ".mpeg": by the pack header (MPEG-1 or MPEG-2 program stream);
//  - ".m2t", ".mts", ".m2ts": by the registration of the program map
//    (188- or 192-byte packets);
//  - ".avi": by the video stream's handler (DV, or the maker's motion JPEG);
//  - every other known extension its fixed code (".m2p" an MPEG-2 program
//    stream, ".modd" XP_FILE_TYPE_MODD); anything else XP_FILE_TYPE_UNKNOWN.
XpFileType xpGetFileTypeByContent(const XpString& path);

// True and the date when the file's capture date was found: the EXIF
// DateTimeOriginal of still images, the first DV frame's recording date of
// DV AVI files, the date chunk of the maker's motion-JPEG AVI files, the
// private data packet of MPEG-2 program streams and of "TSHV" transport
// streams. False (date untouched) otherwise.
bool xpGetCaptureDate(const XpString& path, XpDateTime* date);

// The date to show for a file; always true. The file's modification time,
// except for still images whose EXIF DateTime lies exactly one second from
// it (file systems that keep times in two-second steps): then that date.
bool xpGetFileDate(const XpString& path, XpDateTime* date);

// The stamps of the file at the path (each output may be null). 0x8102 for
// the empty path; 0x8105 when it cannot be examined.
XpResult xpGetFileTimes(const XpString& path, XpDateTime* created, XpDateTime* modified, XpDateTime* accessed);

// The date of an ASCII date tag ("YYYY:MM:DD hh:mm:ss") of a still image of
// the given type code, found in IFD0 or below it. False when the type has no
// tags (GIF), the file's tags cannot be read, the tag is missing or empty, or
// its text is not a valid date.
bool xpReadTagDate(const XpString& path, uint32_t code, uint16_t tag, XpDateTime* date);
