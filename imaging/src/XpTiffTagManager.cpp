/*
 * Owns the tag tree of a TIFF structure and offers shortcuts into it. The root is a tag value
 * whose nested IFDs form the main chain; the navigation methods start at IFD 0 and step down by
 * pointer tags, and the accessors read single tags from the IFDs reached that way. A step that
 * finds nothing gives null, which the next step passes on, so only the final result needs a check.
 * The returned pointers belong to the tree and become invalid once Create, Clear or Load drops it.
 */
#include "imaging/XpTiffTagManager.h"

#include <new>

XpTiffTagManager::~XpTiffTagManager() = default;

XpTiffTagManager* XpTiffTagManager::Clone() const
{
    auto* copy = new (std::nothrow) XpTiffTagManager;
    if (!copy)
        return nullptr;
    copy->m_bigEndian = m_bigEndian;
    // A manager without a tree is copied as one without a tree; only a failed copy of an existing
    // root makes the whole clone fail.
    if (m_root) {
        copy->m_root.reset(static_cast<XpTiffTagDataIFD*>(m_root->Clone()));
        if (!copy->m_root) {
            delete copy;
            return nullptr;
        }
    }
    return copy;
}

bool XpTiffTagManager::Create()
{
    m_root.reset(new (std::nothrow) XpTiffTagDataIFD(0));
    // A root without storage is dropped, so a non-null root needs no further allocation check.
    if (m_root && !m_root->IsAllocated())
        m_root.reset();
    return true;
}

void XpTiffTagManager::Clear()
{
    m_root.reset();
}

XpTiffTagDataBase* XpTiffTagManager::FindTag(uint16_t tag, bool recursive) const
{
    return m_root ? m_root->FindTag(tag, recursive) : nullptr;
}

// --- Navigation -------------------------------------------------------------

namespace {

XpTiffTagIFD* subIfd(const XpTiffTagIFD* ifd, uint16_t tag, uint32_t index = 0)
{
    return ifd ? ifd->GetSubIfd(tag, index) : nullptr;
}

}  // namespace

XpTiffTagIFD* XpTiffTagManager::ExifIfd() const { return subIfd(IfdAt(0), XP_TIFF_TAG_EXIF_IFD); }
XpTiffTagIFD* XpTiffTagManager::SubIfd() const { return subIfd(IfdAt(0), XP_TIFF_TAG_SUB_IFDS); }
XpTiffTagIFD* XpTiffTagManager::GpsIfd() const { return subIfd(IfdAt(0), XP_TIFF_TAG_GPS_IFD); }
XpTiffTagIFD* XpTiffTagManager::MakerNoteIfd() const { return subIfd(ExifIfd(), XP_TIFF_TAG_MAKER_NOTE); }
// Goes through IFD 0, the EXIF IFD and the maker note in turn. These explicit steps are needed
// because a recursive FindTag enters neither the maker note nor this IFD.
XpTiffTagIFD* XpTiffTagManager::MakerNoteSubIfd() const { return subIfd(MakerNoteIfd(), XP_TIFF_TAG_MAKER_SUB_IFD); }
XpTiffTagIFD* XpTiffTagManager::PrivateDataIfd() const { return subIfd(IfdAt(0), XP_TIFF_TAG_PRIVATE_DATA); }

XpTiffTagIFD* XpTiffTagManager::PrivateIfd29248() const
{
    return subIfd(PrivateDataIfd(), XP_TIFF_TAG_PRIVATE_FURTHER_IFD);
}

XpTiffTagIFD* XpTiffTagManager::PrivateIfd() const { return subIfd(PrivateDataIfd(), XP_TIFF_TAG_PRIVATE_IFD); }

XpTiffTagIFD* XpTiffTagManager::PrivateEntryIfd(uint32_t n) const
{
    return subIfd(PrivateIfd(), XP_TIFF_TAG_VERSION_IFDS, n);
}

uint32_t XpTiffTagManager::PrivateEntryCount() const
{
    const XpTiffTagIFD* ifd = PrivateIfd();
    const XpTiffTagDataBase* versions = ifd ? ifd->FindTag(XP_TIFF_TAG_VERSION_IFDS) : nullptr;
    // Counts the offsets stored in the tag, not the nested IFDs loaded for them. The reader skips
    // zero offsets and IFDs it cannot read, so the two numbers can differ.
    return versions ? versions->GetCount() : 0;
}

