// Loads a tag structure from arbitrary bytes in each of the three read modes,
// then reads everything a caller might read of it: navigation, accessors,
// typed lookups, element texts, stored sizes, and a sorted deep copy.
//
// Input starting with "Exif" 00 00 is an EXIF block as found in a JPEG file:
// the structure is loaded from the byte after it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpTiffTagManager.h"

namespace {

void readAll(const XpTiffTagIFD& ifd)
{
    ifd.DumpTags();
    ifd.GetStoredSize(true);
    for (uint32_t i = 0; i < ifd.TagCount(); ++i) {
        const XpTiffTagDataBase* tag = ifd.TagAt(i);
        const uint16_t number = tag->GetTag();
        const uint32_t last = tag->GetCount() ? tag->GetCount() - 1 : 0;
        tag->GetElementText(0);
        tag->GetElementText(last);
        ifd.FindByte(number, true, last);
        ifd.FindUndefined(number, true, last);
        ifd.FindShort(number, true, last);
        ifd.FindLong(number, true, last);
        ifd.FindRational(number, true, last);
        ifd.FindSLong(number, true, last);
        ifd.FindSRational(number, true, last);
        ifd.FindFloat(number, true, last);
        ifd.FindDouble(number, true, last);
        ifd.FindAsciiWide(number, true);
        if (tag->IsSubIfd()) {
            const auto& nested = static_cast<const XpTiffTagDataIFD&>(*tag);
            for (uint32_t k = 0; k < nested.IfdCount(); ++k)
                readAll(*nested.IfdAt(k));
        }
    }
}

void sortAll(XpTiffTagIFD& ifd)
{
    ifd.Sort();
    for (uint32_t i = 0; i < ifd.TagCount(); ++i) {
        XpTiffTagDataBase* tag = ifd.TagAt(i);
        if (!tag->IsSubIfd())
            continue;
        auto& nested = static_cast<XpTiffTagDataIFD&>(*tag);
        for (uint32_t k = 0; k < nested.IfdCount(); ++k)
            sortAll(*nested.IfdAt(k));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t base = size >= 6 && memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
    XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
    for (int mode = 0; mode <= 2; ++mode) {
        file.Seek(base, XP_SEEK_BEGIN);
        XpTiffTagManager tags;
        if (!tags.Load(file, mode))
            continue;

        tags.GpsIfd();
        tags.MakerNoteSubIfd();
        tags.PrivateIfd29248();
        for (uint32_t n = 0; n < tags.PrivateEntryCount() && n < 64; ++n)
            tags.PrivateEntryIfd(n);
        tags.GetCurrentVersionIndex();
        tags.GetRawFileType();
        tags.IsColorSpaceUncalibrated();
        tags.GetMakerNoteTag2000();
        tags.GetMakerNoteTagB029();
        tags.IsBurstGrid();
        uint64_t high, low;
        tags.GetImageUniqueId(&high, &low);
        tags.FindTag(0x2002, true);
        for (uint32_t i = 0; i < tags.IfdCount(); ++i)
            readAll(*tags.IfdAt(i));

        std::unique_ptr<XpTiffTagManager> copy(tags.Clone());
        if (copy) {
            for (uint32_t i = 0; i < copy->IfdCount(); ++i) {
                sortAll(*copy->IfdAt(i));
                copy->IfdAt(i)->GetStoredSize(true);
            }
        }
    }
    return 0;
}
