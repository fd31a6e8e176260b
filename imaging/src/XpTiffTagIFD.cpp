/*
 * Keeps the tags of one IFD as a list of owned values and finds, replaces, copies, sorts and
 * measures them. The typed Find methods go through the templates at the top to FindTag, which can
 * also descend into nested IFDs; the typed Set methods build a value and hand it to SetTag, which
 * owns it from then on. The list is meant to hold one value per tag number: SetTag ensures this by
 * searching, while AppendNewTag relies on its caller. Tag pointers handed out stay owned by the
 * list and die with the value when it is replaced or removed.
 */
#include "imaging/XpTiffTagIFD.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

template <class T>
const typename T::Element* findElement(const XpTiffTagIFD& ifd, uint16_t tag, bool recursive, uint32_t index)
{
    const XpTiffTagData<T>* value = ifd.FindTagOf<T>(tag, recursive);
    // Null covers both a failed lookup and an index at or past the count, so callers need a single
    // check: a tag of 3 elements answers for indexes 0 to 2.
    if (!value || index >= value->GetCount())
        return nullptr;
    return &(*value)[index];
}

// Element `index` of the tag; 0 when there is none.
template <class T>
typename T::Element findValue(const XpTiffTagIFD& ifd, uint16_t tag, bool recursive, uint32_t index)
{
    const auto* e = findElement<T>(ifd, tag, recursive, index);
    return e ? *e : typename T::Element(0);
}

// Rational element `index` of the tag as a real; 0 when there is none.
template <class T>
double findRatio(const XpTiffTagIFD& ifd, uint16_t tag, bool recursive, uint32_t index)
{
    const auto* e = findElement<T>(ifd, tag, recursive, index);
    // Both parts become doubles before the division, so 1/2 gives 0.5 and not the 0 of an integer
    // division.
    return e ? double(e->numerator) / double(e->denominator) : 0.0;
}

template <class T>
int32_t setSingle(XpTiffTagIFD& ifd, uint16_t tag, const typename T::Element& element)
{
    auto* value = new (std::nothrow) XpTiffTagData<T>(tag, 1);
    if (!value)
        return -1;
    // A value whose storage could not be allocated is passed on unwritten: SetTag refuses it,
    // frees it and returns -1.
    if (value->IsAllocated())
        (*value)[0] = element;
    return ifd.SetTag(value);
}

// The nested IFDs that a recursive lookup skips: the maker note and the IFD
// inside it are reached only by explicit navigation.
bool isSearchedNested(const XpTiffTagDataBase& tag)
{
    return tag.IsSubIfd() && tag.GetTag() != XP_TIFF_TAG_MAKER_NOTE && tag.GetTag() != XP_TIFF_TAG_MAKER_SUB_IFD;
}

}  // namespace

XpTiffTagIFD::~XpTiffTagIFD() = default;

XpTiffTagDataBase* XpTiffTagIFD::TagAt(uint32_t index) const
{
    return index < m_tags.size() ? m_tags[index].get() : nullptr;
}

// Searches depth first in list order, so a match inside a nested IFD wins over one that stands
// later in this list. With the tags A (nested, holding X) and X, a recursive search returns the X
// inside A, a flat one the X of this IFD.
XpTiffTagDataBase* XpTiffTagIFD::FindTag(uint16_t tag, bool recursive) const
{
    for (const auto& value : m_tags) {
        if (value->GetTag() == tag)
            return value.get();
        if (recursive && isSearchedNested(*value)) {
            if (XpTiffTagDataBase* found = static_cast<const XpTiffTagDataIFD&>(*value).FindTag(tag, true))
                return found;
        }
    }
    return nullptr;
}

XpTiffTagIFD* XpTiffTagIFD::GetSubIfd(uint16_t tag, uint32_t index) const
{
    XpTiffTagDataBase* value = FindTag(tag, false);
    // The check guards the downcast below: a pointer tag can also be held as a plain value, as
    // when the reader keeps the maker note as a value.
    if (!value || !value->IsSubIfd())
        return nullptr;
    return static_cast<XpTiffTagDataIFD*>(value)->IfdAt(index);
}

uint8_t XpTiffTagIFD::FindByte(uint16_t tag, bool recursive, uint32_t index) const
{
    return findValue<XpTiffTagTypeByte>(*this, tag, recursive, index);
}

uint8_t XpTiffTagIFD::FindUndefined(uint16_t tag, bool recursive, uint32_t index) const
{
    return findValue<XpTiffTagTypeUndefined>(*this, tag, recursive, index);
}

uint16_t XpTiffTagIFD::FindShort(uint16_t tag, bool recursive, uint32_t index) const
{
    return findValue<XpTiffTagTypeShort>(*this, tag, recursive, index);
}