uint32_t XpTiffTagManager::GetCurrentVersionIndex() const
{
    const XpTiffTagIFD* ifd = PrivateIfd();
    // A result of 0 can be a stored 0, a missing tag or a missing private IFD.
    return ifd ? ifd->FindLong(XP_TIFF_TAG_CURRENT_VERSION) : 0;
}

// --- Accessors --------------------------------------------------------------

uint16_t XpTiffTagManager::GetRawFileType() const
{
    const XpTiffTagIFD* raw = SubIfd();
    // Compression 1 means uncompressed in TIFF, so the type tag is not consulted then. Type 1 is
    // also folded into 0 below, while a type of 2, for example, is returned as it is.
    if (!raw || raw->FindShort(XP_TIFF_TAG_COMPRESSION) == 1)
        return 0;
    const uint16_t type = raw->FindShort(XP_TIFF_TAG_RAW_FILE_TYPE);
    return type == 1 ? 0 : type;
}

bool XpTiffTagManager::IsColorSpaceUncalibrated() const
{
    const XpTiffTagIFD* exif = ExifIfd();
    return exif && exif->FindShort(XP_TIFF_TAG_COLOR_SPACE) == 0xFFFF;
}

bool XpTiffTagManager::IsAdobeRgbMarked() const
{
    if (!IsColorSpaceUncalibrated())
        return false;
    const XpTiffTagIFD* interop = subIfd(ExifIfd(), XP_TIFF_TAG_INTEROPERABILITY_IFD);
    // Without an interoperability index the uncalibrated color space alone decides. When the index
    // is present it must be "R03", so "R98" gives false.
    if (!interop || !interop->HasTag(XP_TIFF_TAG_INTEROPERABILITY_INDEX))
        return true;
    return interop->FindAscii(XP_TIFF_TAG_INTEROPERABILITY_INDEX) == XpStringA("R03");
}

int32_t XpTiffTagManager::GetMakerNoteTag2000() const
{
    const XpTiffTagIFD* makerNote = MakerNoteIfd();
    // Presence is tested first because FindUndefined returns 0 for a missing tag as well as for a
    // stored 0. Stored bytes give 0 to 255, so -1 stays distinct.
    if (!makerNote || !makerNote->HasTag(XP_TIFF_TAG_MAKER_2000))
        return -1;
    return makerNote->FindUndefined(XP_TIFF_TAG_MAKER_2000);
}

uint32_t XpTiffTagManager::GetMakerNoteTagB029() const
{
    const XpTiffTagIFD* makerNote = MakerNoteIfd();
    if (!makerNote || !makerNote->HasTag(XP_TIFF_TAG_MAKER_B029))
        return 0xFFFFFFFF;
    return makerNote->FindLong(XP_TIFF_TAG_MAKER_B029);
}

bool XpTiffTagManager::IsBurstGrid() const
{
    const XpTiffTagIFD* makerNote = MakerNoteIfd();
    return makerNote && makerNote->FindUndefined(XP_TIFF_TAG_MAKER_BURST_GRID, true) != 0;
}

XpResult XpTiffTagManager::GetImageUniqueId(uint64_t* high, uint64_t* low) const
{
    const XpTiffTagIFD* exif = ExifIfd();
    if (!exif)
        return XP_E_TAG_MISSING;
    const XpStringA text = exif->FindAscii(XP_TIFF_TAG_IMAGE_UNIQUE_ID);
    // A missing tag reads as empty text and so ends here too; the tag-missing result is given only
    // when there is no EXIF IFD.
    if (text.GetLength() != 32)
        return XP_E_LAYOUT_UNSUPPORTED;
    uint64_t halves[2] = {0, 0};
    for (int32_t i = 0; i < 32; ++i) {
        const char c = text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = uint64_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint64_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint64_t(c - 'a' + 10);
        else
            return XP_E_LAYOUT_UNSUPPORTED;
        // The first 16 digits fill the high half and the last 16 the low one, most significant
        // digit first: "1" followed by "f" makes 1, then 1 * 16 + 15 = 31.
        halves[i / 16] = halves[i / 16] << 4 | digit;
    }
    // The outputs are written only after all 32 digits have proved valid, so a failure leaves them
    // untouched. Either pointer may be null.
    if (high)
        *high = halves[0];
    if (low)
        *low = halves[1];
    return XP_OK;
}
