#pragma once
// The tag structure of one image file: the main IFD chain (IFD0, IFD1, ...)
// with everything nested below it, and the byte order it was read in or will
// be written in. Image readers load one per file and hand it on as
// XpSharedPtr<XpTiffTagManager>.
//
// Loading faces files from anywhere: every offset and count is checked
// against the stream before it is used, every IFD offset is read at most once
// per load, nesting is limited to XP_TIFF_MAX_NESTING levels below the chain,
// and the bytes read for entries and values are limited by the stream's size.

#include <cstdint>
#include <memory>

#include "base/XpResult.h"
#include "base/XpString.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"

class XpAbstractFile;
struct XpGeoPosition;

// Read modes of XpTiffTagManager::Load.
//  0: the maker note becomes a nested IFD only when it starts with the
//     maker-note header (JPEG and TIFF files);
//  1: the maker note stays a plain value (the first RAW format);
//  2: the maker note is always a nested IFD, and DNGPrivateData stored as
//     BYTE × 4 points to one (the second and third RAW formats).
inline constexpr int XP_TIFF_READ_MAKER_NOTE_IF_HEADER = 0;
inline constexpr int XP_TIFF_READ_MAKER_NOTE_AS_VALUE = 1;
inline constexpr int XP_TIFF_READ_MAKER_NOTE_ALWAYS = 2;

// Nested IFDs deeper than this below a chain IFD are not read.
inline constexpr uint32_t XP_TIFF_MAX_NESTING = 16;
// IFDs read by one load at most, chain and nested ones together.
inline constexpr uint32_t XP_TIFF_MAX_IFDS = 4096;

class XpTiffTagManager {
public:
    XpTiffTagManager() = default;
    virtual ~XpTiffTagManager();

    XpTiffTagManager(const XpTiffTagManager&) = delete;
    XpTiffTagManager& operator=(const XpTiffTagManager&) = delete;

    // --- Life cycle and structure ---------------------------------------

    // Same byte order and a deep copy of the root; null when memory runs
    // out. The caller owns it.
    XpTiffTagManager* Clone() const;
    // Replaces the root by a new empty one. Always true; when memory runs
    // out the manager is left without a root and behaves as empty.
    bool Create();
    // Destroys the root.
    void Clear();

    // Reads the structure at the stream's current position (the TIFF
    // header) in one of the read modes. False only when the header is bad;
    // a damaged IFD ends the chain there and keeps what was read before.
    bool Load(XpAbstractFile& stream, int mode);

    // 1 selects big-endian, anything else little-endian.
    void SetByteOrder(int order) { m_bigEndian = order == 1; }
    bool IsBigEndian() const { return m_bigEndian; }

    XpTiffTagDataIFD* Root() const { return m_root.get(); }
    uint32_t IfdCount() const { return m_root ? m_root->IfdCount() : 0; }
    XpTiffTagIFD* IfdAt(uint32_t index) const { return m_root ? m_root->IfdAt(index) : nullptr; }
    bool HasIfds() const { return IfdCount() > 0; }
    // Looks in each chain IFD in order, with the rules of XpTiffTagIFD.
    XpTiffTagDataBase* FindTag(uint16_t tag, bool recursive) const;

    // --- Navigation: null when any step is missing ------------------------

    XpTiffTagIFD* ExifIfd() const;          // IFD0 → 34665
    XpTiffTagIFD* SubIfd() const;           // IFD0 → 330 (the RAW data IFD)
    XpTiffTagIFD* GpsIfd() const;           // IFD0 → 34853
    XpTiffTagIFD* MakerNoteIfd() const;     // EXIF → 37500
    XpTiffTagIFD* MakerNoteSubIfd() const;  // maker note → 0xB028
    XpTiffTagIFD* PrivateDataIfd() const;   // IFD0 → 50740
    XpTiffTagIFD* PrivateIfd29248() const;  // private data → 29248
    XpTiffTagIFD* PrivateIfd() const;       // private data → 29249
    // Settings version n: private IFD → 0xD001 → its IFD n.
    XpTiffTagIFD* PrivateEntryIfd(uint32_t n) const;
    // The count of tag 0xD001 in the private IFD (the number of settings
    // versions); 0 when missing.
    uint32_t PrivateEntryCount() const;
    // LONG 0xD000 of the private IFD: the current settings version; 0 when
    // missing.
    uint32_t GetCurrentVersionIndex() const;

    // --- Accessors --------------------------------------------------------

    // 0 without a RAW data IFD, for an uncompressed one (Compression 1) or
    // when its tag 0x7000 is 1; otherwise the SHORT tag 0x7000 (0 when
    // absent).
    uint16_t GetRawFileType() const;
    // The EXIF ColorSpace is 0xFFFF (uncalibrated).
    bool IsColorSpaceUncalibrated() const;
    // The tags mark the pixels as Adobe RGB: ColorSpace uncalibrated and an
    // interoperability index of "R03" or none at all. "R98" (sRGB) or any
    // other index says the pixels are not Adobe RGB, whatever the
    // ColorSpace.
    bool IsAdobeRgbMarked() const;
    // First byte of the maker note's UNDEFINED tag 0x2000 (0 when of another
    // type); -1 without the maker-note IFD or the tag.
    int32_t GetMakerNoteTag2000() const;
    // The maker note's LONG tag 0xB029 (0 when of another type); 0xFFFFFFFF
    // without the maker-note IFD or the tag.
    uint32_t GetMakerNoteTagB029() const;
    // The maker note holds tag 0x1000 (searched recursively) and its first
    // UNDEFINED byte is not 0.
    bool IsBurstGrid() const;
    // The EXIF ImageUniqueID as two 64-bit numbers (digits 1-16 and 17-32).
    // 0; 0x8601 without an EXIF IFD; 0x8603 unless the text is exactly 32
    // hexadecimal digits. The outputs are written only on success.
    XpResult GetImageUniqueId(uint64_t* high, uint64_t* low) const;

