#pragma once
// One TIFF tag in memory: its number, its element count and its values in host
// byte order, typed by one of the twelve TIFF field types, or a tag whose
// values point to nested IFDs (XpTiffTagDataIFD).
//
// Every value holds one element more than its count, zero-filled, so an ASCII
// value is NUL-terminated even when the file's string was not and element
// `count` can always be read. Values are swapped only on their way to or from
// a stream.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpString.h"
#include "imaging/XpTiffTags.h"

class XpTiffTagIFD;

struct XpTiffRational {
    uint32_t numerator;
    uint32_t denominator;
};

struct XpTiffSRational {
    int32_t numerator;
    int32_t denominator;
};

// Tag-type markers: the element layout, the type code and the size of the
// units whose bytes are reversed between byte orders (a RATIONAL swaps as two
// 4-byte halves).
struct XpTiffTagTypeByte {
    using Element = uint8_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_BYTE;
    static constexpr uint32_t kSwapUnit = 1;
};
struct XpTiffTagTypeAscii {
    using Element = char;
    static constexpr int16_t kType = XP_TIFF_TYPE_ASCII;
    static constexpr uint32_t kSwapUnit = 1;
};
struct XpTiffTagTypeShort {
    using Element = uint16_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_SHORT;
    static constexpr uint32_t kSwapUnit = 2;
};
struct XpTiffTagTypeLong {
    using Element = uint32_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_LONG;
    static constexpr uint32_t kSwapUnit = 4;
};
struct XpTiffTagTypeRational {
    using Element = XpTiffRational;
    static constexpr int16_t kType = XP_TIFF_TYPE_RATIONAL;
    static constexpr uint32_t kSwapUnit = 4;
};
struct XpTiffTagTypeSByte {
    using Element = int8_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_SBYTE;
    static constexpr uint32_t kSwapUnit = 1;
};
struct XpTiffTagTypeUndefined {
    using Element = uint8_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_UNDEFINED;
    static constexpr uint32_t kSwapUnit = 1;
};
struct XpTiffTagTypeSShort {
    using Element = int16_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_SSHORT;
    static constexpr uint32_t kSwapUnit = 2;
};
struct XpTiffTagTypeSLong {
    using Element = int32_t;
    static constexpr int16_t kType = XP_TIFF_TYPE_SLONG;
    static constexpr uint32_t kSwapUnit = 4;
};
struct XpTiffTagTypeSRational {
    using Element = XpTiffSRational;
    static constexpr int16_t kType = XP_TIFF_TYPE_SRATIONAL;
    static constexpr uint32_t kSwapUnit = 4;
};
struct XpTiffTagTypeFloat {
    using Element = float;
    static constexpr int16_t kType = XP_TIFF_TYPE_FLOAT;
    static constexpr uint32_t kSwapUnit = 4;
};
struct XpTiffTagTypeDouble {
    using Element = double;
    static constexpr int16_t kType = XP_TIFF_TYPE_DOUBLE;
    static constexpr uint32_t kSwapUnit = 8;
};

class XpTiffTagDataBase {
public:
    virtual ~XpTiffTagDataBase() = default;

    XpTiffTagDataBase(const XpTiffTagDataBase&) = delete;
    XpTiffTagDataBase& operator=(const XpTiffTagDataBase&) = delete;

    uint16_t GetTag() const { return m_tag; }
    // Elements: bytes including the stored NUL for ASCII, bytes for
    // UNDEFINED, IFD offsets for a sub-IFD tag.
    uint32_t GetCount() const { return m_count; }

    // The type code: 1 to 12, or XP_TIFF_TYPE_SUB_IFD.
    virtual int16_t GetType() const = 0;
    virtual uint32_t GetElementSize() const = 0;
    virtual uint32_t GetSwapUnit() const = 0;
    // count + 1 elements; the last one is always zero.
    virtual void* GetData() = 0;
    virtual const void* GetData() const = 0;
    // count × element size: the size of the value in a file.
    virtual uint64_t GetByteSize() const = 0;
    // One diagnostic line: number, count, type and the first 20 elements.
    // Empty for ASCII and UNDEFINED values.
    virtual XpString Dump() const = 0;
    // One element as text. ASCII and UNDEFINED values answer their whole
    // text whatever the index; other types answer an empty text for an index
    // past the count.
    virtual XpString GetElementText(uint32_t index) const = 0;
    // A deep copy, or null when memory runs out. The caller owns it.
    virtual XpTiffTagDataBase* Clone() const = 0;

    bool IsSubIfd() const { return GetType() == XP_TIFF_TYPE_SUB_IFD; }
    // False when the elements asked for could not be allocated: such a value
    // has count 0 and must not be used.
    bool IsAllocated() const { return m_allocated; }

protected:
    XpTiffTagDataBase(uint16_t tag, uint32_t count) : m_tag(tag), m_count(count) {}

