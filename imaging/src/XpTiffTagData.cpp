/*
 * Holds the values of one TIFF tag in memory as an array typed by the tag's TIFF type, and turns
 * them into display text. xpCreateTiffTagData picks the array type from a type number at run time,
 * while Clone makes deep copies. Memory failures are not thrown to the caller: Allocate records
 * them in m_allocated, and the factory and Clone delete such an object and return null.
 * XpTiffTagDataIFD adds owned child directories to a LONG array, and the two are kept apart until
 * PrepareOffsets sizes the array to match the children.
 */
#include "imaging/XpTiffTagData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/XpSystem.h"
#include "imaging/XpTiffTagIFD.h"

namespace {

// Element texts are formatted into 256 units, dump lines into 2048, and each
// further element of a dump line is cut to 31 units.
constexpr int32_t kElementTextMax = 255;
constexpr int32_t kDumpLineMax = 2047;
constexpr int32_t kDumpPieceMax = 31;
constexpr uint32_t kDumpElements = 20;

// Formats first and cuts afterwards, so a long result, such as a huge double written without an
// exponent, is shortened to 255 units.
template <class... A>
XpString formatted(const char16_t* format, const A&... args)
{
    XpString text;
    text.Format(format, args...);
    return text.Left(kElementTextMax);
}

// The unnamed first parameter picks the overload by TIFF type, so a value is not matched by
// integer conversion alone. ASCII and UNDEFINED have no overload here, which is why they need
// their own GetElementText.
XpString elementText(XpTiffTagTypeByte, uint8_t v) { return formatted(u"%d", v); }
XpString elementText(XpTiffTagTypeShort, uint16_t v) { return formatted(u"%d", v); }
// A LONG prints as a signed 32-bit number: 2^31 and above show negative.
XpString elementText(XpTiffTagTypeLong, uint32_t v) { return formatted(u"%d", static_cast<int32_t>(v)); }
// The fraction is printed as stored and never divided, so a zero denominator is harmless: 72 over
// 0 gives "72/0".
XpString elementText(XpTiffTagTypeRational, const XpTiffRational& v)
{
    return formatted(u"%lu/%lu", v.numerator, v.denominator);
}
XpString elementText(XpTiffTagTypeSByte, int8_t v) { return formatted(u"%d", v); }
XpString elementText(XpTiffTagTypeSShort, int16_t v) { return formatted(u"%d", v); }
XpString elementText(XpTiffTagTypeSLong, int32_t v) { return formatted(u"%d", v); }
XpString elementText(XpTiffTagTypeSRational, const XpTiffSRational& v)
{
    return formatted(u"%ld/%ld", v.numerator, v.denominator);
}
XpString elementText(XpTiffTagTypeFloat, float v) { return formatted(u"%lf", static_cast<double>(v)); }
XpString elementText(XpTiffTagTypeDouble, double v) { return formatted(u"%lf", v); }

// Narrow text stored in a file, shown as UTF-8; bytes that are not UTF-8
// show as their Windows-1252 characters.
XpString narrowText(const char* bytes, size_t length)
{
    return xpGetDisplayText(XpStringA(bytes, static_cast<int32_t>(length)).ToWide());
}

}  // namespace

// ---------------------------------------------------------------------------
// XpTiffTagData<T>

template <class T>
XpTiffTagData<T>::XpTiffTagData(uint16_t tag, uint32_t count) : XpTiffTagDataBase(tag, count)
{
    Allocate();
}

// Copies m_count + 1 elements, so the extra element goes along with the values. Both pointers are
// tested because either object may have failed to allocate.
template <class T>
XpTiffTagData<T>::XpTiffTagData(const XpTiffTagData& other) : XpTiffTagDataBase(other.m_tag, other.m_count)
{
    Allocate();
    if (m_data && other.m_data)
        std::copy(other.m_data.get(), other.m_data.get() + size_t(m_count) + 1, m_data.get());
}

// Replaces the array with m_count + 1 zeroed elements; old values are lost even when the
// allocation fails. On failure m_count drops to 0, so loops bounded by it do not touch the null
// array.
template <class T>
void XpTiffTagData<T>::Allocate()
{
    // Widening before adding matters where size_t has 64 bits: a count of 4294967295 would
    // otherwise wrap to 0 elements.
    m_data.reset(new (std::nothrow) Element[size_t(m_count) + 1]());
    m_allocated = m_data != nullptr;
    if (!m_allocated)
        m_count = 0;
}

