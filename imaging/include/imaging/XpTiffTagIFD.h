#pragma once
// One image file directory in memory: an ordered list of tag values with
// unique tag numbers, the facts needed to write it back (offsets relative to
// the IFD itself, a maker note behind its 12-byte header) and the stream
// offset it was read from. Nested IFDs hang below sub-IFD tags
// (XpTiffTagDataIFD).

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpString.h"
#include "imaging/XpTiffTagData.h"

class XpGPSInfo;
class XpGPSVer;
class XpGPSRef;
class XpGPSRational;
class XpGPSRational3;
class XpGPSAnyString;
class XpGPSUndef;
class XpGPSDateStamp;
class XpGPSShort;

class XpTiffTagIFD {
public:
    XpTiffTagIFD() = default;
    virtual ~XpTiffTagIFD();

    XpTiffTagIFD(const XpTiffTagIFD&) = delete;
    XpTiffTagIFD& operator=(const XpTiffTagIFD&) = delete;

    // --- Structure -------------------------------------------------------

    uint32_t TagCount() const { return static_cast<uint32_t>(m_tags.size()); }
    // The tag at that position, or null outside the list.
    XpTiffTagDataBase* TagAt(uint32_t index) const;

    // The stream position the IFD was read from; 0 for one built in memory.
    uint64_t GetOffset() const { return m_offset; }
    void SetOffset(uint64_t offset) { m_offset = offset; }
    // The value offsets of the entries count from the IFD's own offset
    // instead of the base (the development programs' private IFDs).
    bool HasRelativeOffsets() const { return m_relativeOffsets; }
    void SetRelativeOffsets(bool relative) { m_relativeOffsets = relative; }
    // A maker note stored behind the 12-byte maker-note header.
    bool IsMakerNote() const { return m_makerNote; }
    void SetMakerNote(bool makerNote) { m_makerNote = makerNote; }
    // Byte 10 of the maker-note header; from 2 on the maker note's value
    // offsets count from its first byte when written.
    uint8_t GetHeaderType() const { return m_headerType; }
    void SetHeaderType(uint8_t headerType) { m_headerType = headerType; }

    // --- Lookup ----------------------------------------------------------
    //
    // A recursive lookup descends, depth first and at the position of the
    // sub-IFD tag, into every nested IFD except those of the maker note
    // (37500) and of the IFD inside it (0xB028), which are reached only by
    // explicit navigation. Asking for a sub-IFD tag's own number answers the
    // XpTiffTagDataIFD itself.

    XpTiffTagDataBase* FindTag(uint16_t tag, bool recursive = false) const;
    bool HasTag(uint16_t tag, bool recursive = false) const { return FindTag(tag, recursive) != nullptr; }

    // The value when it exists and has exactly the type T (no conversion).
    template <class T>
    XpTiffTagData<T>* FindTagOf(uint16_t tag, bool recursive = false) const
    {
        XpTiffTagDataBase* value = FindTag(tag, recursive);
        return value && value->GetType() == T::kType ? static_cast<XpTiffTagData<T>*>(value) : nullptr;
    }

    // Nested IFD `index` of the sub-IFD tag `tag` of this IFD (not searched
    // recursively), or null.
    XpTiffTagIFD* GetSubIfd(uint16_t tag, uint32_t index = 0) const;