uint32_t XpTiffTagIFD::FindLong(uint16_t tag, bool recursive, uint32_t index) const
{
    return findValue<XpTiffTagTypeLong>(*this, tag, recursive, index);
}

double XpTiffTagIFD::FindRational(uint16_t tag, bool recursive, uint32_t index) const
{
    return findRatio<XpTiffTagTypeRational>(*this, tag, recursive, index);
}

int32_t XpTiffTagIFD::FindSLong(uint16_t tag, bool recursive, uint32_t index) const
{
    return findValue<XpTiffTagTypeSLong>(*this, tag, recursive, index);
}

double XpTiffTagIFD::FindSRational(uint16_t tag, bool recursive, uint32_t index) const
{
    return findRatio<XpTiffTagTypeSRational>(*this, tag, recursive, index);
}

double XpTiffTagIFD::FindFloat(uint16_t tag, bool recursive, uint32_t index) const
{
    const auto* e = findElement<XpTiffTagTypeFloat>(*this, tag, recursive, index);
    return e ? double(*e) : 0.0;
}

double XpTiffTagIFD::FindDouble(uint16_t tag, bool recursive, uint32_t index) const
{
    const auto* e = findElement<XpTiffTagTypeDouble>(*this, tag, recursive, index);
    return e ? *e : 0.0;
}

XpStringA XpTiffTagIFD::FindAscii(uint16_t tag, bool recursive) const
{
    const XpTiffTagData<XpTiffTagTypeAscii>* value = FindTagOf<XpTiffTagTypeAscii>(tag, recursive);
    if (!value || !value->IsAllocated())
        return XpStringA();
    const char* text = value->Elements();
    // The text need not end in a NUL, so the search for one stops at the count: the 5 bytes "AB",
    // NUL, "CD" give "AB". The length is capped because the string takes a signed 32-bit one.
    return XpStringA(text, static_cast<int32_t>(std::min<size_t>(strnlen(text, value->GetCount()), INT32_MAX)));
}

XpString XpTiffTagIFD::FindAsciiWide(uint16_t tag, bool recursive) const
{
    return FindAscii(tag, recursive).ToWide();
}

// Takes ownership in every case, also on failure, so a caller must neither delete the value nor
// use it after a -1. A result of 0 or more means that it was stored.
int32_t XpTiffTagIFD::SetTag(XpTiffTagDataBase* tag)
{
    std::unique_ptr<XpTiffTagDataBase> owned(tag);
    if (!tag || !tag->IsAllocated())
        return -1;
    for (auto& value : m_tags) {
        if (value->GetTag() == tag->GetTag()) {
            // The new value takes the old one's place, so the order of the list is kept. The old
            // value is destroyed here, and pointers to it dangle.
            value = std::move(owned);
            return static_cast<int32_t>(m_tags.size()) - 1;
        }
    }
    return AppendNewTag(owned.release());
}

// Skips the duplicate search, so the caller must know that the number is new: a second value with
// the same number would stay hidden, as FindTag returns the first match. The value must not be
// null, because the loops over the list use each entry unchecked.
int32_t XpTiffTagIFD::AppendNewTag(XpTiffTagDataBase* tag)
{
    try {
        m_tags.push_back(std::unique_ptr<XpTiffTagDataBase>(tag));
    } catch (const std::bad_alloc&) {
        return -1;  // the temporary owner destroyed the value
    }
    return static_cast<int32_t>(m_tags.size()) - 1;
}

int32_t XpTiffTagIFD::SetByte(uint16_t tag, uint8_t value) { return setSingle<XpTiffTagTypeByte>(*this, tag, value); }
int32_t XpTiffTagIFD::SetShort(uint16_t tag, uint16_t value)
{
    return setSingle<XpTiffTagTypeShort>(*this, tag, value);
}
int32_t XpTiffTagIFD::SetLong(uint16_t tag, uint32_t value) { return setSingle<XpTiffTagTypeLong>(*this, tag, value); }
int32_t XpTiffTagIFD::SetSLong(uint16_t tag, int32_t value)
{
    return setSingle<XpTiffTagTypeSLong>(*this, tag, value);
}
int32_t XpTiffTagIFD::SetRational(uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    return setSingle<XpTiffTagTypeRational>(*this, tag, XpTiffRational{numerator, denominator});
}
int32_t XpTiffTagIFD::SetSRational(uint16_t tag, int32_t numerator, int32_t denominator)
{
    return setSingle<XpTiffTagTypeSRational>(*this, tag, XpTiffSRational{numerator, denominator});
}
int32_t XpTiffTagIFD::SetFloat(uint16_t tag, float value) { return setSingle<XpTiffTagTypeFloat>(*this, tag, value); }
int32_t XpTiffTagIFD::SetDouble(uint16_t tag, double value)
{
    return setSingle<XpTiffTagTypeDouble>(*this, tag, value);
}

