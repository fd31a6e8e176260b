#pragma once
// Changing single tag values inside an existing file, in place: a rating, an
// orientation, a date, the colour space, the current settings version, the
// location of a preview. The operations walk the file's IFDs directly
// through an open stream (opened for update where they write), find the one
// entry whose tag, type and count match, and overwrite its value, whose size
// never changes, so nothing else in the file moves.
//
// `base` is the stream position of the TIFF header: 0 for TIFF and RAW files,
// the header inside the APP1 segment for JPEG files. Offsets found in the
// file count from it; the byte order comes from the header.
//
// Results: 0 done (or nothing to do, where an operation says so); 0x8601 a
// required entry is missing; 0x8602 no valid TIFF header at the base, an IFD
// within 2 bytes of the end of the stream, a value to overwrite that runs
// past the end of the stream (nothing is written then: the file never
// grows), or more than 1000 entries (GPS removal); 0x8401 out of memory;
// otherwise the code of the stream's read or write. An operation changes nothing before it has found every entry on its
// path, except that the two-IFD operations have written IFD0 when IFD1
// fails.

#include <cstdint>
#include <vector>

#include "base/XpResult.h"

class XpAbstractFile;
class XpDateTime;

// Where an entry was found: its index in the IFD, its count of values and
// its value position (base + the value field taken as an offset;
// meaningless for values that sit inside the entry, whose field lies at
// IFD + 12 × index + 10).
struct XpInPlaceEntry {
    int32_t index = -1;
    uint32_t count = 0;
    uint64_t valuePosition = 0;
};

// The first entry of the IFD at `ifdPosition` with the tag, the type (or the
// alternative type when that is not 0) and a count from minCount to
// maxCount. Unless skipBoundsCheck, its value position must lie inside the
// stream. False when there is none or the IFD cannot be read.
bool xpFindEntryInPlace(XpAbstractFile& stream, uint64_t ifdPosition, bool bigEndian, uint64_t base, uint16_t tag,
                        uint16_t type, uint16_t alternativeType, uint32_t minCount, uint32_t maxCount,
                        bool skipBoundsCheck, XpInPlaceEntry* entry);
// The entry count of the IFD at the position.
XpResult xpReadEntryCount(XpAbstractFile& stream, uint64_t ifdPosition, bool bigEndian, uint16_t* count);

// Turns the Orientation (274) of one IFD. On entry *ifdPosition is the IFD's
// position, on return that of the next IFD or 0.
XpResult xpRotateOrientationInIfd(XpAbstractFile& stream, uint64_t base, bool bigEndian, uint64_t* ifdPosition,
                                  int32_t quarterTurns, bool absolute);
// Writes the 20 bytes of `text` (19 characters and a NUL) over the DateTime
// (306) of one IFD; *ifdPosition as for the rotation.
XpResult xpWriteDateTimeInIfd(XpAbstractFile& stream, uint64_t base, bool bigEndian, uint64_t* ifdPosition,
                              const char* text);

// Orientation of IFD0 and IFD1: turned by quarter turns counter-clockwise
// from the current one, or with `absolute` set to the rotation quarterTurns
// (EXIF values 1, 8, 3, 6 for 0 to 3 turns; a mirrored value turns through
// 2, 5, 4, 7, staying mirrored).
// The IFDs that IFD0's SubIFDs name and that hold an orientation get IFD0's
// new value, so that every IFD of the file tells the same turn.
XpResult xpWriteOrientationInPlace(XpAbstractFile& stream, uint64_t base, int32_t quarterTurns, bool absolute);
// DateTime of IFD0 and IFD1; with setFileTime the file's modification time
// becomes the date as well (a stream that cannot set it keeps its own).
XpResult xpWriteDateTimeInPlace(XpAbstractFile& stream, uint64_t base, const XpDateTime& date, bool setFileTime);
// An EXIF date (36867 original, 36868 digitised). 0 without change when the
// EXIF IFD or the tag is missing.
XpResult xpWriteExifDateInPlace(XpAbstractFile& stream, uint64_t base, uint16_t tag, const XpDateTime& date);
XpResult xpSetDateTimeOriginal(XpAbstractFile& stream, uint64_t base, const XpDateTime& date);
XpResult xpSetDateTimeDigitized(XpAbstractFile& stream, uint64_t base, const XpDateTime& date);
// EXIF ColorSpace: 1 sRGB, 0xFFFF uncalibrated, and with it the
// interoperability index where the file has one ("R98" for sRGB, "R03" for
// uncalibrated, which this system writes for Adobe RGB). 0 without change
// when missing.
XpResult xpWriteColorSpaceInPlace(XpAbstractFile& stream, uint64_t base, uint16_t value);
// The rating, maker-note tag 0x2002, read into or written from *value in
// the file's byte order. A maker note whose header has a positive header
// type is left alone: 0 and *value untouched.
XpResult xpReadWriteMakerNoteRating(XpAbstractFile& stream, uint64_t base, bool write, uint32_t* value);
// The current settings version of a RAW file: IFD0 → 50740 (four bytes, the
// offset of the private data IFD) → 29249 → 0xD000; read or written as the
// rating.
XpResult xpReadWriteCurrentVersion(XpAbstractFile& stream, uint64_t base, bool write, uint32_t* value);
// Points maker-note tag 0x2001 at a preview: its count becomes `length`, its
// value `offset`. 0 without change when the maker note (with its header) or
// the tag is missing.
XpResult xpSetMakerNotePreview(XpAbstractFile& stream, uint64_t base, uint32_t offset, uint32_t length);
// Writes offset and length into IFD0's LONG tags 513 and 514 (whichever of
// them exist). The first failed write's code, else 0.
XpResult xpSetPreviewLocation(XpAbstractFile& stream, uint64_t base, uint32_t offset, uint32_t length);
// Removes every GPS pointer (34853) from IFD0, rewriting IFD0 in place.
XpResult xpRemoveGpsPointer(XpAbstractFile& stream, uint64_t base);

// A byte range [begin, end) of a file.
struct XpByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// Every byte range the TIFF structure at the base refers to: the IFDs of the
// main chain and of their SubIFD, EXIF, GPS and interoperability IFDs, every
// value stored outside its entry (the maker note among them), the image
// data that StripOffsets/StripByteCounts, TileOffsets/TileByteCounts and
// JPEGInterchangeFormat/Length name, and the private data from the offset in
// IFD0's tag 50740 to the end of the stream. Ranges may overlap and are not
// sorted. Walks at most 64 IFDs, each once. 0, or 0x8602 without a valid
// header. beyondEnd, when given, tells whether anything referred to (an
// IFD, a value, image data, the private data) starts or ends past the end
// of the stream: a file cut short.
XpResult xpCollectReferencedRanges(XpAbstractFile& stream, uint64_t base, std::vector<XpByteRange>& ranges,
                                   bool* beyondEnd = nullptr);
// No range of the list overlaps [begin, end).
bool xpIsByteRangeFree(const std::vector<XpByteRange>& ranges, uint64_t begin, uint64_t end);
