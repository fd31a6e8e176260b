// Writing the tag model back as a TIFF structure.
//
// An IFD is written in one pass: the maker-note header when it has one, the
// entry count, the entries (sorted by tag number), the next-IFD offset, the
// value data area, then its nested IFDs in the order of their tags. Every
// offset is worked out in advance from GetStoredSize, so nothing is patched
// afterwards; the whole tree is sorted first, because sizes depend on the
// sub-IFD tags being prepared.
//
// The first failed write ends the work: nothing more is written, the caller
// learns the code and the byte count answered is 0. Callers write into a
// temporary file and keep it only when everything was written.

#include <cstring>
#include <new>
#include <vector>

#include "base/XpAbstractFile.h"
#include "imaging/XpTiffTagManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, uint16_t v, bool bigEndian)
{
    if (bigEndian)
        out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void put32(Bytes& out, uint32_t v, bool bigEndian)
{
    if (bigEndian)
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// The stream with the first failure remembered; after it nothing more is
// written.
struct Sink {
    XpAbstractFile& stream;
    XpResult error = XP_OK;

    void Write(const Bytes& bytes)
    {
        if (error != XP_OK || bytes.empty())
            return;
        uint64_t written = 0;
        error = stream.Write(bytes.data(), bytes.size(), &written);
        if (error == XP_OK && written != bytes.size())
            error = XP_E_FILE_DISK_FULL;
    }
    void Fail(XpResult code)
    {
        if (error == XP_OK)
            error = code;
    }
};

// A value's bytes as written: rounded up to an even length (the extra zero
// element every value holds supplies the pad byte) and, for big-endian
// files, reversed unit by unit.
void appendValue(Bytes& out, const XpTiffTagDataBase& value, bool bigEndian)
{
    const uint64_t bytes = value.GetByteSize();
    const uint64_t padded = (bytes + 1) & ~uint64_t(1);
    const auto* data = static_cast<const uint8_t*>(value.GetData());
    const size_t at = out.size();
    if (data)
        out.insert(out.end(), data, data + padded);
    else
        out.resize(at + padded, 0);
    const uint32_t unit = value.GetSwapUnit();
    if (!bigEndian || unit < 2)
        return;
    for (uint64_t u = 0; u + unit <= bytes; u += unit) {
        uint8_t* p = out.data() + at + u;
        for (uint32_t lo = 0, hi = unit - 1; lo < hi; ++lo, --hi)
            std::swap(p[lo], p[hi]);
    }
}

const XpTiffTagDataIFD& nestedOf(const XpTiffTagDataBase& tag) { return static_cast<const XpTiffTagDataIFD&>(tag); }

// Sorts an IFD and everything below it, so that every sub-IFD tag's count is
// the number of IFDs it holds before any size is taken.
void sortTree(XpTiffTagIFD& ifd)
{
    ifd.Sort();
    for (uint32_t i = 0; i < ifd.TagCount(); ++i) {
        const XpTiffTagDataBase* tag = ifd.TagAt(i);
        if (!tag->IsSubIfd())
            continue;
        for (uint32_t k = 0; k < nestedOf(*tag).IfdCount(); ++k)
            sortTree(*nestedOf(*tag).IfdAt(k));
    }
}

// Bytes of an IFD in the relative form, which has no maker-note headers.
uint64_t relativeSize(const XpTiffTagIFD& ifd, bool recursive)
{
    uint64_t size = ifd.GetStoredSize(false) - (ifd.IsMakerNote() ? XP_TIFF_MAKER_NOTE_HEADER_SIZE : 0);
    if (!recursive)
        return size;
    for (uint32_t i = 0; i < ifd.TagCount(); ++i) {
        const XpTiffTagDataBase* tag = ifd.TagAt(i);
        if (!tag->IsSubIfd())
            continue;
        for (uint32_t k = 0; k < nestedOf(*tag).IfdCount(); ++k)
            size += relativeSize(*nestedOf(*tag).IfdAt(k), true);
    }
    return size;
}

// The value field of a tag's entry: the value itself when it fits in four
// bytes, else `offset` with the value appended to `data`. Answers the bytes
// appended.
uint64_t putValue(Bytes& head, Bytes& data, const XpTiffTagDataBase& tag, uint32_t offset, bool bigEndian)
{
    const size_t at = data.size();
    appendValue(data, tag, bigEndian);
    const size_t size = data.size() - at;
    if (size <= 4) {
        head.insert(head.end(), data.begin() + at, data.end());
        head.resize(head.size() + 4 - size, 0);
        data.resize(at);
        return 0;
    }
    put32(head, offset, bigEndian);
    return size;
}

// One IFD of the base-relative form and its nested IFDs; `origin` is its
// offset in the frame its offsets count in. Answers the bytes it occupies.
uint64_t writeIfd(Sink& sink, const XpTiffTagIFD& ifd, uint64_t origin, uint32_t next, bool bigEndian)
{
    // A maker note of header type 2 or more is its own frame.
    const uint64_t o = ifd.IsMakerNote() && ifd.GetHeaderType() >= 2 ? 0 : origin;
    // Where the entry count stands, behind a maker-note header.
    const uint64_t self = o + (ifd.IsMakerNote() ? XP_TIFF_MAKER_NOTE_HEADER_SIZE : 0);
    // The development programs' private IFDs count their value offsets from
    // themselves; settings-version IFDs are always found from the IFD that
    // lists them.
    const uint64_t valueFrame = ifd.HasRelativeOffsets() ? self : 0;
    const uint32_t n = ifd.TagCount();
    if (n > 0xFFFF)
        sink.Fail(XP_E_LAYOUT_UNSUPPORTED);  // the entry count is 16 bits
    if (sink.error != XP_OK)
        return 0;
    uint64_t d = o + 12 * uint64_t(n) + 6;
    uint64_t s = o + ifd.GetStoredSize(false);

    Bytes head;
    Bytes data;
    head.reserve(12 * size_t(n) + 18);
    if (ifd.IsMakerNote()) {
        head.insert(head.end(), XP_TIFF_MAKER_NOTE_SIGNATURE, XP_TIFF_MAKER_NOTE_SIGNATURE + 9);
        head.insert(head.end(), {0, ifd.GetHeaderType(), 0});
        d += XP_TIFF_MAKER_NOTE_HEADER_SIZE;
    }
    put16(head, uint16_t(n), bigEndian);

    std::vector<const XpTiffTagIFD*> queue;
    for (uint32_t i = 0; i < n; ++i) {
        const XpTiffTagDataBase& tag = *ifd.TagAt(i);
        put16(head, tag.GetTag(), bigEndian);
        if (!tag.IsSubIfd()) {
            put16(head, uint16_t(tag.GetType() & XP_TIFF_TYPE_MASK), bigEndian);
            put32(head, tag.GetCount(), bigEndian);
            d += putValue(head, data, tag, uint32_t(d - valueFrame), bigEndian);
            continue;
        }

        const XpTiffTagDataIFD& nested = nestedOf(tag);
        const uint64_t ifdFrame = tag.GetTag() == XP_TIFF_TAG_VERSION_IFDS ? self : 0;
        if (tag.GetTag() == XP_TIFF_TAG_MAKER_NOTE) {
            // Files hold the maker note as UNDEFINED bytes: its whole size.
            put16(head, XP_TIFF_TYPE_UNDEFINED, bigEndian);
            put32(head, nested.IfdCount() ? uint32_t(nested.IfdAt(0)->GetStoredSize(true)) : 0, bigEndian);
        } else {
            put16(head, uint16_t(tag.GetType() & XP_TIFF_TYPE_MASK), bigEndian);
            put32(head, tag.GetCount(), bigEndian);
        }
        if (nested.IfdCount() == 1) {
            put32(head, uint32_t(s - ifdFrame), bigEndian);
            s += nested.IfdAt(0)->GetStoredSize(true);
            queue.push_back(nested.IfdAt(0));
        } else {
            put32(head, uint32_t(d - valueFrame), bigEndian);
            for (uint32_t k = 0; k < nested.IfdCount(); ++k) {
                put32(data, uint32_t(s - ifdFrame), bigEndian);
                d += 4;
                s += nested.IfdAt(k)->GetStoredSize(true);
                queue.push_back(nested.IfdAt(k));
            }
        }
    }
    put32(head, next, bigEndian);
    sink.Write(head);
    sink.Write(data);

    uint64_t p = o + head.size() + data.size();
    for (const XpTiffTagIFD* child : queue)
        p += writeIfd(sink, *child, p, 0, bigEndian);
    return p - o;
}

// One IFD of the relative form at the stream's position (`position`) and its
// nested IFDs behind it. Answers the bytes written.
uint64_t writeRelativeIfd(Sink& sink, uint64_t position, const XpTiffTagIFD& ifd, bool bigEndian)
{
    const uint32_t n = ifd.TagCount();
    if (n > 0xFFFF)
        sink.Fail(XP_E_LAYOUT_UNSUPPORTED);  // the entry count is 16 bits
    if (sink.error != XP_OK)
        return 0;
    uint64_t d = 12 * uint64_t(n) + 6;
    uint64_t s = relativeSize(ifd, false);

    Bytes head;
    Bytes data;
    head.reserve(12 * size_t(n) + 6);
    put16(head, uint16_t(n), bigEndian);
    std::vector<const XpTiffTagIFD*> queue;
    for (uint32_t i = 0; i < n; ++i) {
        const XpTiffTagDataBase& tag = *ifd.TagAt(i);
        put16(head, tag.GetTag(), bigEndian);
        if (!tag.IsSubIfd()) {
            // An embedded JPEG stream kept as bytes becomes a pointer to them.
            if (tag.GetTag() == XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT && tag.GetType() == XP_TIFF_TYPE_UNDEFINED) {
                put16(head, XP_TIFF_TYPE_LONG, bigEndian);
                put32(head, 1, bigEndian);
            } else {
                put16(head, uint16_t(tag.GetType() & XP_TIFF_TYPE_MASK), bigEndian);
                put32(head, tag.GetCount(), bigEndian);
            }
            d += putValue(head, data, tag, uint32_t(d), bigEndian);
            continue;
        }

        const XpTiffTagDataIFD& nested = nestedOf(tag);
        put16(head, uint16_t(tag.GetType() & XP_TIFF_TYPE_MASK), bigEndian);
        put32(head, tag.GetCount(), bigEndian);
        if (nested.IfdCount() == 1) {
            put32(head, uint32_t(s), bigEndian);
            s += relativeSize(*nested.IfdAt(0), true);
            queue.push_back(nested.IfdAt(0));
        } else {
            put32(head, uint32_t(d), bigEndian);
            for (uint32_t k = 0; k < nested.IfdCount(); ++k) {
                put32(data, uint32_t(s), bigEndian);
                d += 4;
                s += relativeSize(*nested.IfdAt(k), true);
                queue.push_back(nested.IfdAt(k));
            }
        }
    }
    put32(head, 0, bigEndian);
    sink.Write(head);
    sink.Write(data);

    uint64_t w = head.size() + data.size();
    for (const XpTiffTagIFD* child : queue)
        w += writeRelativeIfd(sink, position + w, *child, bigEndian);
    return w;
}

void report(XpResult* result, XpResult code)
{
    if (result)
        *result = code;
}

}  // namespace

int32_t XpTiffTagManager::Store(XpAbstractFile& stream, XpResult* result)
{
    report(result, XP_OK);
    if (!m_root) {
        report(result, XP_E_TAG_MISSING);
        return 0;
    }
    const uint32_t count = m_root->IfdCount();
    try {
        // Everything is sized before anything is written: offsets are 32-bit
        // and the answer is a signed 32-bit count.
        std::vector<uint64_t> sizes(count);
        uint64_t total = 8;
        for (uint32_t j = 0; j < count; ++j) {
            XpTiffTagIFD* ifd = m_root->IfdAt(j);
            if (!ifd) {
                report(result, XP_E_TAG_MISSING);
                return 0;
            }
            sortTree(*ifd);
            sizes[j] = ifd->GetStoredSize(true);
            total += sizes[j];
        }
        if (total > uint64_t(INT32_MAX)) {
            report(result, XP_E_LAYOUT_UNSUPPORTED);
            return 0;
        }

        Sink sink{stream};
        Bytes header;
        header.insert(header.end(), m_bigEndian ? "MM" : "II", (m_bigEndian ? "MM" : "II") + 2);
        put16(header, 42, m_bigEndian);
        put32(header, 8, m_bigEndian);
        sink.Write(header);
        uint64_t p = header.size();
        for (uint32_t j = 0; j < count && sink.error == XP_OK; ++j) {
            const uint32_t next = j + 1 < count ? uint32_t(p + sizes[j]) : 0;
            p += writeIfd(sink, *m_root->IfdAt(j), p, next, m_bigEndian);
        }
        report(result, sink.error);
        return sink.error == XP_OK ? int32_t(p) : 0;
    } catch (const std::bad_alloc&) {
        report(result, XP_E_OUT_OF_MEMORY);
        return 0;
    }
}

uint32_t XpTiffTagManager::WriteIfd(XpAbstractFile& stream, XpTiffTagIFD* ifd, uint32_t origin, uint32_t next,
                                    XpResult* result)
{
    report(result, XP_OK);
    if (!ifd) {
        report(result, XP_E_TAG_MISSING);
        return 0;
    }
    try {
        sortTree(*ifd);
        if (origin + ifd->GetStoredSize(true) > UINT32_MAX) {
            report(result, XP_E_LAYOUT_UNSUPPORTED);
            return 0;
        }
        Sink sink{stream};
        const uint64_t written = writeIfd(sink, *ifd, origin, next, m_bigEndian);
        report(result, sink.error);
        return sink.error == XP_OK ? uint32_t(written) : 0;
    } catch (const std::bad_alloc&) {
        report(result, XP_E_OUT_OF_MEMORY);
        return 0;
    }
}

uint64_t XpTiffTagManager::WriteRelativeIfd(XpAbstractFile& stream, uint64_t position, XpTiffTagIFD* ifd,
                                            XpResult* result)
{
    report(result, XP_OK);
    if (!ifd) {
        report(result, XP_E_TAG_MISSING);
        return 0;
    }
    try {
        sortTree(*ifd);
        // Offsets in the file are 32-bit.
        if (relativeSize(*ifd, true) > UINT32_MAX) {
            report(result, XP_E_LAYOUT_UNSUPPORTED);
            return 0;
        }
        Sink sink{stream};
        if (position > uint64_t(INT64_MAX))
            sink.Fail(XP_E_FILE_ARG);
        else if (const XpResult seek = stream.Seek(int64_t(position), XP_SEEK_BEGIN); seek != XP_OK)
            sink.Fail(seek);
        const uint64_t written = sink.error == XP_OK ? writeRelativeIfd(sink, position, *ifd, m_bigEndian) : 0;
        report(result, sink.error);
        return sink.error == XP_OK ? written : 0;
    } catch (const std::bad_alloc&) {
        report(result, XP_E_OUT_OF_MEMORY);
        return 0;
    }
}