int32_t XpTiffTagIFD::SetAscii(uint16_t tag, const char* text, uint32_t size)
{
    if (!text)
        text = "";
    if (size == 0xFFFFFFFF)
        size = static_cast<uint32_t>(std::min<size_t>(strlen(text), 0xFFFFFFFE) + 1);
    auto* value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeAscii>(tag, size);
    if (!value)
        return -1;
    // Copying stops at the first NUL or at the given size, whichever comes first. "R03" with a
    // size of 2 is stored as "R0" without a terminator, which FindAscii can still read.
    if (value->IsAllocated())
        memcpy(value->Elements(), text, strnlen(text, size));
    return SetTag(value);
}

int32_t XpTiffTagIFD::SetUndefined(uint16_t tag, const void* bytes, uint32_t size)
{
    auto* value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeUndefined>(tag, size);
    if (!value)
        return -1;
    // Null bytes with a nonzero size still store a tag of that size, its elements left as the
    // constructor made them.
    if (value->IsAllocated() && bytes && size)
        memcpy(value->Elements(), bytes, size);
    return SetTag(value);
}

// Destroys the value and moves the later tags down by one, so a loop that counts up must not
// advance after a removal. An index past the end is ignored.
void XpTiffTagIFD::RemoveTagAt(uint32_t index)
{
    if (index < m_tags.size())
        m_tags.erase(m_tags.begin() + index);
}

void XpTiffTagIFD::Sort()
{
    // TIFF wants the entries of an IFD in ascending tag order. Sorting moves the owning pointers
    // and not the values, so tag pointers stay valid while earlier indexes may not.
    std::stable_sort(m_tags.begin(), m_tags.end(),
                     [](const auto& a, const auto& b) { return a->GetTag() < b->GetTag(); });
    for (auto& value : m_tags) {
        if (value->IsSubIfd())
            static_cast<XpTiffTagDataIFD&>(*value).PrepareOffsets();
    }
}

// Makes a deep copy that the caller owns, or returns null when any part of it fails.
XpTiffTagIFD* XpTiffTagIFD::Clone() const
{
    auto* copy = new (std::nothrow) XpTiffTagIFD;
    if (!copy)
        return nullptr;
    copy->m_relativeOffsets = m_relativeOffsets;
    copy->m_makerNote = m_makerNote;
    copy->m_headerType = m_headerType;
    copy->m_offset = m_offset;
    for (const auto& value : m_tags) {
        // Tag numbers are unique here already, so no lookup is needed.
        XpTiffTagDataBase* tagCopy = value->Clone();
        // When AppendNewTag fails it has already destroyed tagCopy, so only the partial copy is
        // left to delete.
        if (!tagCopy || copy->AppendNewTag(tagCopy) < 0) {
            delete copy;
            return nullptr;
        }
    }
    return copy;
}

// An IFD takes 2 bytes for the entry count, 12 per entry and 4 for the offset of the next IFD.
// Values of up to 4 bytes lie inside their entry; longer ones are stored outside it, padded to an
// even length. Two tags of 2 and 5 bytes thus take 24 + 6 + 6 = 36 bytes.
uint64_t XpTiffTagIFD::GetStoredSize(bool recursive) const
{
    uint64_t size = 12 * uint64_t(m_tags.size()) + 6;
    if (m_makerNote)
        size += XP_TIFF_MAKER_NOTE_HEADER_SIZE;
    for (const auto& value : m_tags) {
        const uint64_t bytes = value->GetByteSize();
        if (bytes > 4)
            size += (bytes + 1) & ~uint64_t(1);
    }
    // The offsets that point to nested IFDs were counted above as the tag's own value; this adds
    // the IFDs themselves, with everything below them.
    if (recursive) {
        for (const auto& value : m_tags) {
            if (!value->IsSubIfd())
                continue;
            const auto& nested = static_cast<const XpTiffTagDataIFD&>(*value);
            for (uint32_t i = 0; i < nested.IfdCount(); ++i)
                size += nested.IfdAt(i)->GetStoredSize(true);
        }
    }
    return size;
}

XpString XpTiffTagIFD::DumpTags() const
{
    XpString lines;
    for (const auto& value : m_tags) {
        XpString line = value->Dump();
        // A value that dumps to nothing leaves no blank line; the others each end in a newline,
        // the last one included.
        if (line.IsEmpty())
            continue;
        lines += line;
        lines += u'\n';
    }
    return lines;
}