    uint16_t m_tag;
    uint32_t m_count;
    bool m_allocated = true;
};

template <class T>
class XpTiffTagData : public XpTiffTagDataBase {
public:
    using Element = typename T::Element;

    // count + 1 zeroed elements.
    XpTiffTagData(uint16_t tag, uint32_t count);
    XpTiffTagData(const XpTiffTagData& other);

    Element* Elements() { return m_data.get(); }
    const Element* Elements() const { return m_data.get(); }
    // Element `index`; `index` must not exceed the count.
    Element& operator[](uint32_t index) { return m_data[index]; }
    const Element& operator[](uint32_t index) const { return m_data[index]; }

    int16_t GetType() const override { return T::kType; }
    uint32_t GetElementSize() const override { return sizeof(Element); }
    uint32_t GetSwapUnit() const override { return T::kSwapUnit; }
    void* GetData() override { return m_data.get(); }
    const void* GetData() const override { return m_data.get(); }
    uint64_t GetByteSize() const override { return uint64_t(m_count) * sizeof(Element); }
    XpString Dump() const override;
    XpString GetElementText(uint32_t index) const override;
    XpTiffTagDataBase* Clone() const override;

protected:
    // (Re)allocates count + 1 zeroed elements; on failure the count becomes
    // 0 and the value is marked as without storage.
    void Allocate();

private:
    std::unique_ptr<Element[]> m_data;
};

// ASCII and UNDEFINED values show as one text and have no dump line.
template <>
XpString XpTiffTagData<XpTiffTagTypeAscii>::GetElementText(uint32_t index) const;
template <>
XpString XpTiffTagData<XpTiffTagTypeUndefined>::GetElementText(uint32_t index) const;
template <>
XpString XpTiffTagData<XpTiffTagTypeAscii>::Dump() const;
template <>
XpString XpTiffTagData<XpTiffTagTypeUndefined>::Dump() const;

extern template class XpTiffTagData<XpTiffTagTypeByte>;
extern template class XpTiffTagData<XpTiffTagTypeAscii>;
extern template class XpTiffTagData<XpTiffTagTypeShort>;
extern template class XpTiffTagData<XpTiffTagTypeLong>;
extern template class XpTiffTagData<XpTiffTagTypeRational>;
extern template class XpTiffTagData<XpTiffTagTypeSByte>;
extern template class XpTiffTagData<XpTiffTagTypeUndefined>;
extern template class XpTiffTagData<XpTiffTagTypeSShort>;
extern template class XpTiffTagData<XpTiffTagTypeSLong>;
extern template class XpTiffTagData<XpTiffTagTypeSRational>;
extern template class XpTiffTagData<XpTiffTagTypeFloat>;
extern template class XpTiffTagData<XpTiffTagTypeDouble>;

// A tag whose LONG values are offsets of nested IFDs (EXIF, GPS,
// interoperability, SubIFDs, maker note, private IFDs), with the IFDs
// themselves in file order. The offsets are those read from the file, or zero
// after PrepareOffsets. The root of a tag manager is one of these with tag
// number 0, its IFD list being the main chain.
class XpTiffTagDataIFD : public XpTiffTagData<XpTiffTagTypeLong> {
public:
    explicit XpTiffTagDataIFD(uint16_t tag, uint32_t count = 0);
    // Copies the offsets and appends a clone of every IFD. When memory runs
    // out the copy is left without storage (IsAllocated is false).
    XpTiffTagDataIFD(const XpTiffTagDataIFD& other);
    ~XpTiffTagDataIFD() override;

    int16_t GetType() const override { return XP_TIFF_TYPE_SUB_IFD; }
    XpTiffTagDataBase* Clone() const override;

    uint32_t IfdCount() const { return static_cast<uint32_t>(m_ifds.size()); }
    XpTiffTagIFD* IfdAt(uint32_t index) const;
    // Takes ownership; false (and the IFD destroyed) when memory runs out or
    // the IFD is null.
    bool AddIfd(XpTiffTagIFD* ifd);
    // Destroys the IFD at the index; an index outside the list does nothing.
    void RemoveIfd(uint32_t index);
    // The first hit of XpTiffTagIFD::FindTag over the IFDs in order.
    XpTiffTagDataBase* FindTag(uint16_t tag, bool recursive) const;
    // The count becomes the number of IFDs held and the offsets zero.
    void PrepareOffsets();

private:
    std::vector<std::unique_ptr<XpTiffTagIFD>> m_ifds;
};

// A new, zeroed value of field type 1 to 12 (13 gives a LONG value), or null
// for any other type or when memory runs out.
XpTiffTagDataBase* xpCreateTiffTagData(uint16_t tag, int32_t type, uint32_t count);