template <class T>
XpString XpTiffTagData<T>::GetElementText(uint32_t index) const
{
    // An index equal to m_count is allowed because the extra element is there. Dump relies on this
    // for an empty tag: with count 0, element 0 is the zeroed extra one and a SHORT shows "0".
    if (!m_data || index > m_count)
        return XpString();
    return elementText(T{}, m_data[index]);
}

// The whole string up to its first NUL, at most 255 bytes; the index is
// ignored. The extra element ends a string stored without its NUL.
template <>
XpString XpTiffTagData<XpTiffTagTypeAscii>::GetElementText(uint32_t) const
{
    if (!m_data)
        return XpString();
    return narrowText(m_data.get(), strnlen(m_data.get(), kElementTextMax));
}

// All bytes as text, so the text ends at the first zero byte; the index is
// ignored.
template <>
XpString XpTiffTagData<XpTiffTagTypeUndefined>::GetElementText(uint32_t) const
{
    if (!m_data)
        return XpString();
    const char* bytes = reinterpret_cast<const char*>(m_data.get());
    return narrowText(bytes, strnlen(bytes, m_count));
}

template <class T>
XpString XpTiffTagData<T>::Dump() const
{
    XpString line;
    // A LONG tag 256 holding the single value 640 gives a line that starts "  256(0x0100) x   1"
    // and ends "= 640".
    line.Format(u"%5d(0x%04x) x %3lu (%d) = %s", m_tag, m_tag, m_count, GetType() & XP_TIFF_TYPE_MASK,
                GetElementText(0));
    XpString piece;
    // Element 0 is already in the line, so at most 19 more follow. The 31-unit cut includes the
    // leading comma and space, leaving 29 for the value.
    for (uint32_t i = 1; i < m_count && i < kDumpElements; ++i) {
        piece.Format(u", %s", GetElementText(i));
        line += piece.Left(kDumpPieceMax);
    }
    return line.Left(kDumpLineMax);
}

template <>
XpString XpTiffTagData<XpTiffTagTypeAscii>::Dump() const
{
    return XpString();
}

template <>
XpString XpTiffTagData<XpTiffTagTypeUndefined>::Dump() const
{
    return XpString();
}