    // --- Reading ----------------------------------------------------------

    // Reads the 8-byte TIFF header at the current position and sets the byte
    // order from it (also when a later check fails). On success
    // *ifd0Position is the absolute position of IFD0.
    bool ReadHeader(XpAbstractFile& stream, uint64_t* ifd0Position);
    // Reads one IFD at *offset (an absolute position) and its nested IFDs.
    // On return *offset is the absolute position of the next IFD of the
    // chain, or 0. False when the IFD is incomplete: it keeps the values read
    // so far and no nested IFD is read.
    bool ReadIfd(XpAbstractFile& stream, uint64_t base, XpTiffTagIFD* ifd, uint64_t* offset, int mode);

    // --- Writing (XpTiffTagWriter.cpp) -------------------------------------
    //
    // Each IFD is written in one pass: entries, value data, then its nested
    // IFDs in the order of their tags; every offset is worked out in advance
    // from GetStoredSize. IFDs are sorted on the way. Values are written in
    // this manager's byte order. `result`, when given, receives 0 or the
    // first failure; the answer is then 0, and nothing more is written after
    // the failure (the stream holds a partial structure).

    // The TIFF header and the main chain at the current position; offsets
    // count from there. The bytes written; 0 without a root (0x8601), with a
    // null IFD in the chain (0x8601), for a structure of 2 GiB or more
    // (0x8603), or when a write failed.
    int32_t Store(XpAbstractFile& stream, XpResult* result = nullptr);
    // One IFD and its nested IFDs at the current position, `origin` being
    // its offset from the base and `next` the next-IFD offset to store. The
    // bytes written. A maker note (its header type 2 or more) counts its
    // offsets from its own first byte; an IFD with relative offsets counts
    // its value offsets from its own offset from the base, and the
    // settings-version IFDs (0xD001) are always counted from the IFD that
    // lists them, as Load reads them. No offset depends on where the base
    // stands in the stream: a structure behind a prefix or inside a JPEG's
    // APP1 segment reads back as it was written.
    uint32_t WriteIfd(XpAbstractFile& stream, XpTiffTagIFD* ifd, uint32_t origin, uint32_t next,
                      XpResult* result = nullptr);
    // An IFD tree at `position` whose offsets all count from the IFD that
    // holds them (the settings-version IFDs of RAW files), without maker-note
    // headers. An UNDEFINED tag 513 becomes a LONG pointing to its bytes.
    // The bytes written.
    uint64_t WriteRelativeIfd(XpAbstractFile& stream, uint64_t position, XpTiffTagIFD* ifd,
                              XpResult* result = nullptr);

    // --- Shooting data (XpTiffTagTexts.cpp, XpGPSInfo.cpp) -----------------

    // The EXIF ExposureTime (RATIONAL), else the shutter step nearest to the
    // EXIF ShutterSpeedValue (SRATIONAL with a denominator); false when
    // neither is there.
    bool GetExposureTime(uint32_t& numerator, uint32_t& denominator) const;
    // xpFormatExposureTime of GetExposureTime; empty when there is none.
    XpString FormatExposureTime() const;
    // FNumber (RATIONAL, found recursively), else the f-number of the
    // ApertureValue unless fNumber holds -1.0 on entry. False (fNumber
    // unchanged) when neither is usable; a zero denominator is unusable.
    bool GetFNumber(double& fNumber) const;
    // The text of the maker's 8-byte lens record ("VK 18-70mm F3.5-5.6").
    // 0x8601 (text untouched) for a size other than 8, a null record or
    // eight zero bytes.
    static XpResult FormatLensText(XpString& text, const unsigned char* record, int size);
    // Latitude and longitude of the GPS IFD; false (position unchanged)
    // unless both are there with their references and in range.
    bool GetGeoPosition(XpGeoPosition& position) const;

private:
    struct ReadState;
    bool ReadIfd(XpAbstractFile& stream, uint64_t base, XpTiffTagIFD* ifd, uint64_t* offset, int mode,
                 ReadState& state);
    void ReadNestedIfds(XpAbstractFile& stream, uint64_t base, XpTiffTagIFD* ifd, int mode, bool makerNoteHeader,
                        ReadState& state);

    std::unique_ptr<XpTiffTagDataIFD> m_root;
    bool m_bigEndian = false;
};

// Whether an entry's data can lie in the stream: a type of 1 to 13 and
// base + count × element size within the stream.
bool xpIsTagDataInStream(uint32_t count, XpAbstractFile& stream, int32_t type, uint64_t base);

// Builds the value of one IFD entry whose 4-byte value field the stream
// stands on: a sub-IFD tag (XpTiffTagDataIFD) for LONG and IFD entries of the
// sub-IFD tags, else the value of the entry's type. Values longer than 4
// bytes are read at base + the offset in the value field (plus the low 32
// bits of ifdOffset, the IFD's offset from base, when relativeOffsets is
// set). Null for a type outside 1 to 13, data outside the stream, or when
// memory runs out.
XpTiffTagDataBase* xpReadTagEntry(uint16_t tag, int32_t type, uint32_t count, uint64_t base, XpAbstractFile& stream,
                                  bool bigEndian, bool relativeOffsets, uint64_t ifdOffset);