    // Typed readers: 0 when the tag is missing, of another type, or the index
    // is not below its count. Rationals divide numerator by denominator as
    // they stand.
    uint8_t FindByte(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    uint8_t FindUndefined(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    uint16_t FindShort(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    uint32_t FindLong(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    double FindRational(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    int32_t FindSLong(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    double FindSRational(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    double FindFloat(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    double FindDouble(uint16_t tag, bool recursive = false, uint32_t index = 0) const;
    // An ASCII value up to its first NUL; empty when missing or not ASCII.
    XpStringA FindAscii(uint16_t tag, bool recursive = false) const;
    XpString FindAsciiWide(uint16_t tag, bool recursive = false) const;

    // --- Changes ---------------------------------------------------------

    // Takes ownership. A tag with the same number is destroyed and the new
    // one takes its position, else the new one is appended. Answers the
    // number of tags less one; -1 (the value destroyed, nothing changed) for
    // null, a value without storage, or when memory runs out.
    int32_t SetTag(XpTiffTagDataBase* tag);

    // Each builds a value of count 1 and hands it to SetTag.
    int32_t SetByte(uint16_t tag, uint8_t value);
    int32_t SetShort(uint16_t tag, uint16_t value);
    int32_t SetLong(uint16_t tag, uint32_t value);
    int32_t SetSLong(uint16_t tag, int32_t value);
    int32_t SetRational(uint16_t tag, uint32_t numerator, uint32_t denominator);
    int32_t SetSRational(uint16_t tag, int32_t numerator, int32_t denominator);
    int32_t SetFloat(uint16_t tag, float value);
    int32_t SetDouble(uint16_t tag, double value);
    // An ASCII value of `size` bytes (0xFFFFFFFF: the text's length plus its
    // NUL): the text is copied up to its NUL into zeroed bytes, so a shorter
    // text is padded with zeros and a longer one cut. Null reads as "".
    int32_t SetAscii(uint16_t tag, const char* text, uint32_t size = 0xFFFFFFFF);
    // An UNDEFINED value holding a copy of `size` bytes.
    int32_t SetUndefined(uint16_t tag, const void* bytes, uint32_t size);

    // Destroys the tag at the index; an index outside the list does nothing.
    void RemoveTagAt(uint32_t index);

    // Orders the tags by number and prepares every sub-IFD tag for writing
    // (its count becomes the number of IFDs it holds). Nested IFDs are left
    // as they are.
    void Sort();

    // A deep copy with the same flags, header type and offset; null when
    // memory runs out. The caller owns it.
    XpTiffTagIFD* Clone() const;

    // --- Size and diagnostics ------------------------------------------

    // Bytes the IFD takes when written: entry count, entries and next
    // offset, the maker-note header, the values longer than 4 bytes padded
    // to even lengths, and with `recursive` every nested IFD.
    uint64_t GetStoredSize(bool recursive) const;

    // The Dump lines of all tags, one per line.
    XpString DumpTags() const;

    // --- GPS fields (XpGPSInfo.h) ------------------------------------------
    //
    // This IFD as a GPS IFD: every field of the record from its tag, and a tag
    // for every present field. Rational fields load from RATIONAL values and
    // from SRATIONAL ones without a negative part (they are stored back as
    // RATIONAL). StoreGPSInfo answers 0, or 0x8401 when a value could not be
    // allocated. A StoreGPSElement does nothing once `result` is not 0, or
    // for a field that is not present.

    void LoadGPSInfo(XpGPSInfo& info) const;
    XpResult StoreGPSInfo(const XpGPSInfo& info);
    void LoadGPSElement(uint16_t tag, XpGPSVer& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSRef& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSRational& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSRational3& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSAnyString& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSUndef& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSDateStamp& element) const;
    void LoadGPSElement(uint16_t tag, XpGPSShort& element) const;
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSVer& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSRef& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSRational& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSRational3& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSAnyString& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSUndef& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSDateStamp& element);
    void StoreGPSElement(XpResult& result, uint16_t tag, const XpGPSShort& element);

private:
    friend class XpTiffTagManager;

    // Appends a value whose tag number is known not to be here yet (the
    // reader keeps track of the numbers it has seen, sparing a search per
    // entry). Same answers as SetTag.
    int32_t AppendNewTag(XpTiffTagDataBase* tag);

    std::vector<std::unique_ptr<XpTiffTagDataBase>> m_tags;
    bool m_relativeOffsets = false;
    bool m_makerNote = false;
    uint8_t m_headerType = 0;
    uint64_t m_offset = 0;
};