// The caller owns the result. Null means that either the object or its array could not be
// allocated.
template <class T>
XpTiffTagDataBase* XpTiffTagData<T>::Clone() const
{
    auto* copy = new (std::nothrow) XpTiffTagData(*this);
    if (copy && !copy->IsAllocated()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// The template bodies live in this source file, so each usable type must be instantiated here,
// after the specializations above. A new type also needs a case in xpCreateTiffTagData.
template class XpTiffTagData<XpTiffTagTypeByte>;
template class XpTiffTagData<XpTiffTagTypeAscii>;
template class XpTiffTagData<XpTiffTagTypeShort>;
template class XpTiffTagData<XpTiffTagTypeLong>;
template class XpTiffTagData<XpTiffTagTypeRational>;
template class XpTiffTagData<XpTiffTagTypeSByte>;
template class XpTiffTagData<XpTiffTagTypeUndefined>;
template class XpTiffTagData<XpTiffTagTypeSShort>;
template class XpTiffTagData<XpTiffTagTypeSLong>;
template class XpTiffTagData<XpTiffTagTypeSRational>;
template class XpTiffTagData<XpTiffTagTypeFloat>;
template class XpTiffTagData<XpTiffTagTypeDouble>;

// ---------------------------------------------------------------------------
// XpTiffTagDataIFD

XpTiffTagDataIFD::XpTiffTagDataIFD(uint16_t tag, uint32_t count) : XpTiffTagData<XpTiffTagTypeLong>(tag, count) {}

// The base copies the LONG values, then each child directory is cloned. A failure clears
// m_allocated, which Clone checks; children cloned so far are released with the object.
XpTiffTagDataIFD::XpTiffTagDataIFD(const XpTiffTagDataIFD& other) : XpTiffTagData<XpTiffTagTypeLong>(other)
{
    try {
        // Reserving first means emplace_back cannot reallocate and throw while copy is still a raw
        // pointer, which would leak it.
        m_ifds.reserve(other.m_ifds.size());
        for (const auto& ifd : other.m_ifds) {
            XpTiffTagIFD* copy = ifd->Clone();
            if (!copy) {
                m_allocated = false;
                return;
            }
            m_ifds.emplace_back(copy);
        }
    } catch (const std::bad_alloc&) {
        m_allocated = false;
    }
}

// Defined here because destroying the owned directories needs the full XpTiffTagIFD type.
XpTiffTagDataIFD::~XpTiffTagDataIFD() = default;

// Overridden so that the copy includes the child directories; the base version would copy only the
// LONG array.
XpTiffTagDataBase* XpTiffTagDataIFD::Clone() const
{
    auto* copy = new (std::nothrow) XpTiffTagDataIFD(*this);
    if (copy && !copy->IsAllocated()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// The pointer is borrowed: the directory stays owned by this object and dies with it or on
// RemoveIfd.
XpTiffTagIFD* XpTiffTagDataIFD::IfdAt(uint32_t index) const
{
    return index < m_ifds.size() ? m_ifds[index].get() : nullptr;
}

// Takes ownership even when it returns false, so the caller must not delete the directory
// afterwards. The LONG array and m_count stay unchanged until PrepareOffsets.
bool XpTiffTagDataIFD::AddIfd(XpTiffTagIFD* ifd)
{
    if (!ifd)
        return false;
    try {
        m_ifds.push_back(std::unique_ptr<XpTiffTagIFD>(ifd));
    } catch (const std::bad_alloc&) {
        return false;  // the temporary owner destroyed the IFD
    }
    return true;
}

// Destroys the directory and moves later ones down: after removing index 1 of 3, the former index
// 2 is at 1. An index out of range is ignored.
void XpTiffTagDataIFD::RemoveIfd(uint32_t index)
{
    if (index < m_ifds.size())
        m_ifds.erase(m_ifds.begin() + index);
}

// Searches the children in stored order and the first match wins, so a tag present in several
// directories is found in the earliest one.
XpTiffTagDataBase* XpTiffTagDataIFD::FindTag(uint16_t tag, bool recursive) const
{
    for (const auto& ifd : m_ifds) {
        if (XpTiffTagDataBase* found = ifd->FindTag(tag, recursive))
            return found;
    }
    return nullptr;
}

// Gives the array one zeroed LONG per child plus the extra element, so values must be written
// after this call. There is no return value; IsAllocated tells whether it worked.
void XpTiffTagDataIFD::PrepareOffsets()
{
    m_count = IfdCount();
    Allocate();
}

// ---------------------------------------------------------------------------

XpTiffTagDataBase* xpCreateTiffTagData(uint16_t tag, int32_t type, uint32_t count)
{
    XpTiffTagDataBase* value = nullptr;
    switch (type) {
    case XP_TIFF_TYPE_BYTE: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeByte>(tag, count); break;
    case XP_TIFF_TYPE_ASCII: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeAscii>(tag, count); break;
    case XP_TIFF_TYPE_SHORT: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeShort>(tag, count); break;
    // Both types share a plain LONG array. An IFD tag made here holds numbers only, not the child
    // directories of XpTiffTagDataIFD.
    case XP_TIFF_TYPE_LONG:
    case XP_TIFF_TYPE_IFD: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeLong>(tag, count); break;
    case XP_TIFF_TYPE_RATIONAL: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeRational>(tag, count); break;
    case XP_TIFF_TYPE_SBYTE: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeSByte>(tag, count); break;
    case XP_TIFF_TYPE_UNDEFINED: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeUndefined>(tag, count); break;
    case XP_TIFF_TYPE_SSHORT: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeSShort>(tag, count); break;
    case XP_TIFF_TYPE_SLONG: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeSLong>(tag, count); break;
    case XP_TIFF_TYPE_SRATIONAL: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeSRational>(tag, count); break;
    case XP_TIFF_TYPE_FLOAT: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeFloat>(tag, count); break;
    case XP_TIFF_TYPE_DOUBLE: value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeDouble>(tag, count); break;
    // An unknown type gives null, the same result as running out of memory, so callers cannot tell
    // the two apart.
    default: return nullptr;
    }
    if (value && !value->IsAllocated()) {
        delete value;
        return nullptr;
    }
    return value;
}
